// Reads the JSON output of the benchmark binaries and prints one table of
// every figure: time, floor, ratio, allocations per call, goal, met.
//
//   bench_table results/*.json
//
// A benchmark "<name>/plugin" is paired with "<name>/floor" (the same host
// calls, no arithmetic) and "<name>/exact" (the same calls with the same
// argument values: the arithmetic the behaviour fixes); the goal is on the
// second. With repetitions the median is used. Benchmarks carrying an
// "entities" counter are shown per entity, and the largest world is compared
// with the 1,024-entity one; a "items" counter with a "/N" name compares the
// largest N with the smallest. A benchmark with an "own_ns" counter is a plug-in's
// own time (paired runs against its floors), shown with the goal of its tick; one
// named "<name>/paired" timed the three in turn and is shown as "<name>", with
// the medians of its paired ratios.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr double kRatioGoal = 1.2;   // plug-in time over exact-floor time, at most
constexpr double kGrowthGoal = 1.1;  // per-entity growth, plug-in over exact floor
constexpr int kGrowthBase = 1024;
// Cost of the largest crowd over the smallest, at most.
constexpr double kCrowdGrowthGoal = 10.0;
// Plug-in time of one tick, at most (ns): on the plug-in's own time in it (a
// benchmark "<tick>/own", paired runs against the floors), else on the whole tick.
const std::map<std::string, double> kTickGoals = {{"quarnel/worst_tick", 78000.0}};
// arena's simulated seconds per wall-clock second, at least.
const std::map<std::string, double> kSpeedGoals = {
    {"arena/demo_match", 1000.0},
    {"arena/match_64_players", 1000.0},
    {"bots/match_16_bots_1000_brushes", 200.0},
};

// Time per iteration, at most (nanoseconds).
const std::map<std::string, double> kTimeGoals = {
    {"map/load/25000", 200e6},  // a 25,000-face level
    {"nav/mesh_build_1000_brushes", 1e9},
};

struct Run {
    std::string name;
    std::string error;  // the benchmark stopped itself with this message
    double cpu_ns = 0;  // per iteration
    std::map<std::string, double> counters;
    std::optional<double> counter(const std::string& key) const {
        auto it = counters.find(key);
        if (it == counters.end()) return std::nullopt;
        return it->second;
    }
};

double to_ns(double value, const std::string& unit) {
    if (unit == "us") return value * 1e3;
    if (unit == "ms") return value * 1e6;
    if (unit == "s") return value * 1e9;
    return value;
}

// "arena/demo/iterations:1/manual_time" -> "arena/demo": the options Google
// Benchmark appends are no part of the name.
std::string plain_name(const std::string& name) {
    std::string out;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.find(':') == std::string::npos && part != "manual_time" && part != "real_time")
            out += (out.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return out;
}

// Medians when the file has aggregates, else the plain runs (the last of a name wins).
std::map<std::string, Run> read_runs(const std::vector<std::string>& files,
                                     std::vector<std::string>& order) {
    std::map<std::string, Run> runs;
    for (const std::string& file : files) {
        std::ifstream in(file);
        if (!in) {
            std::fprintf(stderr, "bench_table: cannot read %s\n", file.c_str());
            continue;
        }
        // Aggregates of counters that never vary come out as NaN, which is no JSON.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text = std::regex_replace(text, std::regex(R"(: -?(NaN|nan|inf|Infinity)\b)"), ": null");
        const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.contains("benchmarks")) {
            std::fprintf(stderr, "bench_table: %s is no benchmark output\n", file.c_str());
            continue;
        }
        bool has_median = false;
        for (const auto& b : doc["benchmarks"])
            if (b.value("aggregate_name", "") == "median") has_median = true;
        for (const auto& b : doc["benchmarks"]) {
            if (b.contains("error_occurred") && b["error_occurred"].get<bool>()) {
                Run r;
                r.name = plain_name(b.value("run_name", b.value("name", "")));
                r.error = b.value("error_message", "failed");
                if (!runs.count(r.name)) order.push_back(r.name);
                runs[r.name] = r;
                continue;
            }
            const std::string kind = b.value("run_type", "iteration");
            if (has_median ? b.value("aggregate_name", "") != "median" : kind != "iteration")
                continue;
            Run r;
            r.name = plain_name(b.value("run_name", b.value("name", "")));
            r.cpu_ns = to_ns(b.value("cpu_time", 0.0), b.value("time_unit", "ns"));
            for (const auto& [key, value] : b.items())
                if (value.is_number() && key != "cpu_time" && key != "real_time" &&
                    key != "iterations" && key != "repetitions" && key != "repetition_index" &&
                    key != "threads" && key != "family_index" && key != "per_family_instance_index")
                    r.counters[key] = value.get<double>();
            if (!runs.count(r.name)) order.push_back(r.name);
            runs[r.name] = r;
        }
    }
    return runs;
}

std::string time_text(double ns) {
    char text[32];
    if (ns < 1e3)
        std::snprintf(text, sizeof text, "%.3g ns", ns);
    else if (ns < 1e6)
        std::snprintf(text, sizeof text, "%.3g us", ns / 1e3);
    else if (ns < 1e9)
        std::snprintf(text, sizeof text, "%.3g ms", ns / 1e6);
    else
        std::snprintf(text, sizeof text, "%.3g s", ns / 1e9);
    return text;
}

std::string number(double v, const char* format = "%.3g") {
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string rate_text(double per_second) {
    if (per_second >= 1e6) return number(per_second / 1e6, "%.3g") + " M/s";
    if (per_second >= 1e3) return number(per_second / 1e3, "%.3g") + " k/s";
    return number(per_second, "%.3g") + " /s";
}

// Per-entity times of one size of a family, and the median of paired plug-in /
// exact-floor ratios when the three were timed in turn (NaN otherwise).
struct PerEntity {
    double plugin = NAN;
    double exact = NAN;
    double paired_ratio = NAN;
};

std::string met_text(bool ratio_met, bool allocs_met) {
    return ratio_met && allocs_met ? "yes"
           : allocs_met            ? "NO: ratio"
           : ratio_met             ? "NO: allocs"
                                   : "NO: both";
}

struct Row {
    std::string name, time, floor, ratio, exact, exact_ratio, allocs, goal, met;
};
constexpr int kColumns = 9;

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "quarnel/explosion/1024" -> family "quarnel/explosion", size 1024.
bool split_size(const std::string& base, std::string& family, int& size) {
    const auto slash = base.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string tail = base.substr(slash + 1);
    if (tail.empty() || tail.find_first_not_of("0123456789") != std::string::npos) return false;
    family = base.substr(0, slash);
    size = std::stoi(tail);
    return true;
}

std::vector<const std::string*> cells_of(const Row& r) {
    return {&r.name,        &r.time,   &r.floor, &r.ratio, &r.exact,
            &r.exact_ratio, &r.allocs, &r.goal,  &r.met};
}

void print(const std::vector<Row>& rows) {
    const Row head{"benchmark",   "time",        "floor", "ratio", "exact floor",
                   "exact ratio", "allocs/call", "goal",  "met?"};
    size_t w[kColumns] = {};
    auto widen = [&w](const Row& r) {
        const auto cells = cells_of(r);
        for (int i = 0; i < kColumns; ++i) w[i] = std::max(w[i], cells[i]->size());
    };
    widen(head);
    for (const Row& r : rows) widen(r);
    auto line = [&w](const Row& r) {
        const auto cells = cells_of(r);
        std::string out = "|";
        for (int i = 0; i < kColumns; ++i) {
            out += " " + *cells[i] + std::string(w[i] - cells[i]->size(), ' ') + " |";
        }
        std::printf("%s\n", out.c_str());
    };
    line(head);
    std::string rule = "|";
    for (size_t width : w) rule += std::string(width + 2, '-') + "|";
    std::printf("%s\n", rule.c_str());
    for (const Row& r : rows) line(r);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_table RESULTS.json...\n");
        return 2;
    }
    std::vector<std::string> order;
    const auto runs = read_runs(std::vector<std::string>(argv + 1, argv + argc), order);

    std::vector<Row> rows;
    std::map<std::string, std::map<int, PerEntity>> per_entity;  // family -> size -> times
    // family -> size -> time of a crowd of that many
    std::map<std::string, std::map<int, double>> crowds;
    bool all_met = true;
    auto verdict = [&all_met](bool met) {
        all_met = all_met && met;
        return std::string(met ? "yes" : "NO");
    };

    for (const std::string& name : order) {
        const Run& run = runs.at(name);
        if (!run.error.empty()) {
            if (ends_with(name, "/floor") &&
                runs.count(name.substr(0, name.size() - 6) + "/plugin"))
                continue;
            rows.push_back({name, run.error, "-", "-", "-", "-", "-", "-", verdict(false)});
            continue;
        }
        if (ends_with(name, "/floor") || ends_with(name, "/exact")) continue;
        if (ends_with(name, "/plugin")) {
            const std::string base = name.substr(0, name.size() - 7);
            auto floor_it = runs.find(base + "/floor");
            auto exact_it = runs.find(base + "/exact");
            Row r;
            const double entities = run.counter("entities").value_or(1.0);
            const char* unit = entities > 1.0 ? "/entity" : "";
            r.name = base;
            r.time = time_text(run.cpu_ns / entities) + unit;
            const double allocs = run.counter("allocs_per_call").value_or(NAN);
            const double allowed = run.counter("allocs_required").value_or(0.0);
            r.allocs = number(allocs, "%.2f");
            const bool allocs_met = std::fabs(allocs - allowed) < 0.005;
            bool ratio_met = false;
            r.goal = "exact ratio <= " + number(kRatioGoal) + ", allocs " + number(allowed);
            r.floor = r.ratio = r.exact = r.exact_ratio = "-";
            if (floor_it != runs.end()) {
                r.floor = time_text(floor_it->second.cpu_ns / entities) + unit;
                r.ratio = number(run.cpu_ns / floor_it->second.cpu_ns, "%.2f");
            }
            if (exact_it != runs.end()) {
                const double ratio = run.cpu_ns / exact_it->second.cpu_ns;
                r.exact = time_text(exact_it->second.cpu_ns / entities) + unit;
                r.exact_ratio = number(ratio, "%.2f");
                ratio_met = ratio <= kRatioGoal;
            }
            if (auto tick = kTickGoals.find(base); tick != kTickGoals.end()) {
                // A whole tick: the floors show what the host calls cost; the goal is on the
                // plug-in's own time, the line "<tick>, plug-in's own time" (when it ran).
                if (runs.count(base + "/own")) {
                    r.goal = "on own time";
                    r.met = "-";
                } else {
                    r.goal = "<= " + time_text(tick->second);
                    r.met = verdict(run.cpu_ns <= tick->second);
                }
                rows.push_back(r);
                continue;
            }
            verdict(ratio_met && allocs_met);
            r.met = met_text(ratio_met, allocs_met);
            rows.push_back(r);
            std::string family;
            int size = 0;
            if (run.counter("entities") && exact_it != runs.end() && split_size(base, family, size))
                per_entity[family][size] = {run.cpu_ns / entities,
                                            exact_it->second.cpu_ns / entities, NAN};
            continue;
        }
        if (ends_with(name, "/paired")) {
            // The plug-in and both floors timed in turn: the ratios are medians of the
            // ratios within an iteration, the times medians of each.
            const std::string base = name.substr(0, name.size() - 7);
            const double entities = run.counter("entities").value_or(1.0);
            const char* unit = entities > 1.0 ? "/entity" : "";
            const double ratio = run.counter("exact_ratio").value_or(NAN);
            const double allocs = run.counter("allocs_per_call").value_or(NAN);
            const double allowed = run.counter("allocs_required").value_or(0.0);
            Row r;
            r.name = base;
            r.time = time_text(run.counter("plugin_ns").value_or(NAN) / entities) + unit;
            r.floor = time_text(run.counter("floor_ns").value_or(NAN) / entities) + unit;
            r.ratio = number(run.counter("ratio").value_or(NAN), "%.2f");
            r.exact = time_text(run.counter("exact_ns").value_or(NAN) / entities) + unit;
            r.exact_ratio = number(ratio, "%.2f");
            r.allocs = number(allocs, "%.2f");
            r.goal = "exact ratio <= " + number(kRatioGoal) + ", allocs " + number(allowed);
            const bool ratio_met = ratio <= kRatioGoal;
            const bool allocs_met = std::fabs(allocs - allowed) < 0.005;
            verdict(ratio_met && allocs_met);
            r.met = met_text(ratio_met, allocs_met);
            rows.push_back(r);
            std::string family;
            int size = 0;
            if (split_size(base, family, size))
                per_entity[family][size] = {run.counter("plugin_ns").value_or(NAN) / entities,
                                            run.counter("exact_ns").value_or(NAN) / entities,
                                            ratio};
            continue;
        }
        if (auto own = run.counter("own_ns")) {
            // The plug-in's own time: its tick minus the host calls' (the floor),
            // the median of paired differences; the floors' columns hold the
            // medians of the same pairs.
            const std::string tick =
                ends_with(name, "/own") ? name.substr(0, name.size() - 4) : name;
            const double plugin = run.counter("plugin_ns").value_or(NAN);
            const double floor = run.counter("floor_ns").value_or(NAN);
            const double exact = run.counter("exact_ns").value_or(NAN);
            Row r;
            r.name = tick + ", plug-in's own time";
            r.time = time_text(*own) + " (host calls " +
                     number(100.0 * run.counter("host_share").value_or(NAN), "%.0f") + "%)";
            r.floor = time_text(floor);
            r.ratio = number(plugin / floor, "%.2f");
            r.exact = time_text(exact);
            r.exact_ratio = number(plugin / exact, "%.2f");
            r.allocs = "-";
            const auto goal = kTickGoals.find(tick);
            r.goal = goal != kTickGoals.end() ? "<= " + time_text(goal->second) : "-";
            r.met = goal != kTickGoals.end() ? verdict(*own <= goal->second) : "-";
            rows.push_back(r);
            continue;
        }
        Row r;
        r.name = name;
        r.floor = r.ratio = r.exact = r.exact_ratio = "-";
        std::string family;
        int size = 0;
        if (run.counter("crowd") && run.counter("seconds_per_match") &&
            split_size(name, family, size))
            crowds[family][size] = *run.counter("seconds_per_match");
        r.allocs =
            run.counter("allocs_per_call") ? number(*run.counter("allocs_per_call"), "%.2f") : "-";
        if (auto speed = run.counter("sim_speed")) {
            r.time = number(*speed, "%.0f") + "x real time";
            auto goal = kSpeedGoals.find(name);
            if (goal != kSpeedGoals.end()) {
                r.goal = ">= " + number(goal->second, "%.0f") + "x";
                r.met = verdict(*speed >= goal->second);
            } else {
                r.goal = r.met = "-";
            }
        } else if (auto rate = run.counter("items_per_second")) {
            r.time = rate_text(*rate);
            r.goal = r.met = "-";
        } else if (auto each = run.counter("ns_per_bot_tick")) {
            r.time = time_text(*each) + " per bot per tick";
            r.goal = r.met = "-";
        } else {
            r.time = time_text(run.cpu_ns);
            auto goal = kTimeGoals.find(name);
            if (goal != kTimeGoals.end()) {
                r.goal = "<= " + time_text(goal->second);
                r.met = verdict(run.cpu_ns <= goal->second);
            } else {
                r.goal = r.met = "-";
            }
        }
        rows.push_back(r);
    }

    for (const auto& [family, sizes] : crowds) {
        if (sizes.size() < 2) continue;
        const auto& [smallest, low] = *sizes.begin();
        const auto& [largest, high] = *sizes.rbegin();
        Row r;
        r.name = family + ", " + std::to_string(largest) + " vs " + std::to_string(smallest);
        r.time = number(high / low, "%.2f") + "x cost";
        r.floor = r.ratio = r.exact = r.exact_ratio = r.allocs = "-";
        r.goal = "<= " + number(kCrowdGrowthGoal, "%.0f") + "x for " +
                 number(static_cast<double>(largest) / smallest, "%.0f") + "x";
        r.met = verdict(high / low <= kCrowdGrowthGoal);
        rows.push_back(r);
    }

    for (const auto& [family, sizes] : per_entity) {
        auto base = sizes.find(kGrowthBase);
        if (base == sizes.end() || sizes.rbegin()->first <= kGrowthBase) continue;
        const auto& [largest, times] = *sizes.rbegin();
        const double growth = times.plugin / base->second.plugin;
        const double exact_growth = times.exact / base->second.exact;
        // From paired runs, the plug-in's growth over its floor's is the ratio of their
        // ratios, each steady under load; else the ratio of the growths.
        const double relative =
            std::isnan(times.paired_ratio) || std::isnan(base->second.paired_ratio)
                ? growth / exact_growth
                : times.paired_ratio / base->second.paired_ratio;
        Row r;
        r.name = family + " per entity, " + std::to_string(largest) + " vs " +
                 std::to_string(kGrowthBase);
        r.time = number(growth, "%.2f") + "x";
        r.exact = number(exact_growth, "%.2f") + "x";
        r.exact_ratio = number(relative, "%.2f");
        r.floor = r.ratio = r.allocs = "-";
        r.goal = "exact ratio <= " + number(kGrowthGoal);
        r.met = verdict(relative <= kGrowthGoal);
        rows.push_back(r);
    }

    print(rows);
    std::printf("\n%s\n", all_met ? "Every goal is met." : "Some goals are missed (met? NO).");
    return 0;
}
