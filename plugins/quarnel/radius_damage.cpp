#include <cmath>
#include <cstdint>

#include "quarnel.h"
#include "text.h"
#include "vec3.h"

namespace quarnel {

namespace {

using frame::Vec3;

constexpr float kFalloffPerUnit = 0.5f;
constexpr float kAttackerShare = 0.5f;
static_assert(kFalloffPerUnit == 0.5f, "the reach below is exact only for a power of two");

// The distance from which the falloff leaves no points, or NaN when no distance
// is sure to (a damage that is not finite). At a distance of at least 2 * damage
// the float length is at least that too, and damage - 0.5 * length is at most 0,
// so most entities of a blast are passed over without a square root.
float reach_of(float damage) {
    const double reach = 2.0 * static_cast<double>(damage);
    return std::isfinite(reach) && reach == static_cast<float>(reach) ? static_cast<float>(reach)
                                                                      : NAN;
}

// Whether `apart` is sure to be at least `reach` long, given `reach2` its square (a
// NaN length goes on as any other). The squared length of every entity, with no
// test along x first: where entities stand anywhere in the level, that test's
// answer is hard to predict and its misses cost more than the multiplications.
bool beyond(const Vec3& apart, double reach2) { return apart.length_squared() >= reach2; }

}  // namespace

int32_t radius_damage(HostTable* host, Entity* inflictor, Entity* attacker, Entity* ignore,
                      float damage) {
    int32_t result = 0;
    const float reach = reach_of(damage);
    const double reach2 = static_cast<double>(reach) * reach;
    // A `die` may remove the entity just visited; the host still answers for its successor.
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e)) {
        if (frame::name_is(e->classname, kTriggerOnceClass))
            host->host_ConsolePrint("trigger_once\n");
        if (e == ignore || e->takes_damage == 0.0f) continue;
        const Vec3 centre = Vec3(e->origin) + (Vec3(e->mins) + Vec3(e->maxs)) * 0.5f;
        const Vec3 apart = Vec3(inflictor->origin) - centre;
        if (beyond(apart, reach2)) continue;
        float points = damage - kFalloffPerUnit * apart.length();
        if (e == attacker) points = points * kAttackerShare;
        if (points <= 0.0f) continue;
        if (Can_Damage(host, e, inflictor) != 0) {
            apply_damage(host, e, inflictor, attacker, points, kKindExplosion);
            result = 1;
        }
    }
    return result;
}

}  // namespace quarnel
