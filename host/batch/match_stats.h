// Statistics of many matches: each match's JSON Lines log reduced to one
// record, and records folded into a report. A report is a pure function of
// its records taken in seed order, so shards merged later give the very
// bytes one batch would have.
#pragma once

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace arena {

// Damage against distance is counted in bands this wide, the last open.
constexpr double kDistanceBand = 128.0;
constexpr int kDistanceBands = 16;

struct WeaponStats {
    long pulls = 0;  // trigger pulls that fired
    long shots = 0;  // rounds traced and grenades thrown, as the match's summary counts them
    long hits = 0;   // those that struck something damageable or hurt somebody else
    double damage = 0;
    long kills = 0;
    double time_to_kill = 0;  // summed over kills with a first hit in the victim's life
    long timed_kills = 0;
    std::vector<double> damage_by_band = std::vector<double>(kDistanceBands, 0.0);
};

struct SkillStats {
    long bots = 0;
    long kills = 0;
    long deaths = 0;
};

struct MatchStats {
    long seed = 0;
    std::map<std::string, WeaponStats> weapons;         // "quarnel pulse", "midas", ...
    std::map<std::string, SkillStats> skills;           // "0.70", or "scripted"
    std::vector<std::array<double, 2>> kill_positions;  // where victims died, x y
};

// The key a weapon and its mode are filed under, as the match summary names
// them: the classname without "weapon_", then the mode ("quarnel pulse").
std::string weapon_key(std::string_view weapon, std::string_view mode);

// Reads one match's JSON Lines log; lines that are not JSON are skipped.
MatchStats reduce_match(long seed, std::string_view json_lines);

nlohmann::ordered_json to_json(const MatchStats& m);
MatchStats match_from_json(const nlohmann::ordered_json& j);  // throws on a malformed record

struct Report {
    long matches = 0;
    std::map<std::string, WeaponStats> weapons;
    std::map<std::string, SkillStats> skills;
    std::vector<std::array<double, 2>> kill_positions;
};

// `matches` in any order: they are folded in seed order.
Report fold(std::vector<MatchStats> matches);
nlohmann::ordered_json to_json(const Report& r);

// The table a person reads at the end of a batch.
std::string summary_table(const Report& r);

}  // namespace arena
