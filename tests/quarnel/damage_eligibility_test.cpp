/*
 * Checks how quarnel::Can_Damage decides whether a grenade reaches a target, by scripting the
 * trace results of a recording host and reading back the lines that were asked for. The fixture
 * places both entities, a test may install a rule for the trace end points or queue an answer, and
 * ask() then runs the query. The grenade is added first, so it appears as e1 in the expected
 * texts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel.h"
#include "recording_host.h"
#include "vec3.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

// A grenade at (0, 0, 8) and a target 100 units along +x.
class CanDamage : public ::testing::Test {
protected:
    void SetUp() override {
        grenade = host.add_entity("cordite");
        frame::vec_set(grenade->origin, 0.0f, 0.0f, 8.0f);
        target = host.add_entity("monster_dog");
        frame::vec_set(target->origin, 100.0f, 0.0f, 0.0f);
        // The box is off the origin: its centre is ((60+80)/2, (-10+30)/2, (-20+0)/2) = (70, 10,
        // -10) while the origin is (100, 0, 0), so a recorded end point tells which of the two was
        // aimed at.
        frame::vec_set(target->absmin, 60.0f, -10.0f, -20.0f);
        frame::vec_set(target->absmax, 80.0f, 30.0f, 0.0f);
    }
    int32_t ask() { return quarnel::Can_Damage(host.host(), target, grenade); }
    // Every line blocked by the world except those whose end matches `clear`.
    void clear_only(std::function<bool(const float*)> clear) {
        // The predicate is captured by value because the trace function outlives this call and
        // runs later, inside ask().
        host.trace_fn = [this, clear](const float*, const float* end, int32_t, Entity*,
                                      TraceResult* r) {
            *r = clear(end) ? RecordingHost::miss(end) : RecordingHost::hit(host.world(), end);
        };
    }
    std::vector<std::string> prints() {
        std::vector<std::string> out;
        for (const auto& call : host.calls_named("host_ConsolePrint"))
            out.push_back(call.args[1].s);
        return out;
    }

    RecordingHost host;
    Entity* grenade = nullptr;
    Entity* target = nullptr;
};

// Corners lie 15 units from the origin in x and y at the origin's height, so the first is (100+15,
// 0+15, 0). It is clear, which ends the search after one trace.
TEST_F(CanDamage, CreatureInTheOpenTakesOneLine) {
    EXPECT_EQ(ask(), 1);
    EXPECT_THAT(host.texts_of("host_TraceLine"),
                ElementsAre("host_TraceLine((0 0 8), (115 15 0), 1, e1)"));
    EXPECT_THAT(host.calls_named("host_ConsolePrint"), IsEmpty());
}

TEST_F(CanDamage, CornersAreTriedInOrderAndTheOriginNever) {
    clear_only([](const float* end) { return end[0] == 100.0f; });  // only the origin is in view
    EXPECT_EQ(ask(), 0);
    EXPECT_THAT(host.texts_of("host_TraceLine"),
                ElementsAre("host_TraceLine((0 0 8), (115 15 0), 1, e1)",
                            "host_TraceLine((0 0 8), (85 -15 0), 1, e1)",
                            "host_TraceLine((0 0 8), (115 -15 0), 1, e1)",
                            "host_TraceLine((0 0 8), (85 15 0), 1, e1)"));

    host.clear_calls();
    // Only the third corner is clear, so a count of three shows that the search stops at the first
    // success and skips (85, 15, 0).
    clear_only([](const float* end) { return end[0] == 115.0f && end[1] == -15.0f; });
    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(host.calls_named("host_TraceLine").size(), 3u);
}

TEST_F(CanDamage, BrushIsAimedAtItsCentre) {
    // This movetype selects the single trace to the box centre; a blocked one gives 0 without
    // falling back to the corners.
    target->movetype = 7;
    struct Case {
        const char* what;
        float fraction;
        Entity* hit;
        int32_t result;
    };
    const Case cases[] = {{"clear line", 1.0f, nullptr, 1},
                          {"ends on the door", 0.9f, target, 1},
                          {"ends on a wall", 0.9f, host.world(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.clear_calls();
        const float centre[3] = {70.0f, 10.0f, -10.0f};
        TraceResult answer = RecordingHost::hit(c.hit, centre, c.fraction);
        host.trace_answers = {answer};
        EXPECT_EQ(ask(), c.result);
        EXPECT_THAT(host.texts_of("host_TraceLine"),
                    ElementsAre("host_TraceLine((0 0 8), (70 10 -10), 1, e1)"));
    }
}

// A classname with "trigger_" anywhere in it gets the centre trace, while the other rows, the null
// name included, get the corner search. The console lines depend on a separate comparison that
// ignores case, so the two can disagree.
TEST_F(CanDamage, TriggerClassesAndTheirConsoleLines) {
    struct Case {
        const char* classname;
        bool blocked;
        size_t lines;  // traces: 1 for the brush test, 4 for blocked corners
        std::vector<std::string> printed;
    };
    const std::vector<Case> cases = {
        {"trigger_multiple", true, 1, {}},
        {"trigger_once", false, 1, {"Can_Damage: trigger_once ", "TRUE\n"}},
        {"trigger_once", true, 1, {"Can_Damage: trigger_once ", "FALSE\n"}},
        // Prints like trigger_once, but "trigger_" is matched with its case.
        {"TRIGGER_ONCE", true, 4, {"Can_Damage: trigger_once ", "FALSE\n"}},
        {"my_trigger_zone", true, 1, {}},
        {nullptr, true, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classname ? c.classname : "null");
        host.clear_calls();
        target->classname = c.classname;
        clear_only([&](const float*) { return !c.blocked; });
        ask();
        EXPECT_EQ(host.calls_named("host_TraceLine").size(), c.lines);
        EXPECT_EQ(prints(), c.printed);
    }
}

}  // namespace
