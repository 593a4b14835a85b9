/*
 * Follows a pulse burst, in which one spawned bolt entity fires up to five rounds 0.06 seconds
 * apart. The first round runs inside the fire call, and the others run from the bolt's think as
 * the host's clock advances. A round looks up the owner, the weapon in hand and its ammo link
 * afresh, takes one bullet, traces a line and then marks or damages what was struck. The bolt
 * carries the rounds left and a struck bit between rounds, and is removed when the burst ends or a
 * round cannot be fired.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "firing_support.h"
#include "quarnel.h"
#include "random.h"
#include "recording_host.h"

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

constexpr const char* kFireSound =
    "host_Sound(e1, 1, \"weapons\\quarnel\\pulsefire2.wav\", 255, 1)";

std::string vec_text(float x, float y, float z) {
    // The %g format drops trailing zeros, so 1.0 becomes 1; the result has to match the recorder's
    // text exactly because the two are compared as strings.
    char text[128];
    std::snprintf(text, sizeof text, "(%g %g %g)", static_cast<double>(x), static_cast<double>(y),
                  static_cast<double>(z));
    return text;
}

// A player at the origin aiming along +x: the eye is (8, 0, 16), the line ends 2000 further.
class PulseBurst : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed random state makes the particle jitter the same on each run.
        frame::set_random_state(1);
        host.table.time = 2.0f;
        armed = firing_test::arm(host, quarnel::kModePulse, 50, 10, "shooter");
        // One-frame ranges: no animation driver joins the spawned entities.
        for (auto& range : quarnel::g_anims) range = {};
        // Every trace answers from `struck` and notes when it ran.
        host.trace_fn = [this](const float*, const float* end, int32_t, Entity*, TraceResult* r) {
            // struck and struck_at are read when the trace runs, not when the handler is
            // installed, so a test can set them at any point before firing. The noted clock values
            // are what the timing checks use.
            round_times.push_back(host.table.time);
            *r = struck != nullptr ? RecordingHost::hit(struck, struck_at)
                                   : RecordingHost::miss(end);
        };
    }
    void strike_at(float x, float y, float z) {
        struck_at[0] = x;
        struck_at[1] = y;
        struck_at[2] = z;
    }
    // The first argument is null, so the fire has to find all it needs through the player.
    void fire() { quarnel::quarnel_fire(nullptr, host.host(), armed.player); }
    void fire_and_finish() {
        fire();
        host.end_frame();
        // The four remaining rounds are due within 0.24 seconds, so one second more covers the
        // whole burst and the bolt's removal.
        host.run_thinks_until(host.table.time + 1.0f);
    }
    ClientRecord& rec() { return *host.client_of(armed.player); }
    // Calls of `slot` sent to every client (destination 0).
    std::vector<std::string> to_everyone(const std::string& slot) {
        std::vector<std::string> out;
        for (const auto& call : host.calls_named(slot))
            if (call.args[1].i == 0) out.push_back(call.text);
        return out;
    }
    // The bolt is the first entity the fire spawned.
    Entity* bolt() {
        // Read from the recorded calls, so it has to be used before clear_calls drops the spawn.
        // Tests also look at the bolt after its removal, which relies on the host keeping removed
        // entities readable.
        return static_cast<Entity*>(
            const_cast<void*>(host.calls_named("host_SpawnEntity")[0].args[0].p));
    }

    RecordingHost host;
    firing_test::Armed armed{};
    // Null makes the traces miss.
    Entity* struck = nullptr;
    float struck_at[3] = {0.0f, 0.0f, 0.0f};
    std::vector<float> round_times;
};

TEST_F(PulseBurst, AtAWallMarksEveryImpact) {
    struck = host.world();
    strike_at(64.0f, 5.0f, 16.0f);
    fire_and_finish();

    ASSERT_EQ(round_times.size(), 5u);
    // Rounds fall at 2.00, 2.06, 2.12, 2.18 and 2.24. The tolerance allows for rounding as the
    // step is added in floats.
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(round_times[i], 2.0f + 0.06f * i, 1e-5f);
    EXPECT_THAT(host.texts_of("host_TraceLine"),
                Each("host_TraceLine((8 0 16), (2008 0 16), 0, e1)"));
    // A round sends four bytes in order: two for the shooter's display, then two of the mark for
    // everyone. The count shown is the one after the bullet is taken, so it runs from 49 down to
    // 45.
    std::vector<std::string> bytes, coords;
    for (int i = 0; i < 5; ++i) {
        // The refreshed ammo display of the round comes before its mark.
        bytes.insert(bytes.end(), {"host_WriteByte(e1, 1, 63)",
                                   "host_WriteByte(e1, 1, " + std::to_string(49 - i) + ")",
                                   "host_WriteByte(e1, 0, 23)", "host_WriteByte(e1, 0, 19)"});
        coords.insert(coords.end(), {"host_WriteCoord(e1, 0, 64)", "host_WriteCoord(e1, 0, 5)",
                                     "host_WriteCoord(e1, 0, 16)"});
    }
    EXPECT_EQ(host.texts_of("host_WriteByte"), bytes);
    EXPECT_EQ(host.texts_of("host_WriteCoord"), coords);
    EXPECT_THAT(host.calls_named("host_Particles"), IsEmpty());
    EXPECT_THAT(host.texts_of("host_Sound"), ElementsAre(kFireSound));
    EXPECT_EQ(rec().shots_fired, 5);
    // The world counts as struck for the bolt but not as a hit for the shooter's record.
    EXPECT_EQ(rec().shots_hit, 0);
    EXPECT_EQ(armed.pulse->count, 45);
    // Still 2 after five impacts: the struck bit is set again each time, not added up.
    EXPECT_FLOAT_EQ(bolt()->effects, 2.0f);
    EXPECT_TRUE(host.is_removed(bolt()));
}

TEST_F(PulseBurst, AtAPlayerSpraysDamagesAndPushesEveryRound) {
    Entity* victim = host.add_player("victim");
    victim->origin[0] = 100.0f;
    struck = victim;
    strike_at(100.0f, 0.0f, 16.0f);
    // Ten draws for the particles of the first round, right-hand jitter first.
    const std::vector<float> r = firing_test::coming_draws(10);
    fire_and_finish();

    const auto particles = host.calls_named("host_Particles");
    // Five particles for each of five rounds. The loop below checks the first round's directions,
    // because later rounds use draws beyond the ten read ahead.
    ASSERT_EQ(particles.size(), 25u);
    for (int i = 0; i < 5; ++i) {
        // Centres a draw from 0 to 1 on zero and scales it to at most 0.04 either way: 0.75 gives
        // 0.02. The side value is negated below because, facing +x, the right-hand direction is
        // -y.
        const float side = (r[2 * i] - 0.5f) * 0.08f;
        const float lift = (r[2 * i + 1] - 0.5f) * 0.08f;
        EXPECT_EQ(particles[i].text,
                  "host_Particles((100 0 16), " + vec_text(1.0f, -side, lift) + ", 7, 8)");
    }
    // Five rounds of 5 damage each bring the victim from 100 to 75.
    EXPECT_FLOAT_EQ(victim->health, 75.0f);
    EXPECT_GT(victim->velocity[0], 0.0f);
    EXPECT_EQ(host.table.damage_attacker, armed.player);
    // The player is named as inflictor too, not the bolt.
    EXPECT_EQ(host.table.damage_inflictor, armed.player);
    EXPECT_EQ(rec().shots_fired, 5);
    EXPECT_EQ(rec().shots_hit, 5);
    // A struck player gets no impact mark; the display bytes are left out because they go to the
    // shooter alone.
    EXPECT_THAT(to_everyone("host_WriteByte"), IsEmpty());
    EXPECT_FLOAT_EQ(bolt()->effects, 2.0f);
}

TEST_F(PulseBurst, ShootableDoorGetsParticlesAndTheMark) {
    Entity* door = host.add_entity("func_door");
    door->solid = 4;
    // Taking damage is what brings the particles and the hit. A door shows that this does not rule
    // out the mark, which a player is spared.
    door->takes_damage = 1.0f;
    door->health = 100.0f;
    struck = door;
    strike_at(40.0f, 0.0f, 16.0f);
    // No time passes after this call, so the counts below belong to one round: 5 particles, 5
    // damage, one hit.
    fire();
    EXPECT_EQ(host.calls_named("host_Particles").size(), 5u);
    EXPECT_FLOAT_EQ(door->health, 95.0f);
    EXPECT_THAT(host.texts_of("host_WriteByte"),
                ElementsAre("host_WriteByte(e1, 1, 63)", "host_WriteByte(e1, 1, 49)",
                            "host_WriteByte(e1, 0, 23)", "host_WriteByte(e1, 0, 19)"));
    EXPECT_EQ(rec().shots_hit, 1);
}

TEST_F(PulseBurst, AnEntityThatTakesNoDamageGetsOnlyTheMark) {
    Entity* crate = host.add_entity("misc_crate");
    // takes_damage stays unset, so health alone must not make the crate a target.
    crate->solid = 2;
    crate->health = 100.0f;
    struck = crate;
    strike_at(40.0f, 0.0f, 16.0f);
    fire();
    EXPECT_THAT(host.calls_named("host_Particles"), IsEmpty());
    EXPECT_FLOAT_EQ(crate->health, 100.0f);
    EXPECT_THAT(host.texts_of("host_WriteCoord"),
                ElementsAre("host_WriteCoord(e1, 0, 40)", "host_WriteCoord(e1, 0, 0)",
                            "host_WriteCoord(e1, 0, 16)"));
    EXPECT_EQ(rec().shots_hit, 0);
    EXPECT_FLOAT_EQ(bolt()->effects, 2.0f);
}

TEST_F(PulseBurst, AtNothingStillCostsEveryBullet) {
    fire_and_finish();
    EXPECT_EQ(round_times.size(), 5u);
    EXPECT_EQ(armed.pulse->count, 45);
    EXPECT_EQ(rec().shots_fired, 5);
    EXPECT_THAT(to_everyone("host_WriteByte"), IsEmpty());
    EXPECT_THAT(host.calls_named("host_Particles"), IsEmpty());
    // A miss leaves the struck bit clear, although each round still costs a bullet and counts as
    // fired.
    EXPECT_FLOAT_EQ(bolt()->effects, 0.0f);
    EXPECT_TRUE(host.is_removed(bolt()));
}

TEST_F(PulseBurst, EveryRoundRefreshesTheAmmoDisplay) {
    armed.pulse->count = 7;
    fire_and_finish();
    std::vector<std::string> expected;
    // The burst starts with 7 bullets, so the five refreshes show 6 down to 2.
    for (int left = 6; left >= 2; --left)
        expected.insert(expected.end(), {"host_WriteByte(e1, 1, 63)",
                                         "host_WriteByte(e1, 1, " + std::to_string(left) + ")"});
    EXPECT_EQ(host.texts_of("host_WriteByte"), expected);
}

TEST_F(PulseBurst, ThreeBulletsGiveThreeRoundsAndTheBoltEndsAtTheFourth) {
    armed.pulse->count = 3;
    fire();
    Entity* b = bolt();
    // The rounds at 2.00, 2.06 and 2.12 use up the bullets, but the bolt does not notice until its
    // next think at 2.18, so it must still exist at 2.17.
    host.run_thinks_until(2.17f);
    EXPECT_FALSE(host.is_removed(b));
    host.run_thinks_until(3.0f);
    ASSERT_EQ(round_times.size(), 3u);
    EXPECT_NEAR(round_times[2], 2.12f, 1e-5f);
    EXPECT_EQ(armed.pulse->count, 0);
    EXPECT_TRUE(host.is_removed(b));
    EXPECT_EQ(host.calls_named("host_RemoveEntity").size(), 1u);
    EXPECT_EQ(rec().shots_fired, 3);
}

TEST_F(PulseBurst, NoBulletsRemovesTheBoltInsideTheFireCall) {
    armed.pulse->count = 0;
    fire();
    // The first round runs within the fire call, so an empty count removes the bolt before that
    // call returns.
    EXPECT_TRUE(host.is_removed(bolt()));
    EXPECT_THAT(host.calls_named("host_TraceLine"), IsEmpty());
    EXPECT_THAT(host.calls_named("host_Sound"), IsEmpty());
    EXPECT_EQ(rec().shots_fired, 0);
}

TEST_F(PulseBurst, ReselectMidBurstDrawsTheRestFromCordite) {
    fire();
    host.end_frame();
    // Switching the mode moves the weapon's ammo link, and the bolt reads that link anew for each
    // round: one round comes from pulse, 50 to 49, and four from cordite, 10 to 6.
    quarnel::toggle_ammo_mode(host.host(), armed.player, armed.weapon);
    host.run_thinks_until(3.0f);
    EXPECT_EQ(round_times.size(), 5u);
    EXPECT_EQ(armed.pulse->count, 49);
    EXPECT_EQ(armed.cordite->count, 6);
    EXPECT_EQ(host.calls_named("host_SpawnEntity").size(), 1u);
}

TEST_F(PulseBurst, OnlyTheFirstRoundSounds) {
    armed.pulse->count = 1;
    fire_and_finish();
    EXPECT_THAT(host.texts_of("host_Sound"), ElementsAre(kFireSound));
    armed.pulse->count = 5;
    host.clear_calls();
    Entity* b = host.add_entity("bolt");
    b->owner = armed.player;
    // A full burst starts at 5, so 4 marks a later round, which stays silent.
    b->rounds_left = 4.0f;
    quarnel::pulse_bolt_think(host.host(), b);
    EXPECT_THAT(host.calls_named("host_Sound"), IsEmpty());
}

TEST_F(PulseBurst, StruckBitKeepsTheOtherBitsOfTheTruncatedEffects) {
    struck = host.world();
    Entity* b = host.add_entity("bolt");
    b->owner = armed.player;
    b->rounds_left = 5.0f;
    // The fraction is cut off before the bit is set: 4.75 becomes 4, and adding bit 2 makes 6.
    b->effects = 4.75f;
    quarnel::pulse_bolt_think(host.host(), b);
    EXPECT_FLOAT_EQ(b->effects, 6.0f);
    EXPECT_FLOAT_EQ(b->rounds_left, 4.0f);
    EXPECT_FLOAT_EQ(b->next_think, 2.06f);
}

// Each of these ends the burst at the round that finds it: no round, no sound.
TEST_F(PulseBurst, RoundWithoutUsableAmmoEndsTheBurst) {
    QuarnelItem* foreign = firing_test::add_item(host, armed.player, "weapon_midas", 0);
    // The foreign weapon links to real pulse ammunition, so a round that checked the link alone
    // would wrongly fire from it.
    foreign->item.use = nullptr;
    foreign->item.ammo = &armed.pulse->item;
    struct Case {
        const char* what;
        InventoryItem* weapon;
        InventoryItem* link;
        int32_t count;
        bool owned;
        bool has_record = true;
    };
    // Each row spoils one condition and keeps the others usable, so a missing check shows up in
    // its own row. The count of -2 shows that testing for exactly zero would not be enough.
    const Case cases[] = {
        {"no weapon in hand", nullptr, &armed.pulse->item, 50, true},
        {"another plug-in's weapon", &foreign->item, &armed.pulse->item, 50, true},
        {"no ammo link", &armed.weapon->item, nullptr, 50, true},
        {"count below zero", &armed.weapon->item, &armed.pulse->item, -2, true},
        {"no owner", &armed.weapon->item, &armed.pulse->item, 50, false},
        {"an owner without a client record", &armed.weapon->item, &armed.pulse->item, 50, true,
         false},
    };
    // Kept so that the record can be put back right after the think; rec() dereferences it in the
    // checks that follow.
    void* const record = armed.player->client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.clear_calls();
        armed.player->current_weapon = c.weapon;
        armed.weapon->item.ammo = c.link;
        armed.pulse->count = c.count;
        Entity* b = host.add_entity("bolt");
        b->owner = c.owned ? armed.player : nullptr;
        b->rounds_left = 5.0f;
        armed.player->client = c.has_record ? record : nullptr;
        quarnel::pulse_bolt_think(host.host(), b);
        armed.player->client = record;
        EXPECT_THAT(host.texts_of("host_RemoveEntity"),
                    ElementsAre("host_RemoveEntity(e" + std::to_string(host.id_of(b)) + ")"));
        // The removal is the single host call: no trace, sound or display update comes before it,
        // and the ammunition is left as it was.
        EXPECT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(armed.pulse->count, c.count);
        EXPECT_EQ(rec().shots_fired, 0);
    }
}

}  // namespace
