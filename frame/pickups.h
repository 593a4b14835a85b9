// World items: the weapon items a level places and who may pick them up.
#pragma once

#include <cstdint>

#include "host_contract.h"

namespace frame {

// Every weapon world item shows this model, whatever the weapon.
constexpr const char* kWeaponItemModel = "models\\g_rock2.mdl";
constexpr int32_t kWeaponItemFlags = 0x100;  // assigned, replacing the host's
constexpr int32_t kPlayerFlag = 0x8;         // a player with a client
constexpr int32_t kPlayerLikeFlag = 0x2000;  // a creature that may pick items up

// 1 when `toucher` is a player (bit 8) or a player-like creature (bit 0x2000).
inline int32_t can_pick_up(HostTable*, Entity*, Entity* toucher) {
    return (toucher->flags & (kPlayerFlag | kPlayerLikeFlag)) != 0 ? 1 : 0;
}

// Precaches and sets the item model, then the names, box, flags and movement
// of a weapon world item. A `saved_model` is stored with the names, before the box.
void spawn_weapon_item(HostTable* host, Entity* entity, const char* classname, const char* netname,
                       TouchFunction touch, const char* saved_model = nullptr);

}  // namespace frame
