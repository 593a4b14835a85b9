/*
 * Reduces the event log of each match to counts per weapon and per skill, then folds many matches
 * into one report. reduce_match makes a single pass over the lines, keeping short-lived maps of
 * who hurt whom, and assigns players to skills after the last line. fold adds up the results, and
 * the remaining functions write them as JSON or as a text table, or read a match back. Sums and
 * their counts are carried through to the end and ratios are worked out only on output, since
 * means of separate matches could not be added.
 */
#include "batch/match_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

#include "sim/event_log.h"

namespace arena {

using json = nlohmann::ordered_json;

namespace {

// A missing key and a value of the wrong type both give an empty string, so an odd log line is
// treated as lacking the field instead of raising an error.
std::string text_of(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double number_of(const json& j, const char* key, double fallback = 0) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

// Two decimals make the number a stable grouping key: 0.5 and 0.501 both become "0.50" and share a
// row.
std::string skill_key(const json& enter) {
    const auto it = enter.find("skill");
    if (it == enter.end() || !it->is_number()) return "scripted";
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", it->get<double>());
    return text;
}

int band_of(double distance) {
    // Negative distances and NaN go to band 0. That includes the -1 reduce_match passes when an
    // event has no distance.
    if (!(distance >= 0)) return 0;
    // Everything beyond the last edge collects in the last band. The limit is applied while the
    // value is still a double, because converting a huge one to int would be undefined.
    return static_cast<int>(
        std::min<double>(kDistanceBands - 1, std::floor(distance / kDistanceBand)));
}

// Each field is a plain sum, so matches can be added one after another. A field added to
// WeaponStats needs a line here, and in the two JSON functions below, to survive folding and
// storage.
void add(WeaponStats& into, const WeaponStats& w) {
    into.pulls += w.pulls;
    into.shots += w.shots;
    into.hits += w.hits;
    into.damage += w.damage;
    into.kills += w.kills;
    into.time_to_kill += w.time_to_kill;
    into.timed_kills += w.timed_kills;
    for (int b = 0; b < kDistanceBands; ++b) into.damage_by_band[b] += w.damage_by_band[b];
}

// Stores the sum of the times to kill beside the number of kills timed, which lets stored matches
// be folded again without losing precision to averaged values.
json weapon_json(const WeaponStats& w) {
    json bands = json::array();
    for (double d : w.damage_by_band) bands.push_back(json_number(d));
    return json{{"pulls", w.pulls},
                {"shots", w.shots},
                {"hits", w.hits},
                {"damage", json_number(w.damage)},
                {"kills", w.kills},
                {"time_to_kill_sum", json_number(w.time_to_kill)},
                {"timed_kills", w.timed_kills},
                {"damage_by_distance", bands}};
}

WeaponStats weapon_from_json(const json& j) {
    WeaponStats w;
    // at throws on a missing key, so an incomplete record is refused and not read as zeros.
    w.pulls = j.at("pulls").get<long>();
    w.shots = j.at("shots").get<long>();
    w.hits = j.at("hits").get<long>();
    w.damage = j.at("damage").get<double>();
    w.kills = j.at("kills").get<long>();
    w.time_to_kill = j.at("time_to_kill_sum").get<double>();
    w.timed_kills = j.at("timed_kills").get<long>();
    const json& bands = j.at("damage_by_distance");
    // Bands are matched by position alone, so a record with another number of bands can't be added
    // to these.
    if (!bands.is_array() || bands.size() != static_cast<size_t>(kDistanceBands))
        throw std::runtime_error("damage_by_distance wants " + std::to_string(kDistanceBands) +
                                 " bands");
    for (int b = 0; b < kDistanceBands; ++b) w.damage_by_band[b] = bands[b].get<double>();
    return w;
}

std::string percent(long part, long whole) {
    if (whole == 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / whole);
    return text;
}

// Most of a log is sounds and client messages; the parent reads every
// child's log, so those are passed over before they cost a parse.
bool worth_reading(std::string_view line) {
    constexpr std::string_view kEventKey = "\"event\":\"";
    // Has to name every kind reduce_match handles. A branch added there without an entry here
    // would never see its events.
    constexpr std::string_view kKinds[] = {"enter", "respawn", "fire", "damage",
                                           "death", "summary", "bot"};
    const size_t at = line.find(kEventKey);
    if (at == std::string_view::npos) return true;  // let the parser judge it
    const std::string_view rest = line.substr(at + kEventKey.size());
    const std::string_view kind = rest.substr(0, rest.find('"'));
    for (std::string_view k : kKinds)
        if (kind == k) return true;
    return false;
}

}  // namespace

std::string weapon_key(std::string_view weapon, std::string_view mode) {
    // "weapon_shotgun" with mode "primary" becomes "shotgun primary", and with an empty mode just
    // "shotgun".
    if (weapon.substr(0, 7) == "weapon_") weapon.remove_prefix(7);
    std::string key;
    key.reserve(weapon.size() + 1 + mode.size());
    key.append(weapon);
    if (!mode.empty()) {
        key.push_back(' ');
        key.append(mode);
    }
    return key;
}

// Relies on the log's order: a player's enter line must come before the damage and deaths it takes
// part in, since unknown names are not credited.
MatchStats reduce_match(long seed, std::string_view json_lines) {
    MatchStats m;
    m.seed = seed;
    // Bots say their skill at the end of the log; everybody else is scripted.
    std::map<std::string, std::string> skill_of;
    std::map<std::string, SkillStats> players;
    // victim -> attacker -> time of the first hit in the victim's present life
    std::map<std::string, std::map<std::string, double>> first_hit;
    std::map<std::string, std::string> last_key;  // victim -> weapon key of the last hit

    size_t start = 0;
    while (start < json_lines.size()) {
        size_t end = json_lines.find('\n', start);
        if (end == std::string_view::npos) end = json_lines.size();
        const std::string_view line = json_lines.substr(start, end - start);
        start = end + 1;
        if (!worth_reading(line)) continue;
        // Parsing without exceptions turns a malformed or blank line into a discarded value, which
        // is then skipped, so one bad line doesn't lose the match.
        json e = json::parse(line.begin(), line.end(), nullptr, false);
        if (e.is_discarded() || !e.is_object()) continue;
        const std::string kind = text_of(e, "event");
        const double time = number_of(e, "time");
        if (kind == "enter") {
            // emplace leaves an existing entry alone, so a second enter line for the same name
            // doesn't reset its kills and deaths or count another bot.
            players.emplace(text_of(e, "player"), SkillStats{1, 0, 0});
        } else if (kind == "bot") {
            skill_of[text_of(e, "player")] = skill_key(e);
        } else if (kind == "respawn") {
            // A new life starts the time to kill afresh.
            first_hit.erase(text_of(e, "player"));
        } else if (kind == "fire") {
            const std::string weapon = text_of(e, "weapon");
            if (!weapon.empty()) ++m.weapons[weapon_key(weapon, text_of(e, "mode"))].pulls;
        } else if (kind == "summary") {
            // Shots and hits as the match counted them: rounds traced and grenades thrown,
            // and those that struck something damageable or hurt somebody else.
            const auto modes = e.find("accuracy");
            if (modes == e.end() || !modes->is_object()) continue;
            for (const auto& [key, count] : modes->items()) {
                if (!count.is_object()) continue;
                // The log's key is used as it stands, so shots and hits join the pulls and damage
                // of a weapon only if it is spelled as weapon_key would spell it.
                WeaponStats& w = m.weapons[key];
                w.shots += static_cast<long>(number_of(count, "shots"));
                w.hits += static_cast<long>(number_of(count, "hits"));
            }
        } else if (kind == "damage") {
            const std::string attacker = text_of(e, "attacker");
            const std::string victim = text_of(e, "victim");
            const std::string weapon = text_of(e, "weapon");
            // Damage to oneself, damage without a weapon and damage by something that never
            // entered are left out of the weapon figures.
            if (weapon.empty() || attacker == victim || !players.count(attacker)) continue;
            const std::string key = weapon_key(weapon, text_of(e, "mode"));
            WeaponStats& w = m.weapons[key];
            // A drop from 30 to -20 counts as 50, overkill included; a rise in health counts as 0.
            const double dealt =
                std::max(0.0, number_of(e, "health_before") - number_of(e, "health_after"));
            w.damage += dealt;
            w.damage_by_band[band_of(number_of(e, "distance", -1))] += dealt;
            // emplace keeps the earliest hit by this attacker, while the assignment below always
            // moves on to the latest weapon.
            first_hit[victim].emplace(attacker, time);
            last_key[victim] = key;
        } else if (kind == "death") {
            const std::string victim = text_of(e, "victim");
            const std::string attacker = text_of(e, "attacker");
            // Counted before the suicide test, because dying by one's own hand is still a death
            // though nobody gets a kill.
            if (const auto it = players.find(victim); it != players.end()) ++it->second.deaths;
            const bool suicide = e.value("suicide", false) || attacker == victim;
            if (const auto it = players.find(attacker); !suicide && it != players.end()) {
                ++it->second.kills;
                if (last_key.count(victim)) {
                    // The kill goes to the weapon that last hurt the victim. Its time runs from
                    // the killer's own first hit in that life: hit at 12.0 and dead at 13.5 adds
                    // 1.5 seconds. Without such a hit the kill counts but is not timed.
                    WeaponStats& w = m.weapons[last_key[victim]];
                    ++w.kills;
                    const auto& hits = first_hit[victim];
                    if (const auto it = hits.find(attacker); it != hits.end()) {
                        w.time_to_kill += time - it->second;
                        ++w.timed_kills;
                    }
                }
                // Only deaths credited to a player reach this point, so suicides don't appear in
                // the kill positions.
                const auto at = e.find("at");
                if (at != e.end() && at->is_array() && at->size() >= 2 && (*at)[0].is_number() &&
                    (*at)[1].is_number())
                    m.kill_positions.push_back({(*at)[0].get<double>(), (*at)[1].get<double>()});
            }
            // Done for every death, credited or not, so that old hits can't be charged to the
            // victim's next life.
            first_hit.erase(victim);
            last_key.erase(victim);
        }
    }
    // Waits until the whole log is read, because the bot lines that give the skills come last.
    // Players without one are grouped as "scripted".
    for (const auto& [name, p] : players) {
        const auto it = skill_of.find(name);
        SkillStats& into = m.skills[it != skill_of.end() ? it->second : "scripted"];
        into.bots += p.bots;
        into.kills += p.kills;
        into.deaths += p.deaths;
    }
    return m;
}

// Writes just the raw sums, in the shape match_from_json reads back.
json to_json(const MatchStats& m) {
    json weapons = json::object();
    for (const auto& [key, w] : m.weapons) weapons[key] = weapon_json(w);
    json skills = json::object();
    for (const auto& [key, s] : m.skills)
        skills[key] = json{{"bots", s.bots}, {"kills", s.kills}, {"deaths", s.deaths}};
    json kills = json::array();
    for (const auto& p : m.kill_positions)
        kills.push_back(json::array({json_number(p[0]), json_number(p[1])}));
    return json{
        {"seed", m.seed}, {"weapons", weapons}, {"skills", skills}, {"kill_positions", kills}};
}

MatchStats match_from_json(const json& j) {
    MatchStats m;
    m.seed = j.at("seed").get<long>();
    for (const auto& [key, w] : j.at("weapons").items()) m.weapons[key] = weapon_from_json(w);
    for (const auto& [key, s] : j.at("skills").items())
        m.skills[key] = SkillStats{s.at("bots").get<long>(), s.at("kills").get<long>(),
                                   s.at("deaths").get<long>()};
    for (const json& p : j.at("kill_positions"))
        m.kill_positions.push_back({p.at(0).get<double>(), p.at(1).get<double>()});
    return m;
}

Report fold(std::vector<MatchStats> matches) {
    // Matches finish in no fixed order, and both floating-point sums and the list of kill
    // positions depend on the order of adding. Sorting by seed makes the report the same on each
    // run, provided the seeds are distinct.
    std::sort(matches.begin(), matches.end(),
              [](const MatchStats& a, const MatchStats& b) { return a.seed < b.seed; });
    Report r;
    r.matches = static_cast<long>(matches.size());
    for (const MatchStats& m : matches) {
        for (const auto& [key, w] : m.weapons) add(r.weapons[key], w);
        for (const auto& [key, s] : m.skills) {
            SkillStats& into = r.skills[key];
            into.bots += s.bots;
            into.kills += s.kills;
            into.deaths += s.deaths;
        }
        r.kill_positions.insert(r.kill_positions.end(), m.kill_positions.begin(),
                                m.kill_positions.end());
    }
    return r;
}

// Adds the derived ratios to the sums. One without a denominator is null, which a reader can tell
// from a true zero.
json to_json(const Report& r) {
    json weapons = json::object();
    for (const auto& [key, w] : r.weapons) {
        json j = weapon_json(w);
        // With 30 hits from 120 shots this gives 25, a percentage and not a fraction.
        j["accuracy"] = w.shots > 0 ? json(json_number(100.0 * w.hits / w.shots)) : json(nullptr);
        j["mean_time_to_kill"] =
            w.timed_kills > 0 ? json(json_number(w.time_to_kill / w.timed_kills)) : json(nullptr);
        weapons[key] = j;
    }
    json skills = json::object();
    for (const auto& [key, s] : r.skills)
        skills[key] =
            json{{"bots", s.bots},
                 {"kills", s.kills},
                 {"deaths", s.deaths},
                 {"kills_per_death",
                  s.deaths > 0 ? json(json_number(static_cast<double>(s.kills) / s.deaths))
                               : json(nullptr)}};
    json kills = json::array();
    for (const auto& p : r.kill_positions)
        kills.push_back(json::array({json_number(p[0]), json_number(p[1])}));
    return json{{"matches", r.matches},
                {"distance_band", kDistanceBand},
                {"weapons", weapons},
                {"skills", skills},
                {"kill_positions", kills}};
}

std::string summary_table(const Report& r) {
    std::ostringstream out;
    char line[256];
    out << r.matches << (r.matches == 1 ? " match\n\n" : " matches\n\n");
    // The widths here must match those of the row format below, or the columns drift apart. They
    // are minimums: a name longer than 18 characters pushes its row to the right and isn't cut.
    std::snprintf(line, sizeof line, "%-18s %7s %8s %8s %9s %10s %6s %8s\n", "weapon", "pulls",
                  "shots", "hits", "accuracy", "damage", "kills", "ttk (s)");
    out << line;
    for (const auto& [key, w] : r.weapons) {
        const std::string ttk =
            w.timed_kills > 0 ? format_number(w.time_to_kill / w.timed_kills) : "-";
        std::snprintf(line, sizeof line, "%-18s %7ld %8ld %8ld %9s %10s %6ld %8s\n", key.c_str(),
                      w.pulls, w.shots, w.hits, percent(w.hits, w.shots).c_str(),
                      format_number(w.damage).c_str(), w.kills, ttk.c_str());
        out << line;
    }
    std::snprintf(line, sizeof line, "\n%-10s %6s %8s %8s %6s\n", "skill", "bots", "kills",
                  "deaths", "k/d");
    out << line;
    for (const auto& [key, s] : r.skills) {
        // Three kills and two deaths give a ratio of 1.5; a skill group that never died shows a
        // dash.
        const std::string kd =
            s.deaths > 0 ? format_number(static_cast<double>(s.kills) / s.deaths) : "-";
        std::snprintf(line, sizeof line, "%-10s %6ld %8ld %8ld %6s\n", key.c_str(), s.bots, s.kills,
                      s.deaths, kd.c_str());
        out << line;
    }
    return out.str();
}

}  // namespace arena
