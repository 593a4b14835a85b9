// A built plug-in opened by file name from the build's plug-in folder, as a
// host opens it, and closed again at the end of the scope.
#pragma once

#include <dlfcn.h>

#include <string>

namespace testing_host {

inline std::string plugin_path(const char* file) {
    return std::string(WEAPONS_PLUGIN_DIR) + "/" + file;
}

struct Library {
    void* handle = nullptr;
    explicit Library(const std::string& path, int flags = RTLD_NOW | RTLD_LOCAL)
        : handle(dlopen(path.c_str(), flags)) {}
    ~Library() {
        if (handle) dlclose(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    template <typename F>
    F get(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

}  // namespace testing_host
