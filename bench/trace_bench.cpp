// Trace cost against brush count: generated levels of 100, 1,000 and 10,000
// brushes at the same density, so a 2000-unit line meets about as many brushes
// on each and only the index's depth grows. The scans show what it saves.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "map/map_parser.h"
#include "world/collision.h"

namespace {

constexpr float kCellArea = 256.0f * 256.0f;  // floor area per brush
constexpr float kReach = 2000.0f;             // a hitscan round's trace length
constexpr int kTraces = 4096;
constexpr float kZero[3] = {0, 0, 0};
constexpr float kPlayerMin[3] = {-16, -16, -24};
constexpr float kPlayerMax[3] = {16, 16, 32};

struct Level {
    arena::BrushWorld world;
    std::vector<std::array<float, 6>> traces;  // start, end
};

// Pillars and crates scattered over a square floor, and lines from eye height
// in every horizontal direction, slightly up or down.
Level make_level(int brushes, bool indexed) {
    Level level;
    std::mt19937 gen(1234);
    const float side = std::sqrt(kCellArea * static_cast<float>(brushes));
    std::uniform_real_distribution<float> across(0.0f, side);
    std::uniform_real_distribution<float> size(16.0f, 128.0f);
    std::uniform_real_distribution<float> height(32.0f, 256.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> pitch(-0.15f, 0.15f);
    for (int i = 0; i < brushes; ++i) {
        const float x = across(gen);
        const float y = across(gen);
        const float mins[3] = {x, y, 0};
        const float maxs[3] = {x + size(gen), y + size(gen), height(gen)};
        level.world.add(
            arena::brush_from_faces(arena::box_brush(mins, maxs, "rock"), 0, "generated.map"));
    }
    if (indexed) level.world.build();
    for (int i = 0; i < kTraces; ++i) {
        const float x = across(gen);
        const float y = across(gen);
        const float a = angle(gen);
        const float p = pitch(gen);
        level.traces.push_back(
            {x, y, 40.0f, x + kReach * std::cos(a), y + kReach * std::sin(a), 40.0f + kReach * p});
    }
    return level;
}

void run_traces(benchmark::State& state, bool indexed, bool box) {
    const Level level = make_level(static_cast<int>(state.range(0)), indexed);
    size_t i = 0;
    for (auto _ : state) {
        const auto& t = level.traces[i++ % level.traces.size()];
        benchmark::DoNotOptimize(level.world.trace(t.data(), t.data() + 3, box ? kPlayerMin : kZero,
                                                   box ? kPlayerMax : kZero));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void line(benchmark::State& state) { run_traces(state, true, false); }
void box(benchmark::State& state) { run_traces(state, true, true); }
void line_scan(benchmark::State& state) { run_traces(state, false, false); }

BENCHMARK(line)->Name("trace/line")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(box)->Name("trace/player_box")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(line_scan)->Name("trace/line_without_index")->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
