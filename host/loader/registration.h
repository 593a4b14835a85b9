// What a plug-in hands the host at load and level start, captured by a host
// table that records registrations and answers everything else harmlessly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_contract.h"
#include "loader/plugin_loader.h"

namespace arena {

struct RegisteredFunction {
    std::string name;
    HostFunction function = nullptr;
};

struct RegisteredIcon {
    std::string classname;
    std::string model;
    const ItemIcon* icon = nullptr;  // the plug-in's data, valid while it is loaded
};

struct Registration {
    const char* const* definitions = nullptr;  // dll_Query's table, valid while loaded
    int32_t load_result = 0;
    std::vector<RegisteredFunction> functions;
    std::vector<RegisteredIcon> icons;
    std::vector<std::string> sounds;  // precached at level start, in call order
    std::vector<std::string> models;
    std::vector<std::string> console;  // anything printed to the console meanwhile
};

// Calls dll_Query, dll_Load and dll_LoadLevel, as a host does at load and at
// the first level start, and returns what the plug-in registered.
Registration capture_registration(const Plugin& plugin);

// Plug-ins loaded and their registrations captured; unloaded when this ends.
struct RegisteredPlugins {
    std::vector<Plugin> plugins;
    std::vector<Registration> registrations;  // one per plug-in, in the same order
    std::vector<std::string> errors;          // "FILE: reason" of those that did not load

    RegisteredPlugins() = default;
    RegisteredPlugins(const RegisteredPlugins&) = delete;
    RegisteredPlugins& operator=(const RegisteredPlugins&) = delete;
    RegisteredPlugins(RegisteredPlugins&&) = default;
    ~RegisteredPlugins() { unload_plugins(plugins); }
};

// The arguments of inspect and editor-defs: files or folders, and the folder
// of the built plug-ins when there are none.
RegisteredPlugins load_and_register(const std::vector<std::string>& paths_or_dirs);

// A null string from a plug-in, as it is shown and recorded.
inline constexpr const char* kNullText = "(null)";

}  // namespace arena
