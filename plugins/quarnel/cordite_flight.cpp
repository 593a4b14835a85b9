#include <cstdint>
#include <limits>

#include "cordite.h"
#include "quarnel.h"
#include "random.h"
#include "vec3.h"

namespace quarnel {

namespace {

using frame::Vec3;

constexpr double kThinkInterval = 0.1;

constexpr float kLeavingMissileBoost = 2.0f;
constexpr float kOpenGravity = 1.0f;

constexpr const char* kEntrySound = "shared\\bloop4.wav";
constexpr int32_t kGrenadeChannel = 0;
constexpr int32_t kEntryVolume = 255;

// A re-aim in a liquid: a target point up to 288 units off, a speed toward it
// and a sideways one, and the next re-aim 0.1 to 1.1 s later.
constexpr struct {
    float reach = 256.0f;
    float min_reach = 32.0f;
    float below = 0.2f;  // the height draw is shifted down by this part of the reach
    float side_speed = 240.0f;
    float target_speed = 180.0f;
    double min_delay = 0.1;
    float spin = 700.0f;
} kWander;

// Touches.
constexpr float kRestDistance = 1.0f;
constexpr float kKickAhead = 32.0f;
constexpr float kKickSpeed = 2.2f;
constexpr float kKickLiftPerSpeed = 0.5f;
constexpr float kKickLift = 100.0f;
constexpr double kBounceRate = 0.1;
constexpr float kBounceSpin = 1400.0f;

// Bounce sounds by speed, every band that holds plays: above `over`, up to `up_to`.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();
constexpr struct BounceSound {
    float over;
    float up_to;
    const char* path;
    int32_t volume;
} kBounceSounds[] = {
    {850.0f, kNoLimit, "weapons\\quarnel\\corditebounce4.wav", 125},
    {750.0f, 850.0f, "weapons\\quarnel\\corditebounce2.wav", 125},
    {600.0f, 800.0f, "weapons\\quarnel\\corditebounce5.wav", 100},
    {400.0f, 600.0f, "weapons\\quarnel\\corditebounce6.wav", 100},
    {-kNoLimit, 400.0f, "weapons\\quarnel\\corditebounce3.wav", 75},
};

// The record's contents are host codes made floats, whole numbers all, so the
// three liquid codes are the range from -5 to -3: two tests instead of three.
bool was_liquid(float contents) { return contents >= -5.0f && contents <= -3.0f; }

void set_velocity(Entity* grenade, const Vec3& v) {
    frame::vec_set(grenade->velocity, v.x, v.y, v.z);
}

void enter_liquid(HostTable* host, Entity* grenade, CorditeFlight* flight) {
    flight->liquid_entry_point = Vec3(grenade->origin);
    set_velocity(grenade, Vec3(grenade->velocity) * 0.5f * flight->liquid_factor);
    flight->next_wander_time = host->time;
    const float gravity = flight->liquid_factor * 0.5f;
    grenade->gravity = gravity;
    host->host_ConsolePrint("gravity decreased to %f\n", static_cast<double>(gravity));
    host->host_Sound(grenade, kGrenadeChannel, kEntrySound, kEntryVolume, kSoundAttenuation);
}

void wander(HostTable* host, Entity* grenade, CorditeFlight* flight) {
    const Vec3 origin(grenade->origin);
    const float reach = frame::random_unit() * kWander.reach + kWander.min_reach;
    flight->liquid_entry_point.z = origin.z + (frame::random_unit() - kWander.below) * reach;
    Vec3 dir = flight->liquid_entry_point - origin;
    dir.normalize();

    Vec3 heading, forward, side, up;
    frame::vector_angles(heading, dir);
    heading.angle_vectors(forward, side, up);
    if (frame::random_unit() < 0.5f) side = side * -1.0f;
    if (frame::random_unit() < 0.5f) side = side * -1.0f;
    const float side_speed = frame::random_unit() * kWander.side_speed;
    const float target_speed = frame::random_unit() * kWander.target_speed;
    // The grenade keeps its momentum and is nudged toward the target and sideways.
    set_velocity(grenade, Vec3(grenade->velocity) + dir * target_speed + side * side_speed);

    flight->next_wander_time = time_after(frame::random_unit() + host->time, kWander.min_delay);
    spin_randomly(grenade, flight->spin_scale, kWander.spin);
}

void stay_in_liquid(HostTable* host, Entity* grenade, CorditeFlight* flight) {
    if (grenade->movetype != kMoveBounce && grenade->movetype != kMoveToss) return;
    if (!(host->time < flight->next_wander_time)) wander(host, grenade, flight);
    grenade->velocity[0] = flight->liquid_factor * grenade->velocity[0] * 0.5f;
    grenade->velocity[1] = flight->liquid_factor * grenade->velocity[1] * 0.5f;
}

// A resting grenade that its owner walks into is kicked ahead of him.
void kick(HostTable* host, Entity* grenade, Entity* owner) {
    Vec3 forward, right, up;
    Vec3(owner->angles).angle_vectors(forward, right, up);
    const Vec3 place = Vec3(owner->origin) + forward * kKickAhead;
    host->host_SetOrigin(grenade, place.x, place.y, place.z);
    const float speed = Vec3(owner->velocity).length();
    Vec3 velocity = forward * speed * kKickSpeed;
    velocity.z += kKickLiftPerSpeed * speed + kKickLift;
    set_velocity(grenade, velocity);
}

void bounce_feedback(HostTable* host, Entity* grenade, CorditeFlight* flight) {
    if (flight->has_bounced && flight->last_bounce_time + kBounceRate > host->time) return;
    const float speed = Vec3(grenade->velocity).length();
    if (speed != 0.0f) {
        spin_randomly(grenade, flight->spin_scale, kBounceSpin);
        for (const BounceSound& band : kBounceSounds)
            if (speed > band.over && speed <= band.up_to)
                host->host_Sound(grenade, kGrenadeChannel, band.path, band.volume,
                                 kSoundAttenuation);
    }
    flight->last_bounce_time = host->time;
    flight->has_bounced = true;
}

// The body of cordite_liquid_update, here so each think has it inline.
inline void liquid_update(HostTable* host, Entity* grenade) {
    CorditeFlight* flight = flight_of(grenade);
    const int32_t code = host->host_PointContents(grenade->origin);
    const float contents = static_cast<float>(code);
    if (!is_liquid(code)) {
        if (was_liquid(flight->last_contents)) {
            if (grenade->movetype == kMoveFlyMissile)
                set_velocity(grenade, Vec3(grenade->velocity) * kLeavingMissileBoost);
            grenade->gravity = kOpenGravity;
        }
    } else if (contents != flight->last_contents) {
        // Also passing from one liquid kind straight into another.
        enter_liquid(host, grenade, flight);
    } else {
        stay_in_liquid(host, grenade, flight);
    }
    flight->last_contents = contents;
}

}  // namespace

void cordite_think(HostTable* host, Entity* grenade) {
    if (grenade->owner == nullptr) {
        end_grenade(host, grenade);
        return;
    }
    liquid_update(host, grenade);
    if (flight_of(grenade)->fuse_time > host->time) {
        grenade->think = cordite_think;
        grenade->next_think = time_after(host->time, kThinkInterval);
    } else {
        cordite_explode(host, grenade);
    }
}

void cordite_liquid_update(HostTable* host, Entity* grenade) { liquid_update(host, grenade); }

void cordite_touch(HostTable* host, Entity* grenade, Entity* other) {
    if (grenade->owner == nullptr) {
        end_grenade(host, grenade);
        return;
    }
    if (other->flags & kCarriesClientFlags) {
        cordite_explode(host, grenade);
        return;
    }
    CorditeFlight* flight = flight_of(grenade);
    // Component by component: copying whole vectors here costs more than the rest of a bounce.
    const float* o = grenade->origin;
    Vec3& last = flight->last_touch_point;
    const bool moved = !flight->has_touched ||
                       Vec3(last.x - o[0], last.y - o[1], last.z - o[2]).length() >= kRestDistance;
    last.x = o[0];
    last.y = o[1];
    last.z = o[2];
    flight->has_touched = true;

    if (!moved) {
        frame::vec_set(grenade->velocity, 0.0f, 0.0f, 0.0f);
        frame::vec_set(grenade->avelocity, 0.0f, 0.0f, 0.0f);
        grenade->angles[0] = 0.0f;
        if (other == grenade->owner) {
            // Feedback is for bounces; a kick leaves the rate limit alone.
            kick(host, grenade, other);
            return;
        }
    }
    bounce_feedback(host, grenade, flight);
}

}  // namespace quarnel
