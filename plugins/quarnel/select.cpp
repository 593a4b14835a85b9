// The quarnel's select command. Against the small weapons' template: the
// absence line goes to the player, the ready range is "gready", a reselect
// toggles the ammo mode instead of sounding the pickup, and the ammo display
// is refreshed before the stored range restarts.
#include <cstdint>

#include "quarnel.h"
#include "view_anim.h"

namespace quarnel {

namespace {

constexpr const char* kAbsent = "You don't have a Quarnel!\n";
constexpr double kHoldFire = 1.0;
constexpr int32_t kPickupChannel = 0;
constexpr int32_t kPickupVolume = 255;
constexpr float kAttenuation = 1.0f;

}  // namespace

void select_quarnel(HostTable* host, Entity* player) {
    ClientRecord* client = frame::client_of(player);
    if (client == nullptr) return;
    InventoryItem* found = host->host_InventoryFind(player->inventory, kWeaponClassname);
    if (found == nullptr) {
        host->host_ClientPrint(player, kAbsent);
        return;
    }
    const bool reselect = player->current_weapon == found;
    frame::look_up_frame_ranges(host, kViewModel, kQuarnelAnimNames, g_anims, kQuarnelAnimCount);
    const frame::FrameRange& ready = g_anims[kGrenadeReady];
    frame::set_animation(host, player, ready.first, ready.last, frame::kFrameInterval);
    client->attack_finished = time_after(host->time, kHoldFire);
    frame::take_into_hand(player, found);
    if (reselect)
        toggle_ammo_mode(host, player, reinterpret_cast<QuarnelItem*>(found));
    else
        host->host_Sound(player, kPickupChannel, kPickupSound, kPickupVolume, kAttenuation);
    update_ammo_display(host, player);
    frame::start_animation(host, player);
}

}  // namespace quarnel
