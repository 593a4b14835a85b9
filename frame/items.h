// Inventory items: making them, handing them to the host, and the item
// message protocol every plug-in speaks.
#pragma once

#include <cstddef>
#include <cstdint>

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
// copy of `classname`; null when either allocation fails.
InventoryItem* make_item(std::size_t size, const char* classname, ItemUseFunction use,
                         ItemMessageFunction message);
// Frees an item the host never accepted, with its name.
void release_item(InventoryItem* item);
// Hands `item` to the player's inventory. A refused item is released and the
// refusal reported on the console under `report_name`.
bool add_to_inventory(HostTable* host, Entity* player, InventoryItem* item,
                      const char* report_name);

int32_t send_message(HostTable* host, InventoryItem* item, const char* name, void* data);
// The item's answer to "rating", starting from 0.
int32_t rating_of(HostTable* host, InventoryItem* item);

// Death texts of the small weapons, composed with the weapon's display name.
void broadcast_takes(HostTable* host, const char* weapon_name, const DeathPair& pair);
void broadcast_shoves(HostTable* host, const char* weapon_name, const DeathPair& pair);
// One draw of the generator picks the "takes" text below 0.5, else "shoves".
void broadcast_small_death(HostTable* host, const char* weapon_name, const DeathPair& pair);

}  // namespace frame
