/*
 * Turns a JSON match script into a Match and plays its timelines on a Simulation. parse_match
 * checks the script by itself and throws MatchError with a JSON pointer to the faulty place. The
 * MatchRunner constructor adds the players and checks what needs the loaded level and plug-ins:
 * spawn points, targets and commands. From then on apply() first watches the moves under way, then
 * performs the actions that are due. The runner keeps positions in the sorted timelines and
 * pointers to their actions, so the timelines must not change while it runs.
 */
#include "sim/match.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "sim/nearest_name.h"
#include "sim/simulation.h"

namespace arena {

namespace {

using nlohmann::json;

constexpr float kDefaultDuration = 60.0f;
// A match is a scripted test, not a server left running: a day is far beyond any.
constexpr float kLongestDuration = 24.0f * 60.0f * 60.0f;
// A move that gains less than this toward its point for kStalledFor is stopped.
constexpr float kMoveProgress = 0.5f;
// In seconds of simulated time.
constexpr float kStalledFor = 0.25f;

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// Checks JSON values and converts them. It carries the file name, and callers pass `at`, a JSON
// pointer they lengthen as they go down, so a failure names both.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Does not return, so the code after a failed check can count on the type it checked.
    [[noreturn]] void fail(const std::string& pointer, const std::string& message) const {
        throw MatchError(file_, pointer, message);
    }

    // Proves that `j` is an object before its keys are looked up. A misspelt optional field fails
    // here, where it would otherwise just leave the default in place.
    void only_keys(const json& j, const std::string& at, const std::set<std::string>& allowed,
                   const char* what) const {
        if (!j.is_object()) fail(at, std::string("expected an object (") + what + ")");
        for (const auto& [key, value] : j.items())
            if (!allowed.count(key))
                fail(at + "/" + escape(key),
                     std::string("unknown field ") + in_quotes(key) + " in " + what +
                         did_you_mean(key, {allowed.begin(), allowed.end()}));
    }

    float number(const json& j, const std::string& at) const {
        if (!j.is_number()) fail(at, "expected a number");
        return j.get<float>();
    }

    std::string text(const json& j, const std::string& at) const {
        if (!j.is_string()) fail(at, "expected a string");
        return j.get<std::string>();
    }

    // Each coordinate is read under its own pointer, so a bad y in a spawn is reported at
    // ".../spawn/1".
    std::array<float, 3> point(const json& j, const std::string& at) const {
        if (!j.is_array() || j.size() != 3) fail(at, "expected three numbers [x, y, z]");
        std::array<float, 3> p{};
        for (size_t i = 0; i < 3; ++i) p[i] = number(j[i], at + "/" + std::to_string(i));
        return p;
    }

    // JSON Pointer reserves '~' and '/', so the key "a/b~c" becomes "a~1b~0c". Unescaped, its
    // slash would read as one more level.
    static std::string escape(const std::string& key) {
        std::string out;
        for (char c : key) {
            if (c == '~')
                out += "~0";
            else if (c == '/')
                out += "~1";
            else
                out += c;
        }
        return out;
    }

private:
    std::string file_;
};

// These sets both check the input and feed match_file_fields(). A new field has to be added here
// as well as read below, or only_keys() refuses it.
const std::set<std::string> kMatchKeys = {"level",    "plugins", "multiplayer", "skill",
                                          "duration", "players", "seed",        "comment"};
const std::set<std::string> kPlayerKeys = {"name",         "spawn",    "yaw", "armor",
                                           "armor_absorb", "timeline", "bot", "comment"};
const std::set<std::string> kBotKeys = {"skill", "weapons", "comment"};

BotField read_bot(const Reader& r, const json& j, const std::string& at) {
    r.only_keys(j, at, kBotKeys, "a bot");
    BotField b;
    if (j.contains("skill")) {
        b.skill = r.number(j["skill"], at + "/skill");
        if (!(b.skill >= 0 && b.skill <= 1))
            r.fail(at + "/skill", "a skill is from 0 to 1, not " + format_number(b.skill));
    }
    if (j.contains("weapons")) {
        const json& w = j["weapons"];
        if (!w.is_array()) r.fail(at + "/weapons", "expected a list of weapon names");
        for (size_t i = 0; i < w.size(); ++i)
            b.weapons.push_back(r.text(w[i], at + "/weapons/" + std::to_string(i)));
    }
    // Read for the type check alone; the text is dropped.
    if (j.contains("comment")) r.text(j["comment"], at + "/comment");
    return b;
}
const std::set<std::string> kActionNames = {"move", "face", "view", "select", "fire", "stop"};
// What an action entry may hold besides its one action.
const std::vector<std::string> kActionWords = {"move", "face", "view",  "select", "fire",
                                               "stop", "at",   "speed", "comment"};

// Finds the one key that names the action, checks the fields around it, then reads its value
// according to that verb. The pointer is kept in the action because parse_match and MatchRunner
// report errors about it later.
Action read_action(const Reader& r, const json& j, const std::string& at) {
    if (!j.is_object()) r.fail(at, "expected an action object");
    Action a;
    a.pointer = at;
    std::string verb;
    for (const auto& [key, value] : j.items()) {
        // These go with an action and are not one themselves, so they do not count toward the one
        // allowed.
        if (key == "at" || key == "speed" || key == "comment") continue;
        if (!kActionNames.count(key))
            r.fail(at + "/" + Reader::escape(key),
                   "unknown action " + in_quotes(key) + did_you_mean(key, kActionWords) +
                       " (actions: move, face, view, select, fire, stop)");
        // Keys come in sorted order, so an entry with "move" and "fire" says "found fire and
        // move", whatever order the file has.
        if (!verb.empty()) r.fail(at, "one action per entry, found " + verb + " and " + key);
        verb = key;
    }
    if (verb.empty()) r.fail(at, "no action (move, face, view, select, fire or stop)");
    if (!j.contains("at")) r.fail(at, "missing \"at\" (the time of the action in seconds)");
    a.at = r.number(j["at"], at + "/at");
    if (a.at < 0) r.fail(at + "/at", "a time cannot be negative");
    if (j.contains("speed") && verb != "move") r.fail(at + "/speed", "\"speed\" belongs to a move");
    if (j.contains("comment")) r.text(j["comment"], at + "/comment");
    const json& v = j[verb];
    const std::string vat = at + "/" + verb;
    if (verb == "move") {
        a.kind = Action::Kind::kMove;
        a.point = r.point(v, vat);
        if (j.contains("speed")) {
            a.speed = r.number(j["speed"], at + "/speed");
            if (a.speed <= 0) r.fail(at + "/speed", "a speed must be positive");
        }
    } else if (verb == "face") {
        a.kind = Action::Kind::kFace;
        // A string names something to look at and is looked up in the running simulation;
        // otherwise the value must be a fixed point.
        if (v.is_string()) {
            a.name = v.get<std::string>();
            a.face_named = true;
        } else {
            a.point = r.point(v, vat);
        }
    } else if (verb == "view") {
        a.kind = Action::Kind::kView;
        a.point = r.point(v, vat);
    } else if (verb == "select") {
        a.kind = Action::Kind::kSelect;
        a.name = r.text(v, vat);
    } else if (verb == "fire") {
        a.kind = Action::Kind::kFire;
        // true means one pull and 3 means three; false, 0 and 2.5 all fail.
        if (v.is_boolean() && v.get<bool>()) {
            a.shots = 1;
        } else if (v.is_number_integer() && v.get<int>() > 0) {
            a.shots = v.get<int>();
        } else {
            r.fail(vat, "expected true or a positive whole number of trigger pulls");
        }
    } else {
        // Only "stop" is left, since the verb was checked against kActionNames. A new name added
        // there without a branch above would end up here as a stop.
        a.kind = Action::Kind::kStop;
        if (!v.is_boolean() || !v.get<bool>()) r.fail(vat, "expected true");
    }
    return a;
}

MatchPlayer read_player(const Reader& r, const json& j, const std::string& at) {
    r.only_keys(j, at, kPlayerKeys, "a player");
    MatchPlayer p;
    p.pointer = at;
    if (!j.contains("name")) r.fail(at, "a player needs a \"name\"");
    p.name = r.text(j["name"], at + "/name");
    if (p.name.empty()) r.fail(at + "/name", "a name cannot be empty");
    if (j.contains("spawn")) {
        const json& s = j["spawn"];
        // Only the sign can be checked now. Whether the level has that many spawn points is known
        // in the MatchRunner constructor.
        if (s.is_number_integer() && s.get<int>() >= 0)
            p.spawn_index = s.get<int>();
        else if (s.is_array())
            p.spawn_point = r.point(s, at + "/spawn");
        else
            r.fail(at + "/spawn", "expected a spawn point number (0, 1, ...) or [x, y, z]");
    }
    if (j.contains("yaw")) p.yaw = r.number(j["yaw"], at + "/yaw");
    if (j.contains("armor")) p.armor = r.number(j["armor"], at + "/armor");
    if (j.contains("armor_absorb")) {
        p.armor_absorb = r.number(j["armor_absorb"], at + "/armor_absorb");
        if (p.armor_absorb < 0 || p.armor_absorb > 1)
            r.fail(at + "/armor_absorb", "a fraction between 0 and 1");
    }
    if (j.contains("comment")) r.text(j["comment"], at + "/comment");
    if (j.contains("bot")) {
        if (j.contains("timeline"))
            r.fail(at + "/bot", "a bot plays without a timeline: give one or the other");
        p.bot = read_bot(r, j["bot"], at + "/bot");
    }
    if (j.contains("timeline")) {
        const json& t = j["timeline"];
        if (!t.is_array()) r.fail(at + "/timeline", "expected a list of actions");
        for (size_t i = 0; i < t.size(); ++i)
            p.timeline.push_back(read_action(r, t[i], at + "/timeline/" + std::to_string(i)));
        // apply() walks the list by index and needs it in time order. A stable sort keeps actions
        // with equal times in file order, so a "select" written before a "fire" at the same second
        // still runs first. Each pointer keeps the action's place in the file.
        std::stable_sort(p.timeline.begin(), p.timeline.end(),
                         [](const Action& a, const Action& b) { return a.at < b.at; });
    }
    return p;
}

// "a/m.json" gives "a" and "m.json" gives ".". "/m.json" gives an empty string, which is still
// right once the caller adds its slash.
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// With a pointer the message reads "FILE: /players/0/name: ..."; an empty pointer, meaning the
// whole file, leaves that part out.
MatchError::MatchError(const std::string& file, const std::string& pointer_,
                       const std::string& message)
    : std::runtime_error(file + ": " + (pointer_.empty() ? "" : pointer_ + ": ") + message),
      pointer(pointer_) {}

MatchFields match_file_fields() {
    return {{kMatchKeys.begin(), kMatchKeys.end()},
            {kPlayerKeys.begin(), kPlayerKeys.end()},
            {kBotKeys.begin(), kBotKeys.end()},
            kActionWords};
}

// Fields are checked in a fixed order and the first fault ends the parse. The duration has to be
// settled before the players, because their action times are measured against it.
Match parse_match(const std::string& text, const std::string& file) {
    Reader r(file);
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        // A syntax error or a number no double holds (1e400). nlohmann's own text
        // names the place; only its id tag goes.
        std::string what = e.what();
        // The library's text starts with a tag such as "[json.exception.parse_error.101] ". The
        // cut falls just after "] ", and without a tag the whole text is kept.
        const size_t tag = what.find("] ");
        throw MatchError(file, "",
                         "not valid JSON: " + what.substr(tag == std::string::npos ? 0 : tag + 2));
    }
    r.only_keys(j, "", kMatchKeys, "the match");
    Match m;
    m.file = file;
    if (!j.contains("level")) r.fail("", "the match needs a \"level\" (a .map file)");
    m.level = r.text(j["level"], "/level");
    // A relative level is looked for from the match file's folder, not the working directory:
    // "../maps/x.map" in "matches/a.json" becomes "matches/../maps/x.map".
    m.level_path =
        !m.level.empty() && m.level[0] == '/' ? m.level : folder_of(file) + "/" + m.level;
    if (j.contains("plugins")) {
        const json& p = j["plugins"];
        if (!p.is_array()) r.fail("/plugins", "expected a list of plug-in file names");
        for (size_t i = 0; i < p.size(); ++i)
            m.plugins.push_back(r.text(p[i], "/plugins/" + std::to_string(i)));
    }
    if (j.contains("multiplayer")) {
        const json& mp = j["multiplayer"];
        // Takes true or false, or a number, where anything but 0 means yes.
        if (mp.is_boolean())
            m.multiplayer = mp.get<bool>();
        else
            m.multiplayer = r.number(mp, "/multiplayer") != 0.0f;
    }
    if (j.contains("skill")) {
        const float skill = r.number(j["skill"], "/skill");
        // Read as a float, so 2.0 passes as 2 while 1.5 fails.
        if (skill != std::floor(skill) || skill < 0 || skill > 3)
            r.fail("/skill", "a skill is 0 (easy), 1 (medium), 2 (hard) or 3 (nightmare)");
        m.skill = static_cast<int>(skill);
    }
    m.duration = kDefaultDuration;
    if (j.contains("duration")) {
        m.duration = r.number(j["duration"], "/duration");
        if (m.duration <= 0) r.fail("/duration", "a duration must be positive");
        if (m.duration > kLongestDuration)
            r.fail("/duration", "a match lasts at most 24 hours (" +
                                    format_number(kLongestDuration) + " seconds), not " +
                                    format_number(m.duration) + " seconds");
    }
    if (j.contains("seed")) {
        const json& seed = j["seed"];
        // Negative numbers and 5.0 are refused. The seed does not go through Reader::number(), as
        // a float would lose digits above 2^24.
        if (!seed.is_number_unsigned()) r.fail("/seed", "expected a whole number from 0");
        m.seed = seed.get<uint64_t>();
    }
    if (j.contains("comment")) r.text(j["comment"], "/comment");
    if (!j.contains("players") || !j["players"].is_array())
        r.fail("/players", "expected a list of players");
    const json& players = j["players"];
    std::set<std::string> names;
    for (size_t i = 0; i < players.size(); ++i) {
        const std::string at = "/players/" + std::to_string(i);
        MatchPlayer p = read_player(r, players[i], at);
        // Names must be unique because a "face" action finds a player by name alone.
        if (!names.insert(p.name).second)
            r.fail(at + "/name", "two players named " + in_quotes(p.name));
        // An order the match never reaches is a mistake, not something to drop.
        for (const Action& a : p.timeline)
            if (a.at > m.duration)
                r.fail(a.pointer + "/at",
                       "at " + format_number(a.at) + " s is after the end of the match (" +
                           (j.contains("duration") ? "\"duration\" " : "the default duration ") +
                           format_number(m.duration) + " s)");
        m.players.push_back(std::move(p));
    }
    return m;
}

Match load_match_file(const std::string& path) {
    // Binary mode passes the bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MatchError(path, "", "cannot read the file");
    std::ostringstream text;
    text << in.rdbuf();
    return parse_match(text.str(), path);
}

// Players are added in file order, and later code uses the same index for a match player and a
// simulation player. The simulation must therefore have no players yet, and its level and plug-ins
// must be loaded, since names are checked against them.
MatchRunner::MatchRunner(const Match& match, Simulation& sim) : match_(match), sim_(sim) {
    const auto& spawns = sim.spawn_points();
    for (size_t i = 0; i < match.players.size(); ++i) {
        const MatchPlayer& mp = match.players[i];
        PlayerSetup setup;
        setup.name = mp.name;
        setup.armor = mp.armor;
        setup.armor_absorb = mp.armor_absorb;
        if (mp.spawn_point) {
            setup.origin = *mp.spawn_point;
            setup.spawn_index = static_cast<int>(i);
        } else {
            // Without a "spawn", the player's place in the list picks the point: the third player
            // gets point 2. With two points in the level, that third player fails the range check
            // below.
            const int index = mp.spawn_index.value_or(static_cast<int>(i));
            if (spawns.empty())
                throw MatchError(match.file, mp.pointer,
                                 "the level has no info_player_start or info_player_deathmatch");
            if (index >= static_cast<int>(spawns.size()))
                throw MatchError(match.file, mp.pointer + "/spawn",
                                 "the level has only " + std::to_string(spawns.size()) +
                                     " spawn points (numbered from 0)");
            setup.origin = spawns[static_cast<size_t>(index)].origin;
            setup.yaw = spawns[static_cast<size_t>(index)].yaw;
            setup.spawn_index = index;
        }
        // Comes after the spawn point's own yaw so that the player's choice wins.
        if (mp.yaw) setup.yaw = *mp.yaw;
        sim.add_player(setup);
    }
    // Names in the timelines must name something before the match starts.
    for (const MatchPlayer& mp : match.players)
        for (const Action& a : mp.timeline) {
            // The result is used only as a check. perform() looks the name up again, because
            // entities can come and go before the action is due.
            if (a.kind == Action::Kind::kFace && a.face_named && resolve_target(a.name) < 0)
                throw MatchError(match.file, a.pointer + "/face",
                                 "no player, targetname or classname " + in_quotes(a.name));
            if (a.kind == Action::Kind::kSelect && sim.function(a.name) == nullptr)
                throw MatchError(match.file, a.pointer + "/select",
                                 "no plug-in registered the command " + in_quotes(a.name) +
                                     did_you_mean(a.name, sim.function_names()));
        }
    next_.assign(match.players.size(), 0);
    next_at_.assign(match.players.size(), 0.0f);
    // note_next() reads next_, so the positions have to be set up first.
    for (size_t i = 0; i < match.players.size(); ++i) note_next(i);
    moves_.assign(match.players.size(), MoveWatch{});
}

// Returns an entity index, or -1 when nothing matches. A player's name comes first, then a
// targetname, then a classname; among equals the lowest index wins.
int MatchRunner::resolve_target(const std::string& name) const {
    const int p = sim_.player_by_name(name);
    if (p >= 0) return sim_.players()[static_cast<size_t>(p)].entity;
    EntityStore& store = sim_.store();
    // The whole store is searched for a targetname before any classname counts: entity 9 with
    // targetname "door" beats entity 4 of class "door".
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i < store.size(); ++i) {
            HostEntity* he = store.at(i);
            if (he == nullptr || he->state != SlotState::kLive || he->kind == EntityKind::kPlugin)
                continue;
            const EntityInfo& info = store.info(*he);
            const std::string* targetname = info.key("targetname");
            if (pass == 0 ? targetname != nullptr && *targetname == name : info.classname == name)
                return i;
        }
    return -1;
}

// Reports a move that has stopped getting closer to its point, once for each move. It adds one
// tick per call, so apply() has to run once per simulation tick for the stall time to be right.
void MatchRunner::watch_move(int player) {
    MoveWatch& w = moves_[static_cast<size_t>(player)];
    const Player& p = sim_.player(player);
    if (w.move == nullptr) return;
    // A move that has ended, or whose player died, is forgotten without a report.
    if (!p.alive || !p.control.moving) {
        w.move = nullptr;
        return;
    }
    const Entity& e = sim_.entity_of(p).e;
    const float dx = w.point[0] - e.origin[0], dy = w.point[1] - e.origin[1];
    // Height is left out, since a move only gives a point on the ground plan.
    const float distance = std::sqrt(dx * dx + dy * dy);
    // In the air a walker cannot steer: falling is not being stopped.
    if (distance < w.nearest - kMoveProgress || e.velocity[2] != 0.0f) {
        w.nearest = std::min(w.nearest, distance);
        w.stalled = 0;
        return;
    }
    w.stalled += static_cast<float>(sim_.tick());
    // At a tick of 0.1 the sum goes 0.1, 0.2, 0.3, and the third call without progress reports the
    // move.
    if (w.stalled < kStalledFor) return;
    // What stands in the way: the first thing on the line from the player to the point.
    const float target[3] = {w.point[0], w.point[1], e.origin[2]};
    TraceResult hit{};
    // The player is ignored because the line starts inside them.
    sim_.trace_line(e.origin, target, kTraceSolids, &sim_.entity_of(p).e, &hit);
    // A fraction of 1 means the line was clear, so the obstacle cannot be named.
    const std::string by = hit.fraction < 1.0f ? sim_.name_of(hit.hit_entity) : "something";
    const std::string where = format_point(e.origin);
    const Point at{e.origin[0], e.origin[1], e.origin[2]};
    const Point to{target[0], target[1], target[2]};
    // The text may be made long after this tick, so everything is captured by value: the origin is
    // copied into `at` because the entity will have moved.
    sim_.emit_lazy("blocked", [player = p.name, to, at, by](std::string& text, Fields& fields) {
        text += player + "'s move to (" + format_number(to[0]) + " " + format_number(to[1]) +
                ") is stopped at " + format_point(at.data()) + " by " + by;
        fields = Fields{{"player", player},
                        {"target", json_point(to.data())},
                        {"at", json_point(at.data())},
                        {"by", by}};
    });
    sim_.log().warn(match_.file + ": " + w.move->pointer + ": " + p.name + "'s move stops at " +
                        where + ", " + format_number(distance) + " units short, against " + by,
                    WarningFor::kLevel);
    // Ends the watch and with it further reports. The player's `moving` flag is left as it is.
    w.move = nullptr;
}

// Moves are watched before new actions are performed, so a move given in this call is first
// measured in the next one.
void MatchRunner::apply(float time) {
    for (size_t i = 0; i < match_.players.size(); ++i) watch_move(static_cast<int>(i));
    for (size_t i = 0; i < match_.players.size(); ++i) {
        // Skips a player with nothing due without touching the timeline; a finished timeline holds
        // infinity here.
        if (next_at_[i] > time) continue;
        const auto& timeline = match_.players[i].timeline;
        // Catches up on everything due: actions at 1.0, 1.0 and 1.02 all run in a call at 1.05, in
        // that order.
        while (next_[i] < timeline.size() && timeline[next_[i]].at <= time)
            perform(static_cast<int>(i), timeline[next_[i]++]);
        note_next(i);
    }
}

void MatchRunner::note_next(size_t player) {
    const auto& timeline = match_.players[player].timeline;
    next_at_[player] = next_[player] < timeline.size() ? timeline[next_[player]].at
                                                       : std::numeric_limits<float>::infinity();
}

void MatchRunner::perform(int player, const Action& a) {
    Player& p = sim_.player(player);
    PlayerControl& c = p.control;
    Entity& e = sim_.entity_of(p).e;
    if (!p.alive) return;  // orders given while dead are lost, as a dead player's would be
    switch (a.kind) {
        case Action::Kind::kMove:
            // Replaces the watch on any earlier move. The largest float as nearest distance makes
            // the first measurement count as progress.
            moves_[static_cast<size_t>(player)] =
                MoveWatch{&a, {a.point[0], a.point[1]}, std::numeric_limits<float>::max(), 0};
            c.moving = true;
            c.target[0] = a.point[0];
            c.target[1] = a.point[1];
            c.speed = a.speed;
            break;
        case Action::Kind::kFace:
            if (a.face_named) {
                c.face = PlayerControl::Face::kEntity;
                // Looked up now, so a target that has gone since the start gives -1.
                c.face_entity = resolve_target(a.name);
            } else {
                c.face = PlayerControl::Face::kPoint;
                c.face_point = a.point;
            }
            break;
        case Action::Kind::kView:
            // Ends an earlier "face", which would otherwise compete with the angles set here.
            c.face = PlayerControl::Face::kNone;
            for (int i = 0; i < 3; ++i) e.view_angles[i] = a.point[static_cast<size_t>(i)];
            // The body takes only the yaw; pitch and roll stay with the view.
            e.angles[1] = a.point[1];
            break;
        case Action::Kind::kSelect:
            // Logged before the command runs, so the line stands ahead of the events the command
            // causes.
            sim_.emit("select", p.name + " runs " + a.name,
                      Fields{{"player", p.name}, {"command", a.name}});
            sim_.run_command(player, a.name);
            break;
        case Action::Kind::kFire:
            // Adds to the pulls still waiting: 2 and then 3 leave 5.
            c.shots += a.shots;
            c.told_unarmed = false;
            break;
        case Action::Kind::kStop:
            // Also drops the waiting shots but keeps the facing. The next watch_move() sees the
            // flag and lets the move go.
            c.moving = false;
            c.shots = 0;
            break;
    }
}

}  // namespace arena
