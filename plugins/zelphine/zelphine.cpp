// The barrier: firing paces the next shot and plays the shoot range, nothing more.
#include "small_weapon.h"

namespace {

constexpr const char* kDefinitions[] =
    FRAME_SMALL_EDITOR_DEFINITIONS("weapon_barrier", "Zelphine's Barrier", "Impact damage:20");

constexpr frame::SmallWeapon kBarrier = {.classname = "weapon_barrier",
                                         .display_name = "barrier",
                                         .select_command = "select_barrier",
                                         .view_model = "models\\barrier.mdl",
                                         .select_sound = "weapons\\barrier\\barrierpickup.wav",
                                         .absent_message = "You don't have a barrier!\n",
                                         .editor_definitions = kDefinitions,
                                         .refire = 0.75f};

}  // namespace

FRAME_SMALL_PLUGIN_EXPORTS(kBarrier, weapon_barrier)
