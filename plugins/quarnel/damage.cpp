/*
 * Applies one hit: damage is tripled if the target is flagged for it, reduced by armour, taken
 * from health, turned into a push chosen by its kind, and followed by the hurt or die callback.
 * The order matters, because the blast push scales with what armour let through and the choice
 * between push and fling depends on the health left. The host's attacker and inflictor are set
 * before the callbacks, so these can read them.
 */
#include <cstdint>

#include "pickups.h"
#include "quarnel.h"
#include "random.h"
#include "text.h"
#include "vec3.h"

namespace quarnel {

namespace {

using frame::Vec3;

// Bits of `flags` that damage reads.
constexpr int32_t kOnGround = 0x200;

// Bits of `damage_flags`.
constexpr int32_t kNoHealthLoss = 0x1;
constexpr int32_t kTripled = 0x2;

constexpr int32_t kArmorMessage = 62;
constexpr int32_t kItemFlagsClearedWithArmor = 0xFF;

// Push factors of the two kinds.
constexpr float kBlastPush = 8.0f;
constexpr float kFlingScale = 10.0f;
constexpr float kFlingHorizontal = 80.0f;
constexpr float kFlingLift = 500.0f;
constexpr float kFlingBaseLift = 100.0f;
constexpr float kFlingSpin = 1200.0f;
constexpr float kFlingSpinOffset = 600.0f;
constexpr float kRoundPush = 6.0f;
constexpr float kRoundLift = 2.0f;
constexpr float kRoundSpin = 5.0f;

// Pushes from the middle of the inflictor's box, not its origin, and adds to the target's
// velocity: 40 damage gives 320 units per second. The rocket jump test only prints.
void push_from_blast(HostTable* host, Entity* target, Entity* inflictor, Entity* attacker,
                     const ClientRecord* record, float damage) {
    Vec3 dir = Vec3(target->origin) - (Vec3(inflictor->absmin) + Vec3(inflictor->absmax)) * 0.5f;
    dir.normalize();
    const Vec3 velocity = Vec3(target->velocity) + dir * damage * kBlastPush;
    frame::vec_set(target->velocity, velocity.x, velocity.y, velocity.z);
    if (target == attacker && (target->flags & frame::kPlayerFlag) && record != nullptr &&
        record->rocket_jump_until > host->time)
        host->host_ConsolePrint("rocket jump flagged\n");
}

// Ignores the damage and replaces the old velocity: up to 800 sideways, 100 to 600 upward, and a
// yaw spin between -600 and 600.
void fling_corpse(HostTable* host, Entity* target, Entity* inflictor) {
    Vec3 dir;
    frame::direction_between(dir, Vec3(inflictor->origin), Vec3(target->origin));
    const float r1 = frame::random_unit();
    const Vec3 fling = dir * kFlingScale * (r1 * kFlingHorizontal);
    target->velocity[0] = fling.x;
    target->velocity[1] = fling.y;
    const float r2 = frame::random_unit();
    target->velocity[2] = r2 * kFlingLift + kFlingBaseLift;
    target->flags &= ~kOnGround;
    host->host_SetOrigin(target, target->origin[0], target->origin[1], target->origin[2]);
    const float r3 = frame::random_unit();
    target->avelocity[1] = r3 * kFlingSpin - kFlingSpinOffset;
}

// Pushes away from the attacker, which must not be null. 10 damage adds 60 along the line between
// the two and 20 more upward, while the yaw spin is replaced, not added to.
void push_from_round(Entity* target, Entity* attacker, float damage) {
    Vec3 dir;
    frame::direction_between(dir, Vec3(attacker->origin), Vec3(target->origin));
    const Vec3 kick = dir * damage * kRoundPush;
    target->velocity[0] += kick.x;
    target->velocity[1] += kick.y;
    target->velocity[2] = damage * kRoundLift + target->velocity[2] + kick.z;
    target->flags &= ~kOnGround;
    target->avelocity[1] = frame::random_unit() * damage * kRoundSpin;
}

}  // namespace

void apply_damage(HostTable* host, Entity* target, Entity* inflictor, Entity* attacker,
                  float damage, const char* kind) {
    const bool carries_client = (target->flags & kCarriesClientFlags) != 0;
    // A creature without its record still takes health, push and callbacks.
    ClientRecord* record = carries_client ? static_cast<ClientRecord*>(target->client) : nullptr;

    // Tripled before armour takes its share: 20 becomes 60, and armour absorbing half leaves 30
    // for health.
    if (record != nullptr && (record->damage_flags & kTripled)) damage = damage * 3.0f;

    host->damage_attacker = attacker;
    host->damage_inflictor = inflictor;

    if (record != nullptr) damage = absorb_damage(host, target, damage);

    // Protection still holds at the very moment it ends. A spared player keeps his health but has
    // already paid in armour, and is still pushed and gets his callback.
    const bool spared =
        (target->flags & frame::kPlayerFlag) && record != nullptr &&
        (!(record->protect_until < host->time) || (record->damage_flags & kNoHealthLoss));
    if (!spared) target->health = target->health - damage;
    // Health stops at exactly 0, the value that the steps below treat as dead.
    if (target->health <= 0.0f) target->health = 0.0f;

    if (carries_client) {
        if (frame::name_is(kind, kKindExplosion)) {
            if (target->health > 0.0f)
                push_from_blast(host, target, inflictor, attacker, record, damage);
            else
                fling_corpse(host, target, inflictor);
        } else if (frame::name_is(kind, kKindInertial)) {
            // Unlike a blast, a round pushes the living and the dead in the same way.
            push_from_round(target, attacker, damage);
        }
    }

    if (target->health > 0.0f) {
        if (target->hurt != nullptr) target->hurt(host, target);
    } else if (target->die != nullptr) {
        // Runs for each hit that finds or leaves health at 0, so a die callback can be called
        // again on something already dead.
        target->die(host, target);
    }
}

// Needs a target whose client record is not null. With 5 armour, a share of 0.5 and 40 damage, 20
// is absorbed, armour drops to 0 and 20 is returned.
float absorb_damage(HostTable* host, Entity* target, float damage) {
    auto* record = static_cast<ClientRecord*>(target->client);
    // Not limited by the armour left: a last point of armour still takes its share.
    const float absorbed = record->armor_absorb * damage;
    const float old = record->armor;
    record->armor = record->armor - absorbed;
    if (record->armor <= 0.0f) {
        record->armor = 0.0f;
        record->item_flags &= ~kItemFlagsClearedWithArmor;
    }
    // The client is told only of a change, and the fraction is cut off: 49.5 is sent as 49 while
    // the record keeps the half.
    if (record->armor != old) {
        host->host_WriteByte(target, kToOwnClient, kArmorMessage);
        host->host_WriteByte(target, kToOwnClient, static_cast<int32_t>(record->armor));
    }
    return damage - absorbed;
}

}  // namespace quarnel
