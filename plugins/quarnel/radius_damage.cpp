#include <cstdint>

#include "quarnel.h"
#include "text.h"
#include "vec3.h"

namespace quarnel {

namespace {

using frame::Vec3;

constexpr float kFalloffPerUnit = 0.5f;
constexpr float kAttackerShare = 0.5f;

}  // namespace

int32_t radius_damage(HostTable* host, Entity* inflictor, Entity* attacker, Entity* ignore,
                      float damage) {
    int32_t result = 0;
    // A `die` may remove the entity just visited; the host still answers for its successor.
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e)) {
        if (frame::name_is(e->classname, kTriggerOnceClass))
            host->host_ConsolePrint("trigger_once\n");
        if (e == ignore || e->takes_damage == 0.0f) continue;
        const Vec3 centre = Vec3(e->origin) + (Vec3(e->mins) + Vec3(e->maxs)) * 0.5f;
        float points = damage - kFalloffPerUnit * centre.distance(Vec3(inflictor->origin));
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
