/*
 * Turns the weapon's use call into a pulse burst or a cordite launch, and switches between the two
 * modes. The weapon item's `count` holds the mode and its `ammo` link names the item rounds come
 * from, so toggling changes both together. `attack_finished` in the client record holds back the
 * next shot, and a shot or a toggle sets it anew.
 */
#include <cstdint>

#include "quarnel.h"
#include "view_anim.h"

namespace quarnel {

namespace {

// Refire delays and the pulse bolt's starting fields.
constexpr double kPulseRefire = 0.32;
constexpr double kCorditeRefire = 0.9;
constexpr double kToggleRefire = 1.0;
// Has to equal the round count in pulse_bolt.cpp: the bolt plays the firing sound only when
// `rounds_left` equals that count, so a burst started at 4 would be silent.
constexpr float kBurstRounds = 5.0f;

constexpr const char* kToCorditeSound = "weapons\\quarnel\\pulsechange1.wav";
constexpr const char* kToPulseSound = "weapons\\quarnel\\pulsechange2.wav";
constexpr int32_t kChangeChannel = 1;
constexpr int32_t kChangeVolume = 255;

// The bolt has no model; it only carries the burst's owner and rounds left between thinks. The
// first think may already remove it, for instance when there is no ammo, so it must not be used
// after that call.
void start_burst(HostTable* host, Entity* player) {
    Entity* bolt = host->host_SpawnEntity();
    if (bolt == nullptr) return;
    bolt->movetype = 0;
    bolt->solid = 0;
    bolt->model = "";
    bolt->rounds_left = kBurstRounds;
    bolt->owner = player;
    // The first round goes off inside the fire call, so a burst starts on the
    // trigger pull, not one think later.
    pulse_bolt_think(host, bolt);
}

void play(HostTable* host, Entity* player, QuarnelAnim anim, int32_t skip_first = 0) {
    frame::set_animation(host, player, g_anims[anim].first + skip_first, g_anims[anim].last,
                         frame::kFrameInterval);
}

// Relinks the weapon to the ammo item of the new mode, also when it is missing.
void relink(HostTable* host, Entity* player, QuarnelItem* item, const char* classname) {
    // A null result is stored too: the mode still changes, and loaded_ammo then finds nothing to
    // fire.
    item->item.ammo = host->host_InventoryFind(player->inventory, classname);
    if (item->item.ammo == nullptr) host->host_ConsolePrint("no %s in inventory!\n", classname);
}

}  // namespace

QuarnelItem* loaded_ammo(Entity* player) {
    InventoryItem* weapon = player->current_weapon;
    // The use function identifies the quarnel; only then may the linked ammo be read as a
    // QuarnelItem.
    if (weapon == nullptr || weapon->use != quarnel_fire || weapon->ammo == nullptr) return nullptr;
    auto* ammo = reinterpret_cast<QuarnelItem*>(weapon->ammo);
    return ammo->count > 0 ? ammo : nullptr;
}

void spend_round(HostTable* host, Entity* player, QuarnelItem* ammo) {
    use_ammo(host, ammo);
    update_ammo_display(host, player);
}

void give_back_round(HostTable* host, Entity* player, QuarnelItem* ammo) {
    give_ammo(host, ammo, 1);
    update_ammo_display(host, player);
}

void quarnel_fire(void*, HostTable* host, Entity* player) {
    auto* record = static_cast<ClientRecord*>(player->client);
    if (record == nullptr || host->time < record->attack_finished) return;
    auto* weapon = reinterpret_cast<QuarnelItem*>(player->current_weapon);
    // The animation and the delay run whether or not anything left the weapon.
    if (weapon->count == kModePulse) {
        start_burst(host, player);
        play(host, player, kShoot);
        // The last of five rounds is due 4 * 0.06 = 0.24 s after the first, inside this 0.32 s
        // delay, so one burst is due to end before the next can start.
        record->attack_finished = time_after(host->time, kPulseRefire);
    } else {
        cordite_launch(host, player);
        play(host, player, kGrenadeShoot, 1);
        record->attack_finished = time_after(host->time, kCorditeRefire);
    }
}

void toggle_ammo_mode(HostTable* host, Entity* player, QuarnelItem* item) {
    auto* record = static_cast<ClientRecord*>(player->client);
    if (item->count >= kModePulse) {
        relink(host, player, item, kCorditeClassname);
        item->count = kModeCordite;
        play(host, player, kChange);
        // Replaces whatever refire delay is left. At 1.0 s it is longer than both refire delays
        // here, so a toggle cannot bring the next shot forward.
        record->attack_finished = time_after(host->time, kToggleRefire);
        host->host_Sound(player, kChangeChannel, kToCorditeSound, kChangeVolume, kSoundAttenuation);
    } else {
        relink(host, player, item, kPulseClassname);
        item->count = kModePulse;
        host->host_Sound(player, kChangeChannel, kToPulseSound, kChangeVolume, kSoundAttenuation);
        play(host, player, kChange);
        record->attack_finished = time_after(host->time, kToggleRefire);
    }
}

}  // namespace quarnel
