// Loading weapon plug-ins the way a host does: by file name, with every
// export present and the interface version checked.
#pragma once

#include <string>
#include <vector>

#include "host_contract.h"

namespace arena {

struct Plugin {
    std::string path;  // as opened (always holds a slash, so dlopen never searches)
    std::string file;  // file name alone, e.g. "quarnel.so"
    void* handle = nullptr;
    DllVersionFunction version = nullptr;
    DllQueryFunction query = nullptr;
    DllLoadFunction load = nullptr;
    DllLoadLevelFunction load_level = nullptr;
};

struct LoadResult {
    std::vector<Plugin> plugins;
    std::vector<std::string> errors;  // "FILE: reason", one per library that did not load
};

// Each argument is a .so file or a folder (every *.so in it, sorted by name).
// Opens with RTLD_NOW | RTLD_LOCAL, requires the four dll_ exports and
// dll_Version() == 744. Does not call dll_Load: that is the caller's, with its
// own host table.
LoadResult load_plugins(const std::vector<std::string>& paths_or_dirs);

// The spawn export named `classname` in the first plug-in that defines it
// itself, or null. Symbols the plug-ins only reach through their own
// dependencies (the C library) and the dll_ exports never count.
SpawnFunction find_spawn(const std::vector<Plugin>& plugins, const std::string& classname);

void unload_plugins(std::vector<Plugin>& plugins);

}  // namespace arena
