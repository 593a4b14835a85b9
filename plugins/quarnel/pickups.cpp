// The quarnel's world items. Unlike the small weapons they ask ratings, may
// select the weapon, keep their model while away and vanish in a game whose
// `multiplayer` is 0.
#include <cstdint>

#include "items.h"
#include "pickups.h"
#include "quarnel.h"
#include "text.h"
#include "vec3.h"

namespace quarnel {

namespace {

constexpr const char* kBoxModel = "models\\ammobox.mdl";
constexpr const char* kPickedUp = "You picked up some %s.\n";
constexpr double kRespawnDelay = 30.0;

// The boxes: their names, the rounds they hold (kept in `health`), their spin.
constexpr struct {
    const char* pulse_netname = "pulse bullets";
    const char* cordite_netname = "cordite grenades";
    float pulse_rounds = 50.0f;
    float cordite_rounds = 5.0f;
    float mins[3] = {-16.0f, -16.0f, -24.0f};
    float maxs[3] = {16.0f, 16.0f, 32.0f};
    float spin[3] = {100.0f, 50.0f, 100.0f};
} kBox;

// The reappearance message, to every client.
constexpr int32_t kReappearMessage = 64;

void spawn_box(HostTable* host, Entity* box, const char* classname, const char* netname,
               float rounds) {
    box->solid = kSolidTrigger;
    box->movetype = kMoveFly;
    host->host_PrecacheModel(kBoxModel);
    host->host_SetModel(box, kBoxModel);
    host->host_SetSize(box, kBox.mins[0], kBox.mins[1], kBox.mins[2], kBox.maxs[0], kBox.maxs[1],
                       kBox.maxs[2]);
    host->host_SetOrigin(box, box->origin[0], box->origin[1], box->origin[2]);
    box->netname = netname;
    box->classname = classname;
    box->health = rounds;
    box->touch = ammo_touch;
    frame::vec_set(box->avelocity, kBox.spin[0], kBox.spin[1], kBox.spin[2]);
}

// `health` truncated toward zero; out-of-range values saturate rather than
// leave the int's range, and NaN counts 0. Every float in [-2^31, 2^31) truncates
// to an int, so the usual box takes one test and the conversion.
int32_t rounds_in(const Entity* box) {
    const float h = box->health;
    if (h >= -2147483648.0f && h < 2147483648.0f) return static_cast<int32_t>(h);
    if (!(h == h)) return 0;
    return h > 0.0f ? INT32_MAX : INT32_MIN;
}

}  // namespace

void spawn_weapon(HostTable* host, Entity* entity) {
    frame::spawn_weapon_item(host, entity, kWeaponClassname, kDisplayName, weapon_touch,
                             kSelectCommand);
}

void spawn_pulse_box(HostTable* host, Entity* entity) {
    spawn_box(host, entity, kPulseClassname, kBox.pulse_netname, kBox.pulse_rounds);
}

void spawn_cordite_box(HostTable* host, Entity* entity) {
    spawn_box(host, entity, kCorditeClassname, kBox.cordite_netname, kBox.cordite_rounds);
}

void weapon_touch(HostTable* host, Entity* item, Entity* toucher) {
    if (frame::can_pick_up(host, item, toucher) == 0) return;
    const bool held_before =
        host->host_InventoryFind(toucher->inventory, kWeaponClassname) != nullptr;
    QuarnelItem* given = give_weapon(host, toucher);
    const int32_t current =
        toucher->current_weapon != nullptr ? frame::rating_of(host, toucher->current_weapon) : 0;
    if (given != nullptr && frame::rating_of(host, &given->item) > current && !held_before)
        select_quarnel(host, toucher);
    item_respawn(host, item, kRespawnDelay, false, 0);
}

void ammo_touch(HostTable* host, Entity* box, Entity* toucher) {
    if (frame::can_pick_up(host, box, toucher) == 0) return;
    int32_t rounds = rounds_in(box);
    QuarnelItem* ammo = find_or_add_ammo(host, toucher, box->classname);
    if (ammo == nullptr) return;
    give_ammo(host, ammo, rounds);
    update_ammo_display(host, toucher);
    // A box in a game whose `multiplayer` is 0 is gone after item_respawn.
    const char* netname = frame::display_name(box);
    item_respawn(host, box, kRespawnDelay, false, 0);
    if ((toucher->flags & frame::kPlayerFlag) != 0)
        host->host_ClientPrint(toucher, kPickedUp, netname);
}

void item_respawn(HostTable* host, Entity* item, double delay, bool effect, int32_t value) {
    item->solid = kSolidNone;
    item->saved_model = item->model;
    item->model = nullptr;
    if (host->multiplayer != 0.0f) {
        item->respawn_effect = effect ? value : 0;
        item->think = respawn_think;
        item->next_think = time_after(host->time, delay);
    } else {
        host->host_RemoveEntity(item);
    }
}

void respawn_think(HostTable* host, Entity* item) {
    host->host_SetModel(item, item->saved_model);
    item->solid = kSolidTrigger;
    item->next_think = -1.0f;
    host->host_SetOrigin(item, item->origin[0], item->origin[1], item->origin[2]);
    if (item->respawn_effect == 0) return;
    host->host_WriteByte(item, kToEveryClientReliable, kReappearMessage);
    for (float coordinate : item->origin)
        host->host_WriteCoord(item, kToEveryClientReliable, coordinate);
    host->host_WriteByte(item, kToEveryClientReliable, item->respawn_effect);
}

}  // namespace quarnel
