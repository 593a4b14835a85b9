// What every benchmark reports besides its time, and the check that a floor
// makes the same host calls as the operation it stands for.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "alloc_count.h"
#include "free_host.h"
#include "random.h"

namespace bench {

// Counts the allocations of the timed loop; report() sets the per-call counters.
class AllocMeter {
public:
    AllocMeter() : start_(alloc_count()) {}
    // `required`: the allocations the operation must make (item records and names).
    void report(benchmark::State& state, double required) const {
        const AllocCount now = alloc_count();
        const auto per_call = benchmark::Counter::kAvgIterations;
        state.counters["allocs_required"] = required;
        if (!alloc_count_works()) return;  // no figure rather than a wrong one
        state.counters["allocs_per_call"] =
            benchmark::Counter(static_cast<double>(now.allocations - start_.allocations), per_call);
        state.counters["frees_per_call"] =
            benchmark::Counter(static_cast<double>(now.releases - start_.releases), per_call);
    }

private:
    AllocCount start_;
};

// The host calls one run of `op` makes, with their argument values if asked.
template <class Op>
Census census_of(FreeHost& host, Op&& op, bool arguments = false) {
    host.clear_census();
    host.census.arguments = arguments;
    op();
    Census c = std::move(host.census);
    host.clear_census();
    return c;
}

// Stops the benchmark with an error unless the plug-in and its floor made the
// same calls in the same order; records how many calls one run makes.
inline bool same_calls(benchmark::State& state, const Census& plugin, const Census& floor) {
    const std::string diff = plugin.difference(floor);
    if (!diff.empty()) {
        state.SkipWithError(("floor differs from the plug-in: " + diff).c_str());
        return false;
    }
    state.counters["host_calls"] = static_cast<double>(plugin.total());
    return true;
}

// Checks that both make the same calls, then times the plug-in's operation
// (`plugin` true) or its floor, each call with the allocations it makes.
template <class Plugin, class Floor>
void run_pair(benchmark::State& state, FreeHost& host, bool plugin, Plugin&& plugin_once,
              Floor&& floor_once, double allocs_required = 0) {
    if (!same_calls(state, census_of(host, plugin_once), census_of(host, floor_once))) return;
    AllocMeter meter;
    if (plugin) {
        for (auto _ : state) plugin_once();
    } else {
        for (auto _ : state) floor_once();
    }
    meter.report(state, allocs_required);
}

// Which of the three a benchmark times.
enum class Timed { kPlugin, kFloor, kExact };

// As run_pair, with a second floor, `exact_once`: straight-line code that makes
// the same calls with the same argument values bit for bit (checked from the
// same random state as the plug-in), so it pays exactly the arithmetic the
// behaviour requires.
template <class Plugin, class Floor, class Exact>
void run_floors(benchmark::State& state, FreeHost& host, Timed timed, Plugin&& plugin_once,
                Floor&& floor_once, Exact&& exact_once, double allocs_required = 0) {
    const uint32_t draws = frame::random_state();
    const Census plugin = census_of(host, plugin_once, true);
    const uint32_t drawn = frame::random_state();
    if (!same_calls(state, plugin, census_of(host, floor_once))) return;
    frame::set_random_state(draws);
    const std::string diff = plugin.difference(census_of(host, exact_once, true));
    if (!diff.empty()) {
        state.SkipWithError(("exact floor differs from the plug-in: " + diff).c_str());
        return;
    }
    if (frame::random_state() != drawn) {
        state.SkipWithError("exact floor draws another number of random values");
        return;
    }
    AllocMeter meter;
    switch (timed) {
        case Timed::kPlugin:
            for (auto _ : state) plugin_once();
            break;
        case Timed::kFloor:
            for (auto _ : state) floor_once();
            break;
        case Timed::kExact:
            for (auto _ : state) exact_once();
            break;
    }
    meter.report(state, allocs_required);
}

// Registers "<name>/plugin", "<name>/floor" and "<name>/exact" for run(state, Timed).
template <class Run>
void register_floors(const std::string& name, Run run) {
    benchmark::RegisterBenchmark((name + "/plugin").c_str(),
                                 [=](benchmark::State& s) { run(s, Timed::kPlugin); });
    benchmark::RegisterBenchmark((name + "/floor").c_str(),
                                 [=](benchmark::State& s) { run(s, Timed::kFloor); });
    benchmark::RegisterBenchmark((name + "/exact").c_str(),
                                 [=](benchmark::State& s) { run(s, Timed::kExact); });
}

// Registers "<name>/plugin" and "<name>/floor"; the table pairs them by name.
template <class Plugin, class Floor>
void register_pair(const std::string& name, Plugin plugin, Floor floor) {
    benchmark::RegisterBenchmark((name + "/plugin").c_str(), plugin);
    benchmark::RegisterBenchmark((name + "/floor").c_str(), floor);
}

}  // namespace bench
