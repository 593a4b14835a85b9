/*
 * Sets off a 40-point blast at entities placed around a grenade and checks which of them lose
 * health, and how much. The fixture puts the grenade and its thrower on a recording host; each
 * test places entities, calls blast(), then reads the health left, the returned number or the
 * recorded host calls. A host_TraceLine call shows that an entity got past the range test to the
 * sight test. Entities stay on the host between blasts, so the loops move used ones away or stop
 * them taking damage before the next case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "firing_support.h"
#include "quarnel.h"
#include "random.h"
#include "recording_host.h"
#include "vec3.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

// A grenade at the origin, thrown by `thrower`; the recording host's players have
// their box centre 4 units above their origin.
class RadiusDamage : public ::testing::Test {
protected:
    void SetUp() override {
        frame::set_random_state(1);
        thrower = host.add_player("thrower");
        grenade = host.add_entity("cordite");
        grenade->owner = thrower;
        grenade->takes_damage = 1.0f;
        grenade->health = 10.0f;
        park(thrower, 1000.0f);
    }
    // Puts a player's box centre `distance` units from the grenade along +x.
    static void park(Entity* e, float distance) {
        // The -4 cancels the height of the box centre above the origin, so the distance is exactly
        // the x value.
        frame::vec_set(e->origin, distance, 0.0f, -4.0f);
    }
    int32_t blast() {
        // The grenade is both the source of the blast and the entity to ignore. With 40 points the
        // reach ends at 80 units.
        return quarnel::radius_damage(host.host(), grenade, thrower, grenade, 40.0f);
    }

    RecordingHost host;
    Entity* thrower = nullptr;
    Entity* grenade = nullptr;
};

TEST_F(RadiusDamage, FallsOffLinearlyAndHalvesForTheThrower) {
    struct Case {
        float distance;
        bool is_thrower;
        float health_after;
    };
    // Damage is 40 less half the distance, halved again for the thrower: 20 units give 40 - 10 =
    // 30, or 15 for the thrower. At 79 units half a point is left; at 80 nothing is, and the
    // victim is not counted.
    const Case cases[] = {{20.0f, false, 70.0f},
                          {20.0f, true, 85.0f},
                          {79.0f, false, 99.5f},
                          {80.0f, false, 100.0f},
                          {0.0f, true, 80.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Entity* victim = c.is_thrower ? thrower : host.add_player("victim");
        victim->health = 100.0f;
        park(victim, c.distance);
        EXPECT_EQ(blast(), c.health_after < 100.0f ? 1 : 0);
        EXPECT_FLOAT_EQ(victim->health, c.health_after);
        // Out of reach again, or the next blast would hit and count this victim too.
        park(victim, 1000.0f);
    }
    EXPECT_FLOAT_EQ(grenade->health, 10.0f);  // the ignored grenade, although damageable
}

TEST_F(RadiusDamage, NothingInReachAsksNothing) {
    Entity* far = host.add_player("far");
    park(far, 81.0f);
    Entity* inert = host.add_player("inert");
    park(inert, 5.0f);
    // Negative zero compares equal to zero, so this player takes no damage although it is well
    // within reach.
    inert->takes_damage = -0.0f;
    EXPECT_EQ(blast(), 0);
    EXPECT_THAT(host.calls_named("host_TraceLine"), IsEmpty());
    EXPECT_EQ(host.table.damage_attacker, nullptr);
    EXPECT_FLOAT_EQ(inert->health, 100.0f);
}

// An entity far along x is passed over before its whole distance is worked out,
// but only when that distance is a number: one that is not reaches the sight test.
TEST_F(RadiusDamage, FarAlongXIsPassedOverOnlyWithANumberForADistance) {
    const float nan = std::nanf("");
    struct Case {
        float y, z;
        bool tested;
    };
    // A NaN in y or z makes the whole sum NaN, and a comparison such as "farther than the reach"
    // is then false, so it rejects nothing.
    const Case cases[] = {{0.0f, -4.0f, false}, {nan, -4.0f, true}, {0.0f, nan, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.z);
        Entity* odd = host.add_player("odd");
        frame::vec_set(odd->origin, 500.0f, c.y, c.z);
        host.calls.clear();
        blast();
        EXPECT_EQ(host.calls_named("host_TraceLine").empty(), !c.tested);
        park(odd, 1000.0f);
        odd->takes_damage = 0.0f;
    }
}

// Far along x, an entity reaches the sight test exactly when its whole squared
// distance is NaN, whatever mix of infinities, overflow and NaN in the fields
// (its own or the grenade's) leads there.
TEST_F(RadiusDamage, NonFiniteFieldsReachTheSightTestOnlyForANaNDistance) {
    struct Case {
        const char* what;
        void (*set)(Entity* odd, Entity* grenade);
        bool tested;
    };
    const Case cases[] = {
        {"-0 height", [](Entity* o, Entity*) { o->origin[2] = -0.0f; }, false},
        {"infinite y", [](Entity* o, Entity*) { o->origin[1] = INFINITY; }, false},
        {"infinite y and -z",
         [](Entity* o, Entity*) {
             // Both squares are +infinity, and so is their sum: too far, but still ordered.
             o->origin[1] = INFINITY;
             o->origin[2] = -INFINITY;
         },
         false},
        {"box of +inf and -inf",
         [](Entity* o, Entity*) {
             o->mins[1] = -INFINITY;
             // Adding mins and maxs to find the centre gives infinity minus infinity, which is
             // NaN.
             o->maxs[1] = INFINITY;
         },
         true},
        {"box overflowing to inf",
         [](Entity* o, Entity*) {
             o->mins[2] = 3e38f;
             // The sum of 6e38 is above the largest float, about 3.4e38, so the centre is at
             // infinity and not NaN.
             o->maxs[2] = 3e38f;
         },
         false},
        {"grenade's y NaN", [](Entity*, Entity* g) { g->origin[1] = std::nanf(""); }, true},
        {"both at infinite y",
         [](Entity* o, Entity* g) {
             o->origin[1] = INFINITY;
             g->origin[1] = INFINITY;
         },
         true},
        {"near along x, far along y",
         [](Entity* o, Entity*) {
             o->origin[0] = 0.0f;
             // The x difference is 0 here, so it is the whole distance of 500 that rules the
             // entity out.
             o->origin[1] = 500.0f;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entity* odd = host.add_player("odd");
        park(odd, 500.0f);
        c.set(odd, grenade);
        host.calls.clear();
        blast();
        EXPECT_EQ(host.calls_named("host_TraceLine").empty(), !c.tested);
        // Some cases move the grenade, and a NaN left in its origin would spoil the later
        // distances.
        frame::vec_set(grenade->origin, 0.0f, 0.0f, 0.0f);
        odd->takes_damage = 0.0f;
    }
}

TEST_F(RadiusDamage, ShieldedEntityIsPassedOver) {
    Entity* victim = host.add_player("victim");
    park(victim, 10.0f);
    host.trace_fn = [this](const float*, const float* end, int32_t, Entity*, TraceResult* r) {
        *r = RecordingHost::hit(host.world(), end);
    };
    EXPECT_EQ(blast(), 0);
    EXPECT_FLOAT_EQ(victim->health, 100.0f);
    // Four lines are tried, and all must be blocked, before the victim counts as shielded.
    EXPECT_EQ(host.calls_named("host_TraceLine").size(), 4u);
}

void remove_self(HostTable* host, Entity* self) { host->host_RemoveEntity(self); }

TEST_F(RadiusDamage, WalkGoesOnPastAnEntityItsDieRemoved) {
    Entity* first = host.add_player("first");
    park(first, 10.0f);
    // At 10 units the blast deals 35, so this player dies and is removed in the middle of the
    // walk, while the second drops from 100 to 65.
    first->health = 1.0f;
    first->die = remove_self;
    Entity* second = host.add_player("second");
    park(second, 10.0f);
    EXPECT_EQ(blast(), 1);
    EXPECT_TRUE(host.is_removed(first));
    EXPECT_FLOAT_EQ(second->health, 65.0f);
}

TEST_F(RadiusDamage, TriggerOnceIsReportedBeforeAnyOtherTest) {
    Entity* unreachable = host.add_entity("trigger_once");  // takes no damage
    // The mixed case shows that the name is matched whatever its case; the report is in lower case
    // for both.
    Entity* reachable = host.add_entity("Trigger_Once");
    reachable->takes_damage = 1.0f;
    reachable->health = 50.0f;
    frame::vec_set(reachable->origin, 10.0f, 0.0f, 0.0f);
    (void)unreachable;
    blast();
    std::vector<std::string> printed;
    for (const auto& call : host.calls_named("host_ConsolePrint"))
        printed.push_back(call.args[1].s);
    // Both entities are reported, even the one that takes no damage; the sight test then adds its
    // own two prints for the reachable one.
    EXPECT_THAT(printed, ElementsAre("trigger_once\n", "trigger_once\n",
                                     "Can_Damage: trigger_once ", "TRUE\n"));
    EXPECT_FLOAT_EQ(reachable->health, 15.0f);
}

}  // namespace
