// Host-call sequences that more than one floor makes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host_contract.h"

namespace bench {

// A view model of `frames` frames shared evenly by the named animations,
// numbered from 1 within each: ready1, ready2, ..., shoot1, ...
inline std::vector<std::string> view_model_frames(const char* const* animations, int count,
                                                  int frames) {
    std::vector<std::string> names;
    for (int a = 0; a < count; ++a)
        for (int i = 1; i <= frames / count; ++i)
            names.push_back(animations[a] + std::to_string(i));
    return names;
}

// The frame-range look-up of a select command: a model holder, one scan of the
// model's frame names per animation, the holder removed.
inline void frame_lookup_floor(HostTable* host, const char* model, int animations) {
    Entity* holder = host->host_SpawnEntity();
    host->host_SetModel(holder, model);
    char name[kFrameNameBufferSize];
    for (int a = 0; a < animations; ++a)
        for (int32_t i = 0; host->host_ModelFrameName(holder->model_index, i, name); ++i) {
        }
    host->host_RemoveEntity(holder);
}

// Whether a classname is trigger_once in any letter case: the test that decides
// a blast's console lines. A loop of its own, the first letter on its own: the
// C library's strcasecmp costs several times more per entity and would make a
// floor slower than the plug-in it stands for.
inline bool is_trigger_once(const char* name) {
    static constexpr char kName[] = "trigger_once";
    if (name == nullptr || (name[0] != 't' && name[0] != 'T')) return false;
    for (std::size_t i = 1; i < sizeof kName; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i]) return false;
    }
    return true;
}

}  // namespace bench

// ------------------------------------------------------------------ exact floors
// The arithmetic the behaviour fixes, written out directly: the exact floors
// make the plug-in's host calls with the same argument values, bit for bit.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "random.h"

namespace bench {

struct V3 {
    float x, y, z;
};
inline V3 v3(const float* p) { return {p[0], p[1], p[2]}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline double length_squared(V3 v) {
    return static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
           static_cast<double>(v.z) * v.z;
}
inline float length(V3 v) { return static_cast<float>(std::sqrt(length_squared(v))); }
inline V3 normalized(V3 v) {
    const float len = length(v);
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float inv = 1.0f / len;
    return {v.x * inv, v.y * inv, v.z * inv};
}
inline void store(float* dst, V3 v) {
    dst[0] = v.x;
    dst[1] = v.y;
    dst[2] = v.z;
}

// Forward, right and up of (pitch, yaw, roll) in degrees.
inline void axes(const float* angles, V3& f, V3& r, V3& u) {
    constexpr double kDeg = 0.017453292519943295;
    const double p = angles[0] * kDeg, y = angles[1] * kDeg, w = angles[2] * kDeg;
    const double sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y);
    const double sr = std::sin(w), cr = std::cos(w);
    f = {static_cast<float>(cp * cy), static_cast<float>(cp * sy), static_cast<float>(-sp)};
    r = {static_cast<float>(cr * sy - sr * sp * cy), static_cast<float>(-(sr * sp * sy + cr * cy)),
         static_cast<float>(-sr * cp)};
    u = {static_cast<float>(cr * sp * cy + sr * sy), static_cast<float>(cr * sp * sy - sr * cy),
         static_cast<float>(cr * cp)};
}

constexpr double kToDegrees = 180.0 * 0.3183098861837907;

// The module generator, drawn here directly.
class Draws {
public:
    Draws() : state_(frame::random_state()) {}
    ~Draws() { frame::set_random_state(state_); }
    float unit() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<float>((state_ >> 16) & 0x7FFFu) * 3.0518509447574615e-05f;
    }
    Draws(const Draws&) = delete;
    Draws& operator=(const Draws&) = delete;

private:
    uint32_t state_;
};

inline float after(float time, double delay) { return static_cast<float>(time + delay); }

// The frame-range look-up of a select command, finding each range: frames
// named like the animation (any letter case) followed by a number.
inline void frame_ranges_exact(HostTable* host, const char* model, const char* const* names,
                               int count, int32_t (*ranges)[2]) {
    Entity* holder = host->host_SpawnEntity();
    host->host_SetModel(holder, model);
    char frame[kFrameNameBufferSize];
    for (int a = 0; a < count; ++a) {
        const size_t n = std::strlen(names[a]);
        int32_t low = 10000, high = -1;
        for (int32_t i = 0; host->host_ModelFrameName(holder->model_index, i, frame); ++i) {
            if (frame[n] < '0' || frame[n] > '9') continue;
            bool same = true;
            for (size_t k = 0; k < n && same; ++k) {
                char c = frame[k], d = names[a][k];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
                same = c == d;
            }
            if (!same) continue;
            int32_t number = 0;
            for (const char* c = frame + n; *c >= '0' && *c <= '9'; ++c)
                number = number * 10 + (*c - '0');
            if (low > number) {
                low = number;
                ranges[a][0] = i;
            }
            if (high < number) {
                high = number;
                ranges[a][1] = i;
            }
        }
    }
    host->host_RemoveEntity(holder);
}

// A player's view animation started on [first, last]: its driver exists already.
inline void start_animation_exact(HostTable* host, Entity* player, int32_t first, int32_t last,
                                  float interval) {
    auto* c = static_cast<ClientRecord*>(player->client);
    c->anim_first = first;
    c->anim_last = last;
    c->anim_interval = interval;
    player->frame = static_cast<float>(first);
    player->anim_driver->next_think = host->time + interval;
}

}  // namespace bench
