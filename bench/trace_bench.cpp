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

// A hall like the 64-player match's: a floor and walls spanning it, and 1,024
// pillars on a 128-unit grid. Walkers make short moves along the lanes and
// probe the floor below; sight lines cross the hall at eye height.
constexpr float kHall = 2048.0f;
constexpr int kPillarsPerSide = 32;
constexpr float kWalkStep = 16.0f;  // a player's move in one frame

arena::BrushWorld make_hall() {
    arena::BrushWorld world;
    auto add = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
        const float mins[3] = {x0, y0, z0};
        const float maxs[3] = {x1, y1, z1};
        world.add(
            arena::brush_from_faces(arena::box_brush(mins, maxs, "rock"), 0, "generated.map"));
    };
    const float h = kHall, wall = 16.0f, top = 512.0f;
    add(-h - wall, -h - wall, -wall, h + wall, h + wall, 0);
    add(-h - wall, -h - wall, top, h + wall, h + wall, top + wall);
    add(-h - wall, -h - wall, 0, -h, h + wall, top);
    add(h, -h - wall, 0, h + wall, h + wall, top);
    add(-h, -h - wall, 0, h, -h, top);
    add(-h, h, 0, h, h + wall, top);
    std::mt19937 gen(99);
    std::uniform_real_distribution<float> radius(12.0f, 28.0f);
    std::uniform_real_distribution<float> height(48.0f, 256.0f);
    const float step = 2 * kHall / kPillarsPerSide;
    for (int i = 0; i < kPillarsPerSide; ++i)
        for (int j = 0; j < kPillarsPerSide; ++j) {
            const float x = -kHall + step * (static_cast<float>(i) + 0.5f);
            const float y = -kHall + step * (static_cast<float>(j) + 0.5f);
            const float r = radius(gen);
            add(x - r, y - r, 0, x + r, y + r, height(gen));
        }
    world.build();
    return world;
}

void hall_traces(benchmark::State& state, bool walk) {
    const arena::BrushWorld world = make_hall();
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> across(-kHall + 32, kHall - 32);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    std::vector<std::array<float, 6>> traces;
    for (int i = 0; i < kTraces; ++i) {
        const float x = across(gen);
        const float y = across(gen);
        const float a = angle(gen);
        if (!walk)
            traces.push_back({x, y, 46, across(gen), across(gen), 46});
        else if (i % 2 == 0)
            traces.push_back(
                {x, y, 24, x + kWalkStep * std::cos(a), y + kWalkStep * std::sin(a), 24});
        else
            traces.push_back({x, y, 24, x, y, 22});  // the ground probe
    }
    size_t i = 0;
    for (auto _ : state) {
        const auto& t = traces[i++ % traces.size()];
        benchmark::DoNotOptimize(world.trace(t.data(), t.data() + 3, walk ? kPlayerMin : kZero,
                                             walk ? kPlayerMax : kZero));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void hall_walk(benchmark::State& state) { hall_traces(state, true); }
void hall_sight(benchmark::State& state) { hall_traces(state, false); }

BENCHMARK(hall_walk)->Name("trace/hall_walker_move");
BENCHMARK(hall_sight)->Name("trace/hall_sight_line");

void line(benchmark::State& state) { run_traces(state, true, false); }
void box(benchmark::State& state) { run_traces(state, true, true); }
void line_scan(benchmark::State& state) { run_traces(state, false, false); }

BENCHMARK(line)->Name("trace/line")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(box)->Name("trace/player_box")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(line_scan)->Name("trace/line_without_index")->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
