/*
 * Ends a cordite grenade's flight with a sound, radius damage, an explosion effect sent to every
 * client and a flash for each player with a clear line to the blast. explosion_in_view leaves the
 * distance and angle in two globals and current_flash turns them into the values sent, so the two
 * must run in that order for one player before the next is looked at. The grenade and its record
 * go last, because every earlier step reads the grenade.
 */
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "cordite.h"
#include "pickups.h"
#include "quarnel.h"
#include "vec3.h"

namespace quarnel {

float g_flash_distance = 0.0f;
float g_flash_angle = 0.0f;

namespace {

using frame::Vec3;

constexpr const char* kExplodeSound = "weapons\\quarnel\\corditeexplode.wav";
constexpr int32_t kGrenadeChannel = 0;
constexpr int32_t kExplodeVolume = 200;
constexpr float kBlastDamage = 40.0f;

constexpr int32_t kExplosionEffect = 3;
constexpr int32_t kFlashEffect = 16;
constexpr int32_t kFlashColour = 255;

// The flash: its strength falls with distance (capped) and with how far the
// player looks away from the blast.
constexpr struct {
    float max_distance = 600.0f;
    double per_degree = 0.005555555555555556;  // 1 / 180
    double level_per_unit = 0.42372881355932207;
    double nearness_per_unit = 0.13333333333333333;
    double nearness_turned = 80.0;
    int32_t full_level = 255;
} kFlash;

}  // namespace

// At distance 160 and 90 degrees off, turned is 0.5 and closeness 440: level is 255 - 93 = 162,
// nearness 59 - 40 = 19 and remoteness 80 + 1 = 81. A player facing the blast gets level 255 at
// any distance.
FlashValues current_flash() {
    // The cap keeps closeness from going negative, which could push level above 255.
    if (g_flash_distance > kFlash.max_distance) g_flash_distance = kFlash.max_distance;
    const double distance = g_flash_distance;
    const double turned = g_flash_angle * kFlash.per_degree;
    const double closeness = kFlash.max_distance - distance;
    FlashValues v;
    v.level = kFlash.full_level -
              static_cast<int32_t>(turned * (closeness * kFlash.level_per_unit + 1.0));
    v.nearness =
        static_cast<int32_t>(static_cast<int32_t>(closeness * kFlash.nearness_per_unit + 1.0) -
                             turned * kFlash.nearness_turned);
    if (v.nearness < 0) v.nearness = 1;
    v.remoteness = static_cast<int32_t>(turned * distance) + 1;
    return v;
}

namespace {

void send_explosion(HostTable* host, Entity* grenade) {
    host->host_WriteByte(grenade, kToEveryClient, kTempEffectMessage);
    host->host_WriteByte(grenade, kToEveryClient, kExplosionEffect);
    host->host_WriteCoord(grenade, kToEveryClient, grenade->origin[0]);
    host->host_WriteCoord(grenade, kToEveryClient, grenade->origin[1]);
    host->host_WriteCoord(grenade, kToEveryClient, grenade->origin[2]);
}

void send_flash(HostTable* host, Entity* player, const FlashValues& v) {
    for (int32_t byte : {kTempEffectMessage, kFlashEffect, kFlashColour, kFlashColour, kFlashColour,
                         v.level, v.nearness})
        host->host_WriteByte(player, kToOwnClient, byte);
    // Remoteness reaches 601 for a player 600 away and turned fully round, too much for a byte, so
    // it goes as a long.
    host->host_WriteLong(player, kToOwnClient, v.remoteness);
}

}  // namespace

// The record is released and unhooked before the entity is removed, so no freed record stays
// reachable through client. A grenade without a record is accepted.
void end_grenade(HostTable* host, Entity* grenade) {
    CorditeFlight* flight = flight_of(grenade);
    if (flight != nullptr) release_flight(flight);
    grenade->client = nullptr;
    host->host_RemoveEntity(grenade);
}

// The grenade no longer exists on return, so callers must not touch it afterwards.
void cordite_explode(HostTable* host, Entity* grenade) {
    host->host_Sound(grenade, kGrenadeChannel, kExplodeSound, kExplodeVolume, kSoundAttenuation);
    radius_damage(host, grenade, grenade->owner, grenade, kBlastDamage);
    send_explosion(host, grenade);
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e)) {
        if (!(e->flags & frame::kPlayerFlag)) continue;
        if (explosion_in_view(host, grenade, e) == 0.0f) continue;
        FlashValues v = current_flash();
        // In a single-player game the thrower is spared half the flash.
        if (host->multiplayer == 0.0f && e == grenade->owner) {
            // Only this player's copy is halved, rounding down: 81, 19 and 162 become 40, 9 and
            // 81.
            v.remoteness >>= 1;
            v.nearness >>= 1;
            v.level >>= 1;
        }
        send_flash(host, e, v);
    }
    end_grenade(host, grenade);
}

float explosion_in_view(HostTable* host, Entity* grenade, Entity* player) {
    host->host_TraceLine(grenade->origin, player->origin, kTraceLineOfSight, grenade,
                         &g_sight_trace);
    // A blocked line returns before the globals are written; they still hold an earlier player's
    // values, so current_flash must not be called after a 0.
    if (g_sight_trace.fraction != 1.0f) return 0.0f;
    Vec3 toward = Vec3(grenade->origin) - Vec3(player->origin);
    // The length has to be taken before normalize discards it.
    g_flash_distance = toward.length();
    toward.normalize();
    const float bearing = frame::vector_yaw(toward);
    const float heading = frame::wrap_angle(player->angles[1]);
    // The difference of two yaws can pass half a turn: heading 350 and bearing 10 give 340, which
    // wraps to -20 and is stored as 20. Looking up or down has no effect.
    float a = heading - bearing;
    while (a >= 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    g_flash_angle = std::fabs(a);
    return 1.0f;
}

}  // namespace quarnel
