/*
 * Plays a bot match on a level from command-line options and reports it. Arguments become options,
 * which are checked along with the output paths before the level and plug-ins load; the map may
 * then have its classic items swapped, the simulation starts, and bots are placed and driven by a
 * per-frame hook until the time is up. The summary, bot results, warnings, picture and replay page
 * all come from the finished simulation. A failure on the way returns early with the exit code
 * still at 2.
 */
#include "play/play.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/numbers.h"
#include "play/match_bots.h"
#include "replay/page_writer.h"
#include "sim/plugin_run.h"
#include "sim/report.h"
#include "sim/simulation.h"

namespace arena {

namespace {

constexpr const char* kCommand = "arena play";
constexpr double kMaxMinutes = 24 * 60;
constexpr int kMaxBots = 64;

constexpr const char* kPlayUsage =
    "usage: arena play LEVEL.map [--bots N] [--minutes M] [--seed S] [--skill X[,X...]]\n"
    "                  [--weapons LIST] [--place-weapons | --no-place-weapons]\n"
    "                  [--plugins DIR] [--json] [--svg FILE] [--html FILE]\n"
    "  --bots N           bots in the match (default 4)\n"
    "  --minutes M        length of the match (default 5)\n"
    "  --seed S           the host's generator for the bots' choices (default 1)\n"
    "  --skill X[,X...]   the bots' skill, 0 to 1 (default 0.5); a list goes round\n"
    "                     the bots in turn\n"
    "  --weapons LIST     comma-separated weapons the bots may use (default: all)\n"
    "  --place-weapons    put our weapons where the level keeps its own (the\n"
    "                     default when the level holds none of ours)\n"
    "  --plugins DIR      folder of the plug-ins (default: the built ones)\n"
    "  --json             the event log as JSON Lines\n"
    "  --svg FILE         a top-down picture of the match\n"
    "  --html FILE        an interactive replay, one page that needs nothing beside it\n";

// The classic levels' weapons and ammunition, and ours in their place.
struct Counterpart {
    const char* classic;
    const char* ours;
};
// Several classic items may share one of ours, but each classic name stands here once, so the
// first match settles an entity.
constexpr Counterpart kCounterparts[] = {
    {"weapon_supershotgun", "weapon_barrier"},
    {"weapon_nailgun", "weapon_crindle"},
    {"weapon_supernailgun", "weapon_quarnel"},
    {"weapon_grenadelauncher", "weapon_quarnel"},
    {"weapon_rocketlauncher", "weapon_quarnel"},
    {"weapon_lightning", "weapon_midas"},
    {"item_shells", "ammo_pulse"},
    {"item_spikes", "ammo_pulse"},
    {"item_cells", "ammo_pulse"},
    {"item_rockets", "ammo_cordite"},
};

const std::string* classname_of(const MapEntity& me) { return me.find("classname"); }

// Cuts at commas and drops empty parts: "a,,b," gives a and b, and an empty string gives an empty
// list. Spaces are kept as part of a name.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    // Uses <= so that a trailing comma, which puts start at the very end, still takes a last,
    // empty part and leaves through the break.
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string part =
            s.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!part.empty()) out.push_back(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Reads the arguments from left to right into o, whose defaults stay for whatever is not named. On
// false the reason has already been written to err. An option given twice keeps its last value.
bool parse_options(const std::vector<std::string>& args, PlayOptions& o, bool& help,
                   std::ostream& err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the current option and moves i past it, so the loop does not
        // read the value as an option or a level. The reference a still names the option, which
        // the messages need.
        auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                err << kCommand << ": " << a << " needs a value\n" << kPlayUsage;
                return nullptr;
            }
            return &args[++i];
        };
        const std::string* v = nullptr;
        // Help ends the parsing at once: later arguments go unread and a missing level is no
        // error, as the caller prints the usage instead of playing.
        if (a == "--help" || a == "-h") {
            help = true;
            return true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--place-weapons") {
            o.place_weapons = true;
        } else if (a == "--no-place-weapons") {
            o.place_weapons = false;
        } else if (a == "--bots" || a == "--seed" || a == "--minutes" || a == "--skill" ||
                   a == "--plugins" || a == "--svg" || a == "--html" || a == "--weapons") {
            if ((v = value()) == nullptr) return false;
            long n = 0;
            double d = 0;
            if (a == "--bots") {
                if (!parse_whole(*v, 1, kMaxBots, n)) {
                    err << kCommand << ": --bots wants a whole number from 1 to " << kMaxBots
                        << ", not '" << *v << "'\n";
                    return false;
                }
                o.bots = static_cast<int>(n);
            } else if (a == "--seed") {
                char* end = nullptr;
                errno = 0;
                // strtoull turns "-1" into a huge number instead of failing, so a leading minus is
                // refused by hand. It reports a number too large only through errno, which is why
                // errno is cleared first; *end finds trailing text such as "12x".
                const unsigned long long s = std::strtoull(v->c_str(), &end, 10);
                if (v->empty() || (*v)[0] == '-' || *end != '\0' || errno == ERANGE) {
                    err << kCommand << ": --seed wants a whole number from 0, not '" << *v << "'\n";
                    return false;
                }
                o.seed = s;
            } else if (a == "--minutes") {
                // Written as !(d > 0) rather than d <= 0 so that a NaN, for which every ordered
                // comparison is false, is refused too.
                if (!parse_real(*v, d) || !(d > 0) || d > kMaxMinutes) {
                    err << kCommand << ": --minutes wants a length above 0 and at most "
                        << kMaxMinutes << ", not '" << *v << "'\n";
                    return false;
                }
                o.minutes = d;
            } else if (a == "--skill") {
                // Clears the default 0.5 first; otherwise it would stay at the head of the list
                // and go to the first bot.
                o.skills.clear();
                for (const std::string& one : split(*v)) {
                    if (!parse_real(one, d) || d < 0 || d > 1) {
                        err << kCommand << ": --skill wants a number from 0 to 1, not '" << one
                            << "'\n";
                        return false;
                    }
                    o.skills.push_back(static_cast<float>(d));
                }
                // A value of nothing but commas passes the loop without a single number, and an
                // empty list would leave the bots no skill to take.
                if (o.skills.empty()) {
                    err << kCommand << ": --skill wants a number from 0 to 1\n";
                    return false;
                }
            } else if (a == "--plugins") {
                o.plugins = *v;
            } else if (a == "--svg") {
                o.svg = *v;
            } else if (a == "--html") {
                o.html = *v;
            } else {
                // The weapon names are only split here. Whether a plug-in has them can be told
                // once the level has started, so run_play checks them.
                o.weapons = split(*v);
            }
        } else if (!a.empty() && a[0] == '-') {
            err << kCommand << ": unknown option '" << a << "'\n" << kPlayUsage;
            return false;
        } else if (o.level.empty()) {
            o.level = a;
        } else {
            err << kCommand << ": one level only ('" << a << "')\n" << kPlayUsage;
            return false;
        }
    }
    if (o.level.empty() && !help) {
        err << kPlayUsage;
        return false;
    }
    return true;
}

// Tells whether the level already has a point entity that a plug-in can spawn. Brush entities do
// not count, just as place_weapons leaves them alone.
bool holds_plugin_items(const std::vector<MapEntity>& map, const std::vector<Plugin>& plugins) {
    for (const MapEntity& me : map) {
        const std::string* c = classname_of(me);
        if (c != nullptr && me.brushes.empty() && find_spawn(plugins, *c) != nullptr) return true;
    }
    return false;
}

}  // namespace

// Works on a copy and changes nothing but the classname, so a replaced item keeps its origin and
// its other keys. With a plug-in that spawns weapon_crindle, a weapon_nailgun becomes one and
// placed goes up by one; without it the nailgun stays as it is.
std::vector<MapEntity> place_weapons(const std::vector<MapEntity>& map,
                                     const std::vector<Plugin>& plugins, int& placed) {
    std::vector<MapEntity> out = map;
    placed = 0;
    for (MapEntity& me : out) {
        const std::string* c = classname_of(me);
        if (c == nullptr || !me.brushes.empty()) continue;
        for (const Counterpart& cp : kCounterparts) {
            if (*c != cp.classic || find_spawn(plugins, cp.ours) == nullptr) continue;
            for (auto& [key, value] : me.keys)
                if (key == "classname") value = cp.ours;
            ++placed;
            break;
        }
    }
    return out;
}

// The exit code starts at 2 and becomes 0 only on the last lines, so an early return needs no code
// of its own. The write check opens each output file for writing, which creates it or empties an
// old one even when a later step fails.
PlayResult run_play(const PlayOptions& o, std::ostream& out, std::ostream& err) {
    PlayResult result;
    result.exit_code = 2;
    if (o.skills.empty()) {
        err << kCommand << ": no skill given for the bots\n";
        return result;
    }
    // Repeats the range check of the command line because other code may call run_play with
    // options of its own. The negated form also catches NaN.
    for (const float skill : o.skills)
        if (!(skill >= 0 && skill <= 1)) {
            err << kCommand << ": skill " << skill << " is outside 0 to 1\n";
            return result;
        }
    // Found out before the match is played, not after.
    for (const auto& [option, path] : {std::pair{"--svg", &o.svg}, std::pair{"--html", &o.html}})
        if (!path->empty() && !std::ofstream(*path, std::ios::binary)) {
            err << kCommand << ": " << option << " " << *path << ": cannot write the file\n";
            return result;
        }
    std::vector<MapEntity> map;
    try {
        map = load_map_file(o.level);
    } catch (const MapError& e) {
        err << kCommand << ": " << e.what() << "\n";
        return result;
    }
    const RunPlugins plugins({o.plugins}, kCommand, err);
    if (!plugins.ok()) return result;
    // An explicit option wins either way. Left unset, the swap happens only when the level has no
    // item that a plug-in spawns, so a level built with our weapons keeps its layout.
    const bool place = o.place_weapons.value_or(!holds_plugin_items(map, plugins.plugins()));
    if (place) map = place_weapons(map, plugins.plugins(), result.placed_items);

    EventLog log;
    // Attached before the level starts, so that events from the spawning of entities reach the
    // output as well.
    if (o.log) log.stream_to(&out, o.json);
    Simulation sim(log);
    sim.set_multiplayer(true);
    if (!start_level(sim, plugins, map, o.level, kCommand, err)) return result;
    // The placement below takes i modulo the number of spawn points, so an empty list must stop
    // here.
    if (sim.spawn_points().empty()) {
        err << kCommand << ": " << o.level
            << " has no spawn point (info_player_start or info_player_deathmatch)\n";
        return result;
    }
    // The added remark tests whether the option was given at all, not its value: it explains a
    // swap the program chose by itself.
    if (place)
        sim.emit("place",
                 "weapons placed where the level keeps its own: " +
                     std::to_string(result.placed_items) + " items" +
                     (o.place_weapons ? "" : " (the level holds none of the plug-ins' items)"),
                 Fields{{"placed", result.placed_items}});
    // The driver takes the seed, which makes the bots' choices repeatable. A level without
    // walkable ground is only warned about and the match still runs.
    nav::BotDriver driver(sim, o.seed);
    if (!driver.build_mesh())
        err << kCommand << ": warning: " << o.level
            << " has no walkable area; the bots will stand still\n";
    // One settings object serves all the bots: the weapon list is filled once, and the skill is
    // overwritten before each add. An empty list means no limit on weapons.
    nav::BotSettings settings;
    for (const std::string& w : o.weapons) {
        const std::optional<std::string> cls = bot_weapon(sim, w);
        if (!cls) {
            err << kCommand << ": no plug-in has a weapon '" << w
                << "' (name one by classname or by the part after weapon_)\n";
            return result;
        }
        settings.weapons.push_back(*cls);
    }
    for (int i = 0; i < o.bots; ++i) {
        // Bot i starts at spawn point i, or the next one with room when a
        // spawn point lies inside a wall or is crowded.
        const int spawns = static_cast<int>(sim.spawn_points().size());
        // With 3 spawn points, the fifth bot (i = 4) tries 1, then 2, then 0. The loop stops at
        // the first free place or after one full round, so it ends even when everything is taken.
        int spawn = i % spawns;
        nav::Point origin{};
        bool placed = false;
        for (int tried = 0; tried < spawns && !placed; ++tried) {
            spawn = (i + tried) % spawns;
            placed = driver.free_place(spawn, origin);
        }
        // One bot without a place ends the run before any frame is played, rather than starting a
        // match with fewer bots than asked for. Here i equals the number already placed.
        if (!placed) {
            err << kCommand << ": " << o.level << " holds only " << i
                << " players (no free place near its " << sim.spawn_points().size()
                << " spawn points for bot " << i + 1 << " of " << o.bots << ")\n";
            return result;
        }
        PlayerSetup setup;
        setup.name = "bot" + std::to_string(i + 1);
        setup.origin = origin;
        // Taken from the spawn point that was finally used, which may not be the one first tried.
        setup.yaw = sim.spawn_points()[static_cast<size_t>(spawn)].yaw;
        setup.spawn_index = spawn;
        sim.add_player(setup);
        // Skills go round the list: with 0.2 and 0.8, bot1 gets 0.2, bot2 gets 0.8 and bot3 gets
        // 0.2 again.
        settings.skill = o.skills[static_cast<size_t>(i) % o.skills.size()];
        driver.add(sim.player_by_name(setup.name), settings);
    }
    // The hook holds the driver by reference, so the driver must live until the last frame has
    // run.
    sim.on_frame = [&](float t) { driver.think(t); };
    std::unique_ptr<ReplayRecorder> replay;
    // Created after the bots are added, because the recorder takes its first sample while being
    // built and the page should show them from the start.
    if (!o.html.empty()) replay = std::make_unique<ReplayRecorder>(sim);
    const float end = static_cast<float>(o.minutes * 60.0);
    sim.run_until(end);
    sim.finish();
    // The event stream is detached once the simulation has finished; what follows is written to
    // out directly.
    if (o.log) log.stream_to(nullptr, false);
    write_summary(sim, out, o.json);
    const auto records = driver.records();
    // Fills result.bots in both output modes, since callers in the same process read it. r.player
    // is an index into the simulation's players, where the name and the statistics come from.
    for (const nav::BotRecord& r : records) {
        const Player& p = sim.players()[static_cast<size_t>(r.player)];
        const PlayBot b{p.name, r.skill, p.stats, r.stuck_seconds, r.replans, r.selects};
        result.bots.push_back(b);
        if (o.json) {
            Fields f{{"event", "bot"},
                     {"player", b.name},
                     {"skill", json_number(b.skill)},
                     {"kills", b.stats.kills},
                     {"deaths", b.stats.deaths},
                     {"damage_dealt", json_number(b.stats.damage_dealt)},
                     {"damage_taken", json_number(b.stats.damage_taken)},
                     {"stuck_seconds", json_number(b.stuck_seconds)},
                     {"replans", b.replans},
                     {"selects", b.selects}};
            out << f.dump() << "\n";
        }
    }
    if (!o.json) {
        out << "\nbots: skill, kills, deaths, seconds stuck, replans\n";
        for (const PlayBot& b : result.bots)
            out << "  " << b.name << "  " << format_number(b.skill) << "  " << b.stats.kills << "  "
                << b.stats.deaths << "  " << format_number(b.stuck_seconds) << "  " << b.replans
                << "\n";
    }
    write_warnings(log, out, o.json);
    result.seconds = sim.time();
    // The picture and the page come after the text output, so a failed write still leaves the full
    // report on out, but the exit code stays 2.
    if (!o.svg.empty()) {
        std::ofstream svg(o.svg, std::ios::binary);
        svg << render_svg(sim);
        if (!svg) {
            err << kCommand << ": cannot write " << o.svg << "\n";
            return result;
        }
    }
    if (replay && !write_replay_page(*replay, o.html, kCommand, err)) return result;
    result.exit_code = 0;
    return result;
}

// Bad arguments give 2 and a request for help gives 0 with the usage on out, not err; otherwise
// the match decides the code.
int play_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    PlayOptions o;
    bool help = false;
    if (!parse_options(args, o, help, err)) return 2;
    if (help) {
        out << kPlayUsage;
        return 0;
    }
    return run_play(o, out, err).exit_code;
}

}  // namespace arena
