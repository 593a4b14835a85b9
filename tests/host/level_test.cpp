// Levels as the simulation plays them: which brushes stop what, what the
// brush-entity classes become, and broken brushes skipped with a warning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "map/map_parser.h"
#include "sim/simulation.h"
#include "world/patches.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

const std::string kMaps = WEAPONS_SOURCE_DIR "/tests/host/maps/";

// A box brush as an editor writes it, with any trailing face values.
std::string box(float x0, float y0, float z0, float x1, float y1, float z1,
                const std::string& texture, const std::string& trailing = "") {
    // Coordinates are written as whole numbers, so a fraction passed in would be cut off. The
    // trailing values are repeated on every face line.
    const float mins[3] = {x0, y0, z0};
    const float maxs[3] = {x1, y1, z1};
    const arena::MapBrush b = arena::box_brush(mins, maxs, texture);
    std::string out = "{\n";
    for (const auto& f : b.faces) {
        for (const auto& p : f.points) {
            out += "( ";
            for (float v : p) out += std::to_string(static_cast<int>(v)) + " ";
            out += ") ";
        }
        out += texture + " 0 0 0 1 1" + (trailing.empty() ? "" : " " + trailing) + "\n";
    }
    return out + "}\n";
}

// The top of the floor is at z = 0. As the first brush of every level made by world, it has index
// 0 and counts in each brush total below.
const std::string kFloor = box(-512, -512, -16, 512, 512, 0, "floor");

// A running simulation built from map text. log is declared before sim because sim is constructed
// with it and must be destroyed first.
struct Level {
    arena::EventLog log;
    arena::Simulation sim{log};

    explicit Level(const std::string& text) {
        // The name is passed to the parser and to the simulation, and it is what the warnings
        // start with.
        sim.load_level(arena::parse_map(text, "level.map"), "level.map");
    }
    HostTable* host() { return sim.host(); }
    Entity* spawn_at(float x, float y, float z) {
        Entity* e = host()->host_SpawnEntity();
        host()->host_SetOrigin(e, x, y, z);
        return e;
    }
    Entity& player(const char* name, float x, float y) {
        arena::PlayerSetup setup;
        setup.name = name;
        // A height of 24 puts the player's box exactly on the floor, so 25 starts it one unit
        // above.
        setup.origin = {x, y, 25};
        return sim.store().at(sim.add_player(setup))->e;
    }
    // Traces along x at a fixed y and height and returns how far it got: 1 means nothing was in
    // the way. No entity is ignored, so a player standing on the line would stop it too.
    float line_fraction(float x0, float x1, float y = 0, float z = 40) {
        const float start[3] = {x0, y, z};
        const float end[3] = {x1, y, z};
        TraceResult tr{};
        host()->host_TraceLine(start, end, 0, nullptr, &tr);
        return tr.fraction;
    }
    void run_frames(int n) {
        for (int i = 0; i < n; ++i) sim.step();
    }
};

std::string world(const std::string& brushes) {
    return "{\n\"classname\" \"worldspawn\"\n" + kFloor + brushes + "}\n";
}

// Walks the player toward x = 200 and says where it stopped.
float walk_east(Level& level, Entity& who) {
    // The target keeps the player's own y, so the walk is straight. 60 frames have to be enough to
    // get past x = 0 when nothing is in the way, since callers take a negative result to mean that
    // the wall held.
    arena::Player& p = level.sim.player(level.sim.player_by_name(who.netname));
    p.control.moving = true;
    p.control.target[0] = 200;
    p.control.target[1] = who.origin[1];
    level.run_frames(60);
    return who.origin[0];
}

TEST(LevelClip, AClipBrushStopsAPlayerButNotAPulseRoundOrAGrenade) {
    // A wall of clip from x 0 to 16, in the standard and the flagged dialects.
    const std::string clips[] = {
        box(0, -512, 0, 16, 512, 256, "clip"), box(0, -512, 0, 16, 512, 256, "common/playerclip"),
        box(0, -512, 0, 16, 512, 256, "e1u1/clip", "65536 128 0"),  // player clip flag
    };
    for (const std::string& clip : clips) {
        SCOPED_TRACE(clip.substr(0, 60));
        Level level(world(clip));
        Entity& ash = level.player("Ash", -100, 0);
        // The wall face is at x = 0 and the player's box reaches 16 units from its centre, so the
        // centre stops at -16 less the surface epsilon.
        EXPECT_NEAR(walk_east(level, ash), -16 - arena::kSurfaceEpsilon, 0.01);

        // The line runs at y 300, inside the clip wall's width but well away from the player at y
        // 0.
        EXPECT_EQ(level.line_fraction(-100, 100, 300), 1.0f) << "a pulse round's line";

        // Starting at y 64 keeps the grenade clear of the player, so only the wall could stop it.
        Entity* grenade = level.spawn_at(-60, 64, 40);
        grenade->movetype = 10;
        grenade->solid = 2;
        grenade->velocity[0] = 600;
        level.run_frames(10);
        EXPECT_GT(grenade->origin[0], 16.0f) << "a point-sized grenade";
    }
    // A wall stops all three.
    Level solid(world(box(0, -512, 0, 16, 512, 256, "rock")));
    Entity& ash = solid.player("Ash", -100, 0);
    EXPECT_LT(walk_east(solid, ash), -16.0f);
    EXPECT_LT(solid.line_fraction(-100, 100, 300), 1.0f);
}

TEST(LevelClip, PlayerClipLetsCreaturesByAndMonsterClipStopsThem) {
    // The same wall in four spellings, so only the texture name or the flag values decide who is
    // stopped.
    const struct {
        std::string clip;
        bool stops_player;
        bool stops_creature;
    } cases[] = {
        {box(0, -512, 0, 16, 512, 256, "common/playerclip"), true, false},
        {box(0, -512, 0, 16, 512, 256, "common/monsterclip"), false, true},
        {box(0, -512, 0, 16, 512, 256, "e1u1/clip", "131072 0 0"), false, true},
        {box(0, -512, 0, 16, 512, 256, "clip"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip.substr(0, 60));
        Level level(world(c.clip) +
                    "{\n\"classname\" \"monster_grunt\"\n\"origin\" \"-60 200 100\"\n}\n");
        Entity& ash = level.player("Ash", -100, 0);
        // The level has a single creature, so the last one found is the one placed at x = -60, y =
        // 200.
        Entity* grunt = nullptr;
        level.sim.store().for_each_live([&](arena::HostEntity& he) {
            if (he.kind == arena::EntityKind::kCreature) grunt = &he.e;
        });
        ASSERT_NE(grunt, nullptr);
        grunt->velocity[0] = 300;  // thrown across, landing beyond the wall if it passes
        EXPECT_EQ(walk_east(level, ash) < 0, c.stops_player);
        // walk_east ran the frames that moved the grunt as well, so its position may only be read
        // after that call. It starts at a negative x and stays there only if the clip stops it.
        EXPECT_EQ(grunt->origin[0] < 0, c.stops_creature);
    }
}

TEST(LevelPlacement, APlayerOnTheFloorWalksAndOneInAWallIsNamed) {
    // Editors put spawn points 24 units up, the player's box exactly on the floor.
    Level level(world(box(0, -512, 0, 16, 512, 256, "rock")));
    arena::PlayerSetup on_floor;
    on_floor.name = "Ash";
    on_floor.origin = {-200, 0, 24};
    Entity& ash = level.sim.store().at(level.sim.add_player(on_floor))->e;
    EXPECT_NEAR(walk_east(level, ash), -16 - arena::kSurfaceEpsilon, 0.01);
    // A box that just touches the floor does not count as being inside a brush.
    EXPECT_TRUE(level.log.warnings().empty());

    arena::PlayerSetup in_wall;
    in_wall.name = "Bex";
    // x = 8 is the middle of the wall, which runs from 0 to 16.
    in_wall.origin = {8, 0, 100};
    level.sim.add_player(in_wall);
    ASSERT_EQ(level.log.warnings().size(), 1u);
    EXPECT_THAT(level.log.warnings()[0], HasSubstr("Bex enters inside a brush at (8 0 100)"));
}

TEST(LevelPlacement, ARespawnPassesOverASpawnPointInsideABrush) {
    // Spawn points 0 and 2 lie on the floor, 1 inside the wall.
    Level level(world(box(0, -512, 0, 16, 512, 256, "rock")) +
                "{\n\"classname\" \"info_player_start\"\n\"origin\" \"-200 0 24\"\n}\n"
                "{\n\"classname\" \"info_player_start\"\n\"origin\" \"8 0 100\"\n}\n"
                "{\n\"classname\" \"info_player_start\"\n\"origin\" \"200 0 24\"\n}\n");
    arena::PlayerSetup setup;
    setup.name = "Ash";
    // Starts the player at point 0, so the next one in order is point 1, the one inside the wall.
    setup.origin = level.sim.spawn_points()[0].origin;
    Entity& ash = level.sim.store().at(level.sim.add_player(setup))->e;
    // die is called directly and not by way of damage, so the attacker and inflictor are filled in
    // by hand, with the player as his own killer.
    level.host()->damage_attacker = &ash;
    level.host()->damage_inflictor = &ash;
    ash.health = 0;
    level.sim.call([&] { ash.die(level.host(), &ash); });
    level.sim.run_until(4.0f);
    ASSERT_TRUE(level.sim.players()[0].alive);
    // Point 1 has no room for the player's box, so the choice moves on to point 2 at x = 200.
    EXPECT_EQ(ash.origin[0], 200.0f) << "the next spawn point with room";
    // The point lies at z 24 and the respawned player stands one unit above it, as the players of
    // Level do.
    EXPECT_EQ(ash.origin[2], 25.0f);
}

TEST(LevelClasses, EachBrushEntityClassIsSolidOrNotAsCompilersMakeIt) {
    const struct {
        const char* classname;
        bool solid;
        bool merged;  // into the world: no entity of its own
        bool model;   // a mover or trigger volume: its brushes are a model of their own
    } cases[] = {
        {"func_group", true, true, false},
        {"func_detail", true, true, false},
        {"func_detail_wall", true, true, false},
        {"func_detail_fence", true, true, false},
        {"func_wall", true, false, false},
        {"func_illusionary", false, false, false},
        {"func_detail_illusionary", false, false, false},
        {"func_door", true, false, true},
        {"trigger_multiple", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classname);
        Level level(world("") + "{\n\"classname\" \"" + c.classname + "\"\n" +
                    box(0, -64, 0, 16, 64, 128, "rock") + "}\n");
        // Traced before the player is added, who would otherwise stand in the line at x = -100.
        EXPECT_EQ(level.line_fraction(-100, 100) < 1.0f, c.solid);
        Entity& ash = level.player("Ash", -100, 0);
        EXPECT_EQ(walk_east(level, ash) < 0, c.solid);
        if (c.model) {
            // Only the floor is left among the world's brushes; the door or trigger has its brush
            // in model 1.
            EXPECT_EQ(level.sim.world().brush_count(), 1u);
            EXPECT_TRUE(level.sim.models().has(1));
        } else {
            ASSERT_EQ(level.sim.world().brush_count(), 2u);
            // Brush 1 is the one of the entity under test. Owner 0 is the world, so a merged class
            // has that owner, while func_wall and the illusionary classes keep an owner of their
            // own.
            EXPECT_EQ(level.sim.world().brush(1).owner == 0, c.merged);
        }
        EXPECT_TRUE(level.log.warnings().empty());
    }
}

TEST(LevelClasses, ADoorOrTriggerWithoutBrushesIsNamedAsSuch) {
    Level level(world("") +
                "{\n\"classname\" \"func_door\"\n}\n{\n\"classname\" \"trigger_hurt\"\n}\n");
    EXPECT_THAT(level.log.warnings(arena::WarningFor::kLevel),
                ElementsAre("level.map:12: func_door: it has no brushes; left out",
                            "level.map:15: trigger_hurt: it has no brushes; left out"));
}

TEST(LevelClasses, CompilerOnlyBrushesAreLeftOut) {
    // Origin and hint brushes, mist and an empty editor layer: nothing to play.
    Level level(world(box(0, -64, 0, 16, 64, 128, "origin") + box(0, -64, 0, 16, 64, 128, "hint") +
                      box(0, -64, 0, 16, 64, 128, "e1u1/mist", "64 0 0")) +
                "{\n\"classname\" \"func_group\"\n\"_tb_type\" \"_tb_layer\"\n"
                "\"_tb_name\" \"empty\"\n}\n");
    EXPECT_EQ(level.sim.world().brush_count(), 1u);
    // The three brushes share one place across the line, so if any of them had been kept as solid
    // the trace would end early.
    EXPECT_EQ(level.line_fraction(-100, 100), 1.0f);
    EXPECT_TRUE(level.log.warnings().empty());
    size_t live = 0;
    level.sim.store().for_each_live([&](arena::HostEntity&) { ++live; });
    EXPECT_EQ(live, 1u) << "only the world";
}

TEST(LevelBadInput, ABrokenBrushIsSkippedWithAWarningAtItsLine) {
    // The second face is the broken one: its points all lie on the x axis, so they span no plane.
    const std::string broken =
        "{\n"
        "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t 0 0 0 1 1\n"
        "( 0 0 0 ) ( 1 0 0 ) ( 2 0 0 ) t 0 0 0 1 1\n"
        "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n"
        "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) t 0 0 0 1 1\n"
        "}\n";
    // After the floor: three points on one line (line 13), a good brush, one
    // with a NaN point (line 26) and one of a single face (line 31).
    Level level(world(broken + box(0, -64, 0, 16, 64, 128, "rock") +
                      "{\n( 0 0 nan ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1 1\n"
                      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n"
                      "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) t 0 0 0 1 1\n"
                      "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t 0 0 0 1 1\n}\n" +
                      "{\n( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) t 0 0 0 1 1\n}\n"));
    EXPECT_THAT(
        level.log.warnings(),
        ElementsAre(
            "level.map:13:1: the three points of this face lie on one line (the brush is skipped)",
            "level.map:26:1: a point of this face is not a number or lies beyond 65536 (the "
            "brush is skipped)",
            "level.map:31:1: a brush needs at least 4 faces (the brush is skipped)"));
    EXPECT_EQ(level.sim.world().brush_count(), 2u) << "the floor and the good brush";
    // The line is stopped by the good brush, which shows that loading went on after the first
    // broken one.
    EXPECT_LT(level.line_fraction(-100, 100), 1.0f);

    // A patch with a NaN control point leaves nothing to collide.
    Level nan_patch(
        world("{\npatchDef2\n{\nrock\n( 3 3 0 0 0 )\n(\n"
              "( ( 0 0 nan 0 0 ) ( 0 64 0 0 0 ) ( 0 128 0 0 0 ) )\n"
              "( ( 64 0 0 0 0 ) ( 64 64 0 0 0 ) ( 64 128 0 0 0 ) )\n"
              "( ( 128 0 0 0 0 ) ( 128 64 0 0 0 ) ( 128 128 0 0 0 ) )\n)\n}\n}\n"));
    EXPECT_THAT(nan_patch.log.warnings(),
                ElementsAre("1 curved patches are not collided (beyond 65536 brushes, or nothing "
                            "left of them): level.map:12:1"));
    EXPECT_EQ(nan_patch.sim.world().brush_count(), 1u);

    // Thousands of broken brushes: the first twenty named, the rest counted.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "{\n( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) t 0 0 0 1 1\n}\n";
    Level broken_level(world(many));
    const auto& warnings = broken_level.log.warnings();
    // 20 warnings with a line number and one summary for the other 3000 - 20 = 2980.
    ASSERT_EQ(warnings.size(), 21u);
    EXPECT_EQ(warnings[0], "level.map:11:1: a brush needs at least 4 faces (the brush is skipped)");
    EXPECT_EQ(warnings[20], "level.map: 2980 more brushes are skipped");
}

TEST(LevelFormats, ALevelInEveryFormatLoadsAndPlays) {
    for (const char* format : {"standard", "valve220", "quake2", "quake2_valve", "quake3", "hexen2",
                               "daikatana", "brush_primitives"}) {
        SCOPED_TRACE(format);
        const std::string file = kMaps + "room_" + format + ".map";
        arena::EventLog log;
        arena::Simulation sim(log);
        sim.load_level(arena::load_map_file(file), file);
        // Only this file has a curved patch, so the brush count and the trace along y are judged
        // differently for it.
        const bool patch = std::string(format) == "brush_primitives";
        // The patch, a curved-wall fixture at y 200, is 32 thin brushes.
        EXPECT_EQ(sim.world().brush_count(),
                  patch ? 5u + 2 * arena::kPatchSteps * arena::kPatchSteps : 5u);
        ASSERT_EQ(sim.spawn_points().size(), 1u);
        const float in_pool[3] = {-96, 0, 24};
        EXPECT_EQ(sim.point_contents(in_pool), arena::kWater);
        const float in_clip[3] = {-175, 150, 64};
        EXPECT_EQ(sim.point_contents(in_clip), arena::kEmpty) << "clip is no solid for a point";
        // The line runs along y from 100 to 300 and so crosses y 200, where the patch stands.
        const float start[3] = {0, 100, 32};
        const float end[3] = {0, 300, 32};
        TraceResult tr{};
        sim.host()->host_TraceLine(start, end, 0, nullptr, &tr);
        if (patch) {
            // The patch is given its thickness evenly about its surface, so the line stops half of
            // it short of 200; the 0.1 leaves room for the surface epsilon.
            EXPECT_NEAR(tr.end_position[1], 200 - arena::kPatchThickness / 2, 0.1);
        } else {
            EXPECT_EQ(tr.fraction, 1.0f);
        }
        EXPECT_TRUE(log.warnings().empty());
    }
}

}  // namespace
