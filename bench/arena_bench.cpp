// arena's speed: simulated seconds per second of CPU time, for the demo match,
// for a generated match of 64 players over ten minutes on a level of more
// than a thousand brushes, and for crowds of items in one spot. Only the
// simulation is timed (frames, thinks, physics, the plug-ins' calls and the
// event log), not loading the files.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "loader/plugin_loader.h"
#include "map/map_parser.h"
#include "sim/event_log.h"
#include "sim/match.h"
#include "sim/simulation.h"

namespace {

constexpr int kGeneratedPlayers = 64;
constexpr float kGeneratedDuration = 600.0f;  // ten simulated minutes
constexpr int kPillarsPerSide = 32;           // 1,024 pillars, plus floor and walls
constexpr float kHalfSide = 2048.0f;

// Deterministic, so every run plays the same match.
struct Draw {
    uint32_t state = 2024;
    // Nearby seeds would start nearly equal sequences; spread them first.
    static Draw seeded(uint32_t seed) { return Draw{(seed + 1) * 2654435761u ^ 0x9e3779b9u}; }
    float unit() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
};

std::string fmt(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// An axis-aligned box brush, its six planes each given by three points.
void box(std::string& out, float x0, float y0, float z0, float x1, float y1, float z1,
         const char* texture) {
    auto p = [](float x, float y, float z) {
        return "( " + fmt(x) + " " + fmt(y) + " " + fmt(z) + " ) ";
    };
    const std::string t = std::string(texture) + " 0 0 0 1 1\n";
    out += "{\n";
    out += p(x0, y0, z1) + p(x0, y1, z1) + p(x1, y0, z1) + t;
    out += p(x0, y0, z0) + p(x1, y0, z0) + p(x0, y1, z0) + t;
    out += p(x1, y0, z0) + p(x1, y0, z1) + p(x1, y1, z0) + t;
    out += p(x0, y0, z0) + p(x0, y1, z0) + p(x0, y0, z1) + t;
    out += p(x0, y1, z0) + p(x1, y1, z0) + p(x0, y1, z1) + t;
    out += p(x0, y0, z0) + p(x0, y0, z1) + p(x1, y0, z0) + t;
    out += "}\n";
}

void point_entity(std::string& out, const char* classname, float x, float y, float z,
                  float angle = 0.0f) {
    out += "{\n\"classname\" \"" + std::string(classname) + "\"\n\"origin\" \"" + fmt(x) + " " +
           fmt(y) + " " + fmt(z) + "\"\n\"angle\" \"" + fmt(angle) + "\"\n}\n";
}

// The centre of grid cell (i, j); pillars stand in cells, players walk the lanes between.
float cell(int i) {
    const float step = 2.0f * kHalfSide / kPillarsPerSide;
    return -kHalfSide + step * (static_cast<float>(i) + 0.5f);
}
float lane(int i) { return cell(i) + kHalfSide / kPillarsPerSide; }

// Players go about in groups of four, from lane crossing to lane crossing,
// first along x, then along y, so no pillar stands in the way.
constexpr int kGroupSize = 4;

struct Walk {
    Draw draw;
    int ix, iy;
    explicit Walk(int group) : draw(Draw::seeded(static_cast<uint32_t>(group))) {
        ix = pick();
        iy = pick();
    }
    int pick() { return static_cast<int>(draw.unit() * (kPillarsPerSide - 2)); }
    int near(int i) {
        const int next = i + static_cast<int>(draw.unit() * 7) - 3;
        return next < 0 ? 0 : next > kPillarsPerSide - 3 ? kPillarsPerSide - 3 : next;
    }
    // The members stand on the four corners of a square of crossings.
    float x(int p) const { return lane(ix + p % 2); }
    float y(int p) const { return lane(iy + (p / 2) % 2); }
};

// A square hall: floor, four walls, a ceiling, a pool, and a grid of pillars
// of random heights. Players start at lane crossings, each on a quarnel.
std::string generated_level(int& brushes) {
    Draw draw;
    std::string out = "{\n\"classname\" \"worldspawn\"\n";
    const float h = kHalfSide, wall = 16.0f, top = 512.0f;
    box(out, -h - wall, -h - wall, -wall, h + wall, h + wall, 0, "floor");
    box(out, -h - wall, -h - wall, top, h + wall, h + wall, top + wall, "ceiling");
    box(out, -h - wall, -h - wall, 0, -h, h + wall, top, "wall");
    box(out, h, -h - wall, 0, h + wall, h + wall, top, "wall");
    box(out, -h, -h - wall, 0, h, -h, top, "wall");
    box(out, -h, h, 0, h, h + wall, top, "wall");
    box(out, -96, -96, 0, 96, 96, 40, "*water1");
    brushes = 7;
    for (int i = 0; i < kPillarsPerSide; ++i)
        for (int j = 0; j < kPillarsPerSide; ++j) {
            const float x = cell(i), y = cell(j), r = draw.range(12.0f, 28.0f);
            if (std::abs(x) < 128 && std::abs(y) < 128) continue;  // the pool stays open
            box(out, x - r, y - r, 0, x + r, y + r, draw.range(48.0f, 256.0f), "pillar");
            ++brushes;
        }
    out += "}\n";
    for (int p = 0; p < kGeneratedPlayers; ++p) {
        Walk walk(p / kGroupSize);
        const float x = walk.x(p), y = walk.y(p);
        point_entity(out, "info_player_deathmatch", x, y, 24, 90.0f * static_cast<float>(p % 4));
        point_entity(out, "weapon_quarnel", x, y, 24);
    }
    Draw spots{7};
    for (int k = 0; k < 48; ++k) {
        const float x = lane(static_cast<int>(spots.unit() * (kPillarsPerSide - 1)));
        const float y = lane(static_cast<int>(spots.unit() * (kPillarsPerSide - 1)));
        point_entity(out, k % 2 ? "ammo_cordite" : "ammo_pulse", x, y, 24);
    }
    return out;
}

// Each group walks to a nearby crossing, its members face one another and
// fire, then it moves on. Now and then a player reselects the quarnel, which
// switches between pulse and cordite.
std::string generated_match() {
    std::vector<std::string> timelines(kGeneratedPlayers);
    // An action past the end would never run; the match file refuses one.
    auto add = [&timelines](int p, float t, const std::string& action) {
        if (t > kGeneratedDuration) return;
        std::string& out = timelines[static_cast<size_t>(p)];
        out += (out.empty() ? "" : ", ") + action;
    };
    auto at = [](float t) { return "{\"at\": " + fmt(t) + ", "; };
    for (int g = 0; g < kGeneratedPlayers / kGroupSize; ++g) {
        Walk walk(g);
        for (float t = 0.5f; t < kGeneratedDuration; t += walk.draw.range(3.5f, 5.0f)) {
            walk.ix = walk.near(walk.ix);
            const int next_y = walk.near(walk.iy);
            for (int m = 0; m < kGroupSize; ++m) {
                const int p = g * kGroupSize + m;
                add(p, t,
                    at(t) + "\"move\": [" + fmt(walk.x(p)) + ", " + fmt(walk.y(p)) + ", 24]}");
            }
            walk.iy = next_y;
            for (int m = 0; m < kGroupSize; ++m) {
                const int p = g * kGroupSize + m;
                // The member across the row or the column: the diagonal one stands behind a pillar.
                const int other = g * kGroupSize + (m ^ (walk.draw.unit() < 0.5f ? 1 : 2));
                add(p, t + 1.3f,
                    at(t + 1.3f) + "\"move\": [" + fmt(walk.x(p)) + ", " + fmt(walk.y(p)) +
                        ", 24]}");
                add(p, t + 2.6f, at(t + 2.6f) + "\"face\": \"p" + std::to_string(other) + "\"}");
                add(p, t + 2.8f,
                    at(t + 2.8f) + "\"fire\": " +
                        std::to_string(1 + static_cast<int>(walk.draw.unit() * 3)) + "}");
                if (walk.draw.unit() < 0.1f)
                    add(p, t + 3.4f, at(t + 3.4f) + "\"select\": \"select_quarnel\"}");
            }
        }
    }
    std::string out = "{\"level\": \"generated.map\", \"duration\": " + fmt(kGeneratedDuration) +
                      ", \"players\": [\n";
    for (int p = 0; p < kGeneratedPlayers; ++p)
        out += std::string(p ? ",\n" : "") + "{\"name\": \"p" + std::to_string(p) +
               "\", \"armor\": 50, \"armor_absorb\": 0.3, \"timeline\": [" +
               timelines[static_cast<size_t>(p)] + "]}";
    out += "\n]}\n";
    return out;
}

// CPU seconds of this thread: on a shared machine, what the match costs
// whatever else runs beside it.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Plays the match once per iteration and reports simulated seconds per second
// of the thread's CPU time (and of wall-clock time, which a loaded machine inflates).
void play(benchmark::State& state, const arena::Match& match,
          const std::vector<arena::MapEntity>& map, const std::string& level_file) {
    arena::LoadResult loaded = arena::load_plugins({WEAPONS_PLUGIN_DIR});
    if (!loaded.errors.empty()) {
        state.SkipWithError(loaded.errors.front().c_str());
        arena::unload_plugins(loaded.plugins);
        return;
    }
    double simulated = 0, wall = 0, cpu_total = 0;
    size_t events = 0;
    int kills = 0, pickups = 0;
    for (auto _ : state) {
        arena::EventLog log;
        arena::Simulation sim(log);
        sim.set_multiplayer(match.multiplayer);
        sim.attach_plugins(loaded.plugins);
        sim.load_level(map, level_file);
        arena::MatchRunner runner(match, sim);
        sim.on_frame = [&](float t) { runner.apply(t); };
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_seconds();
        runner.apply(0.0f);
        sim.run_until(match.duration);
        sim.finish();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const double cpu = thread_seconds() - cpu_start;
        state.SetIterationTime(cpu);
        cpu_total += cpu;
        simulated += match.duration;
        wall += took.count();
        events = log.events().size();
        kills = pickups = 0;
        for (const arena::Player& p : sim.players()) {
            kills += p.stats.kills;
            pickups += p.stats.pickups;
        }
    }
    arena::unload_plugins(loaded.plugins);
    state.counters["sim_speed"] = simulated / cpu_total;
    state.counters["sim_speed_wall"] = simulated / wall;
    state.counters["seconds_per_match"] = cpu_total / static_cast<double>(state.iterations());
    state.counters["simulated_s"] = match.duration;
    // What happened, so a match that fizzles shows.
    state.counters["events"] = static_cast<double>(events);
    state.counters["kills"] = kills;
    state.counters["pickups"] = pickups;
}

void demo_match(benchmark::State& state) {
    try {
        const arena::Match match = arena::load_match_file(WEAPONS_ASSETS_DIR "/demo.json");
        const auto map = arena::load_map_file(match.level_path);
        play(state, match, map, match.level_path);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void match_64_players(benchmark::State& state) {
    try {
        int brushes = 0;
        const auto map = arena::parse_map(generated_level(brushes), "generated.map");
        const arena::Match match = arena::parse_match(generated_match(), "generated.json");
        state.counters["brushes"] = brushes;
        play(state, match, map, "generated.map");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Weapon items dropped within 100 units of one another (they fall to the floor
// together), two players elsewhere, two seconds of play: the items crowd
// one grid cell, and no frame may look at every item for every item.
constexpr float kCrowdDuration = 2.0f;
constexpr float kCrowdSpread = 100.0f;

void crowded_items(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    std::string level = "{\n\"classname\" \"worldspawn\"\n";
    box(level, -1024, -1024, -16, 1024, 1024, 0, "floor");
    level += "}\n";
    point_entity(level, "info_player_deathmatch", -500, -500, 24);
    point_entity(level, "info_player_deathmatch", 500, -500, 24);
    Draw draw;
    for (int i = 0; i < items; ++i)
        point_entity(level, i % 2 ? "weapon_midas" : "weapon_crindle", draw.range(0, kCrowdSpread),
                     draw.range(0, kCrowdSpread), 24);
    const std::string match = "{\"level\": \"crowd.map\", \"duration\": " + fmt(kCrowdDuration) +
                              ", \"players\": [{\"name\": \"a\"}, {\"name\": \"b\"}]}";
    try {
        const auto map = arena::parse_map(level, "crowd.map");
        play(state, arena::parse_match(match, "crowd.json"), map, "crowd.map");
        state.counters["crowd"] = items;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(crowded_items)
    ->Name("arena/crowded_items")
    ->Arg(1000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(demo_match)->Name("arena/demo_match")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(match_64_players)
    ->Name("arena/match_64_players")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
