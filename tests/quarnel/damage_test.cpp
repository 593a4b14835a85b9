/*
 * Checks quarnel::apply_damage against a recording host: how much armour and health a hit costs,
 * how it moves the victim and which callback follows. For a creature with a client record the
 * amount is tripled first if flagged, then split with the armour, and what remains drives both the
 * health loss and the push. Tests set the victim's fields, send a hit, then compare the fields,
 * the recorded host calls and g_seen, which the callbacks fill.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firing_support.h"
#include "quarnel.h"
#include "random.h"
#include "recording_host.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

// What the victim's callbacks saw.
struct Seen {
    std::string callback;
    float health;
};
// Global because the callbacks are plain functions with no access to the fixture; it outlives a
// test, so SetUp empties it.
std::vector<Seen> g_seen;
void record_hurt(HostTable*, Entity* self) { g_seen.push_back({"hurt", self->health}); }
void record_die(HostTable*, Entity* self) { g_seen.push_back({"die", self->health}); }

class Damage : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        frame::set_random_state(1);
        host.table.time = 10.0f;
        shooter = host.add_player("shooter");
        victim = host.add_player("victim");
        victim->hurt = record_hurt;
        victim->die = record_die;
        victim->flags |= 0x200;
        victim->origin[0] = 100.0f;
    }
    ClientRecord& rec() { return *host.client_of(victim); }
    void vec_set_zero() {
        frame::vec_set(victim->velocity, 0.0f, 0.0f, 0.0f);
        frame::vec_set(victim->avelocity, 0.0f, 0.0f, 0.0f);
    }
    // A point-sized inflictor.
    Entity* grenade_at(float x, float y, float z) {
        Entity* g = host.add_entity("cordite");
        frame::vec_set(g->origin, x, y, z);
        frame::vec_set(g->absmin, x, y, z);
        frame::vec_set(g->absmax, x, y, z);
        return g;
    }
    void hit(float damage, const char* kind = "inertial") {
        quarnel::apply_damage(host.host(), victim, shooter, shooter, damage, kind);
    }

    RecordingHost host;
    Entity* shooter = nullptr;
    Entity* victim = nullptr;
};

TEST_F(Damage, PulseRoundOnALevelPlayerPushesAwayLiftsAndSpins) {
    // Peeked before the hit, which consumes this draw; afterwards the generator would already be
    // past it.
    const float spin_draw = firing_test::coming_draws(1)[0];
    hit(5.0f);
    EXPECT_FLOAT_EQ(victim->health, 95.0f);
    // The push is 6 per point of damage, 5 * 6 = 30, and the lift 2 per point, 5 * 2 = 10.
    EXPECT_FLOAT_EQ(victim->velocity[0], 30.0f);
    EXPECT_FLOAT_EQ(victim->velocity[1], 0.0f);
    EXPECT_FLOAT_EQ(victim->velocity[2], 10.0f);
    EXPECT_EQ(victim->flags & 0x200, 0);
    EXPECT_FLOAT_EQ(victim->avelocity[1], spin_draw * 25.0f);
    EXPECT_EQ(host.table.damage_attacker, shooter);
    EXPECT_EQ(host.table.damage_inflictor, shooter);
    EXPECT_THAT(host.calls, IsEmpty());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].callback, "hurt");
}

// Armour takes 10 * 0.2 = 2, so 50 becomes 48 and 8 points are left. Protection withholds just the
// health loss. It holds while protect_until is at or after the current time, 10, so 10.0 protects
// and 9.99 does not.
TEST_F(Damage, ProtectedPlayerKeepsHealthButLosesArmourAndIsPushed) {
    struct Case {
        const char* what;
        float protect_until;
        int32_t damage_flags;
        float health_after;
    };
    const Case cases[] = {
        {"protection ahead", 11.0f, 0, 100.0f},
        {"protection ending now", 10.0f, 0, 100.0f},
        {"protection past", 9.99f, 0, 92.0f},
        {"no-loss flag", 0.0f, 1, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        victim->health = 100.0f;
        vec_set_zero();
        rec() = ClientRecord{};
        rec().protect_until = c.protect_until;
        rec().damage_flags = c.damage_flags;
        rec().armor = 50.0f;
        rec().armor_absorb = 0.2f;
        g_seen.clear();
        hit(10.0f);
        EXPECT_FLOAT_EQ(victim->health, c.health_after);
        EXPECT_FLOAT_EQ(rec().armor, 48.0f);
        EXPECT_FLOAT_EQ(victim->velocity[0], 48.0f);  // the damage after armour, 8, times 6
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].callback, "hurt");
    }
}

TEST_F(Damage, CreatureIgnoresProtectionButIsTripled) {
    for (int32_t kind : {0x20, 0x2000}) {
        SCOPED_TRACE(kind);
        victim->flags = kind;
        victim->health = 100.0f;
        rec().protect_until = 100.0f;
        // The value 1 stops a player's health loss but has no effect for these kinds, while 2
        // triples: 5 * 3 = 15 leaves 85 health and lifts by 15 * 2 = 30.
        rec().damage_flags = 1 | 2;
        hit(5.0f);
        EXPECT_FLOAT_EQ(victim->health, 85.0f);
        EXPECT_FLOAT_EQ(victim->velocity[2], 30.0f);  // lift uses the tripled damage
        vec_set_zero();
    }
}

// Tripled to 30, the hit is halved into 15 for armour and 15 for health. Armour is the value that
// proves the order: absorbing first would take 5 and leave 95, yet health would still end at 85.
TEST_F(Damage, TriplingComesBeforeArmour) {
    rec().damage_flags = 2;
    rec().armor = 100.0f;
    rec().armor_absorb = 0.5f;
    hit(10.0f);
    EXPECT_FLOAT_EQ(rec().armor, 85.0f);
    EXPECT_FLOAT_EQ(victim->health, 85.0f);
}

// The absorbed share is damage * absorb even when less armour is left: with 1 point and 0.8,
// armour takes 8 of 10, stops at 0 and health loses just 2. Armour at 0 clears the low eight bits
// of item_flags, 0x3FF to 0x300. The two bytes go out when the armour value changed, so rows
// starting at armour 0 or with absorb 0 expect none.
TEST_F(Damage, ArmourTable) {
    struct Case {
        const char* what;
        float armor, absorb;
        float damage;
        float armor_after, health_after;
        int32_t item_flags_after;
        std::vector<std::string> bytes;
    };
    const std::vector<Case> cases = {
        {"last point still takes its share",
         1.0f,
         0.8f,
         10.0f,
         0.0f,
         98.0f,
         0x300,
         {"host_WriteByte(e2, 1, 62)", "host_WriteByte(e2, 1, 0)"}},
        {"no armour left, absorb still applies", 0.0f, 0.8f, 10.0f, 0.0f, 98.0f, 0x300, {}},
        {"armour 0 with absorb 0.5", 0.0f, 0.5f, 10.0f, 0.0f, 95.0f, 0x300, {}},
        {"absorb 0", 40.0f, 0.0f, 10.0f, 40.0f, 90.0f, 0x3FF, {}},
        {"30.5 to 26.5 sends the truncated value",
         30.5f,
         0.4f,
         10.0f,
         26.5f,
         94.0f,
         0x3FF,
         {"host_WriteByte(e2, 1, 62)", "host_WriteByte(e2, 1, 26)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.clear_calls();
        victim->health = 100.0f;
        rec().armor = c.armor;
        rec().armor_absorb = c.absorb;
        rec().item_flags = 0x3FF;
        hit(c.damage, "none");
        EXPECT_FLOAT_EQ(rec().armor, c.armor_after);
        EXPECT_FLOAT_EQ(victim->health, c.health_after);
        EXPECT_EQ(rec().item_flags, c.item_flags_after);
        EXPECT_EQ(host.texts_of("host_WriteByte"), c.bytes);
    }
}

// The clamp comes before the callback, so 5 - 8 is seen as 0 and not as -3. Health is not
// truncated to decide on death: 5.25 - 5 leaves 0.25 and still calls hurt.
TEST_F(Damage, HealthClampsAtZeroAndChoosesTheCallback) {
    struct Case {
        float health, damage;
        const char* callback;
        float seen_health;
    };
    const Case cases[] = {
        {5.0f, 5.0f, "die", 0.0f},
        {5.0f, 8.0f, "die", 0.0f},
        {5.25f, 5.0f, "hurt", 0.25f},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        victim->health = c.health;
        hit(c.damage, "other");
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].callback, c.callback);
        EXPECT_FLOAT_EQ(g_seen[0].health, c.seen_health);
        EXPECT_FLOAT_EQ(victim->health, c.seen_health);
    }
    // Both callbacks may be null: the first hit takes the hurt path from 3 to 2, the second the
    // die path to 0.
    victim->hurt = nullptr;
    victim->die = nullptr;
    victim->health = 3.0f;
    hit(1.0f, "other");
    hit(5.0f, "other");
    EXPECT_FLOAT_EQ(victim->health, 0.0f);
}

TEST_F(Damage, KindsCompareIgnoringCase) {
    hit(5.0f, "INERTIAL");
    EXPECT_FLOAT_EQ(victim->velocity[0], 30.0f);
    vec_set_zero();
    Entity* grenade = grenade_at(90.0f, 0.0f, 0.0f);
    quarnel::apply_damage(host.host(), victim, grenade, shooter, 10.0f, "Explosion");
    EXPECT_FLOAT_EQ(victim->velocity[0], 80.0f);
    vec_set_zero();
    // The whole name must match; this kind costs health without a push. The three hits add up to 5
    // + 10 + 5, hence 80.
    hit(5.0f, "inertials");
    EXPECT_FLOAT_EQ(victim->velocity[0], 0.0f);
    EXPECT_FLOAT_EQ(victim->health, 80.0f);
}

TEST_F(Damage, BlastPushesAwayFromTheInflictorsCentreWithoutTouchingGround) {
    // The box centre, not the origin, is the source.
    Entity* grenade = grenade_at(0.0f, 0.0f, 0.0f);
    // The centre is (100, 0, -10), straight below the victim, so 10 * 8 = 80 goes entirely upward;
    // measured from the grenade's origin the push would run along x.
    frame::vec_set(grenade->absmin, 100.0f, -20.0f, -10.0f);
    frame::vec_set(grenade->absmax, 100.0f, 20.0f, -10.0f);
    quarnel::apply_damage(host.host(), victim, grenade, shooter, 10.0f, "explosion");
    EXPECT_FLOAT_EQ(victim->velocity[0], 0.0f);
    EXPECT_FLOAT_EQ(victim->velocity[2], 80.0f);
    EXPECT_NE(victim->flags & 0x200, 0);
    EXPECT_THAT(host.calls, IsEmpty());
}

// With source and victim at one point the direction has zero length. A NaN from dividing by that
// length would fail these checks, and the 7 shows that existing velocity is kept.
TEST_F(Damage, VictimAtTheBlastCentreIsNotPushed) {
    Entity* grenade = grenade_at(100.0f, 0.0f, 0.0f);
    victim->velocity[1] = 7.0f;
    quarnel::apply_damage(host.host(), victim, grenade, shooter, 10.0f, "explosion");
    EXPECT_FLOAT_EQ(victim->velocity[0], 0.0f);
    EXPECT_FLOAT_EQ(victim->velocity[1], 7.0f);
    EXPECT_FLOAT_EQ(victim->velocity[2], 0.0f);
    EXPECT_FLOAT_EQ(victim->health, 90.0f);
}

TEST_F(Damage, BlastThatKillsFlingsTheCorpse) {
    Entity* grenade = grenade_at(60.0f, 0.0f, 0.0f);
    victim->health = 4.0f;
    // Old motion that must vanish: a killing blast sets the velocity instead of adding to it.
    victim->velocity[0] = 500.0f;
    victim->velocity[2] = -300.0f;
    // The draws are used in this order for the outward speed, the lift and the spin. A draw of 0.5
    // gives 10 * 40 = 400 outward, 350 upward and no spin.
    const std::vector<float> r = firing_test::coming_draws(3);
    quarnel::apply_damage(host.host(), victim, grenade, shooter, 10.0f, "explosion");
    EXPECT_FLOAT_EQ(victim->velocity[0], 10.0f * (r[0] * 80.0f));
    EXPECT_FLOAT_EQ(victim->velocity[1], 0.0f);
    EXPECT_FLOAT_EQ(victim->velocity[2], r[1] * 500.0f + 100.0f);
    EXPECT_FLOAT_EQ(victim->avelocity[1], r[2] * 1200.0f - 600.0f);
    EXPECT_EQ(victim->flags & 0x200, 0);
    EXPECT_THAT(host.texts_of("host_SetOrigin"), ElementsAre("host_SetOrigin(e2, 100, 0, 0)"));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].callback, "die");
}

TEST_F(Damage, RocketJumpLineOnlyForTheAttackerWhileFlagged) {
    struct Case {
        float until;
        bool self;
        int32_t flags;  // a creature with a record blasting itself is no rocket jump
        std::vector<std::string> lines;
    };
    const Case cases[] = {{10.5f, true, 8, {"rocket jump flagged\n"}},
                          {10.0f, true, 8, {}},
                          {10.5f, false, 8, {}},
                          {10.5f, true, 0x20, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.until << (c.self ? " self " : " other ") << c.flags);
        host.clear_calls();
        victim->health = 100.0f;
        victim->flags = c.flags;
        // The time must lie strictly ahead: with the clock at 10, 10.5 prints the line and 10.0
        // does not.
        rec().rocket_jump_until = c.until;
        Entity* grenade = grenade_at(90.0f, 0.0f, 0.0f);
        quarnel::apply_damage(host.host(), victim, grenade, c.self ? victim : shooter, 5.0f,
                              "explosion");
        std::vector<std::string> lines;
        for (const auto& call : host.calls_named("host_ConsolePrint"))
            lines.push_back(call.args[0].s);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(Damage, DoorLikeEntityOnlyLosesHealth) {
    Entity* door = host.add_entity("func_door");
    door->health = 20.0f;
    door->die = record_die;
    door->client = host.client_of(victim);  // never read without the creature bits
    // Settings that would show if the record were read: 10 would be tripled to 30, and 15 of that
    // would come off the 50 armour points.
    rec().damage_flags = 2;
    rec().armor = 50.0f;
    rec().armor_absorb = 0.5f;
    for (const char* kind : {"inertial", "explosion"}) {
        quarnel::apply_damage(host.host(), door, shooter, shooter, 10.0f, kind);
        EXPECT_FLOAT_EQ(door->velocity[0], 0.0f);
        EXPECT_FLOAT_EQ(door->velocity[2], 0.0f);
        EXPECT_FLOAT_EQ(door->avelocity[1], 0.0f);
    }
    EXPECT_FLOAT_EQ(door->health, 0.0f);
    EXPECT_FLOAT_EQ(rec().armor, 50.0f);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].callback, "die");
    EXPECT_THAT(host.calls, IsEmpty());
}

TEST_F(Damage, CreatureWithoutItsRecordStillTakesHealthPushAndCallbacks) {
    victim->client = nullptr;
    victim->flags = 8 | 0x200;
    hit(5.0f);
    EXPECT_FLOAT_EQ(victim->health, 95.0f);
    EXPECT_FLOAT_EQ(victim->velocity[0], 30.0f);
    EXPECT_EQ(victim->flags & 0x200, 0);
    Entity* grenade = grenade_at(90.0f, 0.0f, 0.0f);
    // The victim is its own attacker here, the case that consults the rocket-jump time, so a null
    // record has to be tolerated there too.
    quarnel::apply_damage(host.host(), victim, grenade, victim, 5.0f, "explosion");
    EXPECT_FLOAT_EQ(victim->health, 90.0f);
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_EQ(g_seen.size(), 2u);
}

}  // namespace
