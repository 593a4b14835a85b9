#include "items.h"

#include "alloc.h"
#include "random.h"
#include "text.h"

namespace frame {

namespace {
constexpr const char* kTakesText = "%s takes %s's %s to the head.\n";
constexpr const char* kShovesText = "%s shoves an %s up %s's yam! (and he likes it! HEHE) .\n";
constexpr float kTakesBelow = 0.5f;
}  // namespace

InventoryItem* make_item(std::size_t size, const char* classname, ItemUseFunction use,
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

void release_item(InventoryItem* item) {
    release(item->name);
    release(item);
}

bool add_to_inventory(HostTable* host, Entity* player, InventoryItem* item,
                      const char* report_name) {
    if (host->host_InventoryAdd(player->inventory, item) != 0) return true;
    release_item(item);
    host->host_ConsolePrint(kCouldNotAdd, report_name);
    return false;
}

int32_t send_message(HostTable* host, InventoryItem* item, const char* name, void* data) {
    return item->message(host, item, name, data);
}

int32_t rating_of(HostTable* host, InventoryItem* item) {
    int32_t rating = 0;
    send_message(host, item, kRating, &rating);
    return rating;
}

void broadcast_takes(HostTable* host, const char* weapon_name, const DeathPair& pair) {
    broadcast_formatted(host, kTakesText, display_name(pair.victim), display_name(pair.attacker),
                        weapon_name);
}

void broadcast_shoves(HostTable* host, const char* weapon_name, const DeathPair& pair) {
    broadcast_formatted(host, kShovesText, display_name(pair.attacker), weapon_name,
                        display_name(pair.victim));
}

void broadcast_small_death(HostTable* host, const char* weapon_name, const DeathPair& pair) {
    if (random_unit() < kTakesBelow)
        broadcast_takes(host, weapon_name, pair);
    else
        broadcast_shoves(host, weapon_name, pair);
}

}  // namespace frame
