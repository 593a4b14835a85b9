#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

using sim_test::Room;

struct Touch {
    Entity* self;
    Entity* other;
    float velocity[3];  // the toucher's velocity as the touch saw it
};
std::vector<Touch> g_touches;

void record_touch(HostTable*, Entity* self, Entity* other) {
    g_touches.push_back({self, other, {self->velocity[0], self->velocity[1], self->velocity[2]}});
}

class Physics : public ::testing::Test {
protected:
    void SetUp() override { g_touches.clear(); }
    Room room;
};

TEST_F(Physics, BouncerOnAFloorComesBackAtHalfItsSpeedThenRests) {
    Entity* g = room.spawn_at(0, 0, 100);
    g->movetype = 10;
    g->solid = 3;
    g->velocity[2] = -500;
    g->touch = record_touch;

    for (int i = 0; i < 20 && g_touches.empty(); ++i) room.sim.step();
    ASSERT_EQ(g_touches.size(), 1u);
    EXPECT_EQ(g_touches[0].other, room.world());
    // An overbounce of 1.5 sends the grenade back up at half the speed it struck with.
    EXPECT_NEAR(g->velocity[2], -0.5f * g_touches[0].velocity[2], 0.01f);
    EXPECT_GT(g->velocity[2], 0.0f);

    room.run_frames(60);
    EXPECT_EQ(g->velocity[0], 0.0f);
    EXPECT_EQ(g->velocity[2], 0.0f);
    EXPECT_NE(g->flags & 0x200, 0);
    EXPECT_NEAR(g->origin[2], 0.0f, 0.1f);
    const size_t touches_at_rest = g_touches.size();
    room.run_frames(20);
    EXPECT_EQ(g_touches.size(), touches_at_rest) << "a resting grenade no longer moves";
}

TEST_F(Physics, BouncerOffAWallReversesItsSpeedAcrossTheWall) {
    Entity* g = room.spawn_at(200, 0, 100);
    g->movetype = 10;
    g->solid = 3;
    g->velocity[0] = 600;
    g->velocity[1] = 100;
    g->touch = record_touch;

    for (int i = 0; i < 20 && g_touches.empty(); ++i) room.sim.step();
    ASSERT_EQ(g_touches.size(), 1u);
    EXPECT_EQ(g_touches[0].other, room.world());
    EXPECT_NEAR(g->velocity[0], -300.0f, 0.01f);
    EXPECT_NEAR(g->velocity[1], 100.0f, 0.01f) << "speed along the wall is kept";
    EXPECT_LT(g->origin[0], 256.0f);
}

TEST_F(Physics, TosserStopsOnTheFloorAtOnce) {
    Entity* item = room.spawn_at(0, 0, 10);
    item->movetype = 6;
    item->solid = 1;
    item->velocity[0] = 50;
    room.run_frames(10);
    EXPECT_EQ(item->velocity[0], 0.0f);
    EXPECT_EQ(item->velocity[2], 0.0f);
    EXPECT_NEAR(item->origin[2], 0.0f, 0.1f);
}

TEST_F(Physics, GravityScalesWithTheEntityFactorAndZeroCountsAsOne) {
    struct Case {
        int32_t movetype;
        float gravity;
        float expected_fall;  // velocity after one frame of 0.05 s
    };
    for (const Case c : {Case{10, 0.0f, -40.0f}, Case{10, 1.0f, -40.0f}, Case{6, 0.5f, -20.0f},
                         Case{5, 1.0f, 0.0f}, Case{9, 1.0f, 0.0f}}) {
        Entity* e = room.spawn_at(0, 0, 200);
        e->movetype = c.movetype;
        e->gravity = c.gravity;
        e->velocity[0] = 1;  // a fly entity with no speed at all is not moved
        room.run_frames(1);
        EXPECT_NEAR(e->velocity[2], c.expected_fall, 0.001f)
            << "movetype " << c.movetype << " gravity " << c.gravity;
        room.host()->host_RemoveEntity(e);
    }
}

TEST_F(Physics, AngularVelocityTurnsTheAngles) {
    Entity* box = room.spawn_at(0, 0, 100);
    box->movetype = 5;
    box->avelocity[0] = 100;
    box->avelocity[1] = 50;
    room.run_frames(4);
    EXPECT_NEAR(box->angles[0], 20.0f, 0.001f);
    EXPECT_NEAR(box->angles[1], 10.0f, 0.001f);
    EXPECT_EQ(box->origin[2], 100.0f) << "fly entities feel no gravity";
}

TEST_F(Physics, AMoverAndTheEntityItStrikesBothGetTheirTouch) {
    Entity* target = room.spawn_at(100, 0, 100);
    room.host()->host_SetSize(target, -16, -16, -16, 16, 16, 16);
    target->solid = 2;
    target->touch = record_touch;
    Entity* missile = room.spawn_at(0, 0, 100);
    missile->movetype = 9;
    missile->solid = 3;
    missile->velocity[0] = 2000;
    missile->touch = record_touch;

    room.run_frames(1);
    ASSERT_EQ(g_touches.size(), 2u);
    EXPECT_EQ(g_touches[0].self, missile);
    EXPECT_EQ(g_touches[0].other, target);
    EXPECT_EQ(g_touches[1].self, target);
    EXPECT_EQ(g_touches[1].other, missile);
    EXPECT_LE(missile->origin[0], 84.0f);
}

TEST_F(Physics, NothingCollidesWithItsOwner) {
    arena::PlayerSetup setup;
    setup.name = "Ash";
    setup.origin = {0, 0, 25};
    const int ash = room.sim.add_player(setup);
    Entity* thrower = &room.sim.store().at(ash)->e;
    Entity* g = room.spawn_at(-40, 0, 30);
    g->owner = thrower;
    g->movetype = 10;
    g->solid = 3;
    g->velocity[0] = 1600;
    g->touch = record_touch;
    room.run_frames(1);
    for (const Touch& t : g_touches) EXPECT_NE(t.other, thrower);
    EXPECT_GT(g->origin[0], 0.0f) << "the grenade passed through its thrower";
}

// The other way round: a mover passes through what it threw.
TEST_F(Physics, NothingCollidesWithWhatItThrew) {
    Entity* missile = room.spawn_at(0, 0, 100);
    missile->movetype = 9;
    missile->solid = 3;
    missile->velocity[0] = 2000;
    missile->touch = record_touch;
    Entity* thrown = room.spawn_at(100, 0, 100);
    room.host()->host_SetSize(thrown, -16, -16, -16, 16, 16, 16);
    thrown->solid = 2;
    thrown->owner = missile;
    thrown->touch = record_touch;
    room.run_frames(2);
    EXPECT_TRUE(g_touches.empty());
    EXPECT_GT(missile->origin[0], 116.0f) << "the missile stopped at what it threw";
}

TEST_F(Physics, APlayerOverlappingATriggerTouchesItUntilItStopsBeingOne) {
    Entity* item = room.spawn_at(0, 0, 1);
    room.host()->host_SetSize(item, -16, -16, 0, 16, 16, 56);
    item->solid = 1;
    item->touch = [](HostTable* host, Entity* self, Entity* other) {
        record_touch(host, self, other);
        self->solid = 0;  // picked up
    };
    arena::PlayerSetup setup;
    setup.name = "Ash";
    setup.origin = {10, 0, 25};
    const int ash = room.sim.add_player(setup);

    room.run_frames(3);
    ASSERT_EQ(g_touches.size(), 1u);
    EXPECT_EQ(g_touches[0].self, item);
    EXPECT_EQ(g_touches[0].other, &room.sim.store().at(ash)->e);
    EXPECT_THAT(room.log.texts_of("pickup"),
                ::testing::ElementsAre(::testing::HasSubstr("Ash takes entity#")));
}

// A player standing still while a trigger comes to it touches it at once: what the
// grid answered for the player's box before no longer holds.
TEST_F(Physics, ATriggerThatComesToAStandingPlayerIsTouched) {
    arena::PlayerSetup setup;
    setup.name = "Ash";
    setup.origin = {-100, 0, 25};
    const int ash = room.sim.add_player(setup);
    Entity* item = room.spawn_at(200, 0, 1);
    room.host()->host_SetSize(item, -16, -16, 0, 16, 16, 56);
    item->solid = 1;
    item->touch = record_touch;
    room.run_frames(5);
    const Entity& player = room.sim.store().at(ash)->e;
    const float stood[3] = {player.origin[0], player.origin[1], player.origin[2]};
    ASSERT_TRUE(g_touches.empty());
    room.host()->host_SetOrigin(item, -100, 0, 1);
    room.run_frames(1);
    ASSERT_EQ(std::vector<float>(stood, stood + 3),
              std::vector<float>(player.origin, player.origin + 3))
        << "the fixture needs the player to stand still";
    ASSERT_EQ(g_touches.size(), 1u);
    EXPECT_EQ(g_touches[0].self, item);
}

// Movers slow and fast pass a row of small triggers, and one that a plug-in moves
// next to them: each frame's touches are exactly the triggers the mover's box meets
// after its move, whatever the grid answered for it in the frames before.
TEST_F(Physics, AMoverTouchesTheTriggersItsBoxMeetsEachFrame) {
    for (const float speed : {40.0f, 600.0f, 6000.0f}) {
        Room r;
        g_touches.clear();
        Entity* mover = r.spawn_at(-200, 0, 100);
        r.host()->host_SetSize(mover, -4, -4, -4, 4, 4, 4);
        mover->movetype = 9;
        mover->solid = 2;
        mover->velocity[0] = speed;
        std::vector<Entity*> triggers;
        for (int i = 0; i < 12; ++i) {
            Entity* t =
                r.spawn_at(-180.0f + 23.0f * static_cast<float>(i), i % 2 ? 3.0f : -3.0f, 100);
            r.host()->host_SetSize(t, -2, -2, -2, 2, 2, 2);
            t->solid = 1;
            t->touch = record_touch;
            triggers.push_back(t);
        }
        auto meets = [&](const Entity* t) {
            for (int k = 0; k < 3; ++k)
                if (t->absmin[k] > mover->absmax[k] || mover->absmin[k] > t->absmax[k])
                    return false;
            return true;
        };
        for (int frame = 0; frame < 250 && mover->origin[0] < 200; ++frame) {
            if (frame == 3) {  // ahead of the mover, where no trigger was
                r.host()->host_SetOrigin(triggers[0], mover->origin[0] + speed * 0.1f, 0, 100);
            }
            g_touches.clear();
            r.run_frames(1);
            std::vector<Entity*> touched, expected;
            for (const Touch& t : g_touches) touched.push_back(t.self);
            for (Entity* t : triggers)
                if (meets(t)) expected.push_back(t);
            ASSERT_EQ(touched, expected) << "speed " << speed << " frame " << frame;
        }
        EXPECT_GT(mover->origin[0], 100.0f) << "the mover went past the row";
    }
}

// A trigger whose box meets a still mover's exactly on a face is touched, one a
// hair further off is not, on every axis and from both sides.
TEST(PhysicsTouch, BoxesMeetingExactlyOnAFaceTouchAndAHairApartDoNot) {
    struct Case {
        int axis;
        float side;  // +1: beyond the mover's high face, -1: below its low one
        float gap;   // between the two faces
        bool touched;
    } const cases[] = {
        {0, 1, 0, true},          {0, -1, 0, true},         {1, 1, 0, true},
        {2, -1, 0, true},         {0, 1, 1.0f / 64, false}, {1, -1, 1.0f / 64, false},
        {2, 1, 1.0f / 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "axis " << c.axis << " side " << c.side << " gap " << c.gap);
        Room r;
        g_touches.clear();
        Entity* mover = r.spawn_at(0, 0, 100);
        r.host()->host_SetSize(mover, -4, -4, -4, 4, 4, 4);
        mover->movetype = 9;
        mover->solid = 2;
        Entity* t = r.spawn_at(0, 0, 300);
        r.host()->host_SetSize(t, -2, -2, -2, 2, 2, 2);
        t->solid = 1;
        t->touch = record_touch;
        r.run_frames(1);
        ASSERT_TRUE(g_touches.empty());
        // Place the trigger by its linked box, whatever margin linking adds.
        const int k = c.axis;
        const float face = c.side > 0 ? mover->absmax[k] : mover->absmin[k];
        const float offset = (c.side > 0 ? t->absmin[k] : t->absmax[k]) - t->origin[k];
        float at[3] = {0, 0, 100};
        at[k] += face + c.side * c.gap - offset - at[k];
        r.host()->host_SetOrigin(t, at[0], at[1], at[2]);
        g_touches.clear();
        r.run_frames(1);
        const float t_face = c.side > 0 ? t->absmin[k] : t->absmax[k];
        ASSERT_EQ(t_face - face, c.side * c.gap) << "the fixture places the faces";
        EXPECT_EQ(!g_touches.empty(), c.touched);
    }
}

// A think that makes another entity a trigger by writing its solid: the host was not
// handed that entity, so the grid still files it as a box, yet a player standing in
// it touches it that very frame.
Entity* g_made_trigger = nullptr;

TEST_F(Physics, AnEntityAThinkMadeATriggerIsTouchedInTheSameFrame) {
    arena::PlayerSetup setup;
    setup.name = "Ash";
    setup.origin = {10, 0, 25};
    room.sim.add_player(setup);
    Entity* item = room.spawn_at(0, 0, 1);
    room.host()->host_SetSize(item, -16, -16, 0, 16, 16, 56);
    item->solid = 2;
    item->touch = record_touch;
    g_made_trigger = item;
    Entity* switcher = room.host()->host_SpawnEntity();
    // Its first think only settles what the host was handed so far; the second one
    // writes the solid.
    switcher->think = [](HostTable* host, Entity* self) {
        if (host->time < 0.1f)
            self->next_think = 0.12f;
        else
            g_made_trigger->solid = 1;
    };
    switcher->next_think = 0.02f;
    room.run_frames(2);
    ASSERT_TRUE(g_touches.empty()) << "a box is not a trigger";
    room.run_frames(1);
    ASSERT_EQ(g_touches.size(), 1u);
    EXPECT_EQ(g_touches[0].self, item);
}

// A walker pressed against a box whose touch takes away the plank it stands on: it
// did not move, yet what is under it changed, so it steps down to the floor that
// frame instead of hanging where the plank was.
Entity* g_plank = nullptr;

TEST_F(Physics, AWalkerThatStaysPutWhileATouchTakesItsFloorStepsDownAtOnce) {
    g_plank = room.spawn_at(0, 0, 0);
    g_plank->solid = 2;
    room.host()->host_SetSize(g_plank, -32, -32, 0, 32, 32, 8);
    Entity* wall = room.spawn_at(40, 0, 0);
    wall->solid = 2;
    room.host()->host_SetSize(wall, -8, -64, 0, 8, 64, 128);
    wall->touch = [](HostTable* host, Entity* self, Entity* other) {
        record_touch(host, self, other);
        g_plank->solid = 0;
    };
    // Its front a hundredth short of the wall, nearer than a trace leaves a mover:
    // the move into the wall stops where it starts.
    Entity* walker = room.spawn_at(15.99f, 0, 8 + 24 + 0.5f);
    walker->movetype = arena::kMovetypeWalk;
    walker->solid = 3;
    room.host()->host_SetSize(walker, -16, -16, -24, 16, 16, 32);
    walker->velocity[0] = 100;

    room.run_frames(1);
    ASSERT_EQ(g_touches.size(), 1u) << "the fixture needs the walker to strike the wall";
    EXPECT_EQ(walker->origin[0], 15.99f) << "the fixture needs the walker to stay put";
    EXPECT_NEAR(walker->origin[2], 24, 0.1f) << "on the floor, the plank gone";
}

// A walker at the foot of a 12-high step with a wall beyond it: the raised try gets
// onto the step only as far as the wall lets it, and it is kept only when that is
// more than a unit further (squared) than the plain move. Head on, the plain move
// goes nowhere; slanting, both slide along what stopped them, the raised one after
// it struck the wall.
TEST(StepUp, ARaisedMoveIsKeptOnlyWhenItGetsFurtherThanTheStepGain) {
    struct Case {
        float depth;   // of the step, from its riser to the wall
        float across;  // speed along the riser
        bool climbs;
    };
    for (const Case c : {Case{1.2f, 0, true}, Case{0.9f, 0, false}, Case{1.5f, 100, true},
                         Case{0.6f, 100, false}}) {
        Room room;
        Entity* step = room.spawn_at(32 + c.depth / 2, 0, 0);
        step->solid = 2;
        room.host()->host_SetSize(step, -c.depth / 2, -64, 0, c.depth / 2, 64, 12);
        Entity* wall = room.spawn_at(48 + c.depth, 0, 0);
        wall->solid = 2;
        room.host()->host_SetSize(wall, -16, -64, 0, 16, 64, 128);
        Entity* walker = room.spawn_at(15.99f, 0, 24.5f);
        walker->movetype = arena::kMovetypeWalk;
        walker->solid = 3;
        room.host()->host_SetSize(walker, -16, -16, -24, 16, 16, 32);
        walker->velocity[0] = 100;
        walker->velocity[1] = c.across;
        room.run_frames(1);
        const std::string what =
            std::to_string(c.depth) + " deep, " + std::to_string(c.across) + " across";
        EXPECT_NEAR(walker->origin[1], c.across * 0.025f, 0.01f) << what;
        if (c.climbs) {
            EXPECT_NEAR(walker->origin[0], 15.99f + c.depth - 0.02125f, 0.001f) << what;
            EXPECT_NEAR(walker->origin[2], 36, 0.1f) << "on the step, " << what;
        } else {
            EXPECT_EQ(walker->origin[0], 15.99f) << what;
            EXPECT_EQ(walker->origin[2], 24.5f) << "at the foot, " << what;
        }
    }
}

// A walker drifting too slowly for its origin's floats to change (in the air, where
// its speed keeps its zeros' signs): its sweep of no length ends where it starts,
// except that the end of a sweep from -0 is +0.
TEST_F(Physics, AMoveTooSmallToChangeTheOriginLeavesItButForTheSignOfAZero) {
    Entity* walker = room.spawn_at(-0.0f, 100, 200);
    walker->movetype = arena::kMovetypeWalk;
    walker->solid = 3;
    walker->gravity = 1e-9f;
    room.host()->host_SetSize(walker, -16, -16, -24, 16, 16, 32);
    ASSERT_TRUE(std::signbit(walker->origin[0])) << "the fixture needs a -0";
    walker->velocity[0] = -0.0f;
    walker->velocity[1] = 1e-6f;
    room.run_frames(1);
    EXPECT_EQ(walker->origin[0], 0.0f);
    EXPECT_FALSE(std::signbit(walker->origin[0]));
    EXPECT_EQ(walker->origin[1], 100.0f);
    EXPECT_EQ(walker->origin[2], 200.0f);
}

}  // namespace
