// What a command that runs a level with plug-ins does first: load them, say
// why they did not load, attach them and start the level.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "loader/plugin_loader.h"
#include "map/map_parser.h"

namespace arena {

class Simulation;

// The plug-ins of one run, unloaded when it ends: declare it before the
// simulation that uses them.
class RunPlugins {
public:
    // Each argument is a .so file or a folder. Every library that did not
    // load is written to `err` as "COMMAND: FILE: reason".
    RunPlugins(const std::vector<std::string>& paths_or_dirs, const std::string& command,
               std::ostream& err);
    ~RunPlugins() { unload_plugins(loaded_.plugins); }
    RunPlugins(const RunPlugins&) = delete;
    RunPlugins& operator=(const RunPlugins&) = delete;

    // All loaded, and at least one.
    bool ok() const { return ok_; }
    const std::vector<Plugin>& plugins() const { return loaded_.plugins; }

private:
    LoadResult loaded_;
    bool ok_ = false;
};

// Attaches the plug-ins and starts the level; a level whose brushes cannot be
// built is written to `err` as "COMMAND: reason" and answers false.
bool start_level(Simulation& sim, const RunPlugins& plugins, const std::vector<MapEntity>& map,
                 const std::string& level, const std::string& command, std::ostream& err);

}  // namespace arena
