/*
 * Exercises the view animation against a recording host. set_animation shows the first frame at
 * once and, for a longer range, leaves the rest to a driver entity whose thinks step the player's
 * frame from the range stored in the client record. The later tests cover how such ranges are
 * found, by matching numbered frame names of a model set on a short-lived holder entity. Time
 * moves only when a test sets it or runs the thinks.
 */
#include "view_anim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_host.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

// Each test gets a fresh host with one player and the clock at 10, so the think times below are
// offsets from 10.
class Animation : public ::testing::Test {
protected:
    Animation() {
        player = host.add_player();
        host.table.time = 10.0f;
    }
    ClientRecord* client() { return host.client_of(player); }
    size_t spawns() const { return host.calls_named("host_SpawnEntity").size(); }

    RecordingHost host;
    Entity* player = nullptr;
};

// Frames 5, 6 and 7 show at 10.00, 10.05 and 10.10. The think that shows the last frame also
// unlinks and removes the driver, so no extra think follows.
TEST_F(Animation, PlaysEachFrameOnceThenTheDriverGoes) {
    frame::set_animation(host.host(), player, 5, 7, 0.05f);
    EXPECT_EQ(client()->anim_first, 5);
    EXPECT_EQ(client()->anim_last, 7);
    EXPECT_FLOAT_EQ(client()->anim_interval, 0.05f);
    EXPECT_EQ(player->frame, 5.0f);
    Entity* driver = player->anim_driver;
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->owner, player);
    EXPECT_EQ(driver->solid, 0);
    EXPECT_EQ(driver->movetype, 0);
    EXPECT_EQ(driver->takes_damage, 0.0f);
    EXPECT_FLOAT_EQ(driver->next_think, 10.05f);

    host.run_thinks_until(10.05f);
    EXPECT_EQ(player->frame, 6.0f);
    EXPECT_FALSE(host.is_removed(driver));
    host.run_thinks_until(10.10f);
    EXPECT_EQ(player->frame, 7.0f);
    EXPECT_TRUE(host.is_removed(driver));
    EXPECT_EQ(player->anim_driver, nullptr);
    EXPECT_EQ(driver->think, nullptr);
    EXPECT_EQ(driver->next_think, -1.0f);
    host.run_thinks_until(11.0f);
    EXPECT_EQ(player->frame, 7.0f) << "the last frame stays";
    EXPECT_EQ(spawns(), 1u);
}

// A single frame is simply shown, and a negative number at either end shows frame 0. No case
// leaves a driver behind, which is why one player can serve for all three.
TEST_F(Animation, OneFrameAndNegativeRangesNeedNoDriver) {
    struct Case {
        int32_t first, last;
        float frame;
    };
    for (const Case& c : {Case{3, 3, 3.0f}, Case{-1, 7, 0.0f}, Case{4, -2, 0.0f}}) {
        SCOPED_TRACE(c.first);
        frame::set_animation(host.host(), player, c.first, c.last, 0.05f);
        EXPECT_EQ(player->frame, c.frame);
        EXPECT_EQ(player->anim_driver, nullptr);
    }
    EXPECT_EQ(spawns(), 0u);
}

// A negative range does not remove the driver itself. It stays linked until its next think, which
// sees the range, leaves the frame at 0 and removes the driver.
TEST_F(Animation, NegativeRangeLeavesARunningDriverToEndItself) {
    struct Case {
        int32_t first, last;
        float start;
    };
    // The second start lies past the first case's end at 10.5, so the clock never runs backwards.
    for (const Case& c : {Case{-1, 7, 10.0f}, Case{4, -2, 20.0f}}) {
        SCOPED_TRACE(c.first);
        host.table.time = c.start;
        frame::set_animation(host.host(), player, 5, 7, 0.05f);
        Entity* driver = player->anim_driver;
        ASSERT_NE(driver, nullptr);
        frame::set_animation(host.host(), player, c.first, c.last, 0.05f);
        EXPECT_EQ(player->frame, 0.0f);
        EXPECT_EQ(player->anim_driver, driver);
        host.run_thinks_until(c.start + 0.5f);
        EXPECT_EQ(player->frame, 0.0f) << "no frame is stepped past a negative range";
        EXPECT_TRUE(host.is_removed(driver));
        EXPECT_EQ(player->anim_driver, nullptr);
    }
}

// The new range replaces the old one under the same driver, and its think is set anew from the
// current time: 10.07 + 0.05 is 10.12, not the 10.10 already pending.
TEST_F(Animation, RestartReusesTheDriver) {
    frame::set_animation(host.host(), player, 5, 7, 0.05f);
    Entity* driver = player->anim_driver;
    host.run_thinks_until(10.05f);
    host.table.time = 10.07f;
    frame::set_animation(host.host(), player, 20, 21, 0.05f);
    EXPECT_EQ(player->anim_driver, driver);
    EXPECT_EQ(player->frame, 20.0f);
    EXPECT_FLOAT_EQ(driver->next_think, 10.12f);
    host.run_thinks_until(10.12f);
    EXPECT_EQ(player->frame, 21.0f);
    EXPECT_TRUE(host.is_removed(driver));
    EXPECT_EQ(spawns(), 1u);
}

// Unlike a negative range, a single frame leaves the driver alive: its think finds nothing to
// step, does not re-arm and keeps the link. The next real range then wakes the same driver, due at
// 10.05 + 0.05.
TEST_F(Animation, DriverSeeingOneFrameStaysIdleAndLinked) {
    frame::set_animation(host.host(), player, 5, 7, 0.05f);
    Entity* driver = player->anim_driver;
    frame::set_animation(host.host(), player, 4, 4, 0.05f);
    host.run_thinks_until(10.05f);
    EXPECT_EQ(player->frame, 4.0f);
    EXPECT_EQ(player->anim_driver, driver);
    EXPECT_FALSE(host.is_removed(driver));
    EXPECT_EQ(driver->next_think, -1.0f) << "not re-armed";

    frame::set_animation(host.host(), player, 8, 9, 0.05f);
    EXPECT_EQ(player->anim_driver, driver);
    EXPECT_FLOAT_EQ(driver->next_think, 10.10f);
}

TEST_F(Animation, WithoutADriverOnlyTheFirstFrameShows) {
    // Makes the next spawn fail, so no entity is there to step the frames.
    host.spawn_failures = 1;
    frame::set_animation(host.host(), player, 5, 7, 0.05f);
    EXPECT_EQ(player->frame, 5.0f);
    EXPECT_EQ(player->anim_driver, nullptr);
    host.run_thinks_until(11.0f);
    EXPECT_EQ(player->frame, 5.0f);
}

// With no owner there is no player to step, so the think must make a single host call, its own
// removal.
TEST_F(Animation, DriverWithoutOwnerOnlyRemovesItself) {
    frame::set_animation(host.host(), player, 5, 7, 0.05f);
    Entity* driver = player->anim_driver;
    driver->owner = nullptr;
    host.clear_calls();
    host.run_thinks_until(10.05f);
    EXPECT_THAT(host.texts_of("host_RemoveEntity"), testing::SizeIs(1));
    EXPECT_THAT(host.calls, testing::SizeIs(1));
    EXPECT_TRUE(host.is_removed(driver));
    EXPECT_EQ(player->frame, 5.0f);
}

// One model's frame names and the indices expected for a name; what also becomes the test's name.
struct RangeCase {
    const char* what;
    std::vector<std::string> frames;
    const char* name;
    int32_t first, last;  // -7: left as it was
};

class FrameRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FrameRange, FindsTheLowestAndHighestNumberedFrame) {
    const RangeCase& c = GetParam();
    RecordingHost host;
    host.model_frames["v.mdl"] = c.frames;
    Entity* holder = host.add_entity();
    host.table.host_SetModel(holder, "v.mdl");
    // -7 is never a valid index, so it shows whether an output was written at all.
    int32_t first = -7, last = -7;
    frame::find_frame_range(host.host(), holder, c.name, &first, &last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    // Asked frame by frame up to the first index that does not exist.
    EXPECT_EQ(host.calls_named("host_ModelFrameName").size(), c.frames.size() + 1);
}

// Ten other frames put shoot1 at index 10 and shoot4 at 13. The closing gshoot1 checks that the
// name has to match from the start of the frame name.
std::vector<std::string> with_shoot_at_10() {
    std::vector<std::string> frames = {"ready1", "ready2", "ready3", "ready4",  "ready5",
                                       "idle1",  "idle2",  "idle3",  "change1", "change2"};
    for (const char* f : {"shoot1", "shoot2", "shoot3", "shoot4", "gshoot1"}) frames.push_back(f);
    return frames;
}

// First and last are the indices of the lowest and highest number, not the lowest and highest
// index: shoot3 at 5 and shoot1 at 7 give first 7, last 5. The number must follow the name
// directly, and anything after it is ignored, so SHOOT1a9 counts as 1. A number of 10000 can be
// the highest but not the lowest, so first stays unset while last becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Names, FrameRange,
    ::testing::Values(
        RangeCase{"in order", with_shoot_at_10(), "shoot", 10, 13},
        RangeCase{"indices follow the numbers",
                  {"idle1", "x1", "y1", "z1", "w1", "shoot3", "q1", "shoot1"},
                  "shoot",
                  7,
                  5},
        RangeCase{"case and suffixes",
                  {"Shoot2", "shootx3", "shoot", "SHOOT1a9", "shoots4"},
                  "shoot",
                  3,
                  0},
        RangeCase{"ties keep the earlier frame", {"ready2", "ready2"}, "ready", 0, 0},
        RangeCase{"10000 is never the first", {"ready10000"}, "ready", -7, 0},
        RangeCase{"a huge number", {"ready99999999999999999999", "ready3"}, "ready", 1, 0},
        RangeCase{"no match", {"idle1", "ready"}, "ready", -7, -7},
        RangeCase{"a name with a digit", {"sh0ot1", "sh0ot2"}, "sh0ot", -7, -7},
        RangeCase{"an empty name takes a leading number", {"7", "ready1", "3x"}, "", 2, 0},
        RangeCase{"a name longer than the buffer",
                  {std::string(60, 'a') + "1"},
                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                  -7,
                  -7},
        RangeCase{"no frames", {}, "ready", -7, -7}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so each other
        // character becomes an underscore.
        std::string name;
        for (char ch : std::string(info.param.what)) name += std::isalnum(ch) ? ch : '_';
        return name;
    });

TEST(FrameRangeBuffer, AnUnterminatedNameIsCutAtTheBufferEnd) {
    RecordingHost host;
    host.frame_names_unterminated = true;
    // The filler has no digit: a reader that runs past the 56 bytes looks for one.
    host.model_frames["v.mdl"] = {"idle", "shoot4", "shoot2"};
    Entity* holder = host.add_entity();
    host.table.host_SetModel(holder, "v.mdl");
    int32_t first = -7, last = -7;
    frame::find_frame_range(host.host(), holder, "shoot", &first, &last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 1);
}

// One holder serves both names: the model is set once and the holder removed once, after the
// ranges are filled in the order of the names.
TEST(ModelHolder, LooksUpEveryNameAndGoes) {
    RecordingHost host;
    host.model_frames["models\\w.mdl"] = {"shoot1", "shoot2", "ready1", "ready2", "ready3"};
    const char* const names[] = {"shoot", "ready"};
    frame::FrameRange ranges[2];
    frame::look_up_frame_ranges(host.host(), "models\\w.mdl", names, ranges, 2);
    EXPECT_EQ(ranges[0].first, 0);
    EXPECT_EQ(ranges[0].last, 1);
    EXPECT_EQ(ranges[1].first, 2);
    EXPECT_EQ(ranges[1].last, 4);
    EXPECT_THAT(host.texts_of("host_SetModel"),
                ElementsAre("host_SetModel(e1, \"models\\w.mdl\")"));
    EXPECT_THAT(host.texts_of("host_RemoveEntity"), ElementsAre("host_RemoveEntity(e1)"));

    // Without a holder, and for names the model lacks, the ranges keep their values.
    host.model_frames["models\\w.mdl"] = {"idle1"};
    // The model now has neither name, so this call must leave both ranges as the first lookup set
    // them.
    frame::look_up_frame_ranges(host.host(), "models\\w.mdl", names, ranges, 2);
    host.spawn_failures = 1;
    host.clear_calls();
    frame::look_up_frame_ranges(host.host(), "models\\w.mdl", names, ranges, 2);
    // The failed spawn is the only host call: with no holder there is nothing to set a model on or
    // to remove.
    EXPECT_THAT(host.calls, testing::SizeIs(1));
    EXPECT_EQ(ranges[1].first, 2);
    EXPECT_EQ(ranges[1].last, 4);
}

}  // namespace
