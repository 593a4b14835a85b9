/*
 * Frees items the host has refused, passes messages to an item's own handler, and broadcasts a
 * death line chosen at random from two wordings.
 */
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

// Only for items the plug-in still owns. The name goes first because its pointer lives inside the
// item; a null name is harmless.
void release_item(InventoryItem* item) {
    release(item->name);
    release(item);
}

// The item is freed before printing, so report_name must not point at item->name.
void refuse_item(HostTable* host, InventoryItem* item, const char* report_name) {
    release_item(item);
    host->host_ConsolePrint(kCouldNotAdd, report_name);
}

int32_t send_message(HostTable* host, InventoryItem* item, const char* name, void* data) {
    return item->message(host, item, name, data);
}

int32_t rating_of(HostTable* host, InventoryItem* item) {
    // Stays 0 if the handler leaves the data untouched.
    int32_t rating = 0;
    send_message(host, item, kRating, &rating);
    return rating;
}

// The victim fills the first %s here, whereas broadcast_shoves starts with the attacker.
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
