// Walkers on stairs, ledges and slopes: what they climb and what stops them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/map_parser.h"
#include "sim/simulation.h"

namespace {

std::string brush_text(const arena::MapBrush& b) {
    std::string text = "{\n";
    for (const auto& f : b.faces) {
        for (const auto& p : f.points)
            text += "( " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                    std::to_string(p[2]) + " ) ";
        text += f.texture + " 0 0 0 1 1\n";
    }
    return text + "}\n";
}

// A corridor along +x with a floor at z 0 and whatever else a test adds.
struct Corridor {
    std::string world;
    std::string entities;  // after the worldspawn
    arena::EventLog log;
    arena::Simulation sim{log};

    Corridor() { box(-256, -128, -16, 1024, 128, 0); }
    Corridor& box(float x0, float y0, float z0, float x1, float y1, float z1) {
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        world += brush_text(arena::box_brush(lo, hi, "floor"));
        return *this;
    }
    // A raw brush, for faces a box cannot have.
    Corridor& brush(const std::string& faces) {
        world += "{\n" + faces + "}\n";
        return *this;
    }
    // Loads the level and sets a player at x -100, standing on z `feet`, walking to x `to`.
    const Entity& start_walk(float to, float feet = 0) {
        sim.load_level(arena::parse_map(
                           "{\n\"classname\" \"worldspawn\"\n" + world + "}\n" + entities, "c.map"),
                       "c.map");
        arena::PlayerSetup setup;
        setup.name = "Ash";
        setup.origin = {-100, 0, feet + 25};
        const int ash = sim.add_player(setup);
        arena::Player& p = sim.player(sim.player_by_name("Ash"));
        p.control.moving = true;
        p.control.target[0] = to;
        p.control.target[1] = 0;
        return sim.store().at(ash)->e;
    }
    // Where that player stands after `frames`.
    arena::Point walk_to(float to, int frames = 80) {
        const Entity& e = start_walk(to);
        for (int i = 0; i < frames; ++i) sim.step();
        return {e.origin[0], e.origin[1], e.origin[2]};
    }
};

TEST(Walk, StairsOfStepsUpToTheStepHeightAreClimbedAndHigherLedgesStop) {
    struct Case {
        float rise;   // of each step
        bool climbs;  // to the platform after four steps
    };
    for (const Case c : {Case{8, true}, Case{16, true}, Case{18, true}, Case{24, false}}) {
        Corridor level;
        for (int i = 0; i < 4; ++i) level.box(64.0f + 32 * i, -128, 0, 1024, 128, c.rise * (i + 1));
        const arena::Point end = level.walk_to(500);
        const float platform = 4 * c.rise;
        if (c.climbs) {
            EXPECT_NEAR(end[0], 500, 1) << "rise " << c.rise;
            EXPECT_NEAR(end[2], platform + 24, 1.1) << "on the platform, rise " << c.rise;
        } else {
            EXPECT_NEAR(end[0], 64 - 16, 0.5) << "against the first step, rise " << c.rise;
            EXPECT_NEAR(end[2], 24, 1.1) << "rise " << c.rise;
        }
    }
}

TEST(Walk, WalkingDownStepsKeepsTheWalkerOnTheGroundAndADeepDropIsAFall) {
    // From a platform 64 high down four 16-unit steps (or one 64-unit drop) to the floor.
    struct Case {
        int steps;
        bool stays_on_ground;
    };
    for (const Case c : {Case{4, true}, Case{1, false}}) {
        Corridor level;
        level.box(-256, -128, 0, 0, 128, 64);
        const float rise = 64.0f / c.steps;
        for (int i = 1; i < c.steps; ++i) level.box(0, -128, 0, 32.0f * i, 128, 64 - rise * i);
        const Entity& e = level.start_walk(400, 64);
        bool left_ground = false;
        for (int i = 0; i < 80; ++i) {
            level.sim.step();
            left_ground = left_ground || e.velocity[2] < 0.0f;
        }
        EXPECT_EQ(left_ground, !c.stays_on_ground) << c.steps << " steps";
        EXPECT_NEAR(e.origin[0], 400, 1) << c.steps << " steps";
        EXPECT_NEAR(e.origin[2], 24, 1.1) << c.steps << " steps";
    }
}

TEST(Walk, AWalkerGoesUpAGentleSlopeButNotASteepOne) {
    // A ramp from x 64 up to x 64 + run, 64 high, then a platform at its top; a run
    // under 64 is steeper than 45 degrees.
    struct Case {
        float run;
        bool climbs;
    };
    for (const Case c : {Case{128, true}, Case{48, false}, Case{40, false}}) {
        Corridor level;
        const float top = 64, x0 = 64, x1 = 64 + c.run;
        auto pt = [](float x, float y, float z) {
            return "( " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
                   " ) ";
        };
        // A wedge: the slope, its back face x = x1, the sides y = +-128 and the bottom.
        level.brush(pt(x0, 0, 0) + pt(x0, 1, 0) + pt(x1, 0, top) + "floor 0 0 0 1 1\n" +
                    pt(x1, -128, 0) + pt(x1, -128, top) + pt(x1, 128, 0) + "floor 0 0 0 1 1\n" +
                    pt(x0, 128, 0) + pt(x1, 128, 0) + pt(x0, 128, top) + "floor 0 0 0 1 1\n" +
                    pt(x0, -128, 0) + pt(x0, -128, top) + pt(x1, -128, 0) + "floor 0 0 0 1 1\n" +
                    pt(x0, -128, 0) + pt(x1, -128, 0) + pt(x0, 128, 0) + "floor 0 0 0 1 1\n");
        level.box(x1, -128, 0, 1024, 128, top);
        const arena::Point end = level.walk_to(500);
        if (c.climbs) {
            EXPECT_GT(end[0], x1 + 16) << "run " << c.run;
            EXPECT_NEAR(end[2], top + 24, 1.1) << "run " << c.run;
        } else {
            EXPECT_LT(end[0], x0 + 16) << "run " << c.run;
            EXPECT_NEAR(end[2], 24, 1.1) << "never lifted up the slope, run " << c.run;
        }
    }
}

// Off a 16-high ledge onto the floor, under a slab of a brush entity that nothing
// collides with at the ledge's height: the walker steps down through it as if it
// were not there, and never falls.
TEST(Walk, ABrushEntityNothingCollidesWithDoesNotHoldAWalkerUpAtALedge) {
    Corridor level;
    level.box(-256, -128, 0, 0, 128, 16);
    const float lo[3] = {0, -128, 14}, hi[3] = {1024, 128, 16};
    level.entities = "{\n\"classname\" \"func_illusionary\"\n" +
                     brush_text(arena::box_brush(lo, hi, "floor")) + "}\n";
    const Entity& e = level.start_walk(400, 16);
    bool left_ground = false;
    for (int i = 0; i < 80; ++i) {
        level.sim.step();
        left_ground = left_ground || e.velocity[2] < 0.0f;
    }
    EXPECT_FALSE(left_ground);
    EXPECT_NEAR(e.origin[0], 400, 1);
    EXPECT_NEAR(e.origin[2], 24, 1.1);
}

}  // namespace
