/*
 * Fires one pulse round per think of the bolt that start_burst makes. Each think takes a round
 * from the shooter's ammo, traces along the view, damages or marks what it hits, then schedules
 * the next think or removes the bolt. Origin and view are read anew each time, so a burst follows
 * the shooter. The shared aim vectors must be filled before spray_particles reads them.
 */
#include <cstdint>

#include "quarnel.h"
#include "random.h"
#include "vec3.h"

namespace quarnel {

frame::Vec3 g_aim_forward, g_aim_right, g_aim_up;

namespace {

using frame::Vec3;

// A pulse burst: five rounds, one every 0.06 s, 5 points each, 2000 units of reach.
constexpr struct {
    float rounds = 5.0f;
    double interval = 0.06;
    float damage = 5.0f;
    float range = 2000.0f;
    float eye_forward = 8.0f;
    float eye_up = 16.0f;
    int particle_bursts = 5;
    int32_t particle_count = 8;
    float jitter = 0.08f;  // spread of a uniform draw minus 0.5
} kPulse;

constexpr const char* kFireSound = "weapons\\quarnel\\pulsefire2.wav";
constexpr int32_t kFireChannel = 1;
constexpr int32_t kFireVolume = 255;

constexpr int32_t kStruckEffectBit = 2;

constexpr int32_t kPulseImpact = 19;

// The fields form one message, so their order is part of its format.
void send_impact(HostTable* host, Entity* shooter, const float* point) {
    host->host_WriteByte(shooter, kToEveryClient, kTempEffectMessage);
    host->host_WriteByte(shooter, kToEveryClient, kPulseImpact);
    host->host_WriteCoord(shooter, kToEveryClient, point[0]);
    host->host_WriteCoord(shooter, kToEveryClient, point[1]);
    host->host_WriteCoord(shooter, kToEveryClient, point[2]);
}

void spray_particles(HostTable* host, const float* point) {
    for (int i = 0; i < kPulse.particle_bursts; ++i) {
        const float r1 = frame::random_unit();
        const float r2 = frame::random_unit();
        // A draw of 1 gives (1 - 0.5) * 0.08 = 0.04 and a draw of 0 gives -0.04, a slight spread
        // around the aim.
        Vec3 direction = (g_aim_forward + g_aim_up * ((r2 - 0.5f) * kPulse.jitter)) +
                         g_aim_right * ((r1 - 0.5f) * kPulse.jitter);
        host->host_Particles(point, direction.as_array(), host->hit_particle_kind,
                             kPulse.particle_count);
    }
}

}  // namespace

void pulse_bolt_think(HostTable* host, Entity* bolt) {
    Entity* shooter = bolt->owner;
    // Checked again for each round, so changing to another weapon or running out of rounds ends
    // the burst early.
    QuarnelItem* ammo = shooter != nullptr ? loaded_ammo(shooter) : nullptr;
    auto* record = shooter != nullptr ? static_cast<ClientRecord*>(shooter->client) : nullptr;
    if (ammo == nullptr || record == nullptr) {
        host->host_RemoveEntity(bolt);
        return;
    }
    spend_round(host, shooter, ammo);
    if (bolt->rounds_left == kPulse.rounds)
        host->host_Sound(shooter, kFireChannel, kFireSound, kFireVolume, kSoundAttenuation);
    // Counts rounds, not trigger pulls: a full burst adds five, and `shots_hit` below likewise
    // grows by one per damaging round.
    ++record->shots_fired;

    Vec3(shooter->view_angles).angle_vectors(g_aim_forward, g_aim_right, g_aim_up);
    Vec3 start =
        Vec3(shooter->origin) + g_aim_forward * kPulse.eye_forward + g_aim_up * kPulse.eye_up;
    Vec3 end = start + g_aim_forward * kPulse.range;
    TraceResult result{};
    host->host_TraceLine(start.as_array(), end.as_array(), kTraceSolids, shooter, &result);

    // A fraction of 1 means the line reached its full range without a hit, so `hit_entity` is read
    // only below that.
    if (result.fraction != 1.0f) {
        Entity* hit = result.hit_entity;
        if (hit->takes_damage != 0.0f) {
            spray_particles(host, result.end_position);
            apply_damage(host, hit, shooter, shooter, kPulse.damage, kKindInertial);
            ++record->shots_hit;
        }
        // Read after the damage: a shootable door gets both particles and the mark.
        if (hit->solid == kSolidBrush || hit->takes_damage == 0.0f)
            send_impact(host, shooter, result.end_position);
        // `effects` is a float holding bit flags, so it goes through an int to add this bit and
        // keep the others.
        bolt->effects = static_cast<float>(static_cast<int32_t>(bolt->effects) | kStruckEffectBit);
    }

    bolt->rounds_left = bolt->rounds_left - 1.0f;
    // Small whole numbers are exact in a float, so counting down from 5 by 1 lands on 0 exactly
    // after the fifth round.
    if (bolt->rounds_left != 0.0f) {
        bolt->next_think = time_after(host->time, kPulse.interval);
        bolt->think = pulse_bolt_think;
    } else {
        host->host_RemoveEntity(bolt);
    }
}

}  // namespace quarnel
