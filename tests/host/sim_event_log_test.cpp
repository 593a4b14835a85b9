// Frequent events are finished only when read: what they say must still be
// what was true when they happened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

#include "sim_fixture.h"

namespace {

using sim_test::Room;
using ::testing::ElementsAre;

TEST(LazyEvents, FinishOnceFromWhatTheyCaptured) {
    arena::EventLog log;
    int finished = 0;
    // The callback counts its runs through a reference, so finished must outlive every read of the
    // event.
    log.add_lazy(1.5f, "sound", [&](std::string& text, arena::Fields& fields) {
        ++finished;
        text = "sound     x: y";
        fields = arena::Fields{{"entity", "x"}};
    });
    EXPECT_EQ(finished, 0);
    const arena::Event& e = log.events().front();
    // The first read runs the callback. The JSON line below reads the same event again and must
    // reuse the result, which is why the count stays at 1.
    EXPECT_EQ(e.text(), "sound     x: y");
    EXPECT_EQ(arena::EventLog::json_line(e),
              R"({"time":1.5,"event":"sound","entity":"x","text":"sound     x: y"})");
    EXPECT_EQ(finished, 1);

    std::ostringstream sink;
    log.stream_to(&sink, false);
    log.add_lazy(2.0f, "fire", [](std::string& text, arena::Fields& fields) {
        text = "fire      Ash fires";
        fields = arena::Fields::object();
    });
    // The sink holds just the second event: attaching a stream does not print what was logged
    // before.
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
    // The slot must be the same one, or the test would prove nothing: only then would a name
    // looked up late, through the old pointer, come out as "flare" instead of "cordite".
    ASSERT_EQ(flare, grenade) << "the fixture needs the freed slot back";
    flare->classname = "flare";

    // The index is taken from the flare, which sits in the grenade's old slot and so has the
    // number the sound was logged with.
    const std::string who = "cordite#" + std::to_string(room.sim.store().find(flare)->index);
    EXPECT_THAT(
        room.log.texts_of("sound"),
        ElementsAre("sound     " + who + ": bounce.wav (channel 0, volume 75, attenuation 1)"));
    EXPECT_EQ(room.log.events().back().fields()["entity"], who);
}

TEST(EventLog, KeepsManyEventsInOrderAndStartsAgainWhenCleared) {
    arena::EventLog log;
    // Enough for several storage blocks; every third one finished only when read.
    constexpr int kEvents = 50000;
    // The second round fills the cleared log again. Its times and texts restart at 0, so an event
    // left over from the first round would shift every comparison.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kEvents; ++i) {
            const std::string n =
                std::to_string(i) + std::string(20, 'x');  // beyond a short string
            // The lazy callback copies n, because the loop's own string is gone long before the
            // event is read.
            if (i % 3 == 0)
                log.add_lazy(static_cast<float>(i), "lazy",
                             [n](std::string& text, arena::Fields&) { text = "lazy " + n; });
            else
                log.add(static_cast<float>(i), "eager", "eager " + n);
        }
        ASSERT_EQ(log.events().size(), static_cast<size_t>(kEvents));
        int i = 0;
        for (const arena::Event& e : log.events()) {
            const std::string n = std::to_string(i) + std::string(20, 'x');
            ASSERT_EQ(e.text(), (i % 3 == 0 ? "lazy " : "eager ") + n);
            ASSERT_EQ(e.time, static_cast<float>(i));
            ++i;
        }
        // 49999 leaves 1 when divided by 3, so the last event is an eager one.
        EXPECT_EQ(log.events().back().text(), "eager 49999" + std::string(20, 'x'));
        log.clear_events();  // unread captures go with their events
        EXPECT_TRUE(log.events().empty());
    }
}

// What a stream prints with two fixed decimals (printf's rounding), trimmed as the log trims.
std::string printed(double v) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(2) << v;
    std::string s = out.str();
    // The point must stand third from the end, which leaves "nan" and "-inf" untouched. "12.50"
    // becomes "12.5", and "100.00" becomes "100." and then "100": the trimming stops at the point,
    // so zeros before it survive.
    if (s.size() > 3 && s[s.size() - 3] == '.') {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    // -0.001 prints as "-0.00" and trims to "-0", which the log writes without its sign.
    return s == "-0" ? "0" : s;
}

TEST(FormatNumber, PrintsWhatPrintfPrints) {
    // Ties at the second decimal round to even; what only looks like a tie is not one.
    const double cases[] = {0,     -0.0,     0.125,         0.375,  -0.125, 2.675,
                            1.005, 0.004999, 0.005,         -0.005, 99.995, 1e15,
                            -1e15, 1e16,     123456789.125, 1e-300, 5e-324, NAN,
                            -NAN,  INFINITY, -INFINITY};
    // Comparing texts rather than numbers lets NAN be checked too, as it never equals itself.
    for (double v : cases) EXPECT_EQ(arena::format_number(v), printed(v)) << v;
    // 0.125 is exact in binary and so a true tie, which goes to the even digit 2.
    EXPECT_EQ(arena::format_number(0.125), "0.12");
    EXPECT_EQ(arena::format_number(-0.001), "0");
    EXPECT_EQ(arena::format_number(12.5), "12.5");

    // A fixed seed draws the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 draw(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        // Scales run from 0.001 up to 10 to the 10th, in turn.
        const double scale = std::pow(10.0, static_cast<double>(i % 14) - 3.0);
        double v = unit(draw) * scale;
        if (i % 4 == 0) v = std::round(v * 1000.0) / 1000.0;  // many near-ties
        if (i % 8 == 1) v = static_cast<float>(v);            // the log prints floats most
        ASSERT_EQ(arena::format_number(v), printed(v)) << v;
    }
}

}  // namespace
