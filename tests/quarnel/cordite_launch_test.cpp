/*
 * Tests throwing a cordite grenade: what it costs, where and how fast it starts, what its entity
 * and flight record hold, and how a failed throw is undone. The fixture arms a player whose level
 * aim along +y makes forward speed and lift readable straight from the velocity. Each test calls
 * launch(), then checks the new entity, the ammunition count and the host's call log. Random parts
 * are checked by reading the coming draws before the throw, which ties the tests to the order in
 * which the launch draws them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc.h"
#include "cordite.h"
#include "firing_support.h"
#include "quarnel.h"
#include "random.h"
#include "recording_host.h"
#include "vec3.h"

namespace {

using frame::Vec3;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

// A player at (100, 200, 50) aiming level along +y: the launch point is (100, 210, 60).
class CorditeLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        frame::set_random_state(1);
        host.table.time = 3.0f;
        armed = firing_test::arm(host, quarnel::kModeCordite, 50, 10, "thrower");
        frame::vec_set(armed.player->origin, 100.0f, 200.0f, 50.0f);
        frame::vec_set(armed.player->view_angles, 0.0f, 90.0f, 0.0f);
        // Body pitch differs from the level view on purpose: the grenade's angles must come out as
        // (0, 90, 0), taken from the view.
        armed.player->angles[0] = 12.0f;
    }
    void TearDown() override {
        // Allocation is set back to normal first, so that a failure asked for by one test cannot
        // reach the next.
        frame::fail_allocations(0, 0);
        firing_test::end_live_grenades(host);
    }
    Entity* launch() {
        quarnel::cordite_launch(host.host(), armed.player);
        const auto spawns = host.calls_named("host_SpawnEntity");
        // Takes the first spawn in the log, so a test that throws more than once must clear the
        // calls before each throw.
        return spawns.empty() ? nullptr : firing_test::spawned_by(spawns[0]);
    }
    // The velocity split along the aim (forward) and its up axis.
    static std::pair<float, float> along_aim(const Entity* g) {
        return {g->velocity[1], g->velocity[2]};
    }

    RecordingHost host;
    firing_test::Armed armed{};
};

TEST_F(CorditeLaunch, InTheOpenThrowsFastWithDrawnLiftAndSpin) {
    const std::vector<float> r = firing_test::coming_draws(5);
    Entity* g = launch();
    ASSERT_NE(g, nullptr);

    EXPECT_THAT(host.texts_of("host_WriteByte"),
                ElementsAre("host_WriteByte(e1, 1, 63)", "host_WriteByte(e1, 1, 9)"));
    std::vector<std::string> order;
    for (const auto& call : host.calls)
        if (call.slot != "host_WriteByte") order.push_back(call.text);
    EXPECT_THAT(
        order, ElementsAre("host_SpawnEntity(e2)", "host_SetModel(e2, \"models\\grenade.mdl\")",
                           "host_SetSize(e2, 0, 0, 0, 0, 0, 0)", "host_SetOrigin(e2, 100, 210, 60)",
                           "host_PointContents((100 210 60))",
                           "host_Sound(e1, 1, \"weapons\\quarnel\\corditefire.wav\", 255, 1)"));

    EXPECT_EQ(armed.cordite->count, 9);
    EXPECT_EQ(g->owner, armed.player);
    EXPECT_EQ(g->movetype, 10);
    EXPECT_EQ(g->solid, 3);
    EXPECT_STREQ(g->classname, "cordite");
    // Lift is drawn before speed.
    const auto [forward, up] = along_aim(g);
    EXPECT_FLOAT_EQ(up, 150.0f + r[0] * 30.0f);
    EXPECT_FLOAT_EQ(forward, 900.0f + r[1] * 50.0f);
    EXPECT_NEAR(g->velocity[0], 0.0f, 1e-3f);
    EXPECT_THAT(std::vector<float>(g->angles, g->angles + 3), ElementsAre(0.0f, 90.0f, 0.0f));
    // Spin is drawn z, y, x.
    EXPECT_FLOAT_EQ(g->avelocity[2], (r[2] - 0.5f) * 600.0f);
    EXPECT_FLOAT_EQ(g->avelocity[1], (r[3] - 0.5f) * 600.0f);
    EXPECT_FLOAT_EQ(g->avelocity[0], (r[4] - 0.5f) * 600.0f);
    EXPECT_EQ(g->touch, quarnel::cordite_touch);
    EXPECT_EQ(g->think, quarnel::cordite_think);
    EXPECT_FLOAT_EQ(g->next_think, 3.08f);

    const quarnel::CorditeFlight* f = quarnel::flight_of(g);
    ASSERT_NE(f, nullptr);
    // The fuse runs 2.5 from the throw at 3, while the first think comes after 0.08.
    EXPECT_FLOAT_EQ(f->fuse_time, 5.5f);
    EXPECT_FLOAT_EQ(f->last_contents, -1.0f);
    EXPECT_FLOAT_EQ(f->spin_scale, 0.8f);
    EXPECT_FLOAT_EQ(f->liquid_factor, 2.0f);
    EXPECT_FLOAT_EQ(f->liquid_entry_point.y, 210.0f);
    EXPECT_FLOAT_EQ(f->liquid_entry_point.z, 60.0f);
    EXPECT_FALSE(f->has_bounced);
    EXPECT_FALSE(f->has_touched);
}

TEST_F(CorditeLaunch, SpeedStaysWithinItsBoundsOverManyThrows) {
    // One round for each of the 200 throws, since a throw with none left yields no entity.
    armed.cordite->count = 200;
    for (int i = 0; i < 200; ++i) {
        host.clear_calls();
        Entity* g = launch();
        const auto [forward, up] = along_aim(g);
        ASSERT_GE(forward, 900.0f);
        ASSERT_LE(forward, 950.0f);
        ASSERT_GE(up, 150.0f);
        ASSERT_LE(up, 180.0f);
        for (float spin : g->avelocity) {
            ASSERT_GE(spin, -300.0f);
            ASSERT_LE(spin, 300.0f);
        }
        // Ends the grenade within the pass, so that live grenades do not pile up over the 200
        // throws.
        quarnel::end_grenade(host.host(), g);
        host.end_frame();
    }
}

TEST_F(CorditeLaunch, LiquidAtTheLaunchPointDecidesTheSpeed) {
    struct Case {
        int32_t at_launch_point, at_player;
        bool slow;
    };
    const Case cases[] = {
        {-3, -1, true}, {-4, -1, true}, {-5, -1, true}, {-1, -3, false}, {-2, -3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at_launch_point);
        host.clear_calls();
        host.contents_fn = [&](const float* p) {
            // The player stands at y = 200 and the launch point is at y = 210, so a border at 205
            // gives the two places different contents. Only the launch point counts: a player in
            // water who throws into the open still throws fast.
            return p[1] >= 205.0f ? c.at_launch_point : c.at_player;
        };
        const float first_draw = firing_test::coming_draws(1)[0];
        Entity* g = launch();
        const auto [forward, up] = along_aim(g);
        if (c.slow) {
            EXPECT_FLOAT_EQ(forward, 500.0f);
            EXPECT_FLOAT_EQ(up, 50.0f);
            // No speed draws: the spin takes the first ones.
            EXPECT_FLOAT_EQ(g->avelocity[2], (first_draw - 0.5f) * 600.0f);
        } else {
            EXPECT_GE(forward, 900.0f);
        }
        quarnel::end_grenade(host.host(), g);
        host.end_frame();
    }
}

TEST_F(CorditeLaunch, LastRoundThrowsAndTheDisplayShowsZero) {
    armed.cordite->count = 1;
    ASSERT_NE(launch(), nullptr);
    // The round is taken before the display is updated, so the last throw sends 0.
    EXPECT_EQ(armed.cordite->count, 0);
    EXPECT_THAT(host.texts_of("host_WriteByte"),
                ElementsAre("host_WriteByte(e1, 1, 63)", "host_WriteByte(e1, 1, 0)"));
}

TEST_F(CorditeLaunch, NothingToThrowDoesNothingAtAll) {
    struct Case {
        const char* what;
        int32_t count;
        bool linked;
    };
    const Case cases[] = {{"empty", 0, true}, {"below zero", -3, true}, {"no link", 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        armed.cordite->count = c.count;
        // A weapon without linked ammunition throws nothing even though the count of 10 would be
        // enough.
        armed.weapon->item.ammo = c.linked ? &armed.cordite->item : nullptr;
        EXPECT_EQ(launch(), nullptr);
        EXPECT_THAT(host.calls, IsEmpty());
        EXPECT_EQ(armed.cordite->count, c.count);
    }
}

TEST_F(CorditeLaunch, NoEntityGivesTheRoundBack) {
    // The round is paid before the entity is asked for, so the display first shows 9 and then 10
    // again once the round is given back.
    host.spawn_failures = 1;
    EXPECT_EQ(launch(), nullptr);
    EXPECT_EQ(armed.cordite->count, 10);
    EXPECT_THAT(host.texts_of("host_WriteByte"),
                ElementsAre("host_WriteByte(e1, 1, 63)", "host_WriteByte(e1, 1, 9)",
                            "host_WriteByte(e1, 1, 63)", "host_WriteByte(e1, 1, 10)"));
    EXPECT_THAT(host.calls_named("host_Sound"), IsEmpty());
}

TEST_F(CorditeLaunch, NoRecordRemovesTheGrenadeAndGivesTheRoundBack) {
    // The entity comes from the host and still spawns; what fails is the allocation of its flight
    // record. The launch then has to remove the entity, give the round back and print the message.
    frame::fail_allocations(0, 1);
    Entity* g = launch();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(host.is_removed(g));
    EXPECT_EQ(g->client, nullptr);
    EXPECT_EQ(armed.cordite->count, 10);
    const auto prints = host.calls_named("host_ConsolePrint");
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].args[0].s, "Unable to malloc %s.\n");
    EXPECT_EQ(prints[0].args[1].s, "Unable to malloc cordite.\n");
    EXPECT_THAT(host.calls_named("host_Sound"), IsEmpty());
    // The record is made before the model is set, so a throw that fails here leaves no
    // half-dressed grenade and no firing sound.
    EXPECT_THAT(host.calls_named("host_SetModel"), IsEmpty());
}

}  // namespace
