// The barrier: plays its shot and paces the next one.
#include "small_weapon.h"

namespace {

constexpr const char* kDefinitions[] = {FRAME_EDITOR_DEFINITION("weapon_barrier"),
                                        "rem",
                                        "Zelphine's Barrier",
                                        "rem",
                                        "Impact damage:20",
                                        nullptr};
constexpr const char* kLevelSounds[] = {nullptr};

void barrier_fire(void*, HostTable*, Entity*) {}
int32_t barrier_message(HostTable*, InventoryItem*, const char*, void*) { return 0; }

constexpr frame::SmallWeapon kBarrier = {
    .classname = "weapon_barrier",
    .display_name = "barrier",
    .select_command = "select_barrier",
    .view_model = "models\\barrier.mdl",
    .select_sound = "weapons\\barrier\\barrierpickup.wav",
    .absent_message = "You don't have a barrier!\n",
    .editor_definitions = kDefinitions,
    .level_sounds = kLevelSounds,
    .fire = barrier_fire,
    .message = barrier_message,
};

}  // namespace

FRAME_SMALL_PLUGIN_EXPORTS(kBarrier, weapon_barrier)
