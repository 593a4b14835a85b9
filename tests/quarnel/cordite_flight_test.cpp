/*
 * Tests a cordite grenade between its launch and its end: bounces, coming to rest, being kicked,
 * moving through liquids, and the fuse. The fixture throws a real grenade through cordite_launch
 * and then plays the engine's part, setting clock, position and velocity by hand before it calls
 * the touch, think or liquid function. State carries over from call to call in the flight record,
 * such as the last touch point, the last contents and the next wander time, so many tests need a
 * first call to set the scene for the second.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cordite.h"
#include "firing_support.h"
#include "quarnel.h"
#include "random.h"
#include "recording_host.h"
#include "vec3.h"

namespace {

using frame::Vec3;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

// The entity is fixed as e2, so this text matches only the first grenade of a test. Tests that run
// SetUp again build theirs with call(), which looks the id up.
std::string bounce(int n, int volume) {
    return "host_Sound(e2, 0, \"weapons\\quarnel\\corditebounce" + std::to_string(n) + ".wav\", " +
           std::to_string(volume) + ", 1)";
}

// A grenade thrown at time 1 by a player at the origin aiming along +x.
class CorditeFlight : public ::testing::Test {
protected:
    // Some tests call this again inside a loop to get a fresh grenade. The clock goes back to 1
    // each time, so the fuse time comes out the same.
    void SetUp() override {
        frame::set_random_state(1);
        host.table.time = 1.0f;
        armed = firing_test::arm(host, quarnel::kModeCordite, 0, 10, "thrower");
        quarnel::cordite_launch(host.host(), armed.player);
        grenade = firing_test::spawned_by(host.calls_named("host_SpawnEntity")[0]);
        flight = quarnel::flight_of(grenade);
        wall = host.add_entity("func_wall");
        // Drops the launch's own calls, so tests see only what they cause, and a repeated SetUp
        // finds its own spawn at index 0.
        host.clear_calls();
    }
    void TearDown() override { firing_test::end_live_grenades(host); }
    void touch(Entity* other) { quarnel::cordite_touch(host.host(), grenade, other); }
    void think() { quarnel::cordite_think(host.host(), grenade); }
    void set_speed(float sp) { frame::vec_set(grenade->velocity, 0.0f, sp, 0.0f); }
    // The text of a recorded call whose first argument is the grenade.
    std::string call(const char* slot, const char* rest) const {
        std::string text(slot);
        text.append("(e").append(std::to_string(host.id_of(grenade))).append(rest);
        return text;
    }
    // A shift of 1 unit or more between two touches keeps the second one from counting as coming
    // to rest.
    void move_by(float dx) { grenade->origin[0] += dx; }

    RecordingHost host;
    firing_test::Armed armed{};
    Entity* grenade = nullptr;
    quarnel::CorditeFlight* flight = nullptr;
    Entity* wall = nullptr;
};

TEST_F(CorditeFlight, TouchingAPlayerOrCreatureExplodesAtOnce) {
    // Each bit is tried alone, since one of them is enough to set the grenade off.
    for (int32_t flags : {0x8, 0x20, 0x2000}) {
        SCOPED_TRACE(flags);
        // Explosion ends the grenade, so each pass throws another; its id changes, which is why
        // the sound text comes from call().
        SetUp();
        Entity* other = host.add_entity("creature");
        other->flags = flags;
        touch(other);  // still before its first think
        EXPECT_TRUE(host.is_removed(grenade));
        EXPECT_EQ(grenade->client, nullptr);
        EXPECT_EQ(host.texts_of("host_Sound")[0],
                  call("host_Sound", ", 0, \"weapons\\quarnel\\corditeexplode.wav\", 200, 1)"));
        host.end_frame();
    }
}

TEST_F(CorditeFlight, ThrowersOwnTouchExplodesItToo) {
    // These two fields make the next touch look like one at rest. The check for a player has to
    // come first, or the thrower would kick the grenade and not detonate it.
    flight->has_touched = true;
    flight->last_touch_point = Vec3(grenade->origin);  // resting: the owner still detonates
    touch(armed.player);
    EXPECT_TRUE(host.is_removed(grenade));
}

TEST_F(CorditeFlight, BounceSoundBandsOverlapBetween750And800) {
    struct Case {
        float speed;
        std::vector<std::string> sounds;
    };
    // At 800 two sounds play in one touch, at 750 only the quieter one, so the bands are separate
    // tests and not an else chain. At speed 0 nothing sounds, yet the bounce time is still noted.
    const std::vector<Case> cases = {
        {900.0f, {bounce(4, 125)}},
        {850.0f, {bounce(2, 125)}},
        {800.0f, {bounce(2, 125), bounce(5, 100)}},
        {750.0f, {bounce(5, 100)}},
        {600.0f, {bounce(6, 100)}},
        {500.0f, {bounce(6, 100)}},
        {400.0f, {bounce(3, 75)}},
        {50.0f, {bounce(3, 75)}},
        {0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        host.clear_calls();
        host.table.time += 1.0f;  // past the rate limit
        move_by(10.0f);
        set_speed(c.speed);
        touch(wall);
        EXPECT_EQ(host.texts_of("host_Sound"), c.sounds);
        EXPECT_FLOAT_EQ(flight->last_bounce_time, host.table.time);
    }
}

TEST_F(CorditeFlight, BounceGivesSpinDrawnZYX) {
    set_speed(300.0f);
    // Looks ahead at the numbers the touch is going to draw, so this has to come right before it.
    // A draw of 1 would give a spin of 0.5 * 0.8 * 1400 = 560, a draw of 0 the same backwards.
    const std::vector<float> r = firing_test::coming_draws(3);
    touch(wall);
    EXPECT_FLOAT_EQ(grenade->avelocity[2], (r[0] - 0.5f) * 0.8f * 1400.0f);
    EXPECT_FLOAT_EQ(grenade->avelocity[1], (r[1] - 0.5f) * 0.8f * 1400.0f);
    EXPECT_FLOAT_EQ(grenade->avelocity[0], (r[2] - 0.5f) * 0.8f * 1400.0f);
}

TEST_F(CorditeFlight, FeedbackAtMostEveryTenthOfASecond) {
    set_speed(300.0f);
    touch(wall);
    const std::vector<float> spin(grenade->avelocity, grenade->avelocity + 3);
    host.clear_calls();

    // Only 0.05 after the first bounce: no sound and no new spin, and the noted time stays at 1.0.
    // If a refused bounce moved that time, a grenade rattling quickly would never sound again.
    host.table.time = 1.05f;
    move_by(10.0f);
    touch(wall);
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_THAT(std::vector<float>(grenade->avelocity, grenade->avelocity + 3),
                ElementsAreArray(spin));
    EXPECT_FLOAT_EQ(flight->last_bounce_time, 1.0f);

    // 0.15 after the last accepted bounce at 1.0, although only 0.1 after the refused one.
    host.table.time = 1.15f;
    move_by(10.0f);
    touch(wall);
    EXPECT_THAT(host.texts_of("host_Sound"), ElementsAre(bounce(3, 75)));
}

// The tenth is added in double: 0.11f lies below 0.01f + 0.1, the next float above it.
TEST_F(CorditeFlight, RateLimitEndsRightAfterATenthAddedInDouble) {
    host.table.time = 0.01f;
    set_speed(300.0f);
    touch(wall);
    host.clear_calls();
    // Added in float, 0.01f + 0.1f would round to 0.11f itself, and the limit would end one float
    // value earlier than it does here.
    host.table.time = 0.11f;
    move_by(10.0f);
    touch(wall);
    EXPECT_THAT(host.calls, IsEmpty());
    host.table.time = std::nextafter(0.11f, 1.0f);
    move_by(10.0f);
    touch(wall);
    EXPECT_THAT(host.texts_of("host_Sound"), ElementsAre(bounce(3, 75)));
}

TEST_F(CorditeFlight, SecondTouchWithoutMovingBringsItToRest) {
    set_speed(300.0f);
    grenade->angles[0] = 30.0f;
    touch(wall);
    host.table.time = 1.5f;
    // Half a unit is under the 1 unit that separates moving from resting. The clock is already
    // past the rate limit, so it is the rest that keeps the second touch silent.
    move_by(0.5f);
    touch(wall);
    EXPECT_THAT(std::vector<float>(grenade->velocity, grenade->velocity + 3),
                ElementsAre(0.0f, 0.0f, 0.0f));
    EXPECT_THAT(std::vector<float>(grenade->avelocity, grenade->avelocity + 3),
                ElementsAre(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(grenade->angles[0], 0.0f);
    // At rest, the feedback step only notes the time.
    EXPECT_THAT(host.calls_named("host_Sound").size(), 1u);
    EXPECT_FLOAT_EQ(flight->last_bounce_time, 1.5f);
    EXPECT_FALSE(host.is_removed(grenade));
}

TEST_F(CorditeFlight, OwnerWithoutPlayerBitsKicksTheRestingGrenade) {
    struct Case {
        float owner_speed;
        Vec3 velocity;
    };
    // The first row matches 320 * 2.2 = 704 forward and 100 + 320 / 2 = 260 up. An owner standing
    // still gives only the 100 up.
    const Case cases[] = {{320.0f, {704.0f, 0.0f, 260.0f}}, {0.0f, {0.0f, 0.0f, 100.0f}}};
    // With a player bit set, this touch would explode the grenade, as the thrower's own touch
    // does.
    armed.player->flags = 0;
    frame::vec_set(armed.player->origin, 50.0f, 60.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner_speed);
        host.clear_calls();
        frame::vec_set(armed.player->velocity, c.owner_speed, 0.0f, 0.0f);
        // Set again for each case, because the kick applies only to a grenade that already lies
        // still at its last touch point.
        flight->has_touched = true;
        flight->last_touch_point = Vec3(grenade->origin);
        const float feedback_before = flight->last_bounce_time;
        touch(armed.player);
        // The grenade is put 32 units in front of the owner at (50, 60, 0). It goes there for a
        // still owner as well, so the direction does not come from the owner's velocity.
        EXPECT_THAT(host.texts_of("host_SetOrigin"), ElementsAre("host_SetOrigin(e2, 82, 60, 0)"));
        EXPECT_FLOAT_EQ(grenade->velocity[0], c.velocity.x);
        EXPECT_FLOAT_EQ(grenade->velocity[1], c.velocity.y);
        EXPECT_FLOAT_EQ(grenade->velocity[2], c.velocity.z);
        EXPECT_THAT(host.calls_named("host_Sound"), IsEmpty());
        // A kick skips the feedback step altogether, unlike a resting touch, which still notes the
        // time.
        EXPECT_FLOAT_EQ(flight->last_bounce_time, feedback_before);
    }
}

TEST_F(CorditeFlight, EnteringWaterPrintsGravityOnceAndKeepsTheSpeed) {
    host.contents_fn = [](const float*) { return -3; };
    // Entry scales velocity and gravity by half the liquid factor. The launch sets the factor to
    // 2, so the scale is 1: the speed stays at 400 although the message speaks of a decrease.
    frame::vec_set(grenade->velocity, 400.0f, -20.0f, 30.0f);
    host.table.time = 1.08f;
    think();
    EXPECT_THAT(host.texts_of("host_ConsolePrint"),
                ElementsAre("host_ConsolePrint(\"gravity decreased to %f\n\", "
                            "\"gravity decreased to 1.000000\n\")"));
    EXPECT_THAT(host.texts_of("host_Sound"),
                ElementsAre("host_Sound(e2, 0, \"shared\\bloop4.wav\", 255, 1)"));
    EXPECT_FLOAT_EQ(grenade->gravity, 1.0f);
    EXPECT_THAT(std::vector<float>(grenade->velocity, grenade->velocity + 3),
                ElementsAre(400.0f, -20.0f, 30.0f));
    EXPECT_FLOAT_EQ(flight->last_contents, -3.0f);
    // Entry sets the wander time to now, which makes a re-aim due at the very next think.
    EXPECT_FLOAT_EQ(flight->next_wander_time, 1.08f);
    EXPECT_FLOAT_EQ(grenade->next_think, 1.18f);

    // The next think in the same water re-aims; no second entry.
    host.clear_calls();
    host.table.time = 1.18f;
    think();
    EXPECT_THAT(host.calls_named("host_ConsolePrint"), IsEmpty());
    EXPECT_THAT(host.calls_named("host_Sound"), IsEmpty());
    // The new time is 1.18 + 0.1 plus one draw between 0 and 1, hence 1.28 to 2.28.
    EXPECT_GE(flight->next_wander_time, 1.28f);
    EXPECT_LE(flight->next_wander_time, 2.28f);
}

TEST_F(CorditeFlight, EntryWithAnotherFactorScalesVelocityAndGravity) {
    // A factor of 1 makes the scale 0.5, so that scaling can be seen at all; with the launch value
    // of 2 it changes nothing.
    flight->liquid_factor = 1.0f;
    host.contents_fn = [](const float*) { return -5; };
    frame::vec_set(grenade->velocity, 400.0f, -20.0f, 30.0f);
    quarnel::cordite_liquid_update(host.host(), grenade);
    EXPECT_THAT(std::vector<float>(grenade->velocity, grenade->velocity + 3),
                ElementsAre(200.0f, -10.0f, 15.0f));
    EXPECT_FLOAT_EQ(grenade->gravity, 0.5f);
    EXPECT_EQ(host.calls_named("host_ConsolePrint")[0].args[1].s,
              "gravity decreased to 0.500000\n");

    // Staying: the horizontal velocity is damped by the factor, the vertical kept.
    flight->next_wander_time = host.table.time + 5.0f;
    quarnel::cordite_liquid_update(host.host(), grenade);
    EXPECT_THAT(std::vector<float>(grenade->velocity, grenade->velocity + 3),
                ElementsAre(100.0f, -5.0f, 15.0f));
}

TEST_F(CorditeFlight, ReaimNudgesTheVelocityTowardARandomPointAndSideways) {
    host.contents_fn = [](const float*) { return -4; };
    // Generator states whose third and fourth draws are low/high in all four ways.
    for (uint32_t state : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(state);
        // Makes the first update below count as an entry again, which stores the origin as entry
        // point and makes a re-aim due at once.
        flight->last_contents = -1.0f;
        frame::vec_set(grenade->origin, 0.0f, 0.0f, 0.0f);
        quarnel::cordite_liquid_update(host.host(), grenade);  // entry at the origin
        frame::vec_set(grenade->origin, 100.0f, 0.0f, 0.0f);   // drifted 100 along +x
        frame::vec_set(grenade->velocity, 10.0f, 20.0f, 30.0f);

        // Seeded after the entry, so that the ten draws read here are exactly those the second
        // update uses.
        frame::set_random_state(state);
        const std::vector<float> r = firing_test::coming_draws(10);
        quarnel::cordite_liquid_update(host.host(), grenade);

        const float reach = r[0] * 256.0f + 32.0f;
        const float height = 0.0f + (r[1] - 0.2f) * reach;
        // The target height replaces the stored entry height, so the next re-aim starts from there
        // and the height can wander.
        EXPECT_FLOAT_EQ(flight->liquid_entry_point.z, height);
        Vec3 dir(-100.0f, 0.0f, height);  // toward (0, 0, height)
        dir.normalize();
        // Heading of dir is 180 degrees: its side axis is (0, 1, 0), flipped per low draw.
        float side = 1.0f;
        if (r[2] < 0.5f) side = -side;
        if (r[3] < 0.5f) side = -side;
        const float s1 = r[4] * 240.0f;
        const float s2 = r[5] * 180.0f;
        EXPECT_NEAR(grenade->velocity[0], 10.0f + dir.x * s2, 1e-3f);
        EXPECT_NEAR(grenade->velocity[1], 20.0f + side * s1, 1e-3f);
        EXPECT_NEAR(grenade->velocity[2], 30.0f + dir.z * s2, 1e-3f);
        // Compared exactly: the tenth is a double, and the sum is cut to float only at the end.
        EXPECT_EQ(flight->next_wander_time, static_cast<float>((r[6] + host.table.time) + 0.1));
        EXPECT_FLOAT_EQ(grenade->avelocity[2], (r[7] - 0.5f) * 0.8f * 700.0f);
        EXPECT_FLOAT_EQ(grenade->avelocity[1], (r[8] - 0.5f) * 0.8f * 700.0f);
        EXPECT_FLOAT_EQ(grenade->avelocity[0], (r[9] - 0.5f) * 0.8f * 700.0f);
    }
}

TEST_F(CorditeFlight, OnlyBouncingAndTossedGrenadesWanderOrDamp) {
    host.contents_fn = [](const float*) { return -3; };
    flight->liquid_factor = 1.0f;
    // Uses up the entry, so the updates in the loop count as staying in the same liquid.
    quarnel::cordite_liquid_update(host.host(), grenade);
    struct Case {
        int32_t movetype;
        float vx_after, vy_after;
    };
    // Tossed: damped by half the factor (no re-aim is due); anything else: left alone.
    for (const Case& c : {Case{6, 5.0f, 10.0f}, Case{9, 10.0f, 20.0f}}) {
        SCOPED_TRACE(c.movetype);
        grenade->movetype = c.movetype;
        flight->next_wander_time = host.table.time + 5.0f;
        frame::vec_set(grenade->velocity, 10.0f, 20.0f, 30.0f);
        const uint32_t state = frame::random_state();
        quarnel::cordite_liquid_update(host.host(), grenade);
        EXPECT_THAT(std::vector<float>(grenade->velocity, grenade->velocity + 3),
                    ElementsAre(c.vx_after, c.vy_after, 30.0f));
        // An unchanged generator shows that no re-aim took place, since one would have drawn
        // numbers.
        EXPECT_EQ(frame::random_state(), state);
    }
}

TEST_F(CorditeFlight, PassingIntoAnotherLiquidIsANewEntry) {
    int32_t contents = -3;
    host.contents_fn = [&](const float*) { return contents; };
    quarnel::cordite_liquid_update(host.host(), grenade);
    // Liquid to liquid without air between: the code compares the contents with those seen last,
    // not merely whether the grenade is wet.
    contents = -4;
    move_by(40.0f);
    quarnel::cordite_liquid_update(host.host(), grenade);
    EXPECT_EQ(host.calls_named("host_Sound").size(), 2u);
    EXPECT_EQ(host.calls_named("host_ConsolePrint").size(), 2u);
    EXPECT_FLOAT_EQ(flight->liquid_entry_point.x, grenade->origin[0]);
    EXPECT_FLOAT_EQ(flight->last_contents, -4.0f);
}

TEST_F(CorditeFlight, LeavingRestoresGravityAndBoostsOnlyMissiles) {
    struct Case {
        int32_t movetype;
        float vx_after;
        int32_t liquid;  // water, slime and lava are left alike
    };
    // Movetype 10 is what the launch sets, and its speed stays at 100 on the way out; movetype 9
    // doubles to 200.
    const Case cases[] = {{10, 100.0f, -5}, {9, 200.0f, -5}, {9, 200.0f, -4}, {9, 200.0f, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.movetype << " in " << c.liquid);
        int32_t contents = c.liquid;
        host.contents_fn = [&](const float*) { return contents; };
        // The first update enters the liquid and the second leaves it. Gravity is set to 0.25 in
        // between, so that its return to 1 can be seen.
        flight->last_contents = -1.0f;
        quarnel::cordite_liquid_update(host.host(), grenade);
        grenade->gravity = 0.25f;
        grenade->movetype = c.movetype;
        frame::vec_set(grenade->velocity, 100.0f, 0.0f, 0.0f);
        contents = -1;
        quarnel::cordite_liquid_update(host.host(), grenade);
        EXPECT_FLOAT_EQ(grenade->gravity, 1.0f);
        EXPECT_FLOAT_EQ(grenade->velocity[0], c.vx_after);
        EXPECT_FLOAT_EQ(flight->last_contents, -1.0f);
    }
}

// The codes beside the liquids' (-5 to -3) are no liquid to leave.
TEST_F(CorditeFlight, ComingOutOfOtherContentsChangesNothing) {
    for (int32_t before : {-6, -2}) {
        SCOPED_TRACE(before);
        int32_t contents = before;
        host.contents_fn = [&](const float*) { return contents; };
        flight->last_contents = -1.0f;
        quarnel::cordite_liquid_update(host.host(), grenade);
        grenade->gravity = 0.25f;
        grenade->movetype = 9;
        frame::vec_set(grenade->velocity, 100.0f, 0.0f, 0.0f);
        contents = -1;
        quarnel::cordite_liquid_update(host.host(), grenade);
        EXPECT_FLOAT_EQ(grenade->gravity, 0.25f);
        EXPECT_FLOAT_EQ(grenade->velocity[0], 100.0f);
    }
}

TEST_F(CorditeFlight, FuseGoesOffAtTheThinkAt2Point58) {
    // Thrown at 1 with a fuse of 2.5, the grenade is due at 3.5. Thinks come at 1.08 and then
    // every 0.1, so the one at 3.48 is too early and the one at 3.58 explodes.
    host.run_thinks_until(3.57f);
    EXPECT_FALSE(host.is_removed(grenade));
    EXPECT_THAT(host.calls_named("host_RemoveEntity"), IsEmpty());
    host.run_thinks_until(3.59f);
    EXPECT_TRUE(host.is_removed(grenade));
    EXPECT_EQ(host.texts_of("host_Sound").back(),
              "host_Sound(e2, 0, \"weapons\\quarnel\\corditeexplode.wav\", 200, 1)");
}

// A think that comes exactly at the fuse time is already "at or past" it.
TEST_F(CorditeFlight, ThinkExactlyAtTheFuseTimeExplodes) {
    // The times are worked out here, before SetUp in the loop replaces the flight record they are
    // read from.
    const struct {
        float time;
        bool explodes;
    } cases[] = {
        {std::nextafter(flight->fuse_time, 0.0f), false},
        {flight->fuse_time, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.explodes);
        SetUp();
        host.table.time = c.time;
        think();
        EXPECT_EQ(host.is_removed(grenade), c.explodes);
        if (!c.explodes) {
            EXPECT_FLOAT_EQ(grenade->next_think, c.time + 0.1f);
        }
        host.end_frame();
    }
}

// Moving 1 unit exactly since the last touch is still moving; only less rests.
TEST_F(CorditeFlight, TouchExactlyOneUnitFromTheLastIsAMovingTouch) {
    const struct {
        float moved;
        bool rests;
    } cases[] = {
        {1.0f, false},
        {std::nextafter(1.0f, 0.0f), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved);
        SetUp();
        set_speed(300.0f);
        // Starting from zero keeps the distance exact, with no rounding to blur the limit of 1
        // unit.
        frame::vec_set(grenade->origin, 0.0f, 0.0f, 0.0f);
        touch(wall);
        host.table.time = 1.5f;  // past the feedback's rate limit
        frame::vec_set(grenade->origin, 0.0f, c.moved, 0.0f);
        touch(wall);
        EXPECT_EQ(grenade->velocity[1], c.rests ? 0.0f : 300.0f);
        // A moving touch sounds again; a resting one only notes the time.
        EXPECT_EQ(host.calls_named("host_Sound").size(), c.rests ? 1u : 2u);
        firing_test::end_live_grenades(host);
        host.end_frame();
    }
}

TEST_F(CorditeFlight, CallbacksWithoutAnOwnerEndTheGrenadeQuietly) {
    for (bool by_touch : {false, true}) {
        SCOPED_TRACE(by_touch);
        SetUp();
        grenade->owner = nullptr;
        // The touch comes from a player, which would explode a grenade that has an owner. Here the
        // removal is the only host call: no sound, no damage and no flash.
        if (by_touch)
            touch(armed.player);
        else
            think();
        EXPECT_THAT(host.texts_of("host_RemoveEntity"),
                    ElementsAre(call("host_RemoveEntity", ")")));
        EXPECT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(grenade->client, nullptr);
        host.end_frame();
    }
}

}  // namespace
