#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace {

using sim_test::Room;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// `count` entities spawned in a row at the origin, lowest slot first.
std::vector<Entity*> spawn_row(Room& room, int count) {
    std::vector<Entity*> made;
    for (int i = 0; i < count; ++i) made.push_back(room.spawn_at(0, 0, 0));
    return made;
}

std::vector<std::pair<std::string, float>> g_runs;  // which think ran, and the time it saw

void note(HostTable* host, Entity* self) { g_runs.push_back({self->netname, host->time}); }

void again_soon(HostTable* host, Entity* self) {
    note(host, self);
    if (host->time < 0.045f) self->next_think = host->time + 0.01f;
}

class Thinks : public ::testing::Test {
protected:
    void SetUp() override { g_runs.clear(); }
    Entity* thinker(const char* name, float next_think, ThinkFunction f = note) {
        Entity* e = room.host()->host_SpawnEntity();
        e->netname = name;
        e->think = f;
        e->next_think = next_think;
        return e;
    }
    Room room;
};

TEST_F(Thinks, RunInTimeOrderWithTimeSetToTheirNextThink) {
    thinker("late", 0.07f);
    thinker("second", 0.04f);
    thinker("first", 0.02f);
    room.sim.step();
    EXPECT_THAT(g_runs, ElementsAre(Pair("first", 0.02f), Pair("second", 0.04f)));
    room.sim.step();
    EXPECT_THAT(g_runs,
                ElementsAre(Pair("first", 0.02f), Pair("second", 0.04f), Pair("late", 0.07f)));
    EXPECT_FLOAT_EQ(room.sim.time(), 0.1f);
}

TEST_F(Thinks, AThinkReArmedWithinTheFrameRunsAgainInOrder) {
    thinker("rearm", 0.02f, again_soon);
    thinker("other", 0.035f);
    room.sim.step();
    std::vector<std::string> order;
    for (const auto& [name, time] : g_runs) order.push_back(name);
    EXPECT_THAT(order, ElementsAre("rearm", "rearm", "other", "rearm", "rearm"));
    for (size_t i = 1; i < g_runs.size(); ++i) EXPECT_LE(g_runs[i - 1].second, g_runs[i].second);
    EXPECT_FLOAT_EQ(g_runs[1].second, 0.02f + 0.01f);
}

TEST_F(Thinks, AThinkThatDoesNotAskAgainIsNotCalledAgain) {
    Entity* e = thinker("once", 0.01f);
    room.run_frames(5);
    EXPECT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(e->next_think, -1.0f);
}

TEST_F(Thinks, AThinkScheduledInThePastIsWarnedAndRunsWithoutTurningTimeBack) {
    room.run_frames(4);  // time 0.2
    thinker("stale", 0.05f);
    room.sim.step();
    EXPECT_THAT(g_runs, ElementsAre(Pair("stale", 0.2f)));
    EXPECT_THAT(room.log.warnings(), ElementsAre(HasSubstr("scheduled in the past (for 0.05")));
}

// Thinks due at the same time run in slot order, also when the lower slot was freed
// and handed out again after the others.
TEST_F(Thinks, AtTheSameTimeTheLowerSlotThinksFirstAlsoWhenReused) {
    Entity* freed = thinker("freed", -1.0f);
    thinker("middle", 0.08f);
    room.host()->host_RemoveEntity(freed);
    room.sim.step();
    Entity* reused = thinker("reused", 0.08f);
    ASSERT_EQ(reused, freed) << "the fixture needs the freed slot back";
    room.sim.step();
    EXPECT_THAT(g_runs, ElementsAre(Pair("reused", 0.08f), Pair("middle", 0.08f)));
}

// A think that sets another entity's think: the walk after it finds the change,
// wherever the other entity sits in the slot order and whatever it held before.
Entity* g_poked = nullptr;
float g_poke_to = 0;
bool g_poke_think = false;

void poke(HostTable* host, Entity* self) {
    note(host, self);
    g_poked->next_think = g_poke_to;
    if (g_poke_think) g_poked->think = note;
}

TEST_F(Thinks, AThinkSettingAnotherEntitysThinkIsSeenByTheNextWalk) {
    struct Case {
        const char* what;
        bool lower_slot;  // the poked entity sits before the poking one
        float had_next;
        bool had_think;
        float set_to;
        bool sets_think;
        std::vector<std::pair<std::string, float>> runs;  // two frames
        const char* warning;
    };
    const Case cases[] = {
        {"later slot, due this frame",
         false,
         -1.0f,
         true,
         0.04f,
         false,
         {{"poke", 0.03f}, {"other", 0.04f}},
         nullptr},
        {"earlier slot, due this frame",
         true,
         -1.0f,
         true,
         0.04f,
         false,
         {{"poke", 0.03f}, {"other", 0.04f}},
         nullptr},
        {"later slot, in the past",
         false,
         -1.0f,
         true,
         0.01f,
         false,
         {{"poke", 0.03f}, {"other", 0.03f}},
         "(for 0.01 at time 0.03)"},
        {"earlier slot, in the past",
         true,
         -1.0f,
         true,
         0.0f,
         false,
         {{"poke", 0.03f}, {"other", 0.03f}},
         "(for 0 at time 0.03)"},
        {"far off, brought forward",
         false,
         5.0f,
         true,
         0.045f,
         false,
         {{"poke", 0.03f}, {"other", 0.045f}},
         nullptr},
        {"due with no think, given one",
         true,
         0.04f,
         false,
         0.04f,
         true,
         {{"poke", 0.03f}, {"other", 0.04f}},
         nullptr},
        {"no think yet, given one in the past",
         false,
         -1.0f,
         false,
         0.02f,
         true,
         {{"poke", 0.03f}, {"other", 0.03f}},
         "(for 0.02 at time 0.03)"},
        {"due, put off to the next frame",
         false,
         0.045f,
         true,
         0.07f,
         false,
         {{"poke", 0.03f}, {"other", 0.07f}},
         nullptr},
        {"due, called off", true, 0.04f, true, -1.0f, false, {{"poke", 0.03f}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Room fresh;  // each case has a room of its own
        g_runs.clear();
        auto make = [&](const char* name, float next, ThinkFunction f) {
            Entity* e = fresh.host()->host_SpawnEntity();
            e->netname = name;
            e->think = f;
            e->next_think = next;
            return e;
        };
        Entity* other = nullptr;
        if (c.lower_slot) other = make("other", c.had_next, c.had_think ? note : nullptr);
        make("poke", 0.03f, poke);
        if (!c.lower_slot) other = make("other", c.had_next, c.had_think ? note : nullptr);
        g_poked = other;
        g_poke_to = c.set_to;
        g_poke_think = c.sets_think;
        fresh.run_frames(2);
        EXPECT_EQ(g_runs, c.runs);
        if (c.warning == nullptr)
            EXPECT_THAT(fresh.log.warnings(), ::testing::IsEmpty());
        else
            EXPECT_THAT(fresh.log.warnings(), ElementsAre(HasSubstr(c.warning)));
    }
}

// The walk a radius damage makes: the entity it is visiting is removed by
// its die callback, and the walk must still find the successor.
TEST(DeferredRemoval, AWalkContinuesPastAnEntityRemovedDuringIt) {
    Room room;
    HostTable* host = room.host();
    Entity* a = room.spawn_at(0, 0, 0);
    Entity* b = room.spawn_at(0, 0, 0);
    Entity* c = room.spawn_at(0, 0, 0);
    a->classname = "a";
    b->classname = "b";
    c->classname = "c";

    std::vector<std::string> walked;
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e)) {
        walked.push_back(e->classname);
        if (e == b) host->host_RemoveEntity(b);
    }
    EXPECT_EQ(walked.size(), static_cast<size_t>(room.sim.store().size()));
    EXPECT_EQ(walked.back(), "c");
    EXPECT_STREQ(b->classname, "b") << "still readable until the frame ends";

    // Spawned in the same frame: the removed slot is not handed out yet.
    Entity* d = host->host_SpawnEntity();
    EXPECT_NE(d, b);

    // A second walk in the same frame still passes through it.
    bool seen = false;
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e))
        seen = seen || e == b;
    EXPECT_TRUE(seen);

    room.sim.step();
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e))
        EXPECT_NE(e, b) << "gone from the walk once the frame ended";
    EXPECT_EQ(host->host_SpawnEntity(), b) << "the slot is reused in a later frame";
}

// Walks that cross: a plug-in's walk nested in another, or one resumed from an
// entity it kept, must go on from where that walk stood, not from where the other did.
TEST(DeferredRemoval, CrossedWalksEachGoOnFromTheirOwnEntity) {
    Room room;
    HostTable* host = room.host();
    const std::vector<Entity*> made = spawn_row(room, 6);
    host->host_RemoveEntity(made[3]);
    room.sim.step();  // a free slot between live ones
    std::vector<Entity*> plain;
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e))
        plain.push_back(e);
    ASSERT_GE(plain.size(), 6u);

    std::vector<Entity*> outer;
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e)) {
        outer.push_back(e);
        // Each step of the outer walk runs an inner one to the end, or half way.
        std::vector<Entity*> inner;
        for (Entity* f = host->host_FirstEntity(); f != nullptr; f = host->host_NextEntity(f)) {
            inner.push_back(f);
            if (outer.size() % 2 == 0 && inner.size() == outer.size() + 1) break;
        }
        if (outer.size() % 2 != 0) {
            EXPECT_EQ(inner, plain);
        }
    }
    EXPECT_EQ(outer, plain);
    // Resumed from an entity handed out long ago.
    EXPECT_EQ(host->host_NextEntity(plain[1]), plain[2]);
    EXPECT_EQ(host->host_NextEntity(plain[plain.size() - 3]), plain[plain.size() - 2]);
}

// A run of freed slots between live ones: the walk steps over the whole run, finds a
// slot of it taken again, also mid-walk when it is above where the walk stands, and
// does not go back for one taken below.
TEST(DeferredRemoval, AWalkStepsOverARunOfFreedSlotsAndFindsTheOnesTakenAgain) {
    Room room;
    HostTable* host = room.host();
    const std::vector<Entity*> made = spawn_row(room, 6);
    for (size_t i = 1; i <= 4; ++i) host->host_RemoveEntity(made[i]);
    room.sim.step();
    EXPECT_EQ(host->host_NextEntity(made[0]), made[5]);
    ASSERT_EQ(host->host_SpawnEntity(), made[1]);
    EXPECT_EQ(host->host_NextEntity(made[0]), made[1]);
    EXPECT_EQ(host->host_NextEntity(made[1]), made[5]);

    std::vector<Entity*> walked;
    Entity* last = nullptr;
    for (Entity* e = host->host_FirstEntity(); e != nullptr; e = host->host_NextEntity(e)) {
        walked.push_back(e);
        if (e == made[1]) {
            ASSERT_EQ(host->host_SpawnEntity(), made[2]);
        } else if (e == made[5]) {
            ASSERT_EQ(host->host_SpawnEntity(), made[3]);
            ASSERT_EQ(host->host_SpawnEntity(), made[4]);
            last = host->host_SpawnEntity();  // a new slot at the end
        }
    }
    ASSERT_GE(walked.size(), 5u);
    EXPECT_EQ(std::vector<Entity*>(walked.end() - 5, walked.end()),
              (std::vector<Entity*>{made[0], made[1], made[2], made[5], last}));
    std::vector<Entity*> again;
    for (Entity* e = host->host_NextEntity(made[0]); e != nullptr; e = host->host_NextEntity(e))
        again.push_back(e);
    EXPECT_EQ(again, (std::vector<Entity*>{made[1], made[2], made[3], made[4], made[5], last}));
}

// The host's own walk over the live entities while the visit changes them: what is
// removed ahead is not visited, nor a spawn into a free slot below, while a spawn at
// the end is, and removing the entity visited goes on with the next.
TEST(DeferredRemoval, TheLiveWalkFollowsSpawnsAndRemovalsMadeDuringIt) {
    Room room;
    arena::EntityStore& store = room.sim.store();
    std::vector<arena::HostEntity*> made;
    for (int i = 0; i < 6; ++i) made.push_back(&store.spawn(arena::EntityKind::kPlugin, 0));
    store.remove(*made[1]);
    room.sim.step();  // slot of made[1] is free now
    arena::HostEntity* low = nullptr;
    arena::HostEntity* high = nullptr;
    std::vector<arena::HostEntity*> visited;
    store.for_each_live([&](arena::HostEntity& he) {
        visited.push_back(&he);
        if (&he == made[2]) {
            store.remove(*made[3]);
            low = &store.spawn(arena::EntityKind::kPlugin, 0);
            high = &store.spawn(arena::EntityKind::kPlugin, 0);
        } else if (&he == made[4]) {
            store.remove(*made[4]);
        }
    });
    ASSERT_EQ(low, made[1]) << "the fixture needs the free slot below";
    ASSERT_GE(visited.size(), 5u);
    EXPECT_EQ(std::vector<arena::HostEntity*>(visited.end() - 5, visited.end()),
              (std::vector<arena::HostEntity*>{made[0], made[2], made[4], made[5], high}));
}

// Several slots freed in one frame: spawns take them lowest first, whatever the
// order of removal, and only then grow the store.
TEST(DeferredRemoval, FreedSlotsAreReusedLowestFirst) {
    Room room;
    HostTable* host = room.host();
    const std::vector<Entity*> made = spawn_row(room, 5);
    host->host_RemoveEntity(made[3]);
    host->host_RemoveEntity(made[1]);
    room.sim.step();
    EXPECT_EQ(host->host_SpawnEntity(), made[1]);
    host->host_RemoveEntity(made[0]);  // freed at the next frame's end, not now
    EXPECT_EQ(host->host_SpawnEntity(), made[3]);
    const int size = room.sim.store().size();
    EXPECT_NE(host->host_SpawnEntity(), made[0]);
    EXPECT_EQ(room.sim.store().size(), size + 1);
    room.sim.step();
    EXPECT_EQ(host->host_SpawnEntity(), made[0]);
}

TEST(DeferredRemoval, ARemovedEntityNoLongerThinksOrBlocks) {
    Room room;
    HostTable* host = room.host();
    Entity* e = room.spawn_at(0, 0, 100);
    host->host_SetSize(e, -16, -16, -16, 16, 16, 16);
    e->solid = 2;
    e->movetype = 10;
    e->think = note;
    e->next_think = 0.01f;
    host->host_RemoveEntity(e);

    const float start[3] = {-100, 0, 100}, end[3] = {100, 0, 100};
    TraceResult tr;
    host->host_TraceLine(start, end, 0, nullptr, &tr);
    EXPECT_EQ(tr.fraction, 1.0f);
    g_runs.clear();
    room.sim.step();
    EXPECT_TRUE(g_runs.empty());
}

TEST(World, EntityZeroIsTheWorldAndTracesEndingOnGeometryReportIt) {
    Room room;
    HostTable* host = room.host();
    Entity* world = host->host_FirstEntity();
    EXPECT_STREQ(world->classname, "worldspawn");
    EXPECT_EQ(world->solid, 4);
    EXPECT_EQ(world->takes_damage, 0.0f);

    const float start[3] = {0, 0, 50}, end[3] = {400, 0, 50};
    TraceResult tr;
    host->host_TraceLine(start, end, 0, nullptr, &tr);
    EXPECT_NEAR(tr.end_position[0], 256.0f, 0.1f);
    EXPECT_EQ(tr.hit_entity, world);
}

TEST(World, TraceModesDifferInWhichEntitiesStopTheLine) {
    Room room;
    HostTable* host = room.host();
    auto box_at = [&](float x, int32_t solid) {
        Entity* e = room.spawn_at(x, 0, 50);
        host->host_SetSize(e, -8, -8, -8, 8, 8, 8);
        e->solid = solid;
        return e;
    };
    Entity* trigger = box_at(20, 1);
    Entity* shooter = box_at(0, 3);
    Entity* player_box = box_at(60, 3);
    Entity* brush_like = box_at(100, 4);
    (void)trigger;

    const float start[3] = {-100, 0, 50}, end[3] = {400, 0, 50};
    TraceResult tr;
    host->host_TraceLine(start, end, 0, shooter, &tr);
    EXPECT_EQ(tr.hit_entity, player_box) << "mode 0: a box stops it, a trigger does not";
    host->host_TraceLine(start, end, 0, player_box, &tr);
    EXPECT_EQ(tr.hit_entity, shooter) << "only the ignored entity is passed over";
    host->host_TraceLine(start, end, 1, shooter, &tr);
    EXPECT_EQ(tr.hit_entity, brush_like) << "mode 1: only solid 4 and the world";
    EXPECT_NEAR(tr.fraction, 192.0f / 500.0f, 0.001f);
}

// The picture's open tracks against a plain map: entries come and go in any order,
// and every look-up and the walk in index order agree after each change.
TEST(OpenTracks, AgreeWithAMapThroughInsertsAndErasesInAnyOrder) {
    arena::OpenTracks tracks;
    std::map<int, size_t> expected;
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        seed = seed * 1664525u + 1013904223u;
        const int index = static_cast<int>(seed >> 24) % 40;
        if ((seed >> 8) % 3 == 0) {
            EXPECT_EQ(tracks.erase(index), expected.erase(index)) << round;
        } else {
            tracks[index] = static_cast<size_t>(round);
            expected[index] = static_cast<size_t>(round);
        }
        for (int probe = 0; probe < 45; ++probe) {
            const auto it = tracks.find(probe);
            ASSERT_EQ(tracks.count(probe), expected.count(probe)) << round << " " << probe;
            if (expected.count(probe) != 0) {
                ASSERT_NE(it, tracks.end());
                EXPECT_EQ(it->first, probe);
                EXPECT_EQ(it->second, expected[probe]);
            } else {
                EXPECT_EQ(it, tracks.end());
            }
        }
        using Entries = std::vector<std::pair<int, size_t>>;
        ASSERT_EQ(Entries(tracks.begin(), tracks.end()), Entries(expected.begin(), expected.end()))
            << round;
    }
}

}  // namespace
