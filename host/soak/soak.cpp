#include "soak/soak.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>

#include "loader/install_paths.h"
#include "map/map_parser.h"
#include "sim/plugin_run.h"
#include "sim/simulation.h"

namespace arena {

namespace {

constexpr const char* kCommand = "arena soak";

constexpr const char* kUsage =
    "usage: arena soak [--minutes N] [--players N] [--level FILE] [--plugins DIR]\n"
    "                  [--assets DIR] [--every SECONDS] [--seed N]\n"
    "  --minutes N      simulated minutes (default 60)\n"
    "  --players N      randomly acting players (default 16)\n"
    "  --level FILE     the level (default the demo level)\n"
    "  --plugins DIR    folder of the plug-ins (default: the built or installed ones)\n"
    "  --assets DIR     view models' frame lists (DIR/models/NAME.mdl.frames), first\n"
    "  --every SECONDS  simulated seconds between two figures (default 60)\n"
    "  --seed N         the players' choices (default 1)\n";

// What "flat" allows once the first minute is over: the process may settle a
// little (allocator pools, caches), but nothing may grow with time.
constexpr long kRssSlackKib = 2048;
constexpr double kRssSlackFraction = 0.05;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHoldsFreedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerHoldsFreedMemory = true;
#else
constexpr bool kSanitizerHoldsFreedMemory = false;
#endif
#else
constexpr bool kSanitizerHoldsFreedMemory = false;
#endif
// Live entities one player's doing may add: a grenade, a driver, bolts.
constexpr int kEntitySlack = 4;
// Longer than a grenade's fuse, a burst and an animation.
constexpr double kSettleSeconds = 5.0;
// The small weapons' select sounds are precached by no plug-in: a property of
// the plug-ins' definition, reported but not held against the run.
constexpr const char* kByDefinition = "but never precached";

struct Options {
    double minutes = 60;
    int players = 16;
    std::string level = default_assets_dir() + "/demo.map";
    std::string plugins = default_plugin_dir();
    std::string assets;
    double every = 60;
    unsigned seed = 1;
    bool help = false;
};

bool number(const std::string& text, double low, double high, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}

bool parse(const std::vector<std::string>& args, Options& o, std::ostream& err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            return true;
        }
        if (i + 1 >= args.size()) {
            err << kCommand << ": "
                << (a[0] == '-' ? "'" + a + "' needs a value" : "unexpected '" + a + "'") << "\n"
                << kUsage;
            return false;
        }
        const std::string& v = args[++i];
        double d = 0;
        bool ok = true;
        if (a == "--minutes") {
            ok = number(v, 0.05, 24 * 60, o.minutes);
        } else if (a == "--players") {
            ok = number(v, 1, 64, d);
            o.players = static_cast<int>(d);
        } else if (a == "--every") {
            ok = number(v, 1, 3600, o.every);
        } else if (a == "--seed") {
            ok = number(v, 0, 4294967295.0, d);
            o.seed = static_cast<unsigned>(d);
        } else if (a == "--level") {
            o.level = v;
        } else if (a == "--plugins") {
            o.plugins = v;
        } else if (a == "--assets") {
            o.assets = v;
        } else {
            err << "arena soak: unknown option '" << a << "'\n" << kUsage;
            return false;
        }
        if (!ok) {
            err << kCommand << ": " << a << " does not take '" << v << "'\n";
            return false;
        }
    }
    return true;
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One randomly acting player: every so often it picks something a player
// does: walk somewhere, turn to someone, pull the trigger, select or ask for
// a weapon, stop.
class Bots {
public:
    Bots(Simulation& sim, unsigned seed) : sim_(sim), rng_(seed) {
        // Whatever the loaded plug-ins registered: their select commands and gives.
        commands_ = sim.function_names();
        for (const SpawnPoint& sp : sim.spawn_points()) places_.push_back(sp.origin);
        next_.assign(sim.players().size(), 0.0f);
    }

    void act(float time) {
        for (size_t i = 0; i < next_.size(); ++i) {
            if (time < next_[i]) continue;
            next_[i] = time + uniform(0.5f, 3.0f);
            decide(static_cast<int>(i));
        }
    }

private:
    Simulation& sim_;
    std::mt19937 rng_;
    std::vector<std::string> commands_;
    std::vector<Point> places_;
    std::vector<float> next_;

    float uniform(float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(rng_);
    }
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    void decide(int index) {
        Player& p = sim_.player(index);
        if (!p.alive) return;
        PlayerControl& c = p.control;
        const size_t roll = below(100);
        if (roll < 30 && !places_.empty()) {
            const Point& to = places_[below(places_.size())];
            c.moving = true;
            c.target[0] = to[0] + uniform(-96, 96);
            c.target[1] = to[1] + uniform(-96, 96);
            c.speed = uniform(100, 320);
        } else if (roll < 50) {
            const Player& other = sim_.players()[below(sim_.players().size())];
            c.face = PlayerControl::Face::kEntity;
            c.face_entity = other.entity;
        } else if (roll < 75) {
            c.shots += static_cast<int>(below(3)) + 1;
            c.told_unarmed = false;
        } else if (roll < 95 && !commands_.empty()) {
            sim_.run_command(index, commands_[below(commands_.size())]);
        } else {
            c.moving = false;
            c.shots = 0;
        }
    }
};

// The event log and the picture keep the whole match for the end; a soak
// reads them once per interval and lets them go, so the figures show what
// the plug-ins and the simulation hold, not the history.
void forget_history(Simulation& sim, EventLog& log) {
    log.clear_events();
    PictureData& pic = sim.picture();
    std::vector<PictureData::Track> open;
    for (auto& [entity, track] : pic.open_tracks) {
        PictureData::Track& t = pic.tracks[track];
        PictureData::Track kept{t.label, {}, {}, t.grenade};
        if (!t.points.empty()) kept.points.push_back(t.points.back());
        track = open.size();
        open.push_back(std::move(kept));
    }
    pic.tracks.swap(open);
    pic.pulses.clear();
    pic.explosions.clear();
}

struct Sample {
    double minute;
    int entities;
    int plugin_entities;
    long rss_kib;
};

}  // namespace

int soak_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    if (!parse(args, o, err)) return 2;
    if (o.help) {
        out << kUsage;
        return 0;
    }
    std::vector<MapEntity> map;
    try {
        map = load_map_file(o.level);
    } catch (const MapError& e) {
        err << kCommand << ": " << e.what() << "\n";
        return 2;
    }
    const RunPlugins plugins({o.plugins}, kCommand, err);
    if (!plugins.ok()) return 2;

    EventLog log;
    Simulation sim(log);
    sim.set_multiplayer(true);
    sim.set_asset_dirs(asset_search(o.assets, o.level));
    if (!start_level(sim, plugins, map, o.level, kCommand, err)) return 2;
    if (sim.spawn_points().empty()) {
        err << kCommand << ": " << o.level << " has no player start\n";
        return 2;
    }
    const auto& spawns = sim.spawn_points();
    for (int i = 0; i < o.players; ++i) {
        const SpawnPoint& sp = spawns[static_cast<size_t>(i) % spawns.size()];
        PlayerSetup setup;
        setup.name = "bot" + std::to_string(i + 1);
        setup.origin = sp.origin;
        setup.yaw = sp.yaw;
        setup.spawn_index = i;
        sim.add_player(setup);
    }
    Bots bots(sim, o.seed);
    sim.on_frame = [&](float t) { bots.act(t); };

    out << "minute  entities  plug-in entities  fires  damage  deaths  RSS KiB\n";
    std::vector<Sample> samples;
    const double end = o.minutes * 60.0;
    for (double t = std::min(o.every, end);; t = std::min(t + o.every, end)) {
        sim.run_until(static_cast<float>(t));
        Sample s{t / 60.0, 0, 0, 0};
        sim.store().for_each_live([&](HostEntity& he) {
            ++s.entities;
            if (he.kind == EntityKind::kPlugin) ++s.plugin_entities;
        });
        // What the players did in the interval, to show they kept at it.
        int fires = 0, damages = 0, deaths = 0;
        for (const Event& e : log.events()) {
            fires += e.kind == "fire";
            damages += e.kind == "damage";
            deaths += e.kind == "death";
        }
        forget_history(sim, log);
        s.rss_kib = resident_kib();
        samples.push_back(s);
        char line[128];
        std::snprintf(line, sizeof line, "%6.1f  %8d  %16d  %5d  %6d  %6d  %7ld\n", s.minute,
                      s.entities, s.plugin_entities, fires, damages, deaths, s.rss_kib);
        out << line;
        if (t >= end) break;
    }
    // The players put their weapons down and what is in flight lands,
    // so what the end-of-match check finds was really left behind.
    for (int i = 0; i < o.players; ++i) {
        sim.player(i).control.shots = 0;
        sim.player(i).control.moving = false;
    }
    sim.on_frame = nullptr;
    sim.run_until(static_cast<float>(end + kSettleSeconds));
    sim.finish();

    // Flat: after the first minute, memory never rises past what it
    // was then (with the slack above), and the entity count keeps to
    // the band it showed in its first minutes.
    const Sample* base = nullptr;
    for (const Sample& s : samples)
        if (s.minute >= 1.0) {
            base = &s;
            break;
        }
    if (base == nullptr) base = &samples.back();
    long rss_max = 0;
    int entities_max = 0, entities_min = 1 << 30;
    // The fewest live entities in the earlier and in the later half of the samples.
    int early_floor = 1 << 30, late_floor = 1 << 30;
    const size_t first = static_cast<size_t>(base - samples.data());
    const size_t middle = first + (samples.size() - first) / 2;
    for (size_t i = first; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        rss_max = std::max(rss_max, s.rss_kib);
        entities_max = std::max(entities_max, s.entities);
        entities_min = std::min(entities_min, s.entities);
        int& lowest = i < middle ? early_floor : late_floor;
        lowest = std::min(lowest, s.entities);
    }
    if (late_floor == 1 << 30) late_floor = early_floor;
    if (early_floor == 1 << 30) early_floor = late_floor;
    const long rss_limit =
        base->rss_kib +
        std::max(kRssSlackKib, static_cast<long>(base->rss_kib * kRssSlackFraction));
    // Under the address sanitizer freed memory waits in quarantine, so
    // the process grows whatever the code does; its leak check at exit
    // is the judge there.
    const bool memory_flat = kSanitizerHoldsFreedMemory || rss_max <= rss_limit;
    // Grenades and bolts come and go, so the peaks depend on what the
    // players happened to do at once; entities that are never removed
    // raise the floor instead: the later half's fewest may not pass the
    // earlier half's by more than one player's worth.
    const bool entities_flat = late_floor <= early_floor + kEntitySlack;
    out << "memory after minute " << base->minute << ": " << base->rss_kib << " KiB, at most "
        << rss_max << " KiB later (limit " << rss_limit << ") "
        << (kSanitizerHoldsFreedMemory ? "not judged (address sanitizer)"
            : memory_flat              ? "flat"
                                       : "GROWING")
        << "\n";
    out << "live entities after minute " << base->minute << ": " << entities_min << " to "
        << entities_max << " " << (entities_flat ? "flat" : "GROWING") << "\n";
    int warnings = 0;
    for (const auto& w : log.warnings()) {
        const bool noted = w.find(kByDefinition) != std::string::npos;
        if (!noted) ++warnings;
        out << (noted ? "noted: " : "host warning: ") << w << "\n";
    }
    if (warnings == 0) out << "host warnings: none\n";
    return memory_flat && entities_flat && warnings == 0 ? 0 : 1;
}

}  // namespace arena
