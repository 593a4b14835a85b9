// A bot match on any level with no match file: `arena play LEVEL.map`. Other
// commands (many matches at once) call run_play in-process, or run the
// command as a child and read its --json lines.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "map/map_parser.h"
#include "nav/bots.h"

namespace arena {

struct PlayOptions {
    std::string level;
    std::string plugins = WEAPONS_PLUGIN_DIR;
    int bots = 4;
    double minutes = 5;
    uint64_t seed = 1;
    std::vector<float> skills = {0.5f};  // bot i plays at skills[i % size]
    std::vector<std::string> weapons;    // what bots may use; empty: every plug-in's
    std::optional<bool> place_weapons;   // unset: when the level holds none of ours
    bool json = false;
    std::string svg;
    std::string html;  // --html: the replay page
    bool log = true;   // write the event log (off: only the summary)
};

// One bot's match, for tables and statistics.
struct PlayBot {
    std::string name;
    float skill = 0;
    PlayerStats stats;
    float stuck_seconds = 0;
    int replans = 0;
    int selects = 0;
};

struct PlayResult {
    int exit_code = 0;  // 0 played, 2 a bad command line, level or plug-in
    std::vector<PlayBot> bots;
    int placed_items = 0;
    double seconds = 0;  // match time played
};

// Plays one match: the event log, the summary and one "bot" line per bot to
// `out`; errors, each naming what is wrong, to `err`. Same options, same
// plug-ins: byte-identical output.
PlayResult run_play(const PlayOptions& options, std::ostream& out, std::ostream& err);

// `arena play` from its arguments (after the verb).
int play_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The level's own weapons and ammunition as ours: a new list of entities
// with each classic item replaced, when a plug-in spawns its counterpart.
// `placed` counts the replacements.
std::vector<MapEntity> place_weapons(const std::vector<MapEntity>& map,
                                     const std::vector<Plugin>& plugins, int& placed);

}  // namespace arena
