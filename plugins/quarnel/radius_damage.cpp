#include <atomic>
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
constexpr float kHalf = 0.5f;  // of mins + maxs: the box's centre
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

// Whether the entity is sure to be at least `reach` from `at` along x alone,
// which settles most entities of a level, with a squared distance that is no NaN
// (a NaN distance goes on as any other). Its y and z are no NaN when every field
// they come from is finite, which the sum of those fields shows at less cost
// than the two coordinates: times zero it is 0 when finite, else NaN, and a sum
// that overflows only sends the entity on to the full test.
bool far_along_x(const Entity* e, const float* at, float reach) {
    const float centre_x = e->origin[0] + (e->mins[0] + e->maxs[0]) * kHalf;
    const float fields = ((e->mins[1] + e->maxs[1]) + (e->mins[2] + e->maxs[2])) +
                         ((e->origin[1] + e->origin[2]) + (at[1] + at[2]));
    return std::fabs(at[0] - centre_x) + fields * 0.0f >= reach;
}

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
        if (far_along_x(e, inflictor->origin, reach)) continue;
        // The rarer path reads the fields anew: held in registers for it, they would
        // cost the test above more than it saves.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const Vec3 centre = Vec3(e->origin) + (Vec3(e->mins) + Vec3(e->maxs)) * kHalf;
        const Vec3 apart = Vec3(inflictor->origin) - centre;
        // From the reach on, the falloff leaves no points.
        if (apart.length_squared() >= reach2) continue;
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
