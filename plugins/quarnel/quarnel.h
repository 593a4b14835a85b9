// The quarnel plug-in's own pieces, file by file.
#pragma once

#include "game_time.h"
#include "host_contract.h"
#include "items.h"
#include "pickups.h"
#include "vec3.h"
#include "view_anim.h"

namespace quarnel {

// The module-level names dll_Load stores.
struct Names {
    const char* pulse_classname = nullptr;
    const char* cordite_classname = nullptr;
    const char* weapon_classname = nullptr;
    const char* display_name = nullptr;
};
extern Names g_names;

constexpr const char* kWeaponClassname = "weapon_quarnel";
constexpr const char* kPulseClassname = "ammo_pulse";
constexpr const char* kCorditeClassname = "ammo_cordite";
constexpr const char* kDisplayName = "quarnel";
constexpr const char* kViewModel = "models\\quarnel.mdl";
constexpr const char* kSelectCommand = "select_quarnel";
constexpr const char* kPickupSound = "weapons\\quarnel\\pulsepickup.wav";

// Ammo modes held in the weapon item's `count`.
constexpr int32_t kModeCordite = 0;
constexpr int32_t kModePulse = 1;

// Animations are named, never numbered; looked up by the select command.
enum QuarnelAnim { kChange, kShoot, kGrenadeShoot, kGrenadeReady, kQuarnelAnimCount };
constexpr const char* kQuarnelAnimNames[kQuarnelAnimCount] = {"change", "shoot", "gshoot",
                                                              "gready"};
extern frame::FrameRange g_anims[kQuarnelAnimCount];

// items.cpp
QuarnelItem* make_weapon_item();
QuarnelItem* make_pulse_ammo();
QuarnelItem* make_cordite_ammo();
int32_t ammo_message(HostTable* host, InventoryItem* item, const char* name, void* data);
// Counts wrap instead of overflowing; nothing caps them.
constexpr int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// The "give_ammo" and "use_ammo" messages to an ammo item: done directly for
// the plug-in's own items, sent to any other item's handler. Inline, as is the
// find of find_or_add_ammo: beside a pickup's few host calls, calls in and out
// of them were a good part of its cost.
inline void give_ammo(HostTable* host, QuarnelItem* ammo, int32_t rounds) {
    if (ammo->item.message == ammo_message) {
        ammo->count = wrapping_add(ammo->count, rounds);
        return;
    }
    frame::send_message(host, &ammo->item, frame::kGiveAmmo, &rounds);
}
void use_ammo(HostTable* host, QuarnelItem* ammo);
int32_t weapon_message(HostTable* host, InventoryItem* item, const char* name, void* data);
// The ammo-count message to one player.
constexpr int32_t kAmmoCountMessage = 63;
inline void update_ammo_display(HostTable* host, Entity* player) {
    InventoryItem* weapon = player->current_weapon;
    if ((player->flags & frame::kPlayerFlag) == 0 || weapon == nullptr || weapon->ammo == nullptr)
        return;
    host->host_WriteByte(player, kToOwnClient, kAmmoCountMessage);
    host->host_WriteByte(player, kToOwnClient, reinterpret_cast<QuarnelItem*>(weapon->ammo)->count);
}
QuarnelItem* give_weapon(HostTable* host, Entity* player);
void give_weapon_command(HostTable* host, Entity* player);  // the registered form
// A new ammo item of `classname` (the maker follows the classname) in the
// player's inventory; null, reported on the console, on failure.
QuarnelItem* add_ammo(HostTable* host, Entity* player, const char* classname);
// The player's ammo item of `classname`, made and added when absent.
inline QuarnelItem* find_or_add_ammo(HostTable* host, Entity* player, const char* classname) {
    if (InventoryItem* held = host->host_InventoryFind(player->inventory, classname))
        return reinterpret_cast<QuarnelItem*>(held);
    return add_ammo(host, player, classname);
}

// pickups.cpp
void spawn_weapon(HostTable* host, Entity* entity);
void spawn_pulse_box(HostTable* host, Entity* entity);
void spawn_cordite_box(HostTable* host, Entity* entity);
void weapon_touch(HostTable* host, Entity* item, Entity* toucher);
void ammo_touch(HostTable* host, Entity* box, Entity* toucher);
void item_respawn(HostTable* host, Entity* item, double delay, bool effect, int32_t value);
void respawn_think(HostTable* host, Entity* item);

// select.cpp
void select_quarnel(HostTable* host, Entity* player);

// fire_control.cpp
void quarnel_fire(void* unused, HostTable* host, Entity* player);
void toggle_ammo_mode(HostTable* host, Entity* player, QuarnelItem* item);

// pulse_bolt.cpp
void pulse_bolt_think(HostTable* host, Entity* bolt);

// damage.cpp
void apply_damage(HostTable* host, Entity* target, Entity* inflictor, Entity* attacker,
                  float damage, const char* kind);
float absorb_damage(HostTable* host, Entity* target, float damage);

// damage_eligibility.cpp, radius_damage.cpp
int32_t Can_Damage(HostTable* host, Entity* target, Entity* inflictor);
int32_t radius_damage(HostTable* host, Entity* inflictor, Entity* attacker, Entity* ignore,
                      float damage);

// cordite_launch.cpp, cordite_flight.cpp, cordite_explode.cpp
void cordite_launch(HostTable* host, Entity* player);
void cordite_touch(HostTable* host, Entity* grenade, Entity* other);
void cordite_think(HostTable* host, Entity* grenade);
void cordite_liquid_update(HostTable* host, Entity* grenade);
void cordite_explode(HostTable* host, Entity* grenade);
float explosion_in_view(HostTable* host, Entity* grenade, Entity* player);

// Host codes the firing pieces share.
constexpr int32_t kCarriesClientFlags = 0x2028;  // player and both creature kinds
constexpr int32_t kTempEffectMessage = 23;
constexpr float kSoundAttenuation = 1.0f;  // every sound the plug-in plays

using frame::time_after;

// Damage kinds (compared ignoring case) and the class both blast pieces report on.
constexpr const char* kKindInertial = "inertial";
constexpr const char* kKindExplosion = "explosion";
constexpr const char* kTriggerOnceClass = "trigger_once";

// fire_control.cpp: the ammo item a round or grenade draws from, or null when
// the current weapon is no quarnel item, has no link, or the count is not above zero.
QuarnelItem* loaded_ammo(Entity* player);
// "use_ammo" to the item, then the refreshed display.
void spend_round(HostTable* host, Entity* player, QuarnelItem* ammo);
// A round spent on a throw that never happened goes back, display refreshed.
void give_back_round(HostTable* host, Entity* player, QuarnelItem* ammo);

// Module state of the firing pieces, overwritten by every use; each user fills
// it right before reading it.
extern frame::Vec3 g_aim_forward, g_aim_right, g_aim_up;  // pulse_bolt.cpp
extern TraceResult g_sight_trace;                         // damage_eligibility.cpp
extern float g_flash_distance, g_flash_angle;             // cordite_explode.cpp

}  // namespace quarnel
