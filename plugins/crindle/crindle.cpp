// The crindle: the barrier's behaviour with the crindle's values.
#include "small_weapon.h"

namespace {

constexpr const char* kDefinitions[] =
    FRAME_SMALL_EDITOR_DEFINITIONS("weapon_crindle", "crindle Pistol of Love", "Impact damage:20 ");

constexpr frame::SmallWeapon kCrindle = {.classname = "weapon_crindle",
                                         .display_name = "crindle",
                                         .select_command = "select_crindle",
                                         .view_model = "models/crindle.mdl",
                                         .select_sound = "weapons\\crindle\\crindlepickup.wav",
                                         .absent_message = "You don't have a crindle!\n",
                                         .editor_definitions = kDefinitions,
                                         .refire = 0.75f};

}  // namespace

FRAME_SMALL_PLUGIN_EXPORTS(kCrindle, weapon_crindle)
