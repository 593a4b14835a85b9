/*
 * Throws a cordite grenade: spends a round, spawns the entity, hangs a flight record on its client
 * and sets it moving, after which cordite_touch and cordite_think carry it on. The round is spent
 * before anything can fail, so both failure exits give it back. The record must be filled in
 * before the first think, which reads its fuse and last contents.
 */
#include <cstdint>

#include "cordite.h"
#include "quarnel.h"
#include "random.h"
#include "vec3.h"

namespace quarnel {

namespace {

using frame::Vec3;

constexpr const char* kGrenadeModel = "models\\grenade.mdl";
constexpr const char* kThrowSound = "weapons\\quarnel\\corditefire.wav";
constexpr int32_t kThrowChannel = 1;
constexpr int32_t kThrowVolume = 255;

// Launch point: ahead along the aim, then up.
constexpr float kLaunchAhead = 10.0f;
constexpr float kLaunchUp = 10.0f;

// Launch speeds: in a liquid fixed, in the open with a random part.
constexpr float kLiquidForward = 500.0f;
constexpr float kLiquidUp = 50.0f;
constexpr float kOpenUpBase = 150.0f;
constexpr int32_t kOpenUpRandom = 30;
constexpr float kOpenForwardBase = 900.0f;
constexpr int32_t kOpenForwardRandom = 50;

constexpr float kSpinSpread = 600.0f;  // each component in [-300, 300]

constexpr double kFirstThink = 0.08;
constexpr double kFuse = 2.5;
constexpr float kSpinScale = 0.8f;
// The liquid code multiplies by this and by 0.5, so at 2 the speed and gravity come out unchanged,
// and a smaller value would slow the grenade.
constexpr float kLiquidFactor = 2.0f;
// Outside the liquid range of -5 to -3, so a grenade thrown under water counts as entering the
// liquid at its first think.
constexpr float kNoContents = -1.0f;

}  // namespace

// Separate statements fix the order of the draws, which C++ would leave open among the arguments
// of one call. With scale 0.8 and factor 700 each component lies within 280 of zero.
void spin_randomly(Entity* grenade, float scale, float factor) {
    const float z = (frame::random_unit() - 0.5f) * scale * factor;
    const float y = (frame::random_unit() - 0.5f) * scale * factor;
    const float x = (frame::random_unit() - 0.5f) * scale * factor;
    frame::vec_set(grenade->avelocity, x, y, z);
}

void cordite_launch(HostTable* host, Entity* player) {
    QuarnelItem* ammo = loaded_ammo(player);
    if (ammo == nullptr) return;
    spend_round(host, player, ammo);

    Entity* grenade = host->host_SpawnEntity();
    if (grenade == nullptr) {
        give_back_round(host, player, ammo);
        return;
    }
    grenade->owner = player;
    grenade->movetype = kMoveBounce;
    grenade->solid = kSolidSlidingBox;
    grenade->classname = kGrenadeClassname;
    grenade->angles[0] = player->angles[0];

    CorditeFlight* flight = new_flight();
    if (flight == nullptr) {
        // Removed directly rather than through end_grenade, as there is no record to release yet.
        host->host_RemoveEntity(grenade);
        give_back_round(host, player, ammo);
        host->host_ConsolePrint("Unable to malloc %s.\n", kGrenadeClassname);
        return;
    }
    grenade->client = flight;

    Vec3 forward, right, up;
    Vec3(player->view_angles).angle_vectors(forward, right, up);
    Vec3 point = Vec3(player->origin) + forward * kLaunchAhead;
    point.z += kLaunchUp;
    frame::vec_set(grenade->origin, point.x, point.y, point.z);
    host->host_SetModel(grenade, kGrenadeModel);
    host->host_SetSize(grenade, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    host->host_SetOrigin(grenade, point.x, point.y, point.z);

    Vec3 velocity;
    // Tests the launch point, not the player, so the origin must be set by now. Someone standing
    // in water may throw from above the surface and get the open-air speeds.
    if (is_liquid(host->host_PointContents(grenade->origin))) {
        velocity = forward * kLiquidForward + up * kLiquidUp;
    } else {
        // The upward part is drawn first.
        const float lift = kOpenUpBase + frame::random_scaled(kOpenUpRandom);
        const float speed = kOpenForwardBase + frame::random_scaled(kOpenForwardRandom);
        velocity = forward * speed + up * lift;
    }
    frame::vec_set(grenade->velocity, velocity.x, velocity.y, velocity.z);

    Vec3 facing;
    frame::vector_angles(facing, forward);
    // Replaces the pitch copied from the player earlier with angles along the throw.
    frame::vec_set(grenade->angles, facing.x, facing.y, facing.z);

    // Used by the spins in later bounces and liquid re-aims; the launch spin below passes its own
    // spread instead.
    flight->spin_scale = kSpinScale;
    flight->liquid_factor = kLiquidFactor;

    spin_randomly(grenade, kSpinSpread, 1.0f);

    grenade->touch = cordite_touch;
    grenade->next_think = time_after(host->time, kFirstThink);
    grenade->think = cordite_think;

    flight->last_contents = kNoContents;
    flight->liquid_entry_point = Vec3(grenade->origin);
    // Checked only at thinks, which fall at about 0.08, 0.18 and so on to 2.48 and 2.58 s, so the
    // grenade goes off at about 2.58 s unless a touch sets it off sooner.
    flight->fuse_time = time_after(host->time, kFuse);

    host->host_Sound(player, kThrowChannel, kThrowSound, kThrowVolume, kSoundAttenuation);
}

}  // namespace quarnel
