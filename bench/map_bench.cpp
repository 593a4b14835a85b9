// Level loading against level size: generated levels of boxes and wedges in
// the longest face form editors write (Valve 220 axes and Quake 2 flags),
// read and built as arena does it: text to entities, brushes to the indexed
// collision world. Times grow with the face count and nothing else.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "map/map_parser.h"
#include "sim/event_log.h"
#include "sim/simulation.h"

namespace {

constexpr int kBoxFaces = 6;
constexpr int kWedgeFaces = 5;
constexpr int kWedgeEvery = 5;  // one brush in five is a wedge, for slanted planes

std::string point(float x, float y, float z) {
    return "( " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) +
           " " + std::to_string(static_cast<int>(z)) + " ) ";
}

void face(std::string& out, const std::string& points) {
    out += points;
    out += "rock [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1 0 0 0\n";
}

// A level of about `faces` faces over a square floor.
std::string make_level(int faces) {
    std::mt19937 gen(99);
    std::uniform_int_distribution<int> size(16, 128);
    std::string text = "// Format: Quake2 (Valve)\n{\n\"classname\" \"worldspawn\"\n";
    int written = 0;
    int i = 0;
    const int side = static_cast<int>(std::sqrt(faces / 5.5) + 1);
    while (written < faces) {
        const float x0 = static_cast<float>((i % side) * 256);
        const float y0 = static_cast<float>((i / side) * 256);
        const float x1 = x0 + static_cast<float>(size(gen));
        const float y1 = y0 + static_cast<float>(size(gen));
        const float z1 = static_cast<float>(size(gen));
        text += "{\n";
        if (++i % kWedgeEvery == 0) {
            face(text, point(x0, y0, 0) + point(x0, y1, 0) + point(x1, y0, z1));  // the slope
            face(text, point(x0, y0, 0) + point(x1, y0, 0) + point(x0, y1, 0));
            face(text, point(x1, y0, 0) + point(x1, y0, z1) + point(x1, y1, 0));
            face(text, point(x0, y1, 0) + point(x1, y1, 0) + point(x0, y1, z1));
            face(text, point(x0, y0, 0) + point(x0, y0, z1) + point(x1, y0, 0));
            written += kWedgeFaces;
        } else {
            face(text, point(x0, y0, z1) + point(x0, y1, z1) + point(x1, y0, z1));
            face(text, point(x0, y0, 0) + point(x1, y0, 0) + point(x0, y1, 0));
            face(text, point(x1, y0, 0) + point(x1, y0, z1) + point(x1, y1, 0));
            face(text, point(x0, y0, 0) + point(x0, y1, 0) + point(x0, y0, z1));
            face(text, point(x0, y1, 0) + point(x1, y1, 0) + point(x0, y1, z1));
            face(text, point(x0, y0, 0) + point(x0, y0, z1) + point(x1, y0, 0));
            written += kBoxFaces;
        }
        text += "}\n";
    }
    text += "}\n{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"32 32 200\"\n}\n";
    return text;
}

void parse(benchmark::State& state) {
    const std::string text = make_level(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(arena::parse_map(text, "generated.map"));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void load(benchmark::State& state) {
    const std::string text = make_level(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        arena::EventLog log;
        arena::Simulation sim(log);
        sim.load_level(arena::parse_map(text, "generated.map"), "generated.map");
        benchmark::DoNotOptimize(sim.world().brush_count());
    }
}

BENCHMARK(parse)->Name("map/parse")->Arg(25000)->Unit(benchmark::kMillisecond);
BENCHMARK(load)
    ->Name("map/load")
    ->Arg(6250)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
