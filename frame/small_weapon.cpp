/*
 * Runs a small weapon from one SmallWeapon record: small_load keeps its address and registers the
 * give and select functions, which later read it through g_weapon. A touch on the world item goes
 * through the same give, then hides the item and schedules its return. Selecting looks up the
 * frame ranges that later shots play, so a shot relies on an earlier select.
 */
#include "small_weapon.h"

#include "game_time.h"
#include "icon.h"
#include "items.h"
#include "pickups.h"
#include "text.h"

namespace frame {

ModuleNames g_names;
const SmallWeapon* g_weapon = nullptr;
FrameRange g_small_anims[kSmallAnimCount];

namespace {

constexpr const char* kGotTheWeapon = "You got the %s!\n";
constexpr double kRespawnDelay = 20.0;

// The select command's values, the same for all three.
constexpr struct {
    double hold_fire = 1.3;
    int32_t channel = 1;
    int32_t volume = 200;
    float attenuation = 1.0f;
} kSelect;

void store_names(const SmallWeapon& weapon) {
    g_names.weapon_classname = weapon.classname;
    g_names.display_name = weapon.display_name;
    g_names.view_model = weapon.view_model;
}

}  // namespace

// The record is kept by address, not copied, so it must outlive every later callback;
// FRAME_PLAIN_SMALL_PLUGIN passes a namespace-scope constant.
int32_t small_load(HostTable* host, const SmallWeapon& weapon) {
    g_weapon = &weapon;
    store_names(weapon);
    host->host_RegisterFunction(weapon.select_command, small_select);
    host->host_RegisterFunction(weapon.classname, small_give_weapon);
    host->host_RegisterItemIcon(weapon.classname, &kItemIcon, weapon.view_model);
    return kInterfaceVersion;
}

void small_load_level(HostTable* host, const SmallWeapon& weapon) {
    const char* const models[] = {weapon.view_model, nullptr};
    precache(host, weapon.level_sounds, models);
}

void small_spawn(HostTable* host, Entity* entity, const SmallWeapon& weapon) {
    spawn_weapon_item(host, entity, weapon.classname, weapon.display_name, small_weapon_touch);
}

namespace {

// The weapon made, added and announced. Kept out of the give: a touch by a
// player who holds the weapon already, the common case, then saves no registers.
[[gnu::noinline]] void hand_over_weapon(HostTable* host, Entity* player, const char* name) {
    InventoryItem* item = make_item(sizeof(InventoryItem), g_names.weapon_classname, g_weapon->fire,
                                    g_weapon->message);
    if (item == nullptr) {
        host->host_ConsolePrint(kUnableToMalloc, name);
        return;
    }
    // A refused item has already been released and reported by add_to_inventory, so it must not be
    // touched again here.
    if (add_to_inventory(host, player, item, name))
        host->host_ClientPrint(player, kGotTheWeapon, name);
}

}  // namespace

void small_give_weapon(HostTable* host, Entity* player) {
    store_names(*g_weapon);
    const char* name = g_names.display_name;
    // A weapon already held ends the give before anything is allocated.
    if (host->host_InventoryFind(player->inventory, g_names.weapon_classname) != nullptr) {
        host->host_ConsolePrint(kAlreadyHave, name);
        return;
    }
    hand_over_weapon(host, player, name);
}

void small_select(HostTable* host, Entity* player) {
    ClientRecord* client = client_of(player);
    // Must come before player->inventory is read, since client_of also answers null for a null
    // player.
    if (client == nullptr) return;
    InventoryItem* item = host->host_InventoryFind(player->inventory, g_weapon->classname);
    if (item == nullptr) {
        host->host_ConsolePrint(g_weapon->absent_message);
        return;
    }
    // Has to precede set_animation, which takes its frames from here. If no holder can be spawned
    // the ranges keep their earlier values; at first that is 0 to 0, and the player's frame is
    // simply set to 0.
    look_up_frame_ranges(host, g_weapon->view_model, kSmallAnimNames, g_small_anims,
                         kSmallAnimCount);
    take_into_hand(player, item);
    const FrameRange& ready = g_small_anims[kSmallReady];
    set_animation(host, player, ready.first, ready.last, kFrameInterval);
    client->attack_finished = time_after(host->time, kSelect.hold_fire);
    host->host_Sound(player, kSelect.channel, g_weapon->select_sound, kSelect.volume,
                     kSelect.attenuation);
}

void small_weapon_touch(HostTable* host, Entity* item, Entity* toucher) {
    if (can_pick_up(host, item, toucher) == 0) return;
    // The give returns no result, so the item is hidden and rescheduled even when the toucher
    // already had the weapon.
    small_give_weapon(host, toucher);
    // These items always come back, whatever `multiplayer` says.
    item->solid = kSolidNone;
    item->model = nullptr;
    item->think = small_respawn_think;
    item->next_think = time_after(host->time, kRespawnDelay);
}

// Restores the model and solidity that small_weapon_touch took away; the touch handler and names
// were left in place, so the item can be picked up again.
void small_respawn_think(HostTable* host, Entity* item) {
    host->host_SetModel(item, kWeaponItemModel);
    item->solid = kSolidTrigger;
    item->movetype = kMoveToss;
    item->next_think = -1.0f;
}

bool small_pace_shot(HostTable* host, Entity* player) {
    ClientRecord* client = client_of(player);
    if (client == nullptr) return false;
    // Replaces any earlier value, including the 1.3 seconds set by a select, and counts from the
    // current host time.
    client->attack_finished = time_after(host->time, g_weapon->refire);
    return true;
}

// Needs a player with a client, because set_animation writes to the client record;
// small_plain_fire makes sure of that through small_pace_shot.
void small_play_shot(HostTable* host, Entity* player) {
    const FrameRange& shoot = g_small_anims[kSmallShoot];
    set_animation(host, player, shoot.first, shoot.last, kFrameInterval);
}

void small_plain_fire(void*, HostTable* host, Entity* player) {
    if (small_pace_shot(host, player)) small_play_shot(host, player);
}

// The name decides what `data` points to: a DeathPair to read for "death_msg", an int32_t to
// overwrite for "rating". The answer travels through `data`, and the return value is 0 in every
// case.
int32_t small_message(HostTable* host, InventoryItem*, const char* name, void* data) {
    if (data == nullptr) return 0;
    if (name_is(name, kDeathMsg))
        broadcast_small_death(host, g_names.display_name, *static_cast<const DeathPair*>(data));
    else if (name_is(name, kRating))
        *static_cast<int32_t*>(data) = kSmallRating;
    return 0;
}

}  // namespace frame
