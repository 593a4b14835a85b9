// The midas: a close-range touch that holds back a creature's think.
#include "small_weapon.h"

namespace {

constexpr const char* kDefinitions[] = {FRAME_EDITOR_DEFINITION("weapon_midas"),
                                        "rem",
                                        "midas Pistol of Love",
                                        "rem",
                                        "Impact damage:20 ",
                                        nullptr};
constexpr const char* kLevelSounds[] = {"weapons/midastouch.wav", nullptr};

void midas_fire(void*, HostTable*, Entity*) {}
int32_t midas_message(HostTable*, InventoryItem*, const char*, void*) { return 0; }

constexpr frame::SmallWeapon kMidas = {
    .classname = "weapon_midas",
    .display_name = "midas",
    .select_command = "select_midas",
    .view_model = "models/midasglove.mdl",
    .select_sound = "weapons\\midas\\midaspickup.wav",
    .absent_message = "You don't have a midas!\n",
    .editor_definitions = kDefinitions,
    .level_sounds = kLevelSounds,
    .fire = midas_fire,
    .message = midas_message,
};

}  // namespace

FRAME_SMALL_PLUGIN_EXPORTS(kMidas, weapon_midas)
