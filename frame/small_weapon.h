// The frame of the three small plug-ins: one template, three sets of values.
#pragma once

#include <cstdint>

#include "host_contract.h"
#include "plugin_entry.h"
#include "view_anim.h"

namespace frame {

// The fire routine and message answers of a weapon with no effect of its own.
void small_plain_fire(void* unused, HostTable* host, Entity* player);
// Answers "death_msg" and "rating"; every other name, and missing data, gets 0
// and changes nothing.
int32_t small_message(HostTable* host, InventoryItem* item, const char* name, void* data);
constexpr const char* kNoSounds[] = {nullptr};

struct SmallWeapon {
    const char* classname;       // weapon classname and inventory item name
    const char* display_name;    // give messages, world item netname, death texts
    const char* select_command;  // registered name of the select command
    const char* select_sound;
    const char* absent_message;  // select without the weapon, to the console
    const char* view_model;      // icon, precache and frame look-ups
    const char* const* editor_definitions;
    double refire;  // seconds from a shot to the next allowed one
    // A weapon with no effect of its own keeps these.
    const char* const* level_sounds = kNoSounds;  // precached at level start
    ItemUseFunction fire = small_plain_fire;
    ItemMessageFunction message = small_message;
};

// A small plug-in's one editor definition: its title, then its description.
#define FRAME_SMALL_EDITOR_DEFINITIONS(classname, title, description) \
    { FRAME_EDITOR_DEFINITION(classname), "rem", title, "rem", description, nullptr }

// Every small weapon's names follow from its short name.
#define FRAME_SMALL_WEAPON_NAMES(name)                                                      \
    .classname = "weapon_" #name, .display_name = #name, .select_command = "select_" #name, \
    .select_sound = "weapons\\" #name "\\" #name "pickup.wav",                              \
    .absent_message = "You don't have a " #name "!\n"

// The module-level names that dll_Load (and the give function) store.
struct ModuleNames {
    const char* weapon_classname = nullptr;
    const char* display_name = nullptr;
    const char* view_model = nullptr;
};
extern ModuleNames g_names;

// The plug-in's values; set by small_load before anything else runs.
extern const SmallWeapon* g_weapon;

// Every small weapon plays these two ranges, looked up at each select.
enum SmallAnim { kSmallShoot, kSmallReady, kSmallAnimCount };
constexpr const char* kSmallAnimNames[kSmallAnimCount] = {"shoot", "ready"};
extern FrameRange g_small_anims[kSmallAnimCount];

constexpr int32_t kSmallRating = 150;

int32_t small_load(HostTable* host, const SmallWeapon& weapon);
void small_load_level(HostTable* host, const SmallWeapon& weapon);
void small_spawn(HostTable* host, Entity* entity, const SmallWeapon& weapon);

// Registered with the host by name; they read g_weapon.
void small_give_weapon(HostTable* host, Entity* player);
void small_select(HostTable* host, Entity* player);

// The world item's touch and the think that brings it back.
void small_weapon_touch(HostTable* host, Entity* item, Entity* toucher);
void small_respawn_think(HostTable* host, Entity* item);

// Pieces of the small fire routines. small_pace_shot lets the next shot come
// the weapon's `refire` seconds from now; false (and nothing done) for a
// player without a client. small_play_shot starts the shoot range.
bool small_pace_shot(HostTable* host, Entity* player);
void small_play_shot(HostTable* host, Entity* player);

}  // namespace frame

// A small plug-in with no effect of its own, from its short name, view model,
// editor title and description, and the seconds between shots.
#define FRAME_PLAIN_SMALL_PLUGIN(name, view_model_path, title, description, refire_seconds) \
    namespace {                                                                             \
    constexpr const char* kDefinitions[] =                                                  \
        FRAME_SMALL_EDITOR_DEFINITIONS("weapon_" #name, title, description);                \
    constexpr frame::SmallWeapon kWeapon = {                                                \
        FRAME_SMALL_WEAPON_NAMES(name), .view_model = view_model_path,                      \
        .editor_definitions = kDefinitions, .refire = refire_seconds};                      \
    }                                                                                       \
    FRAME_SMALL_PLUGIN_EXPORTS(kWeapon, weapon_##name)

// The exports of a small plug-in, from its values and its spawn export's name.
#define FRAME_SMALL_PLUGIN_EXPORTS(weapon, spawn_export)                                        \
    FRAME_EXPORT int32_t dll_Version(void) { return kInterfaceVersion; }                        \
    FRAME_EXPORT const char* const* dll_Query(void) { return (weapon).editor_definitions; }     \
    FRAME_EXPORT int32_t dll_Load(HostTable* host) { return frame::small_load(host, weapon); }  \
    FRAME_EXPORT void dll_LoadLevel(HostTable* host) { frame::small_load_level(host, weapon); } \
    FRAME_EXPORT void spawn_export(HostTable* host, Entity* entity) {                           \
        frame::small_spawn(host, entity, weapon);                                               \
    }
