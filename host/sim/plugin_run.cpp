/*
 * Loads the plug-ins found at the given paths, reports each failure, then attaches them to a
 * simulation and loads its level. A MapError becomes a message and a false answer; other
 * exceptions pass through.
 */
#include "sim/plugin_run.h"

#include <ostream>

#include "sim/simulation.h"

namespace arena {

RunPlugins::RunPlugins(const std::vector<std::string>& paths_or_dirs, const std::string& command,
                       std::ostream& err)
    : loaded_(load_plugins(paths_or_dirs)) {
    for (const auto& e : loaded_.errors) err << command << ": " << e << "\n";
    // With nothing loaded and nothing failed, no other message would explain why ok() is false.
    if (loaded_.errors.empty() && loaded_.plugins.empty())
        err << command << ": no plug-in loaded\n";
    ok_ = loaded_.errors.empty() && !loaded_.plugins.empty();
}

bool start_level(Simulation& sim, const RunPlugins& plugins, const std::vector<MapEntity>& map,
                 const std::string& level, const std::string& command, std::ostream& err) {
    sim.attach_plugins(plugins.plugins());
    try {
        sim.load_level(map, level);
    } catch (const MapError& e) {
        err << command << ": " << e.what() << "\n";
        return false;
    }
    return true;
}

}  // namespace arena
