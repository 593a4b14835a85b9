#include "small_weapon.h"

#include "icon.h"

namespace frame {

ModuleNames g_names;
const SmallWeapon* g_weapon = nullptr;

namespace {
void store_names(const SmallWeapon& weapon) {
    g_names.weapon_classname = weapon.classname;
    g_names.display_name = weapon.display_name;
    g_names.view_model = weapon.view_model;
}
}  // namespace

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

// Filled in with the weapon frame.
void small_spawn(HostTable*, Entity*, const SmallWeapon&) {}
void small_give_weapon(HostTable*, Entity*) {}
void small_select(HostTable*, Entity*) {}

}  // namespace frame
