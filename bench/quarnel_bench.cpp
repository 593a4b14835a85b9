// The quarnel's operations against their floors. A floor makes the host calls
// the operation must make, in the same number, kind and order, reading only
// what decides which calls happen; argument values come straight from fields
// or constants. The ratio plug-in / floor is what the plug-in's own work adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "alloc.h"
#include "cordite.h"
#include "floor_parts.h"
#include "measure.h"
#include "quarnel.h"
#include "vec3.h"

// Times each operation of the plug-in in three versions on a test host: the plug-in's own
// function, a floor that makes the host calls with cheap arguments, and an exact version that also
// works out the values and writes the fields. Each run function builds a world, loads the plug-in
// into its host table and passes three callables to the shared harness. A callable first restores
// what the run before it used up, such as rounds, flight records or the current weapon, so that
// all versions meet the same state. Upkeep that allocates or frees is marked uncounted. The three
// versions of an operation must keep the same host calls in the same order, so a change to one
// usually means a change to the others. A static initialiser at the end registers the benchmarks.
extern "C" int32_t dll_Load(HostTable* host);

namespace {

using bench::FreeHost;
using bench::UncountedScope;

constexpr float kHuge = 1e30f;  // health no benchmark can use up

constexpr int32_t kPlayer = 0x8;
constexpr int32_t kCreature = 0x20;
constexpr int32_t kPlayerLike = 0x2000;
// An entity with one of these bits has its client field read as a ClientRecord, so the bit and the
// record must be set together.
constexpr int32_t kClientBits = kPlayer | kCreature | kPlayerLike;

// Makes no host call, so a hurt entity adds nothing to the call sequence the versions share.
void on_hurt(HostTable*, Entity* self) { self->frame += 1.0f; }

// The cast relies on the InventoryItem standing first in a QuarnelItem. Callers use the result
// unchecked, so the player must already hold the item.
QuarnelItem* find_item(FreeHost& h, Entity* player, const char* name) {
    return reinterpret_cast<QuarnelItem*>(h.table.host_InventoryFind(player->inventory, name));
}

// A player holding the quarnel in `mode`, with more rounds than a run can spend.
Entity* armed_player(FreeHost& h, const char* name, int32_t mode) {
    Entity* p = h.add_player(name);
    QuarnelItem* weapon = quarnel::give_weapon(h.host(), p);
    QuarnelItem* pulse = find_item(h, p, quarnel::kPulseClassname);
    QuarnelItem* cordite = find_item(h, p, quarnel::kCorditeClassname);
    // 1 << 30 is 1,073,741,824 rounds, which still fits an int32_t with room for a pickup on top.
    pulse->count = 1 << 30;
    cordite->count = 1 << 30;
    // The weapon's count holds its fire mode, not rounds. The ammo pointer set next must agree
    // with it, since the rounds and the display go through that pointer.
    weapon->count = mode;
    weapon->item.ammo = &(mode == quarnel::kModePulse ? pulse : cordite)->item;
    p->current_weapon = &weapon->item;
    return p;
}

// Loading comes before any item is given or grenade thrown. The census is cleared afterwards so
// that the calls made while loading are not charged to the operation.
void loaded(FreeHost& h) {
    dll_Load(h.host());
    h.clear_census();
}

// What stands about in a crowded level besides the players.
enum class Bystander { kCreature, kPlayerLike, kDoor, kBarrel, kTrigger, kLight };

// A bystander with a 32-unit box and more health than a run can take.
Entity* add_bystander(FreeHost& h, Bystander kind) {
    Entity* e = nullptr;
    switch (kind) {
        case Bystander::kCreature:
        case Bystander::kPlayerLike:
            e = h.add_entity("monster");
            e->flags = kind == Bystander::kCreature ? kCreature : kPlayerLike;
            // The record is part of the entity's own slot in the test host, so it needs no
            // allocation and lives as long as the host.
            e->client = &FreeHost::of(e)->client;
            e->takes_damage = 1.0f;
            e->hurt = on_hurt;
            break;
        case Bystander::kDoor:
            e = h.add_entity("func_door");
            // Movetype 7 sends the sight check down its pusher branch: one line to the middle of
            // the box instead of up to four to the corners.
            e->movetype = 7;
            e->solid = 4;
            e->takes_damage = 1.0f;
            break;
        case Bystander::kBarrel:
            e = h.add_entity("misc_barrel");
            // Damageable but without client bits or a hurt handler: a hit on it changes health and
            // makes no further host call.
            e->takes_damage = 1.0f;
            break;
        // Triggers and lights are not made damageable, so the blast passes over them before it
        // measures or traces. They stand for the cost of walking the list.
        case Bystander::kTrigger:
            e = h.add_entity("trigger_multiple");
            break;
        case Bystander::kLight:
            e = h.add_entity("light");
            break;
    }
    e->health = kHuge;
    for (int k = 0; k < 3; ++k) {
        e->mins[k] = -16.0f;
        e->maxs[k] = 16.0f;
    }
    return e;
}

// The absolute box is worked out from mins and maxs, so those must be set first. Sight lines to
// doors aim at the middle of this box, so an origin moved without it would leave them pointing at
// the old place.
void place(Entity* e, const float at[3]) {
    for (int k = 0; k < 3; ++k) {
        e->origin[k] = at[k];
        e->absmin[k] = at[k] + e->mins[k];
        e->absmax[k] = at[k] + e->maxs[k];
    }
}

// ---------------------------------------------------------------- explosion

// N entities in the list, the world first: one in eight a player, two in
// eight creatures, the rest inert (half of them damageable, like doors and
// barrels). One in eight of each kind stands within the blast's reach.
struct ExplosionWorld {
    // Room for the n entities and eight more.
    FreeHost h;
    Entity* owner = nullptr;
    Entity* grenade = nullptr;

    explicit ExplosionWorld(int n) : h(static_cast<std::size_t>(n) + 8) {
        loaded(h);
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The generator wraps at 32 bits. Its top 24 bits fit a float exactly, so the result
            // can't round up to 1: a shifted value of 8388608 gives 0.5.
            return static_cast<float>(seed >> 8) / 16777216.0f;  // [0, 1)
        };
        // Indexed by i % 8 - 1, since remainder 0 makes a player. Light stands twice to fill the
        // seventh place.
        constexpr Bystander kKinds[] = {
            Bystander::kCreature, Bystander::kPlayerLike, Bystander::kDoor, Bystander::kBarrel,
            Bystander::kTrigger,  Bystander::kLight,      Bystander::kLight};
        // The world takes the first place and the grenade the last, so n - 2 entities are made
        // here: 62 for n = 64.
        for (int i = 1; i < n - 1; ++i) {
            Entity* e = nullptr;
            if (i % 8 == 0) {
                e = h.add_player("player");
                e->hurt = on_hurt;
                e->health = kHuge;
                for (int k = 0; k < 3; ++k) {
                    e->mins[k] = -16.0f;
                    e->maxs[k] = 16.0f;
                }
                // The first player, made at i = 8, owns the grenade. It is on the grid at x = 200
                // + 8 * 64 = 712, outside the blast, so the halving for the attacker does not come
                // into play. A world of fewer than 10 entities would have no owner.
                if (!owner) owner = e;
            } else {
                e = add_bystander(h, kKinds[i % 8 - 1]);
            }
            float pos[3];
            if ((i / 8) % 8 == 0) {  // within 60 units of the grenade
                // Each coordinate lies within 34 of the origin. Even from the grenade at height 4
                // the farthest corner is about 61 units away, well inside the reach of 80, so
                // every entity placed here is hit if it can be damaged and seen.
                for (float& v : pos) v = (next() - 0.5f) * 68.0f;
            } else {  // on a grid, at least 200 units away
                // Rows of 256 at 64-unit steps: i = 300 is column 44 of row 1, at x = 3016 and y =
                // 264.
                pos[0] = 200.0f + static_cast<float>(i % 256) * 64.0f;
                pos[1] = 200.0f + static_cast<float>(i / 256) * 64.0f;
                pos[2] = next() * 64.0f;
            }
            place(e, pos);
        }
        grenade = h.add_entity(quarnel::kGrenadeClassname);
        grenade->owner = owner;
        grenade->movetype = 10;
        grenade->solid = 3;
        grenade->origin[2] = 4.0f;
    }

    // An explosion ends the grenade and its flight record with it, so each run needs a new record.
    // Making it is upkeep of the harness, not work of the explosion, and stays out of the counts.
    void arm() {
        UncountedScope uncounted;
        grenade->client = quarnel::new_flight();
    }
};

// The calls of cordite_explode on this world, nothing else.
// Whether the blast sees `e`: a line to the middle of a trigger's or pusher's
// box, else to one of four corners at the entity's height; a trigger_once says so
// on the console. Both floors make these calls with these very values.
bool blast_sees(HostTable* host, Entity* e, Entity* grenade, bool once) {
    TraceResult tr;
    bool clear = false;
    // The name is tested for null first because strstr may not be given a null pointer, and some
    // entities here have no name.
    if ((e->classname && std::strstr(e->classname, "trigger_")) || e->movetype == 7) {
        float mid[3];
        for (int k = 0; k < 3; ++k) mid[k] = (e->absmin[k] + e->absmax[k]) * 0.5f;
        host->host_TraceLine(grenade->origin, mid, 1, grenade, &tr);
        // The middle of a solid box lies inside the entity itself, so a line stopped by that very
        // entity counts as clear.
        clear = tr.fraction == 1.0f || tr.hit_entity == e;
    } else {
        // The first clear corner ends the search, so an open view costs one trace and a blocked
        // one four. The order of the corners is part of the call sequence.
        static const float kCorners[4][2] = {{15, 15}, {-15, -15}, {15, -15}, {-15, 15}};
        for (const auto& corner : kCorners) {
            // + 0.0f: a height of -0 goes to the host as +0, as the plug-in's sum does.
            const float end[3] = {e->origin[0] + corner[0], e->origin[1] + corner[1],
                                  e->origin[2] + 0.0f};
            host->host_TraceLine(grenade->origin, end, 1, grenade, &tr);
            if (tr.fraction == 1.0f) {
                clear = true;
                break;
            }
        }
    }
    if (once) {
        host->host_ConsolePrint("Can_Damage: trigger_once ");
        host->host_ConsolePrint(clear ? "TRUE\n" : "FALSE\n");
    }
    return clear;
}

// Distances are worked out here because they decide who is traced and hit. Health, armour and
// velocity are left as they are, so the floor pays for the decisions and the calls but not for the
// damage.
BENCH_FLOOR void explosion_floor(HostTable* host, Entity* grenade) {
    host->host_Sound(grenade, 0, "weapons\\quarnel\\corditeexplode.wav", 200, 1.0f);

    Entity* const attacker = grenade->owner;
    const float* c0 = grenade->origin;
    TraceResult tr;
    for (Entity* e = host->host_FirstEntity(); e; e = host->host_NextEntity(e)) {
        const bool once = bench::is_trigger_once(e->classname);
        // This print comes before the skips: a trigger_once in the list is announced even if it is
        // out of reach or can't be damaged.
        if (once) host->host_ConsolePrint("trigger_once\n");
        if (e == grenade || e->takes_damage == 0.0f) continue;
        // Out of reach along x alone, as most entities are: the plug-in asks that first too.
        if (std::fabs(e->origin[0] + (e->mins[0] + e->maxs[0]) * 0.5f - c0[0]) >= 80.0f) continue;
        float centre[3];
        float d2 = 0.0f;
        for (int k = 0; k < 3; ++k) {
            centre[k] = e->origin[k] + (e->mins[k] + e->maxs[k]) * 0.5f;
            d2 += (centre[k] - c0[k]) * (centre[k] - c0[k]);
        }
        if (d2 >= 80.0f * 80.0f) continue;  // halving for the attacker keeps the reach

        if (!blast_sees(host, e, grenade, once)) continue;

        // At 60 units the blast does 40 - 30 = 10 points, and 5 to the attacker. The value is
        // needed only to tell whether the entity survives.
        float points = 40.0f - 0.5f * std::sqrt(d2);
        if (e == attacker) points *= 0.5f;
        if (e->flags & kClientBits) {
            const auto* c = static_cast<const ClientRecord*>(e->client);
            // The same condition under which the exact version finds the armour changed, so both
            // send the message in the same cases. The value sent here is the armour before the
            // hit.
            if (c->armor_absorb != 0.0f && c->armor > 0.0f) {
                host->host_WriteByte(e, 1, 62);
                host->host_WriteByte(e, 1, static_cast<int32_t>(c->armor));
            }
        }
        // Survival is found by comparing, not by subtracting, so the entity keeps its health for
        // the next run.
        const bool alive = e->health > points;
        if (e->flags & kClientBits) {
            if (!alive) {
                host->host_SetOrigin(e, e->origin[0], e->origin[1], e->origin[2]);
            } else if (e == attacker && (e->flags & kPlayer) &&
                       static_cast<const ClientRecord*>(e->client)->rocket_jump_until >
                           host->time) {
                host->host_ConsolePrint("rocket jump flagged\n");
            }
        }
        if (alive) {
            if (e->hurt) e->hurt(host, e);
        } else if (e->die) {
            e->die(host, e);
        }
    }

    host->host_WriteByte(grenade, 0, 23);
    host->host_WriteByte(grenade, 0, 3);
    host->host_WriteCoord(grenade, 0, c0[0]);
    host->host_WriteCoord(grenade, 0, c0[1]);
    host->host_WriteCoord(grenade, 0, c0[2]);

    for (Entity* e = host->host_FirstEntity(); e; e = host->host_NextEntity(e)) {
        if (!(e->flags & kPlayer)) continue;
        host->host_TraceLine(c0, e->origin, 1, grenade, &tr);
        if (tr.fraction != 1.0f) continue;
        host->host_WriteByte(e, 1, 23);
        host->host_WriteByte(e, 1, 16);
        host->host_WriteByte(e, 1, 255);
        host->host_WriteByte(e, 1, 255);
        host->host_WriteByte(e, 1, 255);
        host->host_WriteByte(e, 1, 255);
        // For a player at the very spot of the blast, facing along x, the exact version works out
        // 255, 81 and 1 for the last two bytes and the long. The constants keep the number and
        // kind of the calls without the arithmetic.
        host->host_WriteByte(e, 1, 81);
        host->host_WriteLong(e, 1, 1);
    }
    // This comes last because the messages and traces above still use the grenade and its origin.
    quarnel::end_grenade(host, grenade);
}

using bench::V3;
using bench::v3;

// The armour's share of a hit on a carrier of a client record; its message if it changed.
float absorb_exact(HostTable* host, Entity* e, ClientRecord* c, float damage) {
    // The share depends on the damage, not on the armour left. With absorb 0.3, armour 2 and
    // damage 10 the share is 3, the armour stops at 0 and 7 points go on to health.
    const float absorbed = c->armor_absorb * damage;
    const float old = c->armor;
    c->armor = c->armor - absorbed;
    if (c->armor <= 0.0f) {
        c->armor = 0.0f;
        // Armour that is used up also loses the low eight item flags; the higher ones stay.
        c->item_flags &= ~0xFF;
    }
    // No message if nothing changed: an absorb of 0 takes nothing, and armour already at 0 goes
    // below it and is set back to 0.
    if (c->armor != old) {
        host->host_WriteByte(e, 1, 62);
        host->host_WriteByte(e, 1, static_cast<int32_t>(c->armor));
    }
    return damage - absorbed;
}

// Health, armour and push of one hit; then hurt or die.
void damage_exact(HostTable* host, Entity* e, Entity* inflictor, Entity* attacker, float damage,
                  bool blast) {
    ClientRecord* c = (e->flags & kClientBits) ? static_cast<ClientRecord*>(e->client) : nullptr;
    // Tripled before the armour takes its share, so the armour pays for the larger hit too.
    if (c != nullptr && (c->damage_flags & 2)) damage *= 3.0f;
    // The hurt and die handlers get just the host and the entity, so the attacker and inflictor
    // must be in the host table before either is called.
    host->damage_attacker = attacker;
    host->damage_inflictor = inflictor;
    if (c != nullptr) damage = absorb_exact(host, e, c, damage);
    // Protection lasts through the exact moment protect_until names, because the test is "not yet
    // earlier than now". It spares health alone: the armour has already paid its share, and the
    // push below still happens.
    const bool spared = (e->flags & kPlayer) && c != nullptr &&
                        (!(c->protect_until < host->time) || (c->damage_flags & 1));
    if (!spared) e->health = e->health - damage;
    // Health stops at 0, and the last test of this function treats exactly 0 as dead.
    if (e->health <= 0.0f) e->health = 0.0f;
    if (c != nullptr || (e->flags & kClientBits)) {
        if (blast) {
            // Only the living are pushed here: no blast in these worlds kills.
            const V3 dir = bench::normalized(
                v3(e->origin) - (v3(inflictor->absmin) + v3(inflictor->absmax)) * 0.5f);
            // Pushed away from the middle of the inflictor's box, 8 units per second for each
            // point left after armour: 10 points add 80.
            bench::store(e->velocity, v3(e->velocity) + dir * damage * 8.0f);
            if (e == attacker && (e->flags & kPlayer) && c != nullptr &&
                c->rocket_jump_until > host->time)
                host->host_ConsolePrint("rocket jump flagged\n");
        } else {
            const V3 dir = bench::normalized(v3(e->origin) - v3(attacker->origin));
            const V3 kick = dir * damage * 6.0f;
            e->velocity[0] += kick.x;
            e->velocity[1] += kick.y;
            // A direct hit pushes 6 per point away from the attacker and 2 more per point straight
            // up: 5 points give 30 and 10. The damage is what the armour let through.
            e->velocity[2] = damage * 2.0f + e->velocity[2] + kick.z;
            e->flags &= ~0x200;
            bench::Draws draw;
            // The one random draw of a direct hit. It comes after the particle draws of the round,
            // and that order decides which number it gets.
            e->avelocity[1] = draw.unit() * damage * 5.0f;
        }
    }
    if (e->health > 0.0f) {
        if (e->hurt) e->hurt(host, e);
    } else if (e->die) {
        e->die(host, e);
    }
}

// cordite_explode written out: blast, message, flashes.
BENCH_FLOOR void explosion_exact(HostTable* host, Entity* grenade) {
    host->host_Sound(grenade, 0, "weapons\\quarnel\\corditeexplode.wav", 200, 1.0f);
    Entity* const attacker = grenade->owner;
    const V3 at = v3(grenade->origin);
    TraceResult tr;
    for (Entity* e = host->host_FirstEntity(); e; e = host->host_NextEntity(e)) {
        const bool once = bench::is_trigger_once(e->classname);
        if (once) host->host_ConsolePrint("trigger_once\n");
        if (e == grenade || e->takes_damage == 0.0f) continue;
        const V3 centre = v3(e->origin) + (v3(e->mins) + v3(e->maxs)) * 0.5f;
        // From 80 units on, 40 - 0.5 * length is at most 0, in floats as well.
        const double d2 = bench::length_squared(at - centre);
        if (d2 >= 80.0 * 80.0) continue;
        float points = 40.0f - 0.5f * static_cast<float>(std::sqrt(d2));
        // At 50 units: 40 - 25 = 15 points, or 7.5 for the attacker.
        if (e == attacker) points = points * 0.5f;
        if (points <= 0.0f) continue;
        // The sight check makes host calls, so it comes after the tests that cost none. Damage
        // follows entity by entity, which keeps a victim's armour message and hurt call between
        // its own traces and those of the next.
        if (blast_sees(host, e, grenade, once))
            damage_exact(host, e, grenade, attacker, points, true);
    }
    host->host_WriteByte(grenade, 0, 23);
    host->host_WriteByte(grenade, 0, 3);
    host->host_WriteCoord(grenade, 0, grenade->origin[0]);
    host->host_WriteCoord(grenade, 0, grenade->origin[1]);
    host->host_WriteCoord(grenade, 0, grenade->origin[2]);

    for (Entity* e = host->host_FirstEntity(); e; e = host->host_NextEntity(e)) {
        if (!(e->flags & kPlayer)) continue;
        host->host_TraceLine(grenade->origin, e->origin, 1, grenade, &tr);
        if (tr.fraction != 1.0f) continue;
        // Points from the player to the blast, the direction the player would have to face to look
        // at it.
        const V3 toward = at - v3(e->origin);
        float distance = bench::length(toward);
        const V3 dir = bench::normalized(toward);
        float bearing = 0.0f;
        // A blast straight above or below has no bearing, and 0 stands in for it. Elsewhere atan2
        // gives -180 to 180, and negative values are moved up: -90 becomes 270, to match the
        // heading.
        if (dir.x != 0.0f || dir.y != 0.0f) {
            const double yaw = std::atan2(static_cast<double>(dir.y), static_cast<double>(dir.x)) *
                               bench::kToDegrees;
            bearing = static_cast<float>(yaw);
            if (yaw < 0.0) bearing += 360.0f;
        }
        // Yaw goes through 65536 steps per turn, so any number of turns wraps into one: -90
        // degrees is -16384 steps, the mask makes it 49152, and that is 270 degrees.
        const double units = e->angles[1] * 182.04444444444445;
        // Converting a double outside the int64_t range is undefined. Huge values, and NaN, which
        // fails the comparison, become 0.
        const int64_t whole = std::fabs(units) < 9.0e18 ? static_cast<int64_t>(units) : 0;
        const float heading =
            static_cast<float>(static_cast<double>(whole & 65535) * 0.0054931640625);
        // The loops below bring the difference into -180 up to but not including 180: heading 350
        // and bearing 10 differ by 340, which becomes -20.
        float a = heading - bearing;
        while (a >= 180.0f) a -= 360.0f;
        while (a < -180.0f) a += 360.0f;
        // The cap keeps the closeness worked out from it at 0 or above.
        if (distance > 600.0f) distance = 600.0f;
        // How far the player is turned from the blast: 0 when facing it, 1 when facing directly
        // away.
        const double turned = std::fabs(a) * 0.005555555555555556;
        const double closeness = 600.0f - static_cast<double>(distance);
        // Facing the blast gives 255 at any distance. Turned fully away at no distance, the
        // product is about 255.2, cut to 255, and the level is 0, so it stays within a byte.
        const int32_t level =
            255 - static_cast<int32_t>(turned * (closeness * 0.42372881355932207 + 1.0));
        // Facing the blast at no distance gives 81, and turned fully away there 81 - 80 = 1. At
        // 600 units and turned away it is 1 - 80 = -79, which the next line replaces with 1.
        int32_t nearness = static_cast<int32_t>(
            static_cast<int32_t>(closeness * 0.13333333333333333 + 1.0) - turned * 80.0);
        if (nearness < 0) nearness = 1;
        // Grows with both turn and distance: 1 for a player who faces the blast, 601 for one
        // turned fully away at 600 units.
        const int32_t remoteness = static_cast<int32_t>(turned * distance) + 1;
        for (int32_t byte : {23, 16, 255, 255, 255, level, nearness})
            host->host_WriteByte(e, 1, byte);
        host->host_WriteLong(e, 1, remoteness);
    }
    quarnel::end_grenade(host, grenade);
}

// Arming is part of all three callables, so its cost weighs the same on each side of a comparison.
// The world is built once and shared by all runs.
void run_explosion(benchmark::State& state, int n, bench::Timed timed) {
    ExplosionWorld w(n);
    HostTable* host = w.h.host();
    auto plugin_once = [&] {
        w.arm();
        quarnel::cordite_explode(host, w.grenade);
    };
    auto floor_once = [&] {
        w.arm();
        explosion_floor(host, w.grenade);
    };
    auto exact_once = [&] {
        w.arm();
        explosion_exact(host, w.grenade);
    };
    bench::run_floors(state, w.h, timed, plugin_once, floor_once, exact_once);
    state.counters["entities"] = n;
}

// ---------------------------------------------------------------- pulse round

enum class Aim { kPlayer, kWall, kNothing };

// One shooter, one target and one bolt. The host answers the trace with a prepared result, so the
// same round can be made to hit the target, the world or nothing.
struct PulseRange {
    FreeHost h{16};
    Entity* shooter;
    Entity* target;
    Entity* bolt;

    explicit PulseRange(Aim aim) {
        loaded(h);
        shooter = armed_player(h, "shooter", quarnel::kModePulse);
        target = h.add_player("target");
        target->health = kHuge;
        target->origin[0] = 100.0f;
        bolt = h.add_entity(nullptr);
        bolt->owner = shooter;
        TraceResult& t = h.trace_answer;
        // The default is a miss: the full length travelled and nothing hit. The pulse code tests
        // the fraction before it touches the hit entity, so the null is not followed.
        t.fraction = 1.0f;
        t.hit_entity = nullptr;
        t.end_position[0] = 100.0f;
        t.end_position[2] = 24.0f;
        if (aim != Aim::kNothing) {
            // 0.05 of the 2000-unit range is 100 units, where the target stands.
            t.fraction = 0.05f;
            t.hit_entity = aim == Aim::kPlayer ? target : h.world();
        }
    }
    // A round in the middle of a burst: no fire sound, the bolt re-arms; every
    // run starts from the same count of rounds.
    void load() {
        // With 5 the round would play the fire sound, and with 1 it would be the last and remove
        // the bolt. From 3 it goes to 2 and the bolt stays for the next run.
        bolt->rounds_left = 3.0f;
        find_item(h, shooter, quarnel::kPulseClassname)->count = 1 << 30;
    }
};

// The calls of one pulse round on this range.
BENCH_FLOOR void pulse_floor(HostTable* host, Entity* bolt) {
    Entity* shooter = bolt->owner;
    const auto* ammo = reinterpret_cast<const QuarnelItem*>(shooter->current_weapon->ammo);
    if (ammo->count == 0) {
        host->host_RemoveEntity(bolt);
        return;
    }
    host->host_WriteByte(shooter, 1, 63);
    // The floor takes no round off, so it sends the count as it stands; the exact version sends
    // one less.
    host->host_WriteByte(shooter, 1, ammo->count);
    if (bolt->rounds_left == 5.0f)
        host->host_Sound(shooter, 1, "weapons\\quarnel\\pulsefire2.wav", 255, 1.0f);
    // Straight along x whatever the view angles are. The prepared answer does not depend on the
    // line, so the floor can do without the aim.
    const float end[3] = {shooter->origin[0] + 2000.0f, shooter->origin[1], shooter->origin[2]};
    TraceResult tr;
    host->host_TraceLine(shooter->origin, end, 0, shooter, &tr);
    if (tr.fraction != 1.0f) {
        Entity* hit = tr.hit_entity;
        if (hit->takes_damage != 0.0f) {
            // Five calls as in a real hit, with the end point passed where the exact version works
            // out a scattered direction.
            for (int i = 0; i < 5; ++i)
                host->host_Particles(tr.end_position, end, host->hit_particle_kind, 8);
            if (hit->flags & kClientBits) {
                const auto* c = static_cast<const ClientRecord*>(hit->client);
                if (c->armor_absorb != 0.0f && c->armor > 0.0f) {
                    host->host_WriteByte(hit, 1, 62);
                    host->host_WriteByte(hit, 1, static_cast<int32_t>(c->armor));
                }
            }
            // A round does 5 points, so a victim with more than 5 lives. As in the explosion's
            // floor, nothing is subtracted.
            if (hit->health > 5.0f) {
                if (hit->hurt) hit->hurt(host, hit);
            } else if (hit->die) {
                hit->die(host, hit);
            }
        }
        if (hit->solid == 4 || hit->takes_damage == 0.0f) {
            host->host_WriteByte(shooter, 0, 23);
            host->host_WriteByte(shooter, 0, 19);
            host->host_WriteCoord(shooter, 0, tr.end_position[0]);
            host->host_WriteCoord(shooter, 0, tr.end_position[1]);
            host->host_WriteCoord(shooter, 0, tr.end_position[2]);
        }
        bolt->effects = 2.0f;
    }
    bolt->rounds_left -= 1.0f;
    // The count of rounds decides between thinking again and removing the bolt, which is why the
    // floor has to keep it up to date.
    if (bolt->rounds_left != 0.0f) {
        bolt->next_think = host->time + 0.06f;
        bolt->think = quarnel::pulse_bolt_think;
    } else {
        host->host_RemoveEntity(bolt);
    }
}

// One pulse round written out: aim, trace, particles, damage, impact mark.
BENCH_FLOOR void pulse_exact(HostTable* host, Entity* bolt) {
    Entity* shooter = bolt->owner;
    auto* ammo = reinterpret_cast<QuarnelItem*>(shooter->current_weapon->ammo);
    if (ammo->count <= 0) {
        host->host_RemoveEntity(bolt);
        return;
    }
    // The round is spent before the message, so the display shows what is left.
    ammo->count -= 1;
    host->host_WriteByte(shooter, 1, 63);
    host->host_WriteByte(shooter, 1, ammo->count);
    if (bolt->rounds_left == 5.0f)
        host->host_Sound(shooter, 1, "weapons\\quarnel\\pulsefire2.wav", 255, 1.0f);
    auto* record = static_cast<ClientRecord*>(shooter->client);
    // Counted before the trace, so misses count too. The hit is counted further down, after the
    // damage, and only for something damageable.
    ++record->shots_fired;
    V3 f, r, u;
    bench::axes(shooter->view_angles, f, r, u);
    // The round starts 8 units ahead and 16 up from the shooter's origin, both in the shooter's
    // own axes, and ends 2000 units on from there.
    const V3 start = v3(shooter->origin) + f * 8.0f + u * 16.0f;
    const V3 end = start + f * 2000.0f;
    const float from[3] = {start.x, start.y, start.z}, to[3] = {end.x, end.y, end.z};
    TraceResult tr{};
    host->host_TraceLine(from, to, 0, shooter, &tr);
    if (tr.fraction != 1.0f) {
        Entity* hit = tr.hit_entity;
        if (hit->takes_damage != 0.0f) {
            {
                // The block ends these draws before damage_exact opens its own, so two Draws
                // objects are not open at once.
                bench::Draws draw;
                for (int i = 0; i < 5; ++i) {
                    // Two statements fix the order of the draws; within one expression the
                    // compiler could take either first. Each becomes an offset of at most 0.04
                    // across the line of fire.
                    const float r1 = draw.unit();
                    const float r2 = draw.unit();
                    const V3 d = (f + u * ((r2 - 0.5f) * 0.08f)) + r * ((r1 - 0.5f) * 0.08f);
                    const float dir[3] = {d.x, d.y, d.z};
                    host->host_Particles(tr.end_position, dir, host->hit_particle_kind, 8);
                }
            }
            // For a direct hit the shooter is both inflictor and attacker, and the last argument
            // selects the push away from the attacker.
            damage_exact(host, hit, shooter, shooter, 5.0f, false);
            ++record->shots_hit;
        }
        if (hit->solid == 4 || hit->takes_damage == 0.0f) {
            host->host_WriteByte(shooter, 0, 23);
            host->host_WriteByte(shooter, 0, 19);
            host->host_WriteCoord(shooter, 0, tr.end_position[0]);
            host->host_WriteCoord(shooter, 0, tr.end_position[1]);
            host->host_WriteCoord(shooter, 0, tr.end_position[2]);
        }
        // The effects field is a float used as a set of bits: 4.0 becomes 4 | 2 = 6 and goes back
        // as 6.0, so bits set elsewhere survive. The floor simply writes 2.
        bolt->effects = static_cast<float>(static_cast<int32_t>(bolt->effects) | 2);
    }
    bolt->rounds_left = bolt->rounds_left - 1.0f;
    if (bolt->rounds_left != 0.0f) {
        bolt->next_think = bench::after(host->time, 0.06);
        bolt->think = quarnel::pulse_bolt_think;
    } else {
        host->host_RemoveEntity(bolt);
    }
}

// Each callable reloads first. Otherwise the bolt would run out after three rounds and be removed
// while still in use.
void run_pulse(benchmark::State& state, Aim aim, bench::Timed timed) {
    PulseRange r(aim);
    HostTable* host = r.h.host();
    auto plugin_once = [&] {
        r.load();
        quarnel::pulse_bolt_think(host, r.bolt);
    };
    auto floor_once = [&] {
        r.load();
        pulse_floor(host, r.bolt);
    };
    auto exact_once = [&] {
        r.load();
        pulse_exact(host, r.bolt);
    };
    bench::run_floors(state, r.h, timed, plugin_once, floor_once, exact_once);
}

// ---------------------------------------------------------------- grenade

// A grenade in the air, thrown by the plug-in itself so its record is real.
struct Throw {
    FreeHost h{16};
    Entity* thrower;
    // Null until the launch has made a grenade. The run functions test it and skip the benchmark
    // instead of following a null pointer.
    Entity* grenade = nullptr;

    Throw() {
        loaded(h);
        thrower = armed_player(h, "thrower", quarnel::kModeCordite);
        quarnel::cordite_launch(h.host(), thrower);
        grenade = h.last_spawned();
        h.clear_census();
    }
};

// The contents are asked for and ignored: the call is required, while what is done with the answer
// is the plug-in's own work.
BENCH_FLOOR void think_floor(HostTable* host, Entity* grenade) {
    host->host_PointContents(grenade->origin);
    grenade->think = quarnel::cordite_think;
    grenade->next_think = host->time + 0.1f;
}

// In the open, before the fuse: the contents noted, the next think set.
BENCH_FLOOR void think_exact(HostTable* host, Entity* grenade) {
    if (grenade->owner == nullptr) return;
    quarnel::CorditeFlight* flight = quarnel::flight_of(grenade);
    const int32_t code = host->host_PointContents(grenade->origin);
    // This looks at the contents from the think before, so it must come ahead of the line that
    // replaces them. A grenade that was last between -5 and -3 gets its normal gravity back.
    if (flight->last_contents <= -3.0f && flight->last_contents >= -5.0f) grenade->gravity = 1.0f;
    flight->last_contents = static_cast<float>(code);
    // Once the fuse has run out this version sets no further think, so it matches the plug-in only
    // while the host's time is below fuse_time.
    if (flight->fuse_time > host->time) {
        grenade->think = quarnel::cordite_think;
        grenade->next_think = bench::after(host->time, 0.1);
    }
}

void run_think(benchmark::State& state, bench::Timed timed) {
    Throw t;
    if (!t.grenade) {
        state.SkipWithError("the launch made no grenade");
        return;
    }
    HostTable* host = t.h.host();
    // Nothing to restore between runs: the grenade thinks in place, and the launch gave it the
    // owner and flight record the think relies on.
    auto plugin_once = [&] { quarnel::cordite_think(host, t.grenade); };
    auto floor_once = [&] { think_floor(host, t.grenade); };
    auto exact_once = [&] { think_exact(host, t.grenade); };
    bench::run_floors(state, t.h, timed, plugin_once, floor_once, exact_once);
}

// A bounce off the world at 500 units per second, each one far enough from the
// last touch and late enough for the feedback's rate limit.
struct Bounce {
    Throw t;
    int n = 0;
    void prepare() {
        Entity* g = t.grenade;
        // The grenade swaps between x = 40 and x = 0 on successive runs.
        g->origin[0] = (++n & 1) ? 40.0f : 0.0f;
        // 500 falls in the band above 400 and up to 600, the one whose sound both floors play.
        frame::vec_set(g->velocity, 500.0f, 0.0f, 0.0f);
        quarnel::CorditeFlight* flight = quarnel::flight_of(g);
        // One second back, well past the limit of a tenth of a second between bounces.
        flight->last_bounce_time = t.h.table.time - 1.0f;
        // At x = 40 the last touch is set to 0, and at x = 0 to 40, so the distance is 40 either
        // way, above the 1 unit that counts as movement.
        flight->last_touch_point.x = 40.0f - g->origin[0];  // the last touch, 40 units away
    }
};

// Of the whole bounce only the sound reaches the host; spin, distances and times are the plug-in's
// own work.
BENCH_FLOOR void touch_floor(HostTable* host, Entity* grenade) {
    host->host_Sound(grenade, 0, "weapons\\quarnel\\corditebounce6.wav", 100, 1.0f);
}

// A bounce that moved, past the rate limit: spin, the sound of its speed band.
BENCH_FLOOR void touch_exact(HostTable* host, Entity* grenade, Entity* other) {
    // Entities with client bits are left alone here, so the benchmark passes the world as the
    // thing touched.
    if (grenade->owner == nullptr || (other->flags & kClientBits)) return;
    quarnel::CorditeFlight* flight = quarnel::flight_of(grenade);
    frame::Vec3& last = flight->last_touch_point;
    // A first touch counts as movement, because there is no earlier point to measure from.
    const bool moved = !flight->has_touched ||
                       bench::length(V3{last.x, last.y, last.z} - v3(grenade->origin)) >= 1.0f;
    // The point is stored before the test below, so even a touch that did not move becomes the one
    // the next is compared with.
    last.x = grenade->origin[0];
    last.y = grenade->origin[1];
    last.z = grenade->origin[2];
    flight->has_touched = true;
    if (!moved) return;  // every bounce here moves
    if (flight->has_bounced && flight->last_bounce_time + 0.1 > host->time) return;
    const float speed = bench::length(v3(grenade->velocity));
    {
        bench::Draws draw;
        // Drawn in the order z, y, x although stored as x, y, z: another order would give each
        // axis a different number. With the scale of 0.8 set at launch the spin is within 560
        // either way.
        const float z = (draw.unit() - 0.5f) * flight->spin_scale * 1400.0f;
        const float y = (draw.unit() - 0.5f) * flight->spin_scale * 1400.0f;
        const float x = (draw.unit() - 0.5f) * flight->spin_scale * 1400.0f;
        grenade->avelocity[0] = x;
        grenade->avelocity[1] = y;
        grenade->avelocity[2] = z;
    }
    if (speed > 400.0f && speed <= 600.0f)
        host->host_Sound(grenade, 0, "weapons\\quarnel\\corditebounce6.wav", 100, 1.0f);
    // Reached only by a bounce that passed the rate limit, so a touch turned away does not
    // lengthen the wait.
    flight->last_bounce_time = host->time;
    flight->has_bounced = true;
}

void run_touch(benchmark::State& state, bench::Timed timed) {
    Bounce b;
    if (!b.t.grenade) {
        state.SkipWithError("the launch made no grenade");
        return;
    }
    HostTable* host = b.t.h.host();
    Entity* world = b.t.h.world();
    auto plugin_once = [&] {
        b.prepare();
        quarnel::cordite_touch(host, b.t.grenade, world);
    };
    auto floor_once = [&] {
        b.prepare();
        touch_floor(host, b.t.grenade);
    };
    auto exact_once = [&] {
        b.prepare();
        touch_exact(host, b.t.grenade, world);
    };
    bench::run_floors(state, b.t.h, timed, plugin_once, floor_once, exact_once);
}

// The throw itself: the one path besides the gives that must allocate (the
// grenade's flight record).
BENCH_FLOOR void launch_floor(HostTable* host, Entity* player) {
    // The weapon in hand must have its ammo pointer set: the floor follows it without a test, and
    // so does the exact version.
    const auto* ammo = reinterpret_cast<const QuarnelItem*>(player->current_weapon->ammo);
    host->host_WriteByte(player, 1, 63);
    host->host_WriteByte(player, 1, ammo->count);
    Entity* g = host->host_SpawnEntity();
    // Made even though the floor does not read it: the throw has to allocate this record, and the
    // clean-up after each run ends the grenade along with it.
    g->client = quarnel::new_flight();
    host->host_SetModel(g, "models\\grenade.mdl");
    host->host_SetSize(g, 0, 0, 0, 0, 0, 0);
    host->host_SetOrigin(g, player->origin[0], player->origin[1], player->origin[2]);
    host->host_PointContents(g->origin);
    host->host_Sound(player, 1, "weapons\\quarnel\\corditefire.wav", 255, 1.0f);
}

// The throw written out: aim, launch point, speeds, angles and spin.
BENCH_FLOOR void launch_exact(HostTable* host, Entity* player) {
    auto* ammo = reinterpret_cast<QuarnelItem*>(player->current_weapon->ammo);
    // Spent first, so the message below carries the new count.
    ammo->count -= 1;
    host->host_WriteByte(player, 1, 63);
    host->host_WriteByte(player, 1, ammo->count);
    Entity* g = host->host_SpawnEntity();
    g->owner = player;
    g->movetype = 10;
    g->solid = 3;
    g->classname = quarnel::kGrenadeClassname;
    g->angles[0] = player->angles[0];
    quarnel::CorditeFlight* flight = quarnel::new_flight();
    g->client = flight;
    V3 f, r, u;
    bench::axes(player->view_angles, f, r, u);
    // 10 units ahead along the view, then 10 up on the world's axis rather than the view's. From
    // the origin, looking along x, the grenade starts at (10, 0, 10).
    V3 point = v3(player->origin) + f * 10.0f;
    point.z += 10.0f;
    bench::store(g->origin, point);
    host->host_SetModel(g, "models\\grenade.mdl");
    host->host_SetSize(g, 0, 0, 0, 0, 0, 0);
    host->host_SetOrigin(g, point.x, point.y, point.z);
    host->host_PointContents(g->origin);
    bench::Draws draw;
    // The throw makes five draws: lift, speed, then the spin about z, y and x. The sequence must
    // stay as it is for the values to agree.
    const float lift = 150.0f + draw.unit() * 30.0f;
    const float speed = 900.0f + draw.unit() * 50.0f;
    // 900 to 950 units per second along the view and 150 to 180 along its up axis.
    bench::store(g->velocity, f * speed + u * lift);
    float pitch = 90.0f, yaw = 0.0f;
    // Straight up or down has no yaw, so the pitch is set directly and the yaw stays 0.
    if (f.x == 0.0f && f.y == 0.0f) {
        pitch = f.z > 0.0f ? 90.0f : 270.0f;
    } else {
        // Cut to whole degrees first and then moved into 0 to 359: -45.7 becomes -45 and then 315.
        // The pitch below goes the same way.
        int y = static_cast<int>(std::atan2(static_cast<double>(f.y), static_cast<double>(f.x)) *
                                 bench::kToDegrees);
        if (y < 0) y += 360;
        const double across =
            std::sqrt(static_cast<double>(f.x) * f.x + static_cast<double>(f.y) * f.y);
        int p = static_cast<int>(std::atan2(static_cast<double>(f.z), across) * bench::kToDegrees);
        if (p < 0) p += 360;
        yaw = static_cast<float>(y);
        pitch = static_cast<float>(p);
    }
    g->angles[0] = pitch;
    g->angles[1] = yaw;
    g->angles[2] = 0.0f;
    // Read again by the bounce, which scales its random spin by it.
    flight->spin_scale = 0.8f;
    flight->liquid_factor = 2.0f;
    // Half of 600 either way, so the first spin is within 300 on each axis.
    const float z = (draw.unit() - 0.5f) * 600.0f * 1.0f;
    const float y = (draw.unit() - 0.5f) * 600.0f * 1.0f;
    const float x = (draw.unit() - 0.5f) * 600.0f * 1.0f;
    g->avelocity[0] = x;
    g->avelocity[1] = y;
    g->avelocity[2] = z;
    g->touch = quarnel::cordite_touch;
    g->next_think = bench::after(host->time, 0.08);
    g->think = quarnel::cordite_think;
    // Outside the range of -5 to -3 the think tests for, so the first think leaves the gravity
    // alone.
    flight->last_contents = -1.0f;
    flight->liquid_entry_point = frame::Vec3(g->origin);
    // The grenade thinks 0.08 s after the throw and then every 0.1 s until this moment, 2.5 s
    // after the throw.
    flight->fuse_time = bench::after(host->time, 2.5);
    host->host_Sound(player, 1, "weapons\\quarnel\\corditefire.wav", 255, 1.0f);
}

void run_launch(benchmark::State& state, bench::Timed timed) {
    FreeHost h(16);
    loaded(h);
    Entity* thrower = armed_player(h, "thrower", quarnel::kModeCordite);
    QuarnelItem* cordite = find_item(h, thrower, quarnel::kCorditeClassname);
    HostTable* host = h.host();
    // The harness takes each grenade back: record freed, entity recycled; every
    // throw starts from the same count of grenades.
    auto collect = [&] {
        UncountedScope uncounted;
        // The grenade is ended before the frame is closed, since the end of the frame is what
        // frees its entity for the next throw.
        quarnel::end_grenade(host, h.last_spawned());
        h.end_frame();
        cordite->count = 1 << 30;
    };
    auto plugin_once = [&] {
        quarnel::cordite_launch(host, thrower);
        collect();
    };
    auto floor_once = [&] {
        launch_floor(host, thrower);
        collect();
    };
    auto exact_once = [&] {
        launch_exact(host, thrower);
        collect();
    };
    // The 1 is the single allocation a throw may make, its flight record.
    bench::run_floors(state, h, timed, plugin_once, floor_once, exact_once, 1);
}

// ---------------------------------------------------------------- select

BENCH_FLOOR void select_floor(HostTable* host, Entity* player) {
    // The result is used unchecked, so the player must hold the quarnel, and its ammo pointer must
    // be set.
    InventoryItem* item = host->host_InventoryFind(player->inventory, quarnel::kWeaponClassname);
    bench::frame_lookup_floor(host, quarnel::kViewModel, quarnel::kQuarnelAnimCount);
    auto* c = static_cast<ClientRecord*>(player->client);
    c->attack_finished = host->time + 1.0f;
    player->current_weapon = item;
    player->flags &= ~0x8000;
    host->host_Sound(player, 0, "weapons\\quarnel\\pulsepickup.wav", 255, 1.0f);
    const auto* ammo = reinterpret_cast<const QuarnelItem*>(item->ammo);
    host->host_WriteByte(player, 1, 63);
    host->host_WriteByte(player, 1, ammo->count);
}

// The select written out: the ranges found, the ready range started, the
// pickup sound (each select comes from another weapon), the display, the restart.
BENCH_FLOOR void select_exact(HostTable* host, Entity* player) {
    InventoryItem* item = host->host_InventoryFind(player->inventory, quarnel::kWeaponClassname);
    int32_t ranges[quarnel::kQuarnelAnimCount][2];
    bench::frame_ranges_exact(host, quarnel::kViewModel, quarnel::kQuarnelAnimNames,
                              quarnel::kQuarnelAnimCount, ranges);
    // The ranges go into the plug-in's own table, where later animations look them up. Leaving
    // this out would make the exact version cheaper than the real select.
    for (int a = 0; a < quarnel::kQuarnelAnimCount; ++a) {
        quarnel::g_anims[a].first = ranges[a][0];
        quarnel::g_anims[a].last = ranges[a][1];
    }
    const int32_t* ready = ranges[quarnel::kGrenadeReady];
    bench::start_animation_exact(host, player, ready[0], ready[1], 0.05f);
    static_cast<ClientRecord*>(player->client)->attack_finished = bench::after(host->time, 1.0);
    player->current_weapon = item;
    player->flags &= ~0x8000;
    host->host_Sound(player, 0, "weapons\\quarnel\\pulsepickup.wav", 255, 1.0f);
    const auto* ammo = reinterpret_cast<const QuarnelItem*>(item->ammo);
    host->host_WriteByte(player, 1, 63);
    host->host_WriteByte(player, 1, ammo->count);
    bench::start_animation_exact(host, player, ready[0], ready[1], 0.05f);
}

void run_select(benchmark::State& state, bench::Timed timed) {
    FreeHost h(16);
    loaded(h);
    // The 200 frame names must be in the host before the first select, which looks up the
    // animation ranges among them.
    h.set_frames(
        bench::view_model_frames(quarnel::kQuarnelAnimNames, quarnel::kQuarnelAnimCount, 200));
    Entity* player = armed_player(h, "player", quarnel::kModeCordite);
    HostTable* host = h.host();
    quarnel::select_quarnel(host, player);  // the animation driver exists from now on
    // Each select comes from another weapon, so it makes the quarnel current.
    auto plugin_once = [&] {
        player->current_weapon = nullptr;
        quarnel::select_quarnel(host, player);
        // Ending the frame inside the callable lets the host tidy up after each select; all three
        // versions do it, so it weighs on them equally.
        h.end_frame();
    };
    auto floor_once = [&] {
        player->current_weapon = nullptr;
        select_floor(host, player);
        h.end_frame();
    };
    auto exact_once = [&] {
        player->current_weapon = nullptr;
        select_exact(host, player);
        h.end_frame();
    };
    bench::run_floors(state, h, timed, plugin_once, floor_once, exact_once);
}

// ---------------------------------------------------------------- give, pickup

// Makes a quarnel item the least way the contract allows: zeroed record, name
// copy, and the handlers the host calls it by.
InventoryItem* floor_item(const char* classname, ItemUseFunction use = nullptr,
                          ItemMessageFunction message = quarnel::ammo_message) {
    // Zeroed memory gives the count 0 and the ammo pointer null without further writes. The caller
    // adds rounds and links the ammo where needed.
    auto* item = static_cast<QuarnelItem*>(frame::allocate_zeroed(sizeof(QuarnelItem)));
    item->item.name = frame::copy_string(classname);
    item->item.use = use;
    item->item.message = message;
    // The address of the first member is also that of the whole record, so callers may cast it
    // back to reach the count.
    return &item->item;
}

// A first give: weapon, pulse and cordite items made and added.
BENCH_FLOOR void give_floor(HostTable* host, Entity* player) {
    const int32_t inv = player->inventory;
    // The answer is ignored: the inventory is emptied after each run, so the item can't be there,
    // but the question is one of the calls a give must make.
    host->host_InventoryFind(inv, quarnel::kWeaponClassname);
    InventoryItem* weapon =
        floor_item(quarnel::kWeaponClassname, quarnel::quarnel_fire, quarnel::weapon_message);
    host->host_InventoryAdd(inv, weapon);
    host->host_InventoryFind(inv, quarnel::kPulseClassname);
    InventoryItem* pulse = floor_item(quarnel::kPulseClassname);
    host->host_InventoryAdd(inv, pulse);
    // From 0 to 2000 rounds, added once the item is in the inventory. The cordite gets its 100 in
    // the same way.
    reinterpret_cast<QuarnelItem*>(pulse)->count += 2000;
    host->host_InventoryFind(inv, quarnel::kCorditeClassname);
    InventoryItem* cordite = floor_item(quarnel::kCorditeClassname);
    host->host_InventoryAdd(inv, cordite);
    reinterpret_cast<QuarnelItem*>(cordite)->count += 100;
    // A new quarnel starts out linked to its cordite rounds.
    weapon->ammo = cordite;
    host->host_ClientPrint(player, "You got a %s!\n", quarnel::kDisplayName);
}

// The give's calls carry only constants and the records it makes: its floor
// already pays all the work the behaviour asks for, so it is its exact floor too.
void run_give(benchmark::State& state, bench::Timed timed) {
    FreeHost h(16);
    loaded(h);
    Entity* player = h.add_player("player");
    HostTable* host = h.host();
    // Without this the second give would find the items already there and take another path.
    // Freeing them is the harness's work and is not counted.
    auto empty = [&] {
        UncountedScope uncounted;
        h.clear_inventory(player->inventory);
    };
    auto plugin_once = [&] {
        quarnel::give_weapon(host, player);
        empty();
    };
    auto floor_once = [&] {
        give_floor(host, player);
        empty();
    };
    // Three records and three names.
    bench::run_floors(state, h, timed, plugin_once, floor_once, floor_once, 6);
}

// A pulse box touched by a player who holds the quarnel and pulse rounds.
BENCH_FLOOR void pickup_floor(HostTable* host, Entity* box, Entity* player) {
    if (!(player->flags & (kPlayer | kPlayerLike))) return;
    auto* ammo =
        reinterpret_cast<QuarnelItem*>(host->host_InventoryFind(player->inventory, box->classname));
    // A box carries its number of rounds in its health field.
    ammo->count += static_cast<int32_t>(box->health);
    // The display shows the ammo of the weapon in hand, not what was picked up. In this benchmark
    // the quarnel is in cordite mode, so the pulse count grows and the cordite count is sent.
    const auto* shown = reinterpret_cast<const QuarnelItem*>(player->current_weapon->ammo);
    host->host_WriteByte(player, 1, 63);
    host->host_WriteByte(player, 1, shown->count);
    box->solid = 0;
    // The model is saved before it is cleared, so that there is something to put back when the box
    // returns.
    box->saved_model = box->model;
    box->model = nullptr;
    if (host->multiplayer != 0.0f) {
        box->think = quarnel::respawn_think;
        box->next_think = host->time + 30.0f;
    } else {
        host->host_RemoveEntity(box);
    }
    if (player->flags & kPlayer)
        host->host_ClientPrint(player, "You picked up some %s.\n", box->netname);
}

// The pickup written out: the box's rounds as an int, the respawn time in double.
BENCH_FLOOR void pickup_exact(HostTable* host, Entity* box, Entity* player) {
    if (!(player->flags & (kPlayer | kPlayerLike))) return;
    // Fractions are dropped: a box with health 25.9 gives 25 rounds.
    const float rounds = std::trunc(box->health);
    auto* ammo =
        reinterpret_cast<QuarnelItem*>(host->host_InventoryFind(player->inventory, box->classname));
    // Added as unsigned because signed overflow is undefined; a sum past the largest int wraps
    // instead.
    ammo->count = static_cast<int32_t>(static_cast<uint32_t>(ammo->count) +
                                       static_cast<uint32_t>(static_cast<int32_t>(rounds)));
    const auto* shown = reinterpret_cast<const QuarnelItem*>(player->current_weapon->ammo);
    host->host_WriteByte(player, 1, 63);
    host->host_WriteByte(player, 1, shown->count);
    box->solid = 0;
    box->saved_model = box->model;
    box->model = nullptr;
    box->respawn_effect = 0;
    // This version has just the respawn branch, so it agrees with the floor only on a host whose
    // multiplayer value is not zero.
    box->think = quarnel::respawn_think;
    box->next_think = bench::after(host->time, 30.0);
    host->host_ClientPrint(player, "You picked up some %s.\n", box->netname);
}

void run_pickup(benchmark::State& state, bench::Timed timed) {
    FreeHost h(16);
    loaded(h);
    Entity* player = armed_player(h, "player", quarnel::kModeCordite);
    Entity* box = h.add_entity("ammo_pulse");
    HostTable* host = h.host();
    // The plug-in sets up the box itself, so its rounds, name and handlers are the real ones. The
    // census is cleared after that.
    quarnel::spawn_pulse_box(host, box);
    QuarnelItem* pulse = find_item(h, player, quarnel::kPulseClassname);
    auto plugin_once = [&] {
        // Set back before each run, or the count would climb with the number of iterations.
        pulse->count = 0;
        quarnel::ammo_touch(host, box, player);
    };
    auto floor_once = [&] {
        pulse->count = 0;
        pickup_floor(host, box, player);
    };
    auto exact_once = [&] {
        pulse->count = 0;
        pickup_exact(host, box, player);
    };
    h.clear_census();
    bench::run_floors(state, h, timed, plugin_once, floor_once, exact_once);
}

// ---------------------------------------------------------------- worst tick

// One server tick at its worst: 64 players each fire a pulse round that
// strikes a player, and 16 grenades explode, among 4,096 entities (doors,
// creatures, barrels and lights besides the players; one in eight within
// reach of a blast, the rest spread over the level).
constexpr int kTickEntities = 4096;
constexpr int kTickShooters = 64;
constexpr int kTickGrenades = 16;

// The players and the grenades stand apart: the last shooter is at x = 63 * 40 = 2520 with y = 0,
// and the nearest grenade is at (3000, 3000), so no blast reaches a shooter.
struct WorstTick {
    FreeHost h{kTickEntities + 8};
    std::vector<Entity*> bolts, grenades;
    std::vector<QuarnelItem*> rounds;

    WorstTick() {
        loaded(h);
        Entity* target = h.add_player("target");
        target->health = kHuge;
        for (int i = 0; i < kTickShooters; ++i) {
            Entity* p = armed_player(h, "shooter", quarnel::kModePulse);
            p->health = kHuge;
            p->origin[0] = static_cast<float>(i) * 40.0f;
            // 64 steps of 5.625 degrees make one full turn.
            p->view_angles[1] = static_cast<float>(i) * 5.625f;  // each aims its own way
            rounds.push_back(find_item(h, p, quarnel::kPulseClassname));
            Entity* bolt = h.add_entity(nullptr);
            bolt->owner = p;
            bolts.push_back(bolt);
        }
        uint32_t seed = 777;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int g = 0; g < kTickGrenades; ++g) {
            Entity* grenade = h.add_entity(quarnel::kGrenadeClassname);
            // The first 16 shooters own one grenade each, so there must be at least as many
            // shooters as grenades.
            grenade->owner = bolts[static_cast<size_t>(g)]->owner;
            grenade->movetype = 10;
            grenade->solid = 3;
            grenade->origin[0] = 3000.0f + static_cast<float>(g % 4) * 1000.0f;
            grenade->origin[1] = 3000.0f + static_cast<float>(g / 4) * 1000.0f;
            grenades.push_back(grenade);
        }
        // The 64 players are the shooters: the rest are no clients.
        constexpr Bystander kKinds[] = {Bystander::kDoor, Bystander::kCreature, Bystander::kBarrel,
                                        Bystander::kLight};
        // Counting on from the entities already there brings the total to kTickEntities, whatever
        // the numbers of shooters and grenades are.
        for (int i = static_cast<int>(h.entity_count()); i < kTickEntities; ++i) {
            Entity* e = add_bystander(h, kKinds[i % 4]);
            const Entity* near = grenades[static_cast<size_t>(i % kTickGrenades)];
            float pos[3];
            for (int k = 0; k < 3; ++k)
                pos[k] = (i / 4) % 8 == 0 ? near->origin[k] + (next() - 0.5f) * 68.0f
                                          : next() * 8000.0f - 1000.0f;
            // Four entities in a row, one of each kind, are placed by grenades for every 28 spread
            // between -1000 and 7000 on each axis. A near one lies within 34 units of its grenade
            // along each axis.
            place(e, pos);
        }
        // Rounds strike the target; lines of sight are clear.
        h.trace_answer.fraction = 0.05f;
        h.trace_answer.hit_entity = target;
        h.sight_answer.fraction = 1.0f;
        // One answer can't serve both: rounds must be stopped by the target, while the lines from
        // a blast must be clear to do damage and show the flash.
        h.separate_sight = true;
    }

    // Every bolt mid-burst with rounds to spend, every grenade with its record.
    void load() {
        for (Entity* b : bolts) b->rounds_left = 3.0f;
        for (QuarnelItem* r : rounds) r->count = 1 << 30;
        UncountedScope uncounted;
        for (Entity* g : grenades) g->client = quarnel::new_flight();
    }
    // The tick between load and end of frame; returns its thread CPU time in ns.
    template <class Round, class Blast>
    double tick(Round&& round, Blast&& blast) {
        // Reloading and the end of the frame lie outside the two clock readings, so the time
        // returned is that of the rounds and blasts alone.
        load();
        HostTable* host = h.host();
        const double start = bench::thread_ns();
        for (Entity* b : bolts) round(host, b);
        for (Entity* g : grenades) blast(host, g);
        const double ns = bench::thread_ns() - start;
        h.end_frame();
        return ns;
    }
    double plugin_tick() { return tick(quarnel::pulse_bolt_think, quarnel::cordite_explode); }
    double floor_tick() { return tick(pulse_floor, explosion_floor); }
    double exact_tick() { return tick(pulse_exact, explosion_exact); }
};

void run_worst_tick(benchmark::State& state, bench::Timed timed) {
    WorstTick w;
    // The time each tick returns is dropped here, since the harness does its own timing around the
    // whole call. The benchmark of the own share uses it instead.
    bench::run_floors(
        state, w.h, timed, [&] { w.plugin_tick(); }, [&] { w.floor_tick(); },
        [&] { w.exact_tick(); });
    state.counters["entities_in_tick"] = kTickEntities;
}

// The plug-in's own share of that tick: paired runs of the plug-in and both floors.
void run_worst_tick_own(benchmark::State& state) {
    WorstTick w;
    // Times are comparable only if all three versions make the same calls, so the benchmark stops
    // here when they do not.
    if (!bench::same_calls_as_floors(
            state, w.h, [&] { w.plugin_tick(); }, [&] { w.floor_tick(); }, [&] { w.exact_tick(); }))
        return;
    bench::run_own_time(state, [&](bench::Timed which) {
        switch (which) {
            case bench::Timed::kPlugin:
                return w.plugin_tick();
            case bench::Timed::kFloor:
                return w.floor_tick();
            // Timing in turn is a way of measuring, not a version to run, so it shares the return
            // below with the exact one. Both are listed so that the switch names every value.
            case bench::Timed::kExact:
            case bench::Timed::kInTurn:
                break;
        }
        return w.exact_tick();
    });
    state.counters["entities_in_tick"] = kTickEntities;
}

// ---------------------------------------------------------------- registration

template <class Run, class... Args>
void pair(const std::string& name, Run run, Args... args) {
    // Everything is captured by copy because the benchmark runs long after this function has
    // returned. The extra arguments go between the state and the timing, as in run_pulse(s,
    // Aim::kPlayer, t).
    bench::register_floors(name, [=](benchmark::State& s, bench::Timed t) { run(s, args..., t); });
}

// The initialiser of this constant runs before main, which is how the benchmarks get registered
// without a call from elsewhere. The value itself carries nothing.
const bool registered = [] {
    // Timed in turn, so the ratios of the sizes and the growth between them hold
    // from run to run. (Operations of a few nanoseconds read otherwise in a loop
    // that alternates: 1.7 instead of 1.25 for the grenade's think.)
    for (int n : {64, 1024, 16384, 65536})
        bench::register_in_turn(
            "quarnel/explosion/" + std::to_string(n),
            [n](benchmark::State& s, bench::Timed t) { run_explosion(s, n, t); });
    pair("quarnel/pulse_round_hit", run_pulse, Aim::kPlayer);
    pair("quarnel/pulse_round_wall", run_pulse, Aim::kWall);
    pair("quarnel/pulse_round_miss", run_pulse, Aim::kNothing);
    pair("quarnel/grenade_think", run_think);
    pair("quarnel/grenade_touch", run_touch);
    pair("quarnel/grenade_launch", run_launch);
    pair("quarnel/select_200_frames", run_select);
    pair("quarnel/give", run_give);
    pair("quarnel/pickup", run_pickup);
    pair("quarnel/worst_tick", run_worst_tick);
    // Paired rounds of three ticks each for a second: 500 to 800 of them on this machine.
    benchmark::RegisterBenchmark("quarnel/worst_tick/own", run_worst_tick_own)->MinTime(1.0);
    return true;
}();

}  // namespace
