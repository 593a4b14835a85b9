/*
 * Turns an entity the host supplies into a weapon pickup whose behaviour lives in the touch
 * handler the caller passes.
 */
#include "pickups.h"

namespace frame {

namespace {
// Corners relative to the entity's origin: 32 units square and 56 high, standing on the origin,
// the same box as FRAME_EDITOR_SIZE.
constexpr float kItemMins[3] = {-16.0f, -16.0f, 0.0f};
constexpr float kItemMaxs[3] = {16.0f, 16.0f, 56.0f};
}  // namespace

void spawn_weapon_item(HostTable* host, Entity* entity, const char* classname, const char* netname,
                       TouchFunction touch, const char* saved_model) {
    host->host_PrecacheModel(kWeaponItemModel);
    host->host_SetModel(entity, kWeaponItemModel);
    entity->touch = touch;
    entity->netname = netname;
    entity->classname = classname;
    if (saved_model != nullptr) entity->saved_model = saved_model;
    host->host_SetSize(entity, kItemMins[0], kItemMins[1], kItemMins[2], kItemMaxs[0], kItemMaxs[1],
                       kItemMaxs[2]);
    entity->flags = kWeaponItemFlags;
    entity->solid = kSolidTrigger;
    entity->movetype = kMoveToss;
}

}  // namespace frame
