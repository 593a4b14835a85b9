// Inventory items: making them, handing them to the host, and the item
// message protocol every plug-in speaks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "alloc.h"
#include "host_contract.h"

namespace frame {

// Item message names, compared ignoring case.
constexpr const char* kGiveAmmo = "give_ammo";
constexpr const char* kTakeAmmo = "take_ammo";
constexpr const char* kUseAmmo = "use_ammo";
constexpr const char* kRating = "rating";
constexpr const char* kDeathMsg = "death_msg";
constexpr const char* kSuicideMsg = "suicide_msg";

// Console and player lines of the gives and pickups.
constexpr const char* kUnableToMalloc = "Unable to malloc %s.\n";
constexpr const char* kCouldNotAdd = "Could not add %s to inventory.\n";
constexpr const char* kAlreadyHave = "You already have a %s.\n";

// A zeroed record of `size` bytes (seven or eight words) whose name is a heap
// copy of `classname`; null when either allocation fails. Inline, as is
// add_to_inventory: a give makes up to three items, and beside the allocations
// the calls in and out were a good part of its cost.
inline InventoryItem* make_item(std::size_t size, const char* classname, ItemUseFunction use,
                                ItemMessageFunction message) {
    auto* item = static_cast<InventoryItem*>(allocate_zeroed(size));
    if (item == nullptr) return nullptr;
    item->name = copy_string(classname);
    if (item->name == nullptr) {
        release(item);
        return nullptr;
    }
    item->use = use;
    item->message = message;
    return item;
}
// Frees an item the host never accepted, with its name.
void release_item(InventoryItem* item);
// Releases a refused item and reports the refusal on the console under `report_name`.
void refuse_item(HostTable* host, InventoryItem* item, const char* report_name);
// Hands `item` to the player's inventory. A refused item is released and the
// refusal reported on the console under `report_name`.
inline bool add_to_inventory(HostTable* host, Entity* player, InventoryItem* item,
                             const char* report_name) {
    if (host->host_InventoryAdd(player->inventory, item) != 0) return true;
    refuse_item(host, item, report_name);
    return false;
}

int32_t send_message(HostTable* host, InventoryItem* item, const char* name, void* data);
// The item's answer to "rating", starting from 0.
int32_t rating_of(HostTable* host, InventoryItem* item);

// Death texts of the small weapons, composed with the weapon's display name.
void broadcast_takes(HostTable* host, const char* weapon_name, const DeathPair& pair);
void broadcast_shoves(HostTable* host, const char* weapon_name, const DeathPair& pair);
// One draw of the generator picks the "takes" text below 0.5, else "shoves".
void broadcast_small_death(HostTable* host, const char* weapon_name, const DeathPair& pair);

}  // namespace frame
