/*
 * Runs one match from the command line: options become an `Options`, the match and its level are
 * loaded, the plug-ins are attached to a `Simulation`, and the match is played to its duration.
 * `run_match` does the work on the streams it is given, and `run_command` binds it to the
 * process's arguments and terminal. During play the simulation's frame hook drives everything: it
 * applies the match's actions, steers the bots and reports progress. Output comes only after the
 * run, first the log, summary and warnings, then the HTML page and the SVG. Failures handled here
 * end in exit code 2.
 */
#include "sim/run_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "loader/install_paths.h"
#include "map/map_parser.h"
#include "replay/page_writer.h"
#include "sim/match.h"
#include "sim/nearest_name.h"
#include "sim/plugin_run.h"
#include "sim/report.h"
#include "sim/simulation.h"

namespace arena {

namespace {

constexpr const char* kCommand = "arena run";

constexpr const char* kRunUsage =
    "usage: arena run MATCH.json [--plugins DIR] [--assets DIR] [--json] [--svg FILE]\n"
    "                 [--html FILE] [--tick SECONDS]\n"
    "  --plugins DIR   folder of the plug-ins (default: the built or installed ones)\n"
    "  --assets DIR    view models' frame lists, DIR/models/NAME.mdl.frames, looked for\n"
    "                  before the level's folder and arena's own\n"
    "  --json          the event log as JSON Lines\n"
    "  --svg FILE      a top-down picture of the match\n"
    "  --html FILE     an interactive replay, one page that needs nothing beside it\n"
    "  --tick SECONDS  frame length (default 0.05)\n";

// What the command line asked for. An empty `svg` or `html` means that output is not wanted. A
// repeated option keeps its last value, so `--svg a --svg b` writes b, while a second match file
// is an error.
struct Options {
    bool help = false;
    std::string match;
    std::string plugins = default_plugin_dir();
    std::string assets;
    std::string svg;
    std::string html;
    bool json = false;
    double tick = kDefaultTick;
};

// Returns false once it has written the reason to `err`. Arguments are read left to right, so a
// mistake before `--help` still fails.
bool parse_options(const std::vector<std::string>& args, Options& o, std::ostream& err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves `i` onto it, so the loop's own step goes
        // past the value. The pointer is into `args`, and null means the list ended. A value is
        // taken as it stands, even when it begins with a dash.
        auto value = [&](const char* name) -> const std::string* {
            if (i + 1 >= args.size()) {
                err << kCommand << ": " << name << " needs a value\n" << kRunUsage;
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--json") {
            o.json = true;
        } else if (a == "--plugins") {
            const std::string* v = value("--plugins");
            if (v == nullptr) return false;
            o.plugins = *v;
        } else if (a == "--assets") {
            const std::string* v = value("--assets");
            if (v == nullptr) return false;
            o.assets = *v;
        } else if (a == "--svg") {
            const std::string* v = value("--svg");
            if (v == nullptr) return false;
            o.svg = *v;
        } else if (a == "--html") {
            const std::string* v = value("--html");
            if (v == nullptr) return false;
            o.html = *v;
        } else if (a == "--tick") {
            const std::string* v = value("--tick");
            if (v == nullptr) return false;
            char* end = nullptr;
            o.tick = std::strtod(v->c_str(), &end);
            // The whole text must be a number: "0.05s" stops at the "s" and is refused, and so is
            // an empty value. Writing the test as `!(o.tick > 0.0)` also refuses NaN, which fails
            // every comparison. 1 is allowed, 0 is not.
            if (end == v->c_str() || *end != '\0' || !(o.tick > 0.0) || o.tick > 1.0) {
                err << "arena run: --tick wants seconds between 0 and 1, not '" << *v << "'\n";
                return false;
            }
        } else if (a == "--help" || a == "-h") {
            // Returns before the check for a match file, so `--help` works alone.
            o.help = true;
            return true;
        } else if (!a.empty() && a[0] == '-') {
            err << "arena run: unknown option '" << a << "'\n" << kRunUsage;
            return false;
        } else if (o.match.empty()) {
            o.match = a;
        } else {
            err << "arena run: one match file only ('" << a << "')\n" << kRunUsage;
            return false;
        }
    }
    if (o.match.empty()) {
        err << kRunUsage;
        return false;
    }
    return true;
}

}  // namespace

namespace {

constexpr double kProgressEverySeconds = 0.5;

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot disturb the progress
// intervals.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The level as the match names it: a missing file or a folder is the match
// file's mistake, at /level; a level that does not parse names its own place.
std::vector<MapEntity> load_level_of(const Match& match) {
    if (std::filesystem::is_directory(match.level_path))
        throw MatchError(match.file, "/level",
                         match.level_path + ": a folder, not a level (.map) file");
    try {
        return load_map_file(match.level_path);
    } catch (const MapError& e) {
        if (e.line != 0) throw;
        throw MatchError(match.file, "/level", e.what());
    }
}

// Serves only the spelling suggestion. A folder that cannot be opened gives an empty list through
// `ec` rather than an exception that would hide the real error.
std::vector<std::string> plugin_files_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".so") names.push_back(entry.path().filename().string());
    return names;
}

// Each plug-in the match names is a file of the plug-in folder.
std::vector<std::string> plugin_paths_of(const Match& match, const std::string& dir) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < match.plugins.size(); ++i) {
        const std::string& name = match.plugins[i];
        const std::string path = dir + "/" + name;
        if (!std::filesystem::exists(path))
            throw MatchError(
                match.file, "/plugins/" + std::to_string(i),
                name + ": no such plug-in in " + dir + did_you_mean(name, plugin_files_in(dir)));
        paths.push_back(path);
    }
    // A match that names no plug-ins passes on the folder itself instead of single files. With
    // folder "p", naming "a.so" gives "p/a.so", and naming nothing gives "p".
    if (paths.empty()) paths.push_back(dir);
    return paths;
}

}  // namespace

int run_match(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              std::ostream* progress, double progress_after, const BotSteeringMaker& bots) {
    Options o;
    if (!parse_options(args, o, err)) return 2;
    if (o.help) {
        out << kRunUsage;
        return 0;
    }
    if (!std::filesystem::is_directory(o.plugins)) {
        err << kCommand << ": --plugins " << o.plugins << ": no such folder\n";
        return 2;
    }
    // A match that asks for what the level or the plug-ins lack is found out
    // only once they are loaded; it ends the command as a bad file does.
    try {
        const Match match = load_match_file(o.match);
        const std::vector<MapEntity> map = load_level_of(match);
        const RunPlugins plugins(plugin_paths_of(match, o.plugins), kCommand, err);
        if (!plugins.ok()) return 2;
        // Declared before `sim`, which keeps a reference to it: locals are destroyed in reverse
        // order, so the log outlives the simulation.
        EventLog log;
        Simulation sim(log);
        sim.set_tick(o.tick);
        // Loading the level filters its entities by multiplayer and skill, so both are set before
        // `start_level`.
        sim.set_multiplayer(match.multiplayer);
        sim.set_skill(match.skill);
        sim.set_asset_dirs(asset_search(o.assets, match.level_path));
        if (!start_level(sim, plugins, map, match.level_path, kCommand, err)) return 2;
        MatchRunner runner(match, sim);
        // Made once, at the first bot found, and after the level is loaded because the maker may
        // need it. Stays null when the match has no bots.
        std::unique_ptr<BotSteering> steering;
        for (const MatchPlayer& mp : match.players)
            if (mp.bot && !steering) {
                if (!bots)
                    throw MatchError(match.file, mp.pointer + "/bot",
                                     "this arena was built without bots (no Recast/Detour)");
                steering = bots(match, sim);
            }
        // The picture's and the page's files are opened before the run, so a path
        // that cannot be written ends the command before the log.
        std::ofstream svg;
        if (!o.svg.empty()) {
            svg.open(o.svg, std::ios::binary);
            if (!svg) {
                err << kCommand << ": --svg " << o.svg << ": cannot write the file\n";
                return 2;
            }
        }
        // Only a test: this temporary stream closes at once, and the page is written by path after
        // the run. The SVG stream above stays open until the picture is drawn.
        if (!o.html.empty() && !std::ofstream(o.html, std::ios::binary)) {
            err << kCommand << ": --html " << o.html << ": cannot write the file\n";
            return 2;
        }
        const Clock::time_point start = Clock::now();
        // Negative until progress is first shown. That lets the first report skip the interval
        // check, and tells the end of the run whether there is a line to clear.
        double shown_at = -1;
        // Called in each frame after the thinks and before the players are moved, so what the
        // match and the bots ask for takes effect in that same frame.
        sim.on_frame = [&](float t) {
            runner.apply(t);
            if (steering) steering->frame(t);
            if (progress == nullptr) return;
            const double wall = seconds_since(start);
            if (wall < progress_after || (shown_at >= 0 && wall - shown_at < kProgressEverySeconds))
                return;
            shown_at = wall;
            *progress << "\r\033[K" << kCommand << ": " << format_number(t) << " of "
                      << format_number(match.duration) << " s played ("
                      << static_cast<int>(100.0f * t / match.duration) << "%)" << std::flush;
        };
        // The hook first fires at the end of the first frame, at 0.05 with the default tick, so
        // actions due at time 0 are applied here.
        runner.apply(0.0f);
        std::unique_ptr<ReplayRecorder> replay;
        if (!o.html.empty()) replay = std::make_unique<ReplayRecorder>(sim);
        // Plays whole frames only: with a duration of 1 and a tick of 0.3 the last frame ends at
        // 0.9, since the next would end at 1.2.
        sim.run_until(match.duration);
        if (progress != nullptr && shown_at >= 0) *progress << "\r\033[K" << std::flush;
        // Adds the closing warnings, such as sounds played but never precached, so it must come
        // before `write_warnings`.
        sim.finish();
        for (const Event& e : log.events())
            out << (o.json ? EventLog::json_line(e) : EventLog::text_line(e)) << "\n";
        write_summary(sim, out, o.json);
        write_warnings(log, out, o.json);
        if (replay && !write_replay_page(*replay, o.html, kCommand, err)) return 2;
        if (o.svg.empty()) return 0;
        svg << render_svg(sim);
        // Closing flushes what is still buffered, so a late write failure, such as a full disk,
        // shows in the stream's state tested next.
        svg.close();
        if (svg) return 0;
        err << kCommand << ": --svg " << o.svg << ": cannot write the file\n";
        return 2;
    } catch (const MatchError& e) {
        err << kCommand << ": " << e.what() << "\n";
    } catch (const MapError& e) {
        err << kCommand << ": " << e.what() << "\n";
    }
    return 2;
}

// Skips `argv[0]`. Progress goes to standard error, which keeps it out of a log redirected from
// standard output.
int run_command(int argc, char** argv, const BotSteeringMaker& bots) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // Progress only for a person watching: a terminal, never a pipe or a file.
    return run_match(args, std::cout, std::cerr, isatty(STDERR_FILENO) ? &std::cerr : nullptr,
                     kProgressAfterSeconds, bots);
}

}  // namespace arena
