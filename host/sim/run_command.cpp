#include "sim/run_command.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "loader/plugin_loader.h"
#include "map/map_parser.h"
#include "sim/match.h"
#include "sim/report.h"
#include "sim/simulation.h"

namespace arena {

namespace {

constexpr const char* kRunUsage =
    "usage: arena run MATCH.json [--plugins DIR] [--json] [--svg FILE] [--tick SECONDS]\n"
    "  --plugins DIR   folder of the plug-ins (default: the built ones)\n"
    "  --json          the event log as JSON Lines\n"
    "  --svg FILE      a top-down picture of the match\n"
    "  --tick SECONDS  frame length (default 0.05)\n";

struct Options {
    bool help = false;
    std::string match;
    std::string plugins = WEAPONS_PLUGIN_DIR;
    std::string svg;
    bool json = false;
    double tick = kDefaultTick;
};

bool parse_options(const std::vector<std::string>& args, Options& o, std::ostream& err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* name) -> const std::string* {
            if (i + 1 >= args.size()) {
                err << "arena run: " << name << " needs a value\n" << kRunUsage;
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
        } else if (a == "--svg") {
            const std::string* v = value("--svg");
            if (v == nullptr) return false;
            o.svg = *v;
        } else if (a == "--tick") {
            const std::string* v = value("--tick");
            if (v == nullptr) return false;
            char* end = nullptr;
            o.tick = std::strtod(v->c_str(), &end);
            if (end == v->c_str() || *end != '\0' || !(o.tick > 0.0) || o.tick > 1.0) {
                err << "arena run: --tick wants seconds between 0 and 1, not '" << *v << "'\n";
                return false;
            }
        } else if (a == "--help" || a == "-h") {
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

int run_match(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    if (!parse_options(args, o, err)) return 2;
    if (o.help) {
        out << kRunUsage;
        return 0;
    }
    try {
        const Match match = load_match_file(o.match);
        const std::vector<MapEntity> map = load_map_file(match.level_path);
        std::vector<std::string> paths;
        for (const auto& name : match.plugins) paths.push_back(o.plugins + "/" + name);
        if (paths.empty()) paths.push_back(o.plugins);
        LoadResult loaded = load_plugins(paths);
        if (!loaded.errors.empty()) {
            for (const auto& e : loaded.errors) err << "arena run: " << e << "\n";
            unload_plugins(loaded.plugins);
            return 2;
        }
        int code = 0;
        {
            EventLog log;
            Simulation sim(log);
            sim.set_tick(o.tick);
            sim.set_multiplayer(match.multiplayer);
            try {
                sim.attach_plugins(loaded.plugins);
                sim.load_level(map, match.level_path);
                MatchRunner runner(match, sim);
                sim.on_frame = [&](float t) { runner.apply(t); };
                runner.apply(0.0f);
                sim.run_until(match.duration);
                sim.finish();
            } catch (const MatchError& e) {
                err << "arena run: " << e.what() << "\n";
                code = 2;
            } catch (const MapError& e) {
                err << "arena run: " << e.what() << "\n";
                code = 2;
            }
            if (code == 0) {
                for (const Event& e : log.events())
                    out << (o.json ? EventLog::json_line(e) : EventLog::text_line(e)) << "\n";
                write_summary(sim, out, o.json);
                write_warnings(log, out, o.json);
                if (!o.svg.empty()) {
                    std::ofstream svg(o.svg, std::ios::binary);
                    svg << render_svg(sim);
                    if (!svg) {
                        err << "arena run: cannot write " << o.svg << "\n";
                        code = 2;
                    }
                }
            }
        }
        unload_plugins(loaded.plugins);
        return code;
    } catch (const MatchError& e) {
        err << "arena run: " << e.what() << "\n";
    } catch (const MapError& e) {
        err << "arena run: " << e.what() << "\n";
    }
    return 2;
}

int run_command(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return run_match(args, std::cout, std::cerr);
}

}  // namespace arena
