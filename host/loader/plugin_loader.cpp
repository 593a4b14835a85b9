/*
 * Opens shared libraries and keeps those that offer the whole plug-in interface in the expected
 * version. Folders are expanded to a sorted list of files, and each file goes through the same
 * sequence of open, export check and version check. A failure closes the handle, adds one error
 * text and lets the next file proceed. The resulting vector owns the open handles: spawn lookups
 * search it in order, and the unload function closes them, after which no function pointer taken
 * from a plug-in may be called.
 */
#include "loader/plugin_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace arena {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPluginSuffix = ".so";
// Serves twice: as the list a library must export in full, and as the names a spawn lookup
// refuses.
constexpr std::array<const char*, 4> kEntryExports = {"dll_Version", "dll_Query", "dll_Load",
                                                      "dll_LoadLevel"};

// dlerror() repeats the path in front of its reason; the caller names the file already.
std::string dl_reason(const std::string& path) {
    // Fetched once and kept, because dlerror() clears its message when read and a second call
    // would return null.
    const char* text = dlerror();
    std::string reason = text ? text : "unknown dlopen failure";
    const std::string prefix = path + ": ";
    // With the path ./a.so, the text "./a.so: bad header" becomes "bad header"; a text that starts
    // otherwise stays whole.
    if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
    return reason;
}

void* symbol(void* handle, const char* name) {
    dlerror();
    return dlsym(handle, name);
}

// A path without a slash would make dlopen search the library path instead.
std::string openable(const fs::path& p) {
    std::string s = p.string();
    if (s.find('/') == std::string::npos) s = "./" + s;
    return s;
}

void load_one(const std::string& path, LoadResult& out) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        out.errors.push_back(path + ": no such file");
        return;
    }
    Plugin p;
    p.path = openable(path);
    p.file = fs::path(path).filename().string();
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call.
    // RTLD_LOCAL keeps the plug-ins' equally named exports from resolving to one another.
    p.handle = dlopen(p.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p.handle) {
        // The reason is stripped of the opened path, which may have gained a "./", while the
        // message shows the path as the caller gave it.
        out.errors.push_back(path + ": does not load: " + dl_reason(p.path));
        return;
    }
    // All exports are checked before the first is called, so the pointers taken below are not
    // null.
    for (const char* name : kEntryExports) {
        if (!symbol(p.handle, name)) {
            out.errors.push_back(path + ": lacks the export " + name);
            dlclose(p.handle);
            return;
        }
    }
    p.version = reinterpret_cast<DllVersionFunction>(symbol(p.handle, "dll_Version"));
    p.query = reinterpret_cast<DllQueryFunction>(symbol(p.handle, "dll_Query"));
    p.load = reinterpret_cast<DllLoadFunction>(symbol(p.handle, "dll_Load"));
    p.load_level = reinterpret_cast<DllLoadLevelFunction>(symbol(p.handle, "dll_LoadLevel"));
    const int32_t version = p.version();
    if (version != kInterfaceVersion) {
        out.errors.push_back(path + ": answers interface version " + std::to_string(version) +
                             ", expected " + std::to_string(kInterfaceVersion));
        dlclose(p.handle);
        return;
    }
    out.plugins.push_back(std::move(p));
}

void load_folder(const std::string& dir, LoadResult& out) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With an error code given, a folder that can't be opened yields an empty loop instead of an
    // exception, and the code is looked at afterwards.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() == kPluginSuffix && !entry.is_directory(ec)) {
            files.push_back(entry.path());
        }
    }
    if (ec) {
        out.errors.push_back(dir + ": cannot read the folder: " + ec.message());
        return;
    }
    if (files.empty()) {
        out.errors.push_back(dir + ": no plug-ins (*.so) in this folder");
        return;
    }
    // Directory order is unspecified. Sorting keeps the output stable and settles which plug-in
    // wins when two define the same spawn name.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) load_one(f.string(), out);
}

bool is_entry_export(const std::string& name) {
    return std::find(kEntryExports.begin(), kEntryExports.end(), name) != kEntryExports.end();
}

}  // namespace

LoadResult load_plugins(const std::vector<std::string>& paths_or_dirs) {
    LoadResult out;
    for (const std::string& arg : paths_or_dirs) {
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            load_folder(arg, out);
        } else {
            load_one(arg, out);
        }
    }
    return out;
}

SpawnFunction find_spawn(const std::vector<Plugin>& plugins, const std::string& classname) {
    // These exist in every loaded plug-in but have other signatures, so calling one as a spawn
    // function would be wrong.
    if (is_entry_export(classname)) return nullptr;
    for (const Plugin& p : plugins) {
        void* found = symbol(p.handle, classname.c_str());
        if (!found) continue;
        // dlsym also answers from the library's dependencies; only the plug-in's own counts.
        link_map* own = nullptr;
        link_map* owner = nullptr;
        Dl_info info;
        if (dlinfo(p.handle, RTLD_DI_LINKMAP, &own) != 0) continue;
        if (!dladdr1(found, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) continue;
        // Compares the library that holds the symbol with the one that was asked. A classname of
        // "printf" may be found through the C library, but the owner then differs and the search
        // goes on.
        if (owner == own) return reinterpret_cast<SpawnFunction>(found);
    }
    return nullptr;
}

// Empties the vector as well, so calling it again, or on a vector that was moved from, does
// nothing.
void unload_plugins(std::vector<Plugin>& plugins) {
    for (Plugin& p : plugins) {
        if (p.handle) dlclose(p.handle);
        p.handle = nullptr;
    }
    plugins.clear();
}

}  // namespace arena
