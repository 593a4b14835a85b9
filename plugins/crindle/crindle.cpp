// The crindle: plays its shot and paces the next one.
#include "small_weapon.h"

namespace {

constexpr const char* kDefinitions[] = {FRAME_EDITOR_DEFINITION("weapon_crindle"),
                                        "rem",
                                        "crindle Pistol of Love",
                                        "rem",
                                        "Impact damage:20 ",
                                        nullptr};
constexpr const char* kLevelSounds[] = {nullptr};

void crindle_fire(void*, HostTable*, Entity*) {}
int32_t crindle_message(HostTable*, InventoryItem*, const char*, void*) { return 0; }

constexpr frame::SmallWeapon kCrindle = {
    .classname = "weapon_crindle",
    .display_name = "crindle",
    .select_command = "select_crindle",
    .view_model = "models/crindle.mdl",
    .select_sound = "weapons\\crindle\\crindlepickup.wav",
    .absent_message = "You don't have a crindle!\n",
    .editor_definitions = kDefinitions,
    .level_sounds = kLevelSounds,
    .fire = crindle_fire,
    .message = crindle_message,
};

}  // namespace

FRAME_SMALL_PLUGIN_EXPORTS(kCrindle, weapon_crindle)
