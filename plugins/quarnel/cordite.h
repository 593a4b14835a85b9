// A cordite grenade's private flight record, hung off the grenade's `client`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_contract.h"
#include "vec3.h"

namespace quarnel {

struct CorditeFlight {
    float fuse_time = 0.0f;         // explodes at the first think at or after this
    float last_bounce_time = 0.0f;  // meaningful once has_bounced
    float last_contents = 0.0f;     // point contents at the previous think
    float next_wander_time = 0.0f;  // next re-aim while in a liquid
    float spin_scale = 0.0f;
    float liquid_factor = 0.0f;
    frame::Vec3 last_touch_point;    // meaningful once has_touched
    frame::Vec3 liquid_entry_point;  // each re-aim replaces its z
    bool has_bounced = false;        // no feedback yet: the first touch passes the rate limit
    bool has_touched = false;        // no touch yet: the first touch counts as moving

    // The plug-in's list of the records it owns (flight_records.cpp).
    CorditeFlight* older = nullptr;
    CorditeFlight* newer = nullptr;
    bool grenade_seen = false;  // found on a live entity by the last level start's walk
};

constexpr const char* kGrenadeClassname = "cordite";

// Point-contents codes of the three liquids.
constexpr bool is_liquid(int32_t contents) { return contents <= -3 && contents >= -5; }

inline CorditeFlight* flight_of(Entity* grenade) {
    return static_cast<CorditeFlight*>(grenade->client);
}

// A new record, or null when the allocation fails. The plug-in keeps every
// record it made until release_flight, a level start that finds its grenade
// gone, or the unloading of the library.
CorditeFlight* new_flight();
void release_flight(CorditeFlight* flight);
// At a level start: frees each record no live entity holds in `client` (its
// grenade went with the previous level); records of grenades still in the
// host's list are left as they are.
void release_stranded_flights(HostTable* host);
// How many records the plug-in holds now.
std::size_t flights_owned();
// Three draws (r - 0.5) * scale * factor, in the order z, y, x, into `avelocity`.
void spin_randomly(Entity* grenade, float scale, float factor);
// What a player's flash message carries.
struct FlashValues {
    int32_t level;
    int32_t nearness;
    int32_t remoteness;
};
// From g_flash_distance, capped at 600 in place, and g_flash_angle.
FlashValues current_flash();

// Frees the grenade's record and removes the grenade; it is gone afterwards.
void end_grenade(HostTable* host, Entity* grenade);

}  // namespace quarnel
