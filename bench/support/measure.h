// What every benchmark reports besides its time, and the check that a floor
// makes the same host calls as the operation it stands for.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "free_host.h"
#include "random.h"

// A floor stands for a plug-in's function, which the host calls out of line:
// it may not melt into the timing loop, nor be specialised for its one caller.
#if defined(__clang__)
#define BENCH_FLOOR [[gnu::noinline]]
#else
#define BENCH_FLOOR [[gnu::noipa]]
#endif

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

// Which of the three a benchmark times; kInTurn: all three, in turn (run_in_turn).
enum class Timed { kPlugin, kFloor, kExact, kInTurn };

template <class TimedNs>
void run_own_time(benchmark::State& state, TimedNs&& timed_ns);
template <class Plugin, class Floor, class Exact>
void run_in_turn(benchmark::State& state, Plugin&& plugin_once, Floor&& floor_once,
                 Exact&& exact_once, double allocs_required);

// As run_pair, with a second floor, `exact_once`: straight-line code that makes
// the same calls with the same argument values bit for bit (checked from the
// same random state as the plug-in), so it pays exactly the arithmetic the
// behaviour requires.
// The checks of run_floors alone: false (and the benchmark stopped) if a floor
// makes other calls, or the exact floor other argument values or draws.
template <class Plugin, class Floor, class Exact>
bool same_calls_as_floors(benchmark::State& state, FreeHost& host, Plugin&& plugin_once,
                          Floor&& floor_once, Exact&& exact_once) {
    const uint32_t draws = frame::random_state();
    const Census plugin = census_of(host, plugin_once, true);
    const uint32_t drawn = frame::random_state();
    if (!same_calls(state, plugin, census_of(host, floor_once))) return false;
    frame::set_random_state(draws);
    const std::string diff = plugin.difference(census_of(host, exact_once, true));
    if (!diff.empty()) {
        state.SkipWithError(("exact floor differs from the plug-in: " + diff).c_str());
        return false;
    }
    if (frame::random_state() != drawn) {
        state.SkipWithError("exact floor draws another number of random values");
        return false;
    }
    return true;
}

template <class Plugin, class Floor, class Exact>
void run_floors(benchmark::State& state, FreeHost& host, Timed timed, Plugin&& plugin_once,
                Floor&& floor_once, Exact&& exact_once, double allocs_required = 0) {
    if (!same_calls_as_floors(state, host, plugin_once, floor_once, exact_once)) return;
    if (timed == Timed::kInTurn) {
        run_in_turn(state, plugin_once, floor_once, exact_once, allocs_required);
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
        case Timed::kInTurn:
            for (auto _ : state) exact_once();
            break;
    }
    meter.report(state, allocs_required);
}

// CPU time of this thread: a run that another job on the machine pushed off
// its core does not count the time it waited.
inline double thread_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The value below which a share `q` of `values` lies (nearest rank); reorders them.
inline double quantile(std::vector<double>& values, double q) {
    if (values.empty()) return 0.0;
    const auto k = static_cast<std::ptrdiff_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[static_cast<std::size_t>(k)];
}

// The plug-in's own time in an operation: its time minus its floor's (the same
// host calls, no arithmetic), from paired runs. Each iteration times all three
// once, `timed_ns(which)` returning the nanoseconds of the part to compare, in an
// order that rotates so none always runs first or after the same one; the
// counters are medians over the iterations, of the times and of the
// differences and ratios within an iteration, so a run slowed by another job
// moves only its own pair. `own_ns` is plug-in minus floor, `exact_gap_ns`
// plug-in minus exact floor (near zero when the plug-in adds nothing to the
// required arithmetic), `ratio` and `exact_ratio` plug-in over each floor,
// `host_share` the floor's time over the plug-in's.
template <class TimedNs>
void run_own_time(benchmark::State& state, TimedNs&& timed_ns) {
    std::vector<double> plugin, floor, exact, own, gap, ratio, exact_ratio;
    std::size_t round = 0;
    for (auto _ : state) {
        static constexpr Timed kOrders[3][3] = {{Timed::kPlugin, Timed::kFloor, Timed::kExact},
                                                {Timed::kFloor, Timed::kExact, Timed::kPlugin},
                                                {Timed::kExact, Timed::kPlugin, Timed::kFloor}};
        double ns[3] = {};
        for (Timed which : kOrders[round++ % 3]) ns[static_cast<int>(which)] = timed_ns(which);
        plugin.push_back(ns[0]);
        floor.push_back(ns[1]);
        exact.push_back(ns[2]);
        own.push_back(ns[0] - ns[1]);
        gap.push_back(ns[0] - ns[2]);
        if (ns[1] > 0.0 && ns[2] > 0.0) {
            ratio.push_back(ns[0] / ns[1]);
            exact_ratio.push_back(ns[0] / ns[2]);
        }
    }
    const double tick = quantile(plugin, 0.5);
    const double host_calls = quantile(floor, 0.5);
    state.counters["pairs"] = static_cast<double>(own.size());
    state.counters["plugin_ns"] = tick;
    state.counters["floor_ns"] = host_calls;
    state.counters["exact_ns"] = quantile(exact, 0.5);
    state.counters["own_ns"] = quantile(own, 0.5);
    // The middle half of the differences: how widely single pairs scatter.
    state.counters["own_ns_q1"] = quantile(own, 0.25);
    state.counters["own_ns_q3"] = quantile(own, 0.75);
    state.counters["exact_gap_ns"] = quantile(gap, 0.5);
    state.counters["ratio"] = quantile(ratio, 0.5);
    state.counters["exact_ratio"] = quantile(exact_ratio, 0.5);
    state.counters["host_share"] = tick > 0.0 ? host_calls / tick : 0.0;
}

// The plug-in's operation and both floors timed in turn (run_own_time), so a
// change of the machine's load moves all three together and the ratios, medians
// of the ratios within a round, stay steady from run to run. Each timing is a
// batch of calls long enough that the clock's own cost stays small beside it;
// the allocations are those of the plug-in's calls, as AllocMeter counts them.
template <class Plugin, class Floor, class Exact>
void run_in_turn(benchmark::State& state, Plugin&& plugin_once, Floor&& floor_once,
                 Exact&& exact_once, double allocs_required) {
    constexpr double kTimingNs = 50e3;
    constexpr int kMostCalls = 1 << 20;
    int calls = 1;
    for (;;) {
        const double start = thread_ns();
        for (int i = 0; i < calls; ++i) plugin_once();
        if (thread_ns() - start >= kTimingNs || calls >= kMostCalls) break;
        calls *= 2;
    }
    AllocCount made;
    double plugin_calls = 0.0;
    run_own_time(state, [&](Timed which) {
        const AllocCount before = alloc_count();
        const double start = thread_ns();
        // One plain loop each, as the benchmarks that time one of the three run them.
        switch (which) {
            case Timed::kPlugin:
                for (int i = 0; i < calls; ++i) plugin_once();
                break;
            case Timed::kFloor:
                for (int i = 0; i < calls; ++i) floor_once();
                break;
            case Timed::kExact:
            case Timed::kInTurn:
                for (int i = 0; i < calls; ++i) exact_once();
                break;
        }
        const double ns = thread_ns() - start;
        if (which == Timed::kPlugin) {
            const AllocCount after = alloc_count();
            made.allocations += after.allocations - before.allocations;
            made.releases += after.releases - before.releases;
            plugin_calls += calls;
        }
        return ns / calls;
    });
    state.counters["calls_per_timing"] = calls;
    state.counters["allocs_required"] = allocs_required;
    if (!alloc_count_works() || plugin_calls == 0.0) return;
    state.counters["allocs_per_call"] = static_cast<double>(made.allocations) / plugin_calls;
    state.counters["frees_per_call"] = static_cast<double>(made.releases) / plugin_calls;
}

// Registers "<name>/paired" for run(state, Timed::kInTurn); the table shows it as "<name>".
template <class Run>
void register_in_turn(const std::string& name, Run run) {
    benchmark::RegisterBenchmark((name + "/paired").c_str(), [=](benchmark::State& s) {
        run(s, Timed::kInTurn);
    })->MinTime(1.0);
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
