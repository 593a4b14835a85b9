// Bots' speed on a generated level of a thousand brushes: building the
// navigation mesh, a whole 16-bot match of ten minutes, and the thinking of
// one bot in one frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "loader/plugin_loader.h"
#include "map/map_parser.h"
#include "nav/bots.h"
#include "nav/nav_mesh.h"
#include "sim/event_log.h"
#include "sim/plugin_run.h"
#include "sim/simulation.h"

namespace {

// Measures bots on one generated town at three levels: building the navigation mesh, playing a
// whole match, and thinking alone. The town comes from a constant seed and goes straight into the
// simulation as entities, with no map text to parse. The mesh benchmark loads the level once and
// builds a new mesh in each iteration. Both match benchmarks share one function, which starts a
// new simulation per iteration, adds the bots one by one and times their thinking from the
// simulation's frame callback. A flag decides which result is reported.
constexpr int kBlocks = 32;       // a 32 x 32 town of blocks
constexpr float kBlock = 128.0f;  // each block's cell, streets included
constexpr float kStreet = 48.0f;  // wide enough for a player's box
constexpr int kBots = 16;
constexpr float kMatchSeconds = 600.0f;
constexpr uint64_t kSeed = 1;

arena::MapEntity point(const char* classname, float x, float y, float z) {
    arena::MapEntity e;
    e.keys = {{"classname", classname},
              {"origin", std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z)}};
    return e;
}

// The town: a floor and four walls around blocks that are houses (tall, in
// the way) or roofs to drop from (64 high, no way up), so paths turn corners
// and ledges make drops. Spawn points and items stand in
// the streets.
std::vector<arena::MapEntity> town(int& brushes) {
    arena::nav::HostRandom draw(7);
    arena::MapEntity world;
    world.keys = {{"classname", "worldspawn"}};
    // Half the town's width, 32 * 128 / 2 = 2048, so the town is centred on the origin and spans
    // -2048 to 2048 on both axes.
    const float half = kBlocks * kBlock * 0.5f;
    auto add = [&](float x0, float y0, float z0, float x1, float y1, float z1, const char* tex) {
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        world.brushes.push_back(arena::box_brush(lo, hi, tex));
    };
    add(-half - 16, -half - 16, -16, half + 16, half + 16, 0, "floor");
    // The two x walls run 16 units past the town at both ends and fill the corners; the y walls
    // fit between them, so no two walls overlap.
    add(-half - 16, -half - 16, 0, -half, half + 16, 256, "wall");
    add(half, -half - 16, 0, half + 16, half + 16, 256, "wall");
    add(-half, -half - 16, 0, half, -half, 256, "wall");
    add(-half, half, 0, half, half + 16, 256, "wall");
    for (int i = 0; i < kBlocks; ++i)
        for (int j = 0; j < kBlocks; ++j) {
            // Half a street is left on each side of a block. Block 0 covers -2024 to -1944 and
            // block 1 starts at -1896, which leaves 48 units centred on the cell edge at -1920.
            const float x0 = -half + i * kBlock + kStreet * 0.5f;
            const float y0 = -half + j * kBlock + kStreet * 0.5f;
            const float side = kBlock - kStreet;
            const float kind = draw.unit();
            // A roof takes one draw and a house two, so a change to the 0.6 share shifts the draws
            // of the blocks that follow.
            const float height = kind < 0.6f ? draw.range(96, 256) : 64.0f;
            add(x0, y0, 0, x0 + side, y0 + side, height, "block");
        }
    // 1 floor, 4 walls and 32 * 32 blocks: 1029 brushes.
    brushes = static_cast<int>(world.brushes.size());
    std::vector<arena::MapEntity> map = {world};
    // Streets run along the block edges: x or y = -half + k * kBlock.
    auto street = [&](int k) { return -half + static_cast<float>(k) * kBlock; };
    for (int b = 0; b < kBots; ++b)
        map.push_back(
            point("info_player_deathmatch", street(2 + (b % 4) * 9), street(2 + (b / 4) * 9), 25));
    const char* items[] = {"weapon_quarnel", "ammo_pulse",     "ammo_cordite",
                           "weapon_midas",   "weapon_barrier", "weapon_crindle"};
    // The remainders run from 0 to 30, so the 1 added keeps items on streets 1 to 31, off the
    // outer walls. Item 5 stands at streets 5 and 4.
    for (int k = 0; k < 48; ++k)
        map.push_back(point(items[k % 6], street(1 + (k * 7) % (kBlocks - 1)),
                            street(1 + (k * 13) % (kBlocks - 1)), 24));
    return map;
}

arena::OwnerFilter everything() {
    return [](int) { return true; };
}

void mesh_build(benchmark::State& state) {
    int brushes = 0;
    const auto map = town(brushes);
    arena::EventLog log;
    arena::Simulation sim(log);
    sim.load_level(map, "town.map");
    int polygons = 0, drops = 0;
    for (auto _ : state) {
        // The mesh lives for one iteration, so its destruction is timed too, and its figures are
        // copied out before it goes.
        arena::nav::NavMesh mesh;
        if (!mesh.build(sim.world(), everything())) {
            state.SkipWithError("no mesh");
            return;
        }
        polygons = mesh.stats().polygons;
        drops = mesh.stats().drops;
    }
    state.counters["brushes"] = brushes;
    state.counters["polygons"] = polygons;
    state.counters["drops"] = drops;
}

// One match; the bots' thinking is timed apart from the rest of each frame.
void bot_match(benchmark::State& state, bool per_tick) {
    int brushes = 0;
    const auto map = town(brushes);
    std::ostringstream quiet;
    const arena::RunPlugins plugins({WEAPONS_PLUGIN_DIR}, "bench", quiet);
    if (!plugins.ok()) {
        state.SkipWithError(quiet.str().c_str());
        return;
    }
    double wall = 0, thinking = 0, simulated = 0;
    long frames = 0;
    int kills = 0;
    float stuck = 0;
    for (auto _ : state) {
        arena::EventLog log;
        arena::Simulation sim(log);
        sim.set_multiplayer(true);
        if (!arena::start_level(sim, plugins, map, "town.map", "bench", quiet)) {
            state.SkipWithError("level");
            return;
        }
        // The clock starts after the level is loaded: a match's time holds the mesh build and the
        // joining of the bots, but not the loading.
        const auto start = std::chrono::steady_clock::now();
        arena::nav::BotDriver driver(sim, kSeed);
        driver.build_mesh();
        for (int b = 0; b < kBots; ++b) {
            // Places are asked for one at a time, after the earlier bots have joined. The index b
            // must name the same bot to the simulation and the driver.
            arena::nav::Point at{};
            if (!driver.free_place(b, at)) {
                state.SkipWithError("no place for a bot");
                return;
            }
            arena::PlayerSetup setup;
            setup.name = "bot" + std::to_string(b + 1);
            setup.origin = at;
            setup.spawn_index = b;
            sim.add_player(setup);
            driver.add(b, {});
        }
        // The callback refers to the driver and the counters of this function, so frames may run
        // only while they live.
        sim.on_frame = [&](float t) {
            const auto t0 = std::chrono::steady_clock::now();
            driver.think(t);
            thinking +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ++frames;
        };
        sim.run_until(kMatchSeconds);
        sim.finish();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        wall += took.count();
        simulated += kMatchSeconds;
        // The thinking benchmark reports zero time, and its result is in the counter. That works
        // because the iteration count is fixed at one; the library would otherwise repeat it in
        // search of enough measured time.
        state.SetIterationTime(per_tick ? 0 : took.count());
        kills = 0;
        for (const arena::Player& p : sim.players()) kills += p.stats.kills;
        stuck = 0;
        for (const auto& r : driver.records()) stuck += r.stuck_seconds;
    }
    state.counters["brushes"] = brushes;
    state.counters["kills"] = kills;
    state.counters["stuck_s"] = stuck;
    // Half a second of thinking over 20,000 frames gives 5e8 / (20,000 * 16) = 1562.5 ns per bot
    // and frame. The speed is simulated over real seconds: 600 s played in 3 s is 200.
    if (per_tick)
        state.counters["ns_per_bot_tick"] =
            thinking * 1e9 / static_cast<double>(frames * static_cast<long>(kBots));
    else
        state.counters["sim_speed"] = simulated / wall;
}

void match_16_bots(benchmark::State& state) { bot_match(state, false); }
void think_per_bot_tick(benchmark::State& state) { bot_match(state, true); }

BENCHMARK(mesh_build)->Name("nav/mesh_build_1000_brushes")->Unit(benchmark::kMillisecond);
BENCHMARK(match_16_bots)
    ->Name("bots/match_16_bots_1000_brushes")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(think_per_bot_tick)
    ->Name("bots/think_per_bot_tick")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
