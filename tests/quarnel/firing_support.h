// Shared pieces of the firing tests: items built the way the give makes them,
// and a peek at the generator's coming draws.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cordite.h"
#include "host_contract.h"
#include "quarnel.h"
#include "random.h"
#include "recording_host.h"
#include "vec3.h"

namespace firing_test {

// An eight-word item handed to the recording host, which frees it.
inline QuarnelItem* add_item(testing_host::RecordingHost& host, Entity* player, const char* name,
                             int32_t count) {
    auto* item = static_cast<QuarnelItem*>(std::calloc(1, sizeof(QuarnelItem)));
    item->item.name = strdup(name);
    item->count = count;
    if (std::strcmp(name, quarnel::kWeaponClassname) == 0) {
        item->item.use = quarnel::quarnel_fire;
        item->item.message = quarnel::weapon_message;
    } else {
        item->item.message = quarnel::ammo_message;
    }
    host.inventories[player->inventory].push_back(&item->item);
    return item;
}

// A player holding the quarnel in `mode`, linked to the ammo item of that mode.
struct Armed {
    Entity* player;
    QuarnelItem* weapon;
    QuarnelItem* pulse;
    QuarnelItem* cordite;
};
inline Armed arm(testing_host::RecordingHost& host, int32_t mode, int32_t pulse_count,
                 int32_t cordite_count, const char* name = "player") {
    Armed a{};
    a.player = host.add_player(name);
    a.weapon = add_item(host, a.player, quarnel::kWeaponClassname, mode);
    a.pulse = add_item(host, a.player, quarnel::kPulseClassname, pulse_count);
    a.cordite = add_item(host, a.player, quarnel::kCorditeClassname, cordite_count);
    a.weapon->item.ammo = mode == quarnel::kModePulse ? &a.pulse->item : &a.cordite->item;
    a.player->current_weapon = &a.weapon->item;
    return a;
}

// The next `n` values random_unit() will yield, without consuming them.
inline std::vector<float> coming_draws(int n) {
    const uint32_t state = frame::random_state();
    std::vector<float> draws;
    for (int i = 0; i < n; ++i) draws.push_back(frame::random_unit());
    frame::set_random_state(state);
    return draws;
}

// Grenades still in the host's list when a test ends release their records,
// so the sanitizer build sees every record freed exactly once.
inline void end_live_grenades(testing_host::RecordingHost& host) {
    for (Entity* e = host.table.host_FirstEntity(); e != nullptr; e = host.table.host_NextEntity(e))
        if (!host.is_removed(e) && e->client != nullptr && e->classname != nullptr &&
            std::strcmp(e->classname, quarnel::kGrenadeClassname) == 0)
            quarnel::end_grenade(host.host(), e);
}

// The entity a recorded host_SpawnEntity call yielded.
inline Entity* spawned_by(const testing_host::Call& call) {
    return static_cast<Entity*>(const_cast<void*>(call.args[0].p));
}

inline float dot(const frame::Vec3& a, const frame::Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace firing_test
