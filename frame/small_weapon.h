// The frame of the three small plug-ins: one template, three sets of values.
#pragma once

#include "host_contract.h"
#include "plugin_entry.h"

namespace frame {

struct SmallWeapon {
    const char* classname;       // weapon classname and inventory item name
    const char* display_name;    // give messages, world item netname, death texts
    const char* select_command;  // registered name of the select command
    const char* view_model;      // icon, precache and frame look-ups
    const char* select_sound;
    const char* absent_message;  // select without the weapon, to the console
    const char* const* editor_definitions;
    const char* const* level_sounds;  // precached at level start, null-terminated
    ItemUseFunction fire;
    ItemMessageFunction message;
};

// The module-level names that dll_Load (and the give function) store.
struct ModuleNames {
    const char* weapon_classname = nullptr;
    const char* display_name = nullptr;
    const char* view_model = nullptr;
};
extern ModuleNames g_names;

// The plug-in's values; set by small_load before anything else runs.
extern const SmallWeapon* g_weapon;

int32_t small_load(HostTable* host, const SmallWeapon& weapon);
void small_load_level(HostTable* host, const SmallWeapon& weapon);
void small_spawn(HostTable* host, Entity* entity, const SmallWeapon& weapon);

// Registered with the host by name; they read g_weapon.
void small_give_weapon(HostTable* host, Entity* player);
void small_select(HostTable* host, Entity* player);

}  // namespace frame

// The exports of a small plug-in, from its values and its spawn export's name.
#define FRAME_SMALL_PLUGIN_EXPORTS(weapon, spawn_export)                                        \
    FRAME_EXPORT int32_t dll_Version(void) { return kInterfaceVersion; }                        \
    FRAME_EXPORT const char* const* dll_Query(void) { return (weapon).editor_definitions; }     \
    FRAME_EXPORT int32_t dll_Load(HostTable* host) { return frame::small_load(host, weapon); }  \
    FRAME_EXPORT void dll_LoadLevel(HostTable* host) { frame::small_load_level(host, weapon); } \
    FRAME_EXPORT void spawn_export(HostTable* host, Entity* entity) {                           \
        frame::small_spawn(host, entity, weapon);                                               \
    }
