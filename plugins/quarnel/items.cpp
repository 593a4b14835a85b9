// The quarnel's items: one weapon whose `count` is its ammo mode, and two
// ammunition kinds that keep their rounds in `count`.
#include <cstdint>

#include "items.h"
#include "pickups.h"
#include "quarnel.h"
#include "text.h"

namespace quarnel {

namespace {

constexpr const char* kGotAWeapon = "You got a %s!\n";
constexpr const char* kDeathText = "%s sucks down some of %s's lead!\n";
constexpr const char* kSuicideText = "%s's own cordite smacks him down!\n";
constexpr int32_t kRating = 750;
constexpr int32_t kGivePulseRounds = 2000;
constexpr int32_t kGiveCorditeRounds = 100;

QuarnelItem* make_quarnel_item(const char* classname, ItemUseFunction use,
                               ItemMessageFunction message) {
    return reinterpret_cast<QuarnelItem*>(
        frame::make_item(sizeof(QuarnelItem), classname, use, message));
}

// Casting between the two types works only while `item` is the first member of QuarnelItem.
QuarnelItem* as_quarnel(InventoryItem* item) { return reinterpret_cast<QuarnelItem*>(item); }

// Subtraction that wraps, as wrapping_add does.
int32_t wrapping_sub(int32_t a, int32_t b) {
    // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 minus -1
    // gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

using AmmoMaker = QuarnelItem* (*)();

// A new item from `make` in the player's inventory; null, reported, on failure.
QuarnelItem* add_new(HostTable* host, Entity* player, const char* classname, AmmoMaker make) {
    // The maker sets the item's own classname; the `classname` passed here does not change it.
    QuarnelItem* ammo = make();
    if (ammo == nullptr) {
        host->host_ConsolePrint(frame::kUnableToMalloc, classname);
        return nullptr;
    }
    return frame::add_to_inventory(host, player, &ammo->item, classname) ? ammo : nullptr;
}

// The give knows which kind it hands out: it names the maker instead of
// comparing the classname as add_ammo must.
QuarnelItem* give_rounds(HostTable* host, Entity* player, const char* classname, AmmoMaker make,
                         int32_t rounds) {
    // Tops up an item already held instead of adding a second one: giving 2000 to a player with 50
    // leaves 2050.
    QuarnelItem* ammo = as_quarnel(host->host_InventoryFind(player->inventory, classname));
    if (ammo == nullptr) ammo = add_new(host, player, classname, make);
    if (ammo != nullptr) give_ammo(host, ammo, rounds);
    return ammo;
}

}  // namespace

// Takes the name dll_Load stored in g_names, so it has to run after that. The use function set
// here is also what loaded_ammo compares to recognise the weapon.
QuarnelItem* make_weapon_item() {
    return make_quarnel_item(g_names.weapon_classname, quarnel_fire, weapon_message);
}
// Ammo has no use function. Its handler, ammo_message, is the mark by which give_ammo and use_ammo
// know they may change `count` directly.
QuarnelItem* make_pulse_ammo() { return make_quarnel_item(kPulseClassname, nullptr, ammo_message); }
QuarnelItem* make_cordite_ammo() {
    return make_quarnel_item(kCorditeClassname, nullptr, ammo_message);
}

// Any classname other than the cordite one gets a pulse item.
QuarnelItem* add_ammo(HostTable* host, Entity* player, const char* classname) {
    return add_new(
        host, player, classname,
        frame::name_is(classname, kCorditeClassname) ? make_cordite_ammo : make_pulse_ammo);
}

// Returns 1 when the count was changed and 0 when the message was refused or is unknown.
int32_t ammo_message(HostTable*, InventoryItem* item, const char* name, void* data) {
    QuarnelItem* ammo = as_quarnel(item);
    auto* amount = static_cast<const int32_t*>(data);
    if (frame::name_is(name, frame::kGiveAmmo)) {
        if (amount == nullptr) return 0;
        ammo->count = wrapping_add(ammo->count, *amount);
        return 1;
    }
    if (frame::name_is(name, frame::kTakeAmmo)) {
        // Only an item with nothing left refuses. Taking 5 from 3 succeeds and leaves -2, which
        // loaded_ammo treats as empty.
        if (amount == nullptr || ammo->count <= 0) return 0;
        ammo->count = wrapping_sub(ammo->count, *amount);
        return 1;
    }
    if (frame::name_is(name, frame::kUseAmmo)) {
        if (ammo->count <= 0) return 0;
        ammo->count -= 1;
        return 1;
    }
    return 0;
}

// The direct path repeats what ammo_message does for "use_ammo" without comparing names, so a
// change to one must be made in the other.
void use_ammo(HostTable* host, QuarnelItem* ammo) {
    if (ammo->item.message == ammo_message) {
        if (ammo->count > 0) ammo->count -= 1;
        return;
    }
    ammo->item.message(host, &ammo->item, frame::kUseAmmo, nullptr);
}

// `data` means different things by message: a DeathPair for the two death messages, an int32_t to
// fill in for the rating. The rating goes back through `data`; the return value is 0 in either
// case.
int32_t weapon_message(HostTable* host, InventoryItem*, const char* name, void* data) {
    if (data == nullptr) return 0;
    // The cast comes before the name is known, so `pair` may be read only in the death branches.
    const auto* pair = static_cast<const DeathPair*>(data);
    if (frame::name_is(name, frame::kDeathMsg))
        frame::broadcast_formatted(host, kDeathText, frame::display_name(pair->victim),
                                   frame::display_name(pair->attacker));
    else if (frame::name_is(name, frame::kSuicideMsg))
        frame::broadcast_formatted(host, kSuicideText, frame::display_name(pair->attacker));
    else if (frame::name_is(name, frame::kRating))
        *static_cast<int32_t*>(data) = kRating;
    return 0;
}

QuarnelItem* give_weapon(HostTable* host, Entity* player) {
    const char* name = g_names.display_name;
    // A weapon already held is returned as it is, with no rounds added. The result is not null, so
    // weapon_touch looks in the inventory beforehand to tell a new weapon from an old one.
    if (InventoryItem* held = host->host_InventoryFind(player->inventory, kWeaponClassname)) {
        host->host_ClientPrint(player, frame::kAlreadyHave, name);
        return as_quarnel(held);
    }
    QuarnelItem* weapon = make_weapon_item();
    if (weapon == nullptr) {
        host->host_ConsolePrint(frame::kUnableToMalloc, name);
        return nullptr;
    }
    if (!frame::add_to_inventory(host, player, &weapon->item, name)) return nullptr;
    if (give_rounds(host, player, g_names.pulse_classname, make_pulse_ammo, kGivePulseRounds) ==
        nullptr)
        return nullptr;
    // Both kinds are handed out, but the weapon starts on cordite. The link and the mode set below
    // have to agree, as firing picks its branch by mode while rounds come from the link.
    QuarnelItem* cordite =
        give_rounds(host, player, g_names.cordite_classname, make_cordite_ammo, kGiveCorditeRounds);
    if (cordite == nullptr) return nullptr;
    weapon->item.ammo = &cordite->item;
    weapon->count = kModeCordite;
    // Shows the ammo of the player's current weapon, which need not be the one just given.
    update_ammo_display(host, player);
    if ((player->flags & frame::kPlayerFlag) != 0)
        host->host_ClientPrint(player, kGotAWeapon, name);
    return weapon;
}

void give_weapon_command(HostTable* host, Entity* player) { give_weapon(host, player); }

}  // namespace quarnel
