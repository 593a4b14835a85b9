// A match file: the level, the plug-ins, and each scripted player's timeline.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace arena {

class Simulation;

// what() is "FILE: /json/pointer: message" (or "FILE: message" for the whole file).
struct MatchError : std::runtime_error {
    MatchError(const std::string& file, const std::string& pointer, const std::string& message);
    std::string pointer;
};

struct Action {
    enum class Kind { kMove, kFace, kView, kSelect, kFire, kStop } kind = Kind::kStop;
    float at = 0;
    std::array<float, 3> point{};  // move target, face point, view angles
    float speed = 320;
    std::string name;  // face target (player, targetname or classname), select command
    bool face_named = false;
    int shots = 1;
    std::string pointer;  // where it stands in the file, for errors found later
};

// A player the host steers itself instead of a timeline.
struct BotField {
    float skill = 0.5f;
    std::vector<std::string> weapons;  // the only ones it may select; empty: any
};

struct MatchPlayer {
    std::string name;
    std::optional<BotField> bot;
    std::optional<int> spawn_index;
    std::optional<std::array<float, 3>> spawn_point;
    std::optional<float> yaw;
    float armor = 0;
    float armor_absorb = 0;
    std::vector<Action> timeline;  // ordered by time, file order among equal times
    std::string pointer;
};

struct Match {
    std::string file;
    std::string level;                 // as written
    std::string level_path;            // resolved against the match file's folder
    std::vector<std::string> plugins;  // file names; empty: every plug-in of the folder
    bool multiplayer = true;
    int skill = 1;  // the single-player skill the level's spawnflags are read for
    float duration = 60;
    uint64_t seed = 1;  // the host's generator, for bots
    std::vector<MatchPlayer> players;
};

// Every field a match file may hold: of the match, of a player, of a bot, of a
// timeline entry.
struct MatchFields {
    std::vector<std::string> match, player, bot, action;
};
MatchFields match_file_fields();

// Throws MatchError for malformed JSON, unknown fields or actions, and wrong types.
Match parse_match(const std::string& text, const std::string& file);
Match load_match_file(const std::string& path);

// Puts the players into a loaded level and plays their timelines frame by
// frame. Throws MatchError when a spawn, a face target or a select command
// names nothing the level or the plug-ins have. A move that something stops
// short of its point is logged once, and warned about with its place in the file.
class MatchRunner {
public:
    MatchRunner(const Match& match, Simulation& sim);
    void apply(float time);

private:
    const Match& match_;
    Simulation& sim_;
    std::vector<size_t> next_;  // per player: the next action to apply
    // Per player: when that action is due (never, past the end): each frame reads these
    // alone, not the timelines.
    std::vector<float> next_at_;
    void note_next(size_t player);
    // Per player: the move under way (its point at hand), how near it came, how long it
    // made no headway.
    struct MoveWatch {
        const Action* move = nullptr;
        float point[2] = {0, 0};
        float nearest = 0;
        float stalled = 0;
    };
    std::vector<MoveWatch> moves_;
    void watch_move(int player);
    void perform(int player, const Action& a);
    int resolve_target(const std::string& name) const;
};

}  // namespace arena
