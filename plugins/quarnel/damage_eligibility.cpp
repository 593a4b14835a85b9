/*
 * Answers whether an inflictor has a clear line to a target by tracing from the inflictor's
 * origin. A brush gets one trace to the middle of its bounds; another target gets up to four, to
 * points beside its origin, ending at the first clear one. Each trace overwrites the shared
 * g_sight_trace, so a result must be read before the next trace.
 */
#include <cstdint>
#include <cstring>

#include "quarnel.h"
#include "text.h"
#include "vec3.h"

namespace quarnel {

TraceResult g_sight_trace;

namespace {

using frame::Vec3;

constexpr const char* kBrushMark = "trigger_";

// Points beside an ordinary target's origin, in the order tried.
constexpr float kCorners[4][3] = {{15, 15, 0}, {-15, -15, 0}, {15, -15, 0}, {-15, 15, 0}};

bool is_brush(const Entity* target) {
    return (target->classname != nullptr && std::strstr(target->classname, kBrushMark)) ||
           target->movetype == kMovePush;
}

void trace_from(HostTable* host, Entity* inflictor, Vec3 end) {
    host->host_TraceLine(inflictor->origin, end.as_array(), kTraceLineOfSight, inflictor,
                         &g_sight_trace);
}

}  // namespace

int32_t Can_Damage(HostTable* host, Entity* target, Entity* inflictor) {
    int32_t result = 0;
    if (is_brush(target)) {
        // A brush's origin says nothing about where it is: aim at its centre.
        trace_from(host, inflictor, (Vec3(target->absmin) + Vec3(target->absmax)) * 0.5f);
        // The line ends inside the brush, which may stop it, so hitting the target itself also
        // counts as clear.
        result = g_sight_trace.fraction == 1.0f || g_sight_trace.hit_entity == target;
    } else {
        for (const float* corner : kCorners) {
            trace_from(host, inflictor, Vec3(target->origin) + Vec3(corner));
            // No such allowance here: one of the four lines must run its full length.
            if (g_sight_trace.fraction == 1.0f) {
                result = 1;
                break;
            }
        }
    }
    if (frame::name_is(target->classname, kTriggerOnceClass)) {
        host->host_ConsolePrint("Can_Damage: trigger_once ");
        host->host_ConsolePrint(result ? "TRUE\n" : "FALSE\n");
    }
    return result;
}

}  // namespace quarnel
