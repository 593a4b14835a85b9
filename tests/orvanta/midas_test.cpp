/*
 * Runs the shared small-plugin tests on weapon_midas and adds tests for its delayed touch. Firing
 * sets the next-attack time and the player's frame at once, and spawns an entity whose think, 0.7
 * s later, traces a short line, emits particles and holds a suitable target. The tests therefore
 * fire first, then advance the recording host's clock and read the calls it logged. Expected times
 * build on the clock value the fixture leaves behind.
 */
#include "small_plugin_suite.h"

extern "C" void weapon_midas(HostTable* host, Entity* entity);

namespace small_suite {

// The values are positional, and several neighbours are strings, so two swapped entries would
// still compile. The 1.1f is the same delay the tests below see between a shot and
// attack_finished.
const SmallPluginFacts kMidasFacts{"weapon_midas",
                                   "midas",
                                   "select_midas",
                                   "models/midasglove.mdl",
                                   "weapons\\midas\\midaspickup.wav",
                                   "You don't have a midas!\n",
                                   1.1f,
                                   true,
                                   weapon_midas};

INSTANTIATE_TEST_SUITE_P(Midas, SmallPlugin, ::testing::Values(kMidasFacts));

// The midas's own part: the touch 0.7 s after the trigger.
class MidasTouch : public SmallPlugin {
protected:
    // Leaves the weapon selected, the clock at 3.0 and the call log empty, so a shot gives
    // attack_finished 3.0 + 1.1 = 4.1 and a touch at 3.0 + 0.7 = 3.7.
    MidasTouch() {
        give(player);
        select(player);
        host.run_thinks_until(3.0f);
        host.clear_calls();
    }
    // Calls the item directly, so a test can shoot again before attack_finished has passed.
    void fire() { item()->use(nullptr, host.host(), player); }
    // The touch entity is the one spawned entity that is no animation driver.
    Entity* touch_entity() {
        // The first match wins, so an earlier touch must have run and gone before a test asks for
        // a new one. Null means that no touch is pending.
        for (Entity* e : host.spawned())
            if (e != player->anim_driver) return e;
        return nullptr;
    }
};

TEST_P(MidasTouch, FireSchedulesTheTouchAndPlaysShoot) {
    fire();
    EXPECT_FLOAT_EQ(client()->attack_finished, 4.1f);
    EXPECT_EQ(player->frame, 3.0f);
    Entity* touch = touch_entity();
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch->owner, player);
    EXPECT_FLOAT_EQ(touch->next_think, 3.7f);
    EXPECT_EQ(player->anim_driver->owner, player) << "its own driver besides the touch";

    // Drops the calls made by the shot itself, so that the lists below hold only what the touch
    // does.
    host.clear_calls();
    host.run_thinks_until(3.7f);
    const std::string t = host.text_of(touch);
    // With the player at the origin the line starts 32 ahead and 20 up and runs 16 further. The
    // touch entity itself is the last argument.
    EXPECT_THAT(host.texts_of("host_TraceLine"),
                ElementsAre("host_TraceLine((32 0 20), (48 0 20), 0, " + t + ")"));
    EXPECT_THAT(host.texts_of("host_Particles"),
                ElementsAre("host_Particles((32 0 20), (4 0 -1), 9, 100)"));
    EXPECT_THAT(host.texts_of("host_Sound"), IsEmpty());
    EXPECT_TRUE(host.is_removed(touch));
}

TEST_P(MidasTouch, DelaysFromTheShotRoundOnce) {
    // At these times a float 1.1 or 0.7 added to the clock lands one step off.
    struct Case {
        float time, next_shot, touch_at;
    };
    for (const Case& c : {Case{0.07f, 1.17f, 0.77f}, Case{0.02f, 1.12f, 0.72f}}) {
        SCOPED_TRACE(c.time);
        host.table.time = c.time;
        fire();
        // Exact comparison is needed here: EXPECT_FLOAT_EQ tolerates 4 units in the last place and
        // would hide an error of one step.
        EXPECT_EQ(client()->attack_finished, c.next_shot);
        ASSERT_NE(touch_entity(), nullptr);
        EXPECT_EQ(touch_entity()->next_think, c.touch_at);
        // Lets this touch run out before the next case sets the clock back, or touch_entity()
        // could return the old one.
        host.run_thinks_until(c.time + 1.0f);
    }
}

TEST_P(MidasTouch, TouchLineFollowsTheView) {
    player->origin[0] = 10.0f;
    player->origin[1] = 20.0f;
    player->origin[2] = 30.0f;
    player->view_angles[1] = 90.0f;
    fire();
    host.run_thinks_until(3.7f);
    ASSERT_THAT(host.calls_named("host_TraceLine"), testing::SizeIs(1));
    // A yaw of 90 turns forward into +y: the start is 20 + 32 = 52 and the end 52 + 16 = 68, while
    // the height is 30 + 20 = 50.
    EXPECT_THAT(host.calls_named("host_TraceLine")[0].text,
                testing::StartsWith("host_TraceLine((10 52 50), (10 68 50), 0, "));
    EXPECT_THAT(host.texts_of("host_Particles"),
                ElementsAre(testing::StartsWith("host_Particles((10 52 50), (")));
}

TEST_P(MidasTouch, HoldsCreaturesItReaches) {
    struct Case {
        int32_t flags;
        bool held;
    };
    // Either bit, 0x20 or 0x2000, is enough to be held; both together act the same, and other
    // flags or none leave the target alone.
    for (const Case& c : {Case{0x20, true}, Case{0x2000, true}, Case{0x2020, true},
                          Case{0x8, false}, Case{0, false}}) {
        SCOPED_TRACE(c.flags);
        Entity* target = host.add_entity("monster");
        target->flags = c.flags;
        target->next_think = host.table.time + 100.0f;  // not due during the test
        const float end[3] = {40, 0, 20};
        host.trace_answers.push_back(RecordingHost::hit(target, end));
        host.clear_calls();
        const float fired = host.table.time;
        fire();
        host.run_thinks_until(fired + 0.7f);
        // The hold counts 10 s from the touch, not from the shot: fired at 3.0, touched at 3.7,
        // next think at 13.7. A target not held keeps its 103.0.
        EXPECT_FLOAT_EQ(target->next_think, c.held ? fired + 10.7f : fired + 100.0f);
        if (c.held)
            EXPECT_THAT(host.texts_of("host_Sound"),
                        ElementsAre("host_Sound(e1, 2, \"weapons/midastouch.wav\", 255, 1)"));
        else
            EXPECT_THAT(host.texts_of("host_Sound"), IsEmpty());
        EXPECT_EQ(host.calls_named("host_Particles").size(), 1u) << "in every case";
        host.run_thinks_until(host.table.time + 2.0f);
    }
}

// The touches fall due at 3.7 and 4.0, so the second shot comes while the first touch is pending
// and must not replace it.
TEST_P(MidasTouch, ShotsCloserThanTheDelayEachGetTheirTouch) {
    fire();
    host.run_thinks_until(3.3f);
    fire();
    host.run_thinks_until(4.5f);
    EXPECT_EQ(host.calls_named("host_TraceLine").size(), 2u);
    EXPECT_EQ(host.calls_named("host_Particles").size(), 2u);
    EXPECT_THAT(host.spawned(), IsEmpty());
}

TEST_P(MidasTouch, NoEntityNoTouch) {
    // One failure suffices only while the touch is the first entity a shot spawns. The attack
    // delay and the frame must be set even so.
    host.spawn_failures = 1;
    fire();
    EXPECT_FLOAT_EQ(client()->attack_finished, 4.1f);
    EXPECT_EQ(player->frame, 3.0f);
    host.run_thinks_until(5.0f);
    EXPECT_THAT(host.calls_named("host_TraceLine"), IsEmpty());
}

TEST_P(MidasTouch, TouchWithoutOwnerOnlyRemovesItself) {
    fire();
    Entity* touch = touch_entity();
    touch->owner = nullptr;
    host.clear_calls();
    // Called by hand rather than through the clock, so no other think adds to the log and the
    // single call left is the removal.
    touch->think(host.host(), touch);
    EXPECT_THAT(host.calls, testing::SizeIs(1));
    EXPECT_TRUE(host.is_removed(touch));
}

// MidasTouch is a test suite of its own, so the instantiation for SmallPlugin does not cover it;
// the shared tests are not repeated here.
INSTANTIATE_TEST_SUITE_P(Midas, MidasTouch, ::testing::Values(kMidasFacts));

}  // namespace small_suite
