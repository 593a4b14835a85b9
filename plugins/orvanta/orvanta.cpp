// The midas: a close-range touch that holds back a creature's think.
#include "game_time.h"
#include "items.h"
#include "small_weapon.h"
#include "text.h"
#include "vec3.h"

namespace {

constexpr const char* kDefinitions[] =
    FRAME_SMALL_EDITOR_DEFINITIONS("weapon_midas", "midas Pistol of Love", "Impact damage:20 ");
constexpr const char* kTouchSound = "weapons/midastouch.wav";
constexpr const char* kLevelSounds[] = {kTouchSound, nullptr};

// The touch comes 0.7 s after the trigger: a 16-unit line from 32 units ahead
// of the player and 20 up. What it reaches is held for 10 s.
constexpr struct {
    double delay = 0.7;
    float ahead = 32.0f;
    float raise = 20.0f;
    float reach = 16.0f;
    float particle_forward = 4.0f;
    float particle_up = -1.0f;
    int32_t particle_count = 100;
    // One common bit is enough: midas_touch tests for a nonzero overlap with the target's flags,
    // not for both bits.
    int32_t held_flags = 0x20 | 0x2000;
    double hold = 10.0;
    int32_t channel = 2;
    int32_t volume = 255;
    float attenuation = 1.0f;
    int32_t trace_mode = 0;
} kTouch;

// Scratch shared by all touches: each one overwrites the axes and the trace result before reading
// them, so nothing here lasts from one touch to the next.
frame::Vec3 aim_forward, aim_right, aim_up;
TraceResult g_touch_trace;

// Runs once, as the think of the entity midas_fire spawned. The aim and position are read now, not
// at the trigger, so the touch follows a player who has moved or turned during the delay.
void midas_touch(HostTable* host, Entity* touch) {
    // A touch whose player is gone only clears itself away.
    if (Entity* player = touch->owner) {
        frame::Vec3(player->view_angles).angle_vectors(aim_forward, aim_right, aim_up);
        frame::Vec3 dir = aim_forward * kTouch.particle_forward + aim_up * kTouch.particle_up;
        frame::Vec3 start = frame::Vec3(player->origin) + aim_forward * kTouch.ahead;
        // Raised along the world's z, not the aim's up. A player at (0, 0, 0) looking level along
        // x gives a line from (32, 0, 20) to (48, 0, 20).
        start.z += kTouch.raise;
        frame::Vec3 end = start + aim_forward * kTouch.reach;
        host->host_TraceLine(start.as_array(), end.as_array(), kTouch.trace_mode, touch,
                             &g_touch_trace);
        Entity* hit = g_touch_trace.hit_entity;
        if (hit != nullptr && (hit->flags & kTouch.held_flags) != 0) {
            // Replaces the think time rather than adding to it, so holds don't stack: touched at
            // 50 the creature waits until 60, and touched again at 55, until 65. Its think
            // function stays as it was.
            hit->next_think = frame::time_after(host->time, kTouch.hold);
            host->host_Sound(player, kTouch.channel, kTouchSound, kTouch.volume,
                             kTouch.attenuation);
        }
        // Outside the hit test, so the particles show on a miss too.
        host->host_Particles(start.as_array(), dir.as_array(), host->touch_particle_kind,
                             kTouch.particle_count);
    }
    host->host_RemoveEntity(touch);
}

// The pace check comes first, so a refused shot spawns nothing and makes no sound. If no entity
// can be spawned, the shot still plays but no touch follows.
void midas_fire(void*, HostTable* host, Entity* player) {
    if (!frame::small_pace_shot(host, player)) return;
    if (Entity* touch = host->host_SpawnEntity()) {
        touch->owner = player;
        touch->think = midas_touch;
        touch->next_think = frame::time_after(host->time, kTouch.delay);
    }
    frame::small_play_shot(host, player);
}

// Unlike the other small weapons, the midas also answers a suicide.
int32_t midas_message(HostTable* host, InventoryItem* item, const char* name, void* data) {
    if (!frame::name_is(name, frame::kSuicideMsg))
        return frame::small_message(host, item, name, data);
    // Without a pair of names there is nothing to broadcast, yet the message still counts as
    // handled here and is not passed on to small_message.
    if (data != nullptr)
        frame::broadcast_shoves(host, frame::g_names.display_name,
                                *static_cast<const DeathPair*>(data));
    return 0;
}

constexpr frame::SmallWeapon kMidas = {FRAME_SMALL_WEAPON_NAMES(midas),
                                       .view_model = "models/midasglove.mdl",
                                       .editor_definitions = kDefinitions,
                                       .refire = 1.1,
                                       .level_sounds = kLevelSounds,
                                       .fire = midas_fire,
                                       .message = midas_message};

}  // namespace

FRAME_SMALL_PLUGIN_EXPORTS(kMidas, weapon_midas)
