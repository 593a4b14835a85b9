// Frequent events are finished only when read: what they say must still be
// what was true when they happened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sim_fixture.h"

namespace {

using sim_test::Room;
using ::testing::ElementsAre;

TEST(LazyEvents, FinishOnceFromWhatTheyCaptured) {
    arena::EventLog log;
    int finished = 0;
    log.add_lazy(1.5f, "sound", "sound     ", [&](std::string& text, arena::Fields& fields) {
        ++finished;
        text += "x: y";
        fields = arena::Fields{{"entity", "x"}};
    });
    EXPECT_EQ(finished, 0);
    const arena::Event& e = log.events().front();
    EXPECT_EQ(e.text(), "sound     x: y");
    EXPECT_EQ(arena::EventLog::json_line(e),
              R"({"time":1.5,"event":"sound","entity":"x","text":"sound     x: y"})");
    EXPECT_EQ(finished, 1);

    std::ostringstream sink;
    log.stream_to(&sink, false);
    log.add_lazy(2.0f, "fire", "fire      ", [](std::string& text, arena::Fields& fields) {
        text += "Ash fires";
        fields = arena::Fields::object();
    });
    EXPECT_EQ(sink.str(), "   2.00  fire      Ash fires\n") << "a streamed event prints at once";
}

TEST(LazyEvents, ASoundKeepsTheNameItsEntityHadThen) {
    Room room;
    HostTable* host = room.host();
    Entity* grenade = room.spawn_at(0, 0, 50);
    grenade->classname = "cordite";
    host->host_Sound(grenade, 0, "bounce.wav", 75, 1.0f);
    host->host_RemoveEntity(grenade);
    room.run_frames(1);
    Entity* flare = room.spawn_at(0, 0, 50);
    ASSERT_EQ(flare, grenade) << "the fixture needs the freed slot back";
    flare->classname = "flare";

    const std::string who = "cordite#" + std::to_string(room.sim.store().find(flare)->index);
    EXPECT_THAT(
        room.log.texts_of("sound"),
        ElementsAre("sound     " + who + ": bounce.wav (channel 0, volume 75, attenuation 1)"));
    EXPECT_EQ(room.log.events().back().fields()["entity"], who);
}

}  // namespace
