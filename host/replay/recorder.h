// The replay room: what a run recorded, turned into one self-contained page.
// It reads the simulation after each frame and never steers it; the simulation
// knows only that something listens at the end of a frame.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace arena {

class Simulation;

// Whole units for positions (a height moves only by more than one unit), hundredths for
// health and armour, degrees for the facing (players and creatures; 0 for the rest).
constexpr int32_t kHealthScale = 100;

// One entity while it lives: one value per sample and channel, from `first` on.
struct ReplayTrack {
    enum Channel { kX, kY, kZ, kYaw, kHealth, kArmor, kWeapon, kShown, kChannels };
    int entity = 0;
    float spawn_time = 0;
    std::string name;
    std::string kind;  // player, creature, grenade, item, mover, entity
    int first = 0;
    std::array<std::vector<int32_t>, kChannels> values;
    bool open = true;
};

struct ReplayRecording {
    double tick = 0;
    int samples = 0;  // sample k is at k * tick
    std::vector<ReplayTrack> tracks;
    std::vector<std::string> strings;  // weapon names; kWeapon holds an index, -1 for none
    // Flattened: sample, from x y z, to x y z, struck (0/1).
    std::vector<int32_t> pulses;
    // Flattened: sample, x y z.
    std::vector<int32_t> bounces;
};

class ReplayRecorder {
public:
    // Takes the first sample now and one at the end of every later frame.
    explicit ReplayRecorder(Simulation& sim);
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    const ReplayRecording& recording() const { return rec_; }
    Simulation& sim() { return sim_; }

private:
    Simulation& sim_;
    ReplayRecording rec_;
    std::map<int, size_t> open_;  // entity index -> track
    size_t pulses_seen_ = 0;
    std::map<size_t, size_t> bounces_seen_;  // grenade path of the picture -> bounces read

    void sample();
    int32_t string_index(const char* text);
};

}  // namespace arena
