#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "map/map_parser.h"
#include "world/collision.h"
#include "world/materials.h"
#include "world/patches.h"

namespace {

using arena::BrushWorld;
using arena::TraceHit;
using testing::ElementsAre;
using testing::FloatEq;
using testing::FloatNear;
using testing::Pointwise;

const std::string kMaps = WEAPONS_SOURCE_DIR "/tests/host/maps/";
constexpr float kEps = static_cast<float>(arena::kSurfaceEpsilon);
constexpr float kZero[3] = {0, 0, 0};
// A standing player's box.
constexpr float kPlayerMin[3] = {-16, -16, -24};
constexpr float kPlayerMax[3] = {16, 16, 32};

// Brush owners are entity indexes, as the host numbers them.
BrushWorld load_level(const std::string& file, bool build = true) {
    BrushWorld world;
    const auto entities = arena::load_map_file(kMaps + file);
    for (size_t e = 0; e < entities.size(); ++e)
        for (const auto& b : entities[e].brushes)
            world.add(arena::brush_from_faces(b, static_cast<int>(e), file));
    if (build) world.build();
    return world;
}

TraceHit line(const BrushWorld& w, std::array<float, 3> a, std::array<float, 3> b,
              const arena::OwnerFilter& accept = {}) {
    return w.trace(a.data(), b.data(), kZero, kZero, accept);
}

TraceHit player_move(const BrushWorld& w, std::array<float, 3> a, std::array<float, 3> b) {
    return w.trace(a.data(), b.data(), kPlayerMin, kPlayerMax);
}

int32_t contents(const BrushWorld& w, std::array<float, 3> p,
                 const arena::OwnerFilter& accept = {}) {
    return w.point_contents(p.data(), accept);
}

const auto kNotDoor = [](int owner) { return owner != 2; };

arena::MapBrush box_brush(float x0, float y0, float z0, float x1, float y1, float z1,
                          const std::string& texture = "rock") {
    const float mins[3] = {x0, y0, z0};
    const float maxs[3] = {x1, y1, z1};
    return arena::box_brush(mins, maxs, texture);
}

TEST(WorldBrush, EditorOrientationPutsTheInsideInside) {
    const BrushWorld world = load_level("arena_standard.map");
    const arena::Brush& wall = world.brush(1);
    EXPECT_THAT(wall.mins, ElementsAre(128, -128, 0));
    EXPECT_THAT(wall.maxs, ElementsAre(144, 128, 128));
    EXPECT_EQ(wall.vertices.size(), 8u);
    EXPECT_EQ(wall.planes.size(), 6u);  // axial faces need no bevels
    const arena::Plane& top = wall.planes[0];
    EXPECT_THAT(top.normal, ElementsAre(0, 0, 1));
    EXPECT_EQ(top.dist, 128);
    EXPECT_EQ(wall.contents, arena::kSolid);
    EXPECT_EQ(wall.owner, 0);
    EXPECT_EQ(contents(world, {136, 0, 64}), arena::kSolid);
    EXPECT_EQ(contents(world, {120, 0, 64}), arena::kEmpty);
}

TEST(WorldBrush, BothTextureFormsGiveTheSameSolids) {
    const BrushWorld standard = load_level("arena_standard.map");
    const BrushWorld valve = load_level("arena_valve220.map");
    const std::pair<int, int> same[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}};  // door last in valve
    for (const auto& [s, v] : same) {
        SCOPED_TRACE(s);
        EXPECT_THAT(valve.brush(v).mins, Pointwise(FloatEq(), standard.brush(s).mins));
        EXPECT_THAT(valve.brush(v).maxs, Pointwise(FloatEq(), standard.brush(s).maxs));
        EXPECT_EQ(valve.brush(v).contents, standard.brush(s).contents);
        EXPECT_EQ(valve.brush(v).owner, standard.brush(s).owner);
    }

    // The ramp: a slope and four axial faces, plus the two bevels it lacks.
    const arena::Brush& ramp = valve.brush(3);
    EXPECT_THAT(ramp.mins, ElementsAre(0, -200, 0));
    EXPECT_THAT(ramp.maxs, ElementsAre(64, -136, 32));
    EXPECT_EQ(ramp.vertices.size(), 6u);
    ASSERT_EQ(ramp.planes.size(), 7u);
    const double s = std::sqrt(5.0);
    EXPECT_NEAR(ramp.planes[0].normal[0], -1 / s, 1e-12);
    EXPECT_NEAR(ramp.planes[0].normal[2], 2 / s, 1e-12);
    EXPECT_NEAR(ramp.planes[0].dist, 0, 1e-12);
}

TEST(WorldBrush, LiquidContentsFromTheTextureName) {
    const std::pair<const char*, int32_t> cases[] = {
        {"*water1", arena::kWater},
        {"*WATER", arena::kWater},
        {"*slime0", arena::kSlime},
        {"*SliMe", arena::kSlime},
        {"*lava_hot", arena::kLava},
        {"*04lava1", arena::kLava},
        {"*04water", arena::kWater},  // any other "*" name is water
        {"*teleport", arena::kWater},
        {"water", arena::kSolid},
        {"e1u1/water1", arena::kSolid},  // where names say nothing, flags do
        {"liquids/lavahell", arena::kLava},
        {"textures/liquids/clear_calm", arena::kWater},
        {"", arena::kSolid},
        {"+0door", arena::kSolid},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(arena::contents_of_texture(name), code) << name;

    // A single liquid face makes the brush liquid.
    arena::MapBrush b = box_brush(0, 0, 0, 8, 8, 8);
    b.faces[3].texture = "*lava1";
    EXPECT_EQ(arena::brush_from_faces(b, 0, "t.map").contents, arena::kLava);
}

TEST(WorldBrush, TheSameRoomInEveryFormatGivesTheSameBrushes) {
    const BrushWorld standard = load_level("room_standard.map");
    ASSERT_EQ(standard.brush_count(), 5u);
    // What every dialect can say: solid, liquid, clip for players and creatures.
    constexpr uint32_t kSaid = arena::kBlocksPoint | arena::kBlocksPlayer | arena::kBlocksCreature;
    for (const char* format : {"valve220", "quake2", "quake2_valve", "quake3", "hexen2",
                               "daikatana", "brush_primitives"}) {
        SCOPED_TRACE(format);
        const BrushWorld world = load_level(std::string("room_") + format + ".map");
        ASSERT_EQ(world.brush_count(), standard.brush_count());
        for (int i = 0; i < static_cast<int>(world.brush_count()); ++i) {
            SCOPED_TRACE(i);
            const arena::Brush& a = world.brush(i);
            const arena::Brush& b = standard.brush(i);
            EXPECT_THAT(a.mins, Pointwise(FloatEq(), b.mins));
            EXPECT_THAT(a.maxs, Pointwise(FloatEq(), b.maxs));
            ASSERT_EQ(a.planes.size(), b.planes.size());
            for (size_t p = 0; p < a.planes.size(); ++p) {
                EXPECT_THAT(a.planes[p].normal, Pointwise(FloatEq(), b.planes[p].normal));
                EXPECT_EQ(a.planes[p].dist, b.planes[p].dist);
            }
            EXPECT_EQ(a.contents, b.contents);
            EXPECT_EQ(a.blocks & kSaid, b.blocks & kSaid);
        }
    }
    EXPECT_EQ(standard.brush(2).contents, arena::kWater);
    EXPECT_EQ(standard.brush(4).blocks & arena::kBlocksPoint, 0u) << "the clip brush";
    EXPECT_NE(standard.brush(4).blocks & arena::kBlocksPlayer, 0u);
}

TEST(WorldBrush, FlagsWhereSetElseTextureNamesDecideWhatABrushIs) {
    using arena::BrushRole;
    constexpr uint32_t kAll = arena::kBlocksAll;
    constexpr uint32_t kClip = arena::kBlocksPlayer | arena::kBlocksCreature | arena::kBlocksBox;
    const struct {
        const char* texture;  // on every face but the first, which is "rock"
        int64_t contents;     // on every face, with surface flags
        int64_t surface;
        BrushRole role;
        int32_t code;
        uint32_t blocks;
    } cases[] = {
        {"rock", 0, 0, BrushRole::kCollide, arena::kSolid, kAll},
        {"clip", 0, 0, BrushRole::kCollide, arena::kSolid, kClip},
        {"common/clip", 0, 0, BrushRole::kCollide, arena::kSolid, kClip},
        {"common/playerclip", 0, 0, BrushRole::kCollide, arena::kSolid, arena::kBlocksPlayer},
        {"MonsterClip", 0, 0, BrushRole::kCollide, arena::kSolid, arena::kBlocksCreature},
        {"common/weapclip", 0, 0, BrushRole::kCollide, arena::kSolid, kAll},
        {"origin", 0, 0, BrushRole::kOrigin, arena::kEmpty, 0},
        {"common/origin", 0, 0, BrushRole::kOrigin, arena::kEmpty, 0},
        {"nodraw", 0, 0, BrushRole::kCollide, arena::kSolid, kAll},
        {"common/caulk", 0, 0, BrushRole::kCollide, arena::kSolid, kAll},
        {"trigger", 0, 0, BrushRole::kCollide, arena::kSolid, kAll},
        {"skip", 0, 0, BrushRole::kCollide, arena::kSolid, kAll},  // first face still rock
        {"*slime", 0, 0, BrushRole::kCollide, arena::kSlime, 0},
        // Flags, whatever the names say.
        {"*water", 1, 0, BrushRole::kCollide, arena::kSolid, kAll},
        {"rock", 8, 0, BrushRole::kCollide, arena::kLava, 0},
        {"rock", 16, 0, BrushRole::kCollide, arena::kSlime, 0},
        {"clip", 32, 0, BrushRole::kCollide, arena::kWater, 0},
        {"rock", 0x10000, 0, BrushRole::kCollide, arena::kSolid, arena::kBlocksPlayer},
        {"rock", 0x20000, 0, BrushRole::kCollide, arena::kSolid, arena::kBlocksCreature},
        {"rock", 0x10001, 0, BrushRole::kCollide, arena::kSolid, kAll},
        {"rock", 0x1000000, 0, BrushRole::kOrigin, arena::kEmpty, 0},
        {"rock", 64, 0, BrushRole::kNone, arena::kEmpty, 0},               // mist
        {"rock", 0x8000, 0, BrushRole::kNone, arena::kEmpty, 0},           // area portal
        {"rock", 0x8000000, 0, BrushRole::kCollide, arena::kSolid, kAll},  // detail
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.texture) + " " + std::to_string(c.contents));
        arena::MapBrush b = box_brush(0, 0, 0, 8, 8, 8, c.texture);
        b.faces[0].texture = "rock";
        for (auto& f : b.faces) {
            f.trailing = 3;
            f.content_flags = c.contents;
            f.surface_flags = c.surface;
        }
        const arena::Material m = arena::material_of(b);
        EXPECT_EQ(m.role, c.role);
        EXPECT_EQ(m.contents, c.code);
        EXPECT_EQ(m.blocks, c.blocks);
    }

    // A hint brush: hint faces, the rest skip, by name or by surface flag.
    arena::MapBrush hint = box_brush(0, 0, 0, 8, 8, 8, "skip");
    hint.faces[2].texture = "HINT";
    EXPECT_EQ(arena::material_of(hint).role, BrushRole::kHint);
    arena::MapBrush flagged = box_brush(0, 0, 0, 8, 8, 8, "e1u1/trigger");
    for (auto& f : flagged.faces) {
        f.trailing = 3;
        f.surface_flags = 0x200;
    }
    flagged.faces[0].surface_flags = 0x100;
    EXPECT_EQ(arena::material_of(flagged).role, BrushRole::kHint);
    // Hexen 2's one value is no flag: this stays a clip brush.
    arena::MapBrush hexen = box_brush(0, 0, 0, 8, 8, 8, "clip");
    for (auto& f : hexen.faces) f.trailing = 1;
    EXPECT_EQ(arena::material_of(hexen).blocks, kClip);
}

// An arch of one 3x3 piece: rows at z 0, 64, 0, so the surface's middle is at
// z 32 and its quarter points at 24.
arena::MapPatch arch(int rows = 3) {
    arena::MapPatch p;
    p.texture = "rock";
    p.rows = rows;
    p.columns = 3;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            p.points.push_back({static_cast<float>(64 * r), static_cast<float>(64 * c),
                                r % 2 ? 64.0f : 0.0f, 0, 0});
    return p;
}

TEST(WorldPatch, ACurvedPatchIsThinBrushesOnItsSurface) {
    const arena::MapPatch p = arch();
    const auto brushes = arena::patch_brushes(p);
    EXPECT_EQ(brushes.size(), arena::patch_brush_count(p));
    BrushWorld world;
    for (const auto& b : brushes) world.add(arena::brush_from_faces(b, 0, "patch.map"));
    world.build();
    // Straight down and straight up at points of the surface: struck within
    // the thickness (creases between triangles leave notches shallower than
    // it), from either side.
    const float thick = arena::kPatchThickness;
    const struct {
        float x, y, surface;
    } drops[] = {{64, 64, 32}, {32, 16, 24}, {96, 112, 24}, {0, 64, 0}, {128, 0, 0}};
    for (const auto& d : drops) {
        SCOPED_TRACE(d.x);
        const TraceHit down = line(world, {d.x, d.y, 200}, {d.x, d.y, -200});
        EXPECT_GT(down.end[2], d.surface);
        EXPECT_LT(down.end[2], d.surface + thick);
        EXPECT_GT(down.normal[2], 0.0f);
        const TraceHit up = line(world, {d.x, d.y, -200}, {d.x, d.y, 200});
        EXPECT_LT(up.end[2], d.surface);
        EXPECT_GT(up.end[2], d.surface - thick);
        EXPECT_LT(up.normal[2], 0.0f);
    }
    EXPECT_EQ(line(world, {200, 64, 200}, {200, 64, -200}).fraction, 1.0f);

    // A grid whose points are not its rows times its columns makes nothing.
    arena::MapPatch broken = arch(5);
    broken.points.pop_back();
    EXPECT_TRUE(arena::patch_brushes(broken).empty());
    EXPECT_EQ(arena::patch_brush_count(arch(5)), 2 * arena::patch_brush_count(p));
}

TEST(WorldBrush, DegenerateBrushesAreErrorsAtTheirPlace) {
    const std::string cube =
        "( 0 0 8 ) ( 0 8 8 ) ( 8 0 8 ) t 0 0 0 1 1\n"
        "( 0 0 0 ) ( 8 0 0 ) ( 0 8 0 ) t 0 0 0 1 1\n"
        "( 8 0 0 ) ( 8 0 8 ) ( 8 8 0 ) t 0 0 0 1 1\n"
        "( 0 0 0 ) ( 0 8 0 ) ( 0 0 8 ) t 0 0 0 1 1\n"
        "( 0 8 0 ) ( 8 8 0 ) ( 0 8 8 ) t 0 0 0 1 1\n";
    const std::string last = "( 0 0 0 ) ( 0 0 8 ) ( 8 0 0 ) t 0 0 0 1 1\n";
    std::string many = cube;
    for (int i = 0; i < 124; ++i) many += last;
    const struct {
        std::string faces;
        int line;
        int column;
        const char* message;
    } cases[] = {
        {"( 0 0 0 ) ( 0 8 0 ) ( 0 0 8 ) t 0 0 0 1 1\n", 2, 1, "a brush needs at least 4 faces"},
        {cube + "  ( 0 0 0 ) ( 4 0 0 ) ( 8 0 0 ) t 0 0 0 1 1\n", 8, 3,
         "the three points of this face lie on one line"},
        {cube + "( 0 0 0 ) ( 0 0 0 ) ( 8 0 0 ) t 0 0 0 1 1\n", 8, 1,
         "the three points of this face lie on one line"},
        {cube, 2, 1, "the faces of this brush do not enclose it"},
        {many, 2, 1, "a brush has at most 128 faces"},
        {cube + "( 0 0 0 ) ( 0 0 nan ) ( 8 0 0 ) t 0 0 0 1 1\n", 8, 1,
         "a point of this face is not a number or lies beyond 65536"},
        {cube + "( 0 0 0 ) ( 0 0 1e999 ) ( 8 0 0 ) t 0 0 0 1 1\n", 8, 1,
         "a point of this face is not a number or lies beyond 65536"},
        {cube + "( 0 0 0 ) ( 0 0 -70000 ) ( 8 0 0 ) t 0 0 0 1 1\n", 8, 1,
         "a point of this face is not a number or lies beyond 65536"},
        // A bottom turned upside down: the planes enclose nothing.
        {cube + "( 0 0 8 ) ( 8 0 8 ) ( 0 8 8 ) t 0 0 0 1 1\n" + last, 2, 1,
         "this brush has no volume"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faces);
        const auto entities = arena::parse_map("{\n{\n" + c.faces + "}\n}\n", "bad.map");
        try {
            arena::brush_from_faces(entities.at(0).brushes.at(0), 0, "bad.map");
            ADD_FAILURE() << "no error";
        } catch (const arena::MapError& e) {
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.column, c.column);
            EXPECT_EQ(e.message, c.message);
        }
    }
}

TEST(WorldQueries, PointContentsOnTheFixtureLevel) {
    const BrushWorld world = load_level("arena_standard.map");
    const struct {
        std::array<float, 3> p;
        int32_t expected;
        bool doors_count;
    } cases[] = {
        {{0, 0, 24}, arena::kEmpty, true},
        {{0, 0, -8}, arena::kSolid, true},  // in the floor
        {{0, 0, 0}, arena::kSolid, true},   // on its surface
        {{0, 0, 0.01f}, arena::kEmpty, true},
        {{-96, 0, 24}, arena::kWater, true},  // in the pool
        {{-96, 0, 48}, arena::kWater, true},
        {{-96, 0, 49}, arena::kEmpty, true},
        {{0, 132, 48}, arena::kSolid, true},  // in the door
        {{0, 132, 48}, arena::kEmpty, false},
        {{600, 0, 0}, arena::kEmpty, true},  // outside everything
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.p));
        EXPECT_EQ(contents(world, c.p, c.doors_count ? arena::OwnerFilter{} : kNotDoor),
                  c.expected);
    }
    // Solid wins over a liquid, whichever came first.
    BrushWorld mixed;
    mixed.add(arena::brush_from_faces(box_brush(0, 0, 0, 64, 64, 64, "*slime"), 0, "t.map"));
    mixed.add(arena::brush_from_faces(box_brush(16, 16, 16, 32, 32, 32), 0, "t.map"));
    mixed.build();
    EXPECT_EQ(contents(mixed, {24, 24, 24}), arena::kSolid);
    EXPECT_EQ(contents(mixed, {8, 8, 8}), arena::kSlime);
}

TEST(WorldQueries, LineTracesOnTheFixtureLevel) {
    const BrushWorld world = load_level("arena_standard.map");

    // Into the wall's face at x = 128: stops short by the surface epsilon.
    TraceHit hit = line(world, {0, 0, 64}, {256, 0, 64});
    EXPECT_THAT(hit.end, ElementsAre(FloatEq(128 - kEps), 0, 64));
    EXPECT_FLOAT_EQ(hit.fraction, (128 - kEps) / 256);
    EXPECT_THAT(hit.normal, ElementsAre(-1, 0, 0));
    EXPECT_EQ(hit.brush, 1);
    EXPECT_EQ(hit.owner, 0);
    EXPECT_FALSE(hit.start_solid);

    // Down onto the floor.
    hit = line(world, {0, 0, 64}, {0, 0, -64});
    EXPECT_THAT(hit.end, ElementsAre(0, 0, FloatEq(kEps)));
    EXPECT_THAT(hit.normal, ElementsAre(0, 0, 1));
    EXPECT_EQ(hit.brush, 0);

    // Liquids never block.
    hit = line(world, {-200, 0, 24}, {0, 0, 24});
    EXPECT_EQ(hit.fraction, 1.0f);
    EXPECT_THAT(hit.end, ElementsAre(0, 0, 24));
    EXPECT_EQ(hit.brush, -1);
    EXPECT_EQ(hit.owner, -1);

    // The door belongs to entity 2, and a filter can let it through.
    hit = line(world, {0, 0, 48}, {0, 200, 48});
    EXPECT_THAT(hit.end, ElementsAre(0, FloatEq(128 - kEps), 48));
    EXPECT_THAT(hit.normal, ElementsAre(0, -1, 0));
    EXPECT_EQ(hit.owner, 2);
    EXPECT_EQ(line(world, {0, 0, 48}, {0, 200, 48}, kNotDoor).fraction, 1.0f);

    // The nearer of two brushes on the line wins, whatever their order.
    hit = line(world, {0, 200, 48}, {0, -300, -300});
    EXPECT_EQ(hit.owner, 2);

    // Inside the wall: a trace that stays is all solid; one that leaves is not stopped.
    hit = line(world, {136, 0, 64}, {136, 0, 80});
    EXPECT_TRUE(hit.start_solid);
    EXPECT_TRUE(hit.all_solid);
    EXPECT_EQ(hit.fraction, 0.0f);
    EXPECT_EQ(hit.brush, 1);
    hit = line(world, {136, 0, 64}, {300, 0, 64});
    EXPECT_TRUE(hit.start_solid);
    EXPECT_FALSE(hit.all_solid);
    EXPECT_EQ(hit.fraction, 1.0f);

    // A line grazing the wall's face, parallel to it, passes.
    EXPECT_EQ(line(world, {128 - kEps, -200, 64}, {128 - kEps, 200, 64}).fraction, 1.0f);
}

TEST(WorldQueries, BoxLandsOnTheFloorAndSlidesOffTheWall) {
    const BrushWorld world = load_level("arena_standard.map");

    // Falling: the box's bottom stops the epsilon above the floor.
    TraceHit fall = player_move(world, {0, 0, 100}, {0, 0, 0});
    EXPECT_THAT(fall.end, ElementsAre(0, 0, FloatEq(24 + kEps)));
    EXPECT_THAT(fall.normal, ElementsAre(0, 0, 1));
    EXPECT_FALSE(fall.start_solid);
    // Walking on from there neither starts inside nor catches on the floor.
    TraceHit walk = player_move(world, {0, 0, fall.end[2]}, {90, 0, fall.end[2]});
    EXPECT_EQ(walk.fraction, 1.0f);
    EXPECT_FALSE(walk.start_solid);

    // Running diagonally into the wall: the box's front stops at x = 128.
    const float z = fall.end[2];
    TraceHit bump = player_move(world, {50, 0, z}, {150, 100, z});
    EXPECT_THAT(bump.end, ElementsAre(FloatEq(112 - kEps), FloatNear(62 - kEps, 1e-4f), z));
    EXPECT_THAT(bump.normal, ElementsAre(-1, 0, 0));
    // Sliding: the rest of the move without its part along the normal is free.
    float rest[3];
    const float move[3] = {100, 100, 0};
    float into = 0;
    for (int k = 0; k < 3; ++k) into += move[k] * bump.normal[k];
    for (int k = 0; k < 3; ++k)
        rest[k] = bump.end[k] + (move[k] - into * bump.normal[k]) * (1 - bump.fraction);
    TraceHit slide = world.trace(bump.end, rest, kPlayerMin, kPlayerMax);
    EXPECT_EQ(slide.fraction, 1.0f);
    EXPECT_FALSE(slide.start_solid);
    EXPECT_FLOAT_EQ(slide.end[0], bump.end[0]);
}

TEST(WorldQueries, BoxPassesOverASlopeTopThatItClears) {
    const BrushWorld world = load_level("arena_valve220.map");
    // The ramp rises to z = 32 at x = 64; a box whose bottom is at 33 clears it.
    // Without the ramp's top bevel the slope's plane would reach far above it.
    EXPECT_EQ(player_move(world, {200, -168, 57}, {-100, -168, 57}).fraction, 1.0f);
    // One unit lower it strikes the ramp's top.
    TraceHit hit = player_move(world, {200, -168, 55}, {-100, -168, 55});
    EXPECT_LT(hit.fraction, 1.0f);
    EXPECT_EQ(hit.brush, 3);
    EXPECT_THAT(hit.normal, ElementsAre(1, 0, 0));
    EXPECT_FLOAT_EQ(hit.end[0], 64 + 16 + kEps);
    // Walking up the slope's foot: stopped by the slope itself.
    hit = player_move(world, {-100, -168, 32}, {100, -168, 32});
    EXPECT_NEAR(hit.normal[0], -1 / std::sqrt(5.0f), 1e-6f);
    EXPECT_NEAR(hit.normal[2], 2 / std::sqrt(5.0f), 1e-6f);
}

bool same_hit(const TraceHit& a, const TraceHit& b) {
    return a.fraction == b.fraction && a.brush == b.brush && a.owner == b.owner &&
           std::equal(a.end, a.end + 3, b.end) && std::equal(a.normal, a.normal + 3, b.normal) &&
           a.start_solid == b.start_solid && a.all_solid == b.all_solid;
}

// Random levels: the index answers every trace and point exactly as a scan of
// every brush does, whatever the level's shape, also for brushes added after
// it was built. Each level is a list of brushes drawn by `draw`; traces start
// anywhere in `reach`, some inside brushes, and are short or long.
TEST(WorldQueries, IndexAnswersAsAFullScan) {
    using Draw = std::function<arena::MapBrush(std::mt19937&, int)>;
    auto uniform = [](std::mt19937& gen, float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(gen);
    };
    auto snapped = [&](std::mt19937& gen, float lo, float hi) {
        return std::round(uniform(gen, lo, hi));
    };
    // A box of the given sizes somewhere in [-reach, reach] across, some of
    // them water or player clip, some with a sloped top.
    auto scatter = [&](float reach, float least, float most) -> Draw {
        return [=](std::mt19937& gen, int i) {
            const float x = snapped(gen, -reach, reach), y = snapped(gen, -reach, reach);
            const float z = snapped(gen, -200, 200);
            const char* texture = i % 7 == 0 ? "*water" : i % 11 == 0 ? "playerclip" : "rock";
            const float w = snapped(gen, least, most), d = snapped(gen, least, most);
            const float h = snapped(gen, least, most);
            arena::MapBrush b = box_brush(x, y, z, x + w, y + d, z + h, texture);
            if (i % 3 == 0 && std::min({w, d, h}) >= 16)
                b.faces[0].points[1][2] += snapped(gen, -8, 8);
            return b;
        };
    };
    // A hall: a floor, walls and beams across it (a few large brushes or many),
    // pillars and one-unit crates inside.
    auto hall = [&](int beams) -> Draw {
        return [=](std::mt19937& gen, int i) {
            if (i == 0) return box_brush(-2064, -2064, -16, 2064, 2064, 0);
            if (i == 1) return box_brush(-2064, -2064, 0, -2048, 2064, 512);
            if (i == 2) return box_brush(2048, -2064, 0, 2064, 2064, 512);
            if (i == 3) return box_brush(-2048, -2064, 0, 2048, -2048, 512);
            if (i == 4) return box_brush(-2048, 2048, 0, 2048, 2064, 512);
            if (i < 5 + beams) {
                const float y = -2000.0f + 200.0f * static_cast<float>(i - 5);
                return box_brush(-2000, y, 40, 2000, y + 8, 48);
            }
            if (i % 4 == 0) return scatter(2000, 1, 1)(gen, i);
            const float x = snapped(gen, -2000, 2000), y = snapped(gen, -2000, 2000);
            const float r = snapped(gen, 12, 28);
            return box_brush(x - r, y - r, 0, x + r, y + r, snapped(gen, 48, 256));
        };
    };
    // Tiny brushes packed in one spot and a few far off: too fine for columns.
    const Draw cluster = [&](std::mt19937& gen, int i) {
        if (i % 50 == 0) return scatter(60000, 8, 64)(gen, i);
        const float x = snapped(gen, 0, 60), y = snapped(gen, 0, 60), z = snapped(gen, 0, 60);
        return box_brush(x, y, z, x + 2, y + 2, z + 2);
    };
    const struct {
        const char* name;
        Draw draw;
        int brushes;
        int built;    // brushes in the index; the rest come after build()
        float reach;  // traces start within it across
        float far;    // and go up to this far
    } levels[] = {
        {"boxes and wedges", scatter(2000, 8, 200), 600, 500, 2200, 1500},
        {"hall of pillars and a few beams", hall(3), 900, 880, 2100, 3000},
        {"hall of pillars and many beams", hall(20), 900, 880, 2100, 3000},
        // More large brushes than a column has bits for them: their tree answers.
        {"hall of pillars and beams beyond the columns' bits", hall(40), 900, 880, 2100, 3000},
        {"huge and tiny across 60,000 units", scatter(60000, 1, 5000), 400, 400, 62000, 40000},
        {"a dense cluster", cluster, 2000, 1990, 100, 80},
        {"two brushes", scatter(100, 8, 64), 2, 2, 150, 200},
    };
    const arena::OwnerFilter odd = [](int owner) { return owner % 2 == 1; };
    const float kSmallMin[3] = {-2, -2, -2}, kSmallMax[3] = {2, 2, 2};
    for (const auto& level : levels) {
        SCOPED_TRACE(level.name);
        std::mt19937 gen(7);
        BrushWorld indexed;
        BrushWorld scanned;
        for (int i = 0; i < level.brushes; ++i) {
            const arena::Brush brush =
                arena::brush_from_faces(level.draw(gen, i), i % 5, "random.map");
            indexed.add(brush);
            scanned.add(brush);
            if (i + 1 == level.built) indexed.build();
        }
        int hits = 0, inside = 0;
        for (int i = 0; i < 3000; ++i) {
            std::array<float, 3> a = {uniform(gen, -level.reach, level.reach),
                                      uniform(gen, -level.reach, level.reach),
                                      uniform(gen, -250, 350)};
            if (i % 5 == 0) {  // from within a brush, every other time on its surface
                const arena::Brush& b =
                    scanned.brush(static_cast<int>(gen() % scanned.brush_count()));
                for (int k = 0; k < 3; ++k) a[k] = uniform(gen, b.mins[k], b.maxs[k]);
                const size_t k = gen() % 3;
                if (i % 10 == 0) a[k] = gen() % 2 ? b.mins[k] : b.maxs[k];
            }
            // Half the moves are a frame's step or none at all, half go far.
            const float reach = i % 2 ? level.far : i % 8 == 0 ? 0.0f : 32.0f;
            const std::array<float, 3> b = {a[0] + uniform(gen, -reach, reach),
                                            a[1] + uniform(gen, -reach, reach),
                                            a[2] + uniform(gen, -reach, reach) / 4};
            const float* mins = i % 3 == 0 ? kZero : i % 3 == 1 ? kPlayerMin : kSmallMin;
            const float* maxs = i % 3 == 0 ? kZero : i % 3 == 1 ? kPlayerMax : kSmallMax;
            const arena::OwnerFilter& filter = i % 4 == 0 ? odd : arena::OwnerFilter{};
            const uint32_t mask = i % 6 < 3 ? arena::kBlocksAll : arena::kBlocksPoint;
            const TraceHit x = indexed.trace(a.data(), b.data(), mins, maxs, filter, mask);
            ASSERT_TRUE(same_hit(x, scanned.trace(a.data(), b.data(), mins, maxs, filter, mask)))
                << i;
            hits += x.fraction < 1.0f;
            inside += x.start_solid;
            ASSERT_EQ(indexed.point_contents(a.data(), filter),
                      scanned.point_contents(a.data(), filter))
                << i;
        }
        // Not so sparse that every trace misses, nor so dense that all start inside.
        EXPECT_GT(hits, 50);
        EXPECT_GT(inside, 30);
        EXPECT_LT(inside, 2000);
    }
}

// A hall of pillars on a lattice whose pitch is one column of the grid, so
// the columns' edges run along the pillars' widened sides and meet at their
// corners: long lines along those edges, through the corners, along the
// faces and a hair off them, from wall to wall or from inside a pillar, are
// answered as a scan of every brush answers them.
TEST(WorldQueries, LinesAlongColumnEdgesAnswerAsAFullScan) {
    // A column is two median brushes wide, a brush widened by twice the
    // surface epsilon each side; the grid starts at the lowest widened side.
    constexpr float kSide = 16, kPitch = 2 * (kSide + 4 * kEps), kHalf = 16 * kPitch;
    BrushWorld indexed;
    BrushWorld scanned;
    auto add = [&](const arena::MapBrush& b) {
        const arena::Brush brush = arena::brush_from_faces(b, 0, "lattice.map");
        indexed.add(brush);
        scanned.add(brush);
    };
    add(box_brush(-1200, -1200, -16, 1200, 1200, 0));
    add(box_brush(-1200, -1200, 0, -1184, 1200, 256));
    add(box_brush(1184, -1200, 0, 1200, 1200, 256));
    add(box_brush(-1184, -1200, 0, 1184, -1184, 256));
    add(box_brush(-1184, 1184, 0, 1184, 1200, 256));
    std::vector<float> sides;  // the pillars' low sides, along x and y alike
    for (int i = 0; i <= 32; ++i) sides.push_back(-kHalf + static_cast<float>(i) * kPitch);
    for (int i = 0; i <= 32; ++i)
        for (int j = 0; j <= 32; ++j) {
            const float x = sides[static_cast<size_t>(i)], y = sides[static_cast<size_t>(j)];
            // Heights 8 to 200: lines at the heights below pass over some.
            const float h = 8.0f + static_cast<float>((i * 7 + j * 13) % 25) * 8.0f;
            add(box_brush(x, y, 0, x + kSide, y + kSide, h));
        }
    indexed.build();
    // Where lines run across the lattice: the column edges (widened sides),
    // the faces, and a quarter epsilon either side of both.
    std::vector<float> across;
    for (size_t i = 0; i < sides.size(); i += 5) {
        for (float at : {sides[i] - 2 * kEps, sides[i], sides[i] + kSide + 2 * kEps})
            for (float off : {0.0f, kEps / 4, -kEps / 4}) across.push_back(at + off);
    }
    int hits = 0;
    for (float z : {4.0f, 24.0f, 150.0f, 255.0f}) {
        for (float c : across) {
            const std::array<float, 3> lines[][2] = {
                {{-1190, c, z}, {1190, c, z}},   // wall to wall along x
                {{c, 1190, z}, {c, -1190, z}},   // and down y
                {{c, c, z}, {-c, -c, z}},        // through the lattice's corners
                {{c, -c, z}, {-c, c, z}},        // and the other diagonal
                {{-1190, c, z}, {-1192, c, z}},  // into the wall
                {{c, c, z}, {c + 3 * kPitch, c - 5 * kPitch, z - 3}},
            };
            for (const auto& l : lines) {
                for (const auto& [a, b] : {std::pair{l[0], l[1]}, std::pair{l[1], l[0]}}) {
                    const TraceHit x = line(indexed, a, b);
                    ASSERT_TRUE(same_hit(x, line(scanned, a, b)))
                        << a[0] << " " << a[1] << " " << a[2] << " to " << b[0] << " " << b[1];
                    hits += x.fraction < 1.0f;
                }
            }
        }
    }
    EXPECT_GT(hits, 500);
}

// Lines that end inside the epsilon in front of a face are still held off it.
TEST(WorldQueries, IndexHoldsLinesOffTheFaceTheyNearlyReach) {
    std::mt19937 gen(7);
    auto uniform = [&](int lo, int hi) { return lo + static_cast<int>(gen() % (hi - lo + 1)); };
    BrushWorld indexed;
    BrushWorld scanned;
    for (int i = 0; i < 600; ++i) {
        const float x = static_cast<float>(uniform(-2000, 2000));
        const float y = static_cast<float>(uniform(-2000, 2000));
        const float z = static_cast<float>(uniform(-200, 200));
        const arena::Brush brush = arena::brush_from_faces(
            box_brush(x, y, z, x + uniform(8, 200), y + uniform(8, 200), z + uniform(8, 120)), 0,
            "random.map");
        indexed.add(brush);
        scanned.add(brush);
    }
    indexed.build();
    for (int i = 0; i < 300; ++i) {
        const arena::Brush& target = scanned.brush(uniform(0, 599));
        const float y = (target.mins[1] + target.maxs[1]) / 2;
        const float z = (target.mins[2] + target.maxs[2]) / 2;
        for (float from : {300.0f, 20.0f}) {
            const float a[3] = {target.mins[0] - from, y, z};
            const float b[3] = {target.mins[0] - kEps * static_cast<float>(uniform(1, 9)) / 10, y,
                                z};
            const TraceHit x = indexed.trace(a, b, kZero, kZero);
            ASSERT_TRUE(same_hit(x, scanned.trace(a, b, kZero, kZero))) << i;
            ASSERT_LT(x.fraction, 1.0f) << i;
        }
    }
}

// Player boxes that rest on a face, stop a hair short of it or a hair past
// it, from every side of pillars near the origin and near the coordinate
// limit (where a float step is 1/256): the index keeps every brush a scan
// finds, however the box's bounds round.
TEST(WorldQueries, IndexKeepsBoxesAHairFromAFace) {
    BrushWorld indexed;
    BrushWorld scanned;
    for (float base : {0.0f, 60000.0f}) {
        for (int i = 0; i < 64; ++i) {
            const float x = base + static_cast<float>(i % 8) * 96;
            const float y = base + static_cast<float>(i / 8) * 96;
            const arena::Brush brush = arena::brush_from_faces(
                box_brush(x, y, 0, x + 40 + static_cast<float>(i % 5), y + 40, 64 + i), 0, "t.map");
            indexed.add(brush);
            scanned.add(brush);
        }
    }
    indexed.build();
    const float offsets[] = {0.0f,         kEps / 4, kEps / 2,     kEps * 0.75f, kEps * 0.9f,
                             kEps * 0.99f, kEps,     kEps * 1.01f, 2 * kEps,     -kEps / 2};
    int hits = 0, inside = 0;
    for (size_t n = 0; n < scanned.brush_count(); n += 3) {
        const arena::Brush& b = scanned.brush(static_cast<int>(n));
        for (int k = 0; k < 3; ++k) {
            for (int side = 0; side < 2; ++side) {
                for (float offset : offsets) {
                    // The box's face on this side lies `offset` outside the brush's.
                    std::array<float, 3> at;
                    for (int j = 0; j < 3; ++j) at[j] = (b.mins[j] + b.maxs[j]) / 2;
                    at[k] = side == 0 ? b.mins[k] - offset - kPlayerMax[k]
                                      : b.maxs[k] + offset - kPlayerMin[k];
                    const float away = side == 0 ? -8.0f : 8.0f;
                    std::array<float, 3> along = at, back = at, toward = at;
                    along[(k + 1) % 3] += 6;
                    back[k] += away;
                    toward[k] -= away / 4;
                    for (const auto& [from, to] : {std::pair{at, along}, std::pair{at, back},
                                                   std::pair{back, at}, std::pair{at, toward}}) {
                        const TraceHit x =
                            indexed.trace(from.data(), to.data(), kPlayerMin, kPlayerMax);
                        ASSERT_TRUE(same_hit(
                            x, scanned.trace(from.data(), to.data(), kPlayerMin, kPlayerMax)))
                            << n << " " << k << " " << side << " " << offset;
                        hits += x.fraction < 1.0f;
                        inside += x.start_solid;
                    }
                }
            }
        }
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(inside, 20);
}

// Where a line meets the seam of four floor tiles, the earliest tile answers,
// so results never depend on the order the index visits brushes in.
TEST(WorldQueries, TiesGoToTheEarliestBrush) {
    const int order[16] = {15, 10, 13, 4, 14, 11, 12, 5, 6, 7, 9, 8, 3, 2, 1, 0};
    BrushWorld world;
    for (int i = 0; i < 100; ++i) {  // far-off clutter, so the index has depth
        const float x = 5000.0f + static_cast<float>(i % 10) * 100;
        const float y = static_cast<float>(i / 10) * 100;
        world.add(arena::brush_from_faces(box_brush(x, y, 0, x + 50, y + 50, 50), 99, "t.map"));
    }
    for (int tile : order) {
        const float x = static_cast<float>(tile % 4) * 64;
        const float y = static_cast<float>(tile / 4) * 64;
        world.add(arena::brush_from_faces(box_brush(x, y, -16, x + 64, y + 64, 0), tile, "t.map"));
    }
    world.build();
    const struct {
        std::array<float, 3> at;
        std::vector<int> tiles;  // owners of the tiles meeting there
    } seams[] = {
        {{64, 64, 0}, {0, 1, 4, 5}}, {{128, 192, 0}, {9, 10, 13, 14}}, {{192, 100, 0}, {6, 7}}};
    for (const auto& seam : seams) {
        int earliest = -1;
        for (size_t i = 0; i < world.brush_count() && earliest < 0; ++i)
            if (std::count(seam.tiles.begin(), seam.tiles.end(),
                           world.brush(static_cast<int>(i)).owner))
                earliest = static_cast<int>(i);
        const TraceHit hit =
            line(world, {seam.at[0], seam.at[1], 100}, {seam.at[0], seam.at[1], -100});
        EXPECT_EQ(hit.brush, earliest) << seam.at[0] << " " << seam.at[1];
    }
}

// A trace repeated with the same inputs and memo is read back from the memo:
// the answer must still follow the filter of the moment, an owner's brushes
// whose filter answer changes, brushes added since, and the world asked.
TEST(WorldQueries, RepeatedTracesFollowTheFilterTheWorldAndNewBrushes) {
    BrushWorld remembering;
    BrushWorld scanned;  // never asked with a memo
    auto add = [&](const arena::MapBrush& b, int owner) {
        const arena::Brush brush = arena::brush_from_faces(b, owner, "t.map");
        remembering.add(brush);
        scanned.add(brush);
    };
    add(box_brush(-512, -512, -16, 512, 512, 0), 0);
    add(box_brush(64, -32, 0, 128, 32, 64), 3);
    remembering.build();
    BrushWorld lower;  // the same floor a unit down
    lower.add(arena::brush_from_faces(box_brush(-512, -512, -17, 512, 512, -1), 0, "t.map"));
    lower.build();

    bool take_world = true, take_three = true;
    const arena::OwnerFilter changing = [&](int owner) {
        return owner == 0 ? take_world : owner != 3 || take_three;
    };
    const std::array<float, 3> stand = {0, 0, 24 + kEps}, below = {0, 0, 22 + kEps};
    const std::array<float, 3> into = {100, 0, 24 + kEps};
    const struct {
        std::array<float, 3> to;
        bool filtered, world, three;
    } steps[] = {
        {below, false, true, true},   {below, true, true, true},  {below, true, false, true},
        {below, false, false, false}, {into, true, true, true},   {into, true, true, false},
        {into, true, false, true},    {into, false, true, false}, {below, false, true, true},
    };
    arena::TraceMemo memo;
    auto run = [&](const char* when) {
        for (const auto& step : steps) {
            take_world = step.world;
            take_three = step.three;
            const arena::OwnerFilter none;
            const arena::OwnerFilter& filter = step.filtered ? changing : none;
            for (int again = 0; again < 2; ++again) {
                const TraceHit x = remembering.trace(stand.data(), step.to.data(), kPlayerMin,
                                                     kPlayerMax, filter, arena::kBlocksAll, &memo);
                ASSERT_TRUE(same_hit(
                    x, scanned.trace(stand.data(), step.to.data(), kPlayerMin, kPlayerMax, filter)))
                    << (&step - steps) << " " << when;
            }
        }
    };
    run("first");
    take_world = true;
    const TraceHit low = lower.trace(stand.data(), below.data(), kPlayerMin, kPlayerMax, {},
                                     arena::kBlocksAll, &memo);
    EXPECT_TRUE(same_hit(low, lower.trace(stand.data(), below.data(), kPlayerMin, kPlayerMax)));
    EXPECT_GT(low.fraction, 0.0f);
    run("after another world");
    add(box_brush(-8, -8, -8, 8, 8, 1), 0);  // under the standing box: the probe now meets it
    run("after a brush was added");
}

TEST(WorldQueries, BoundsOfAnOwner) {
    const BrushWorld world = load_level("arena_standard.map");
    float mins[3];
    float maxs[3];
    ASSERT_TRUE(world.bounds_of_owner(2, mins, maxs));
    EXPECT_THAT(mins, ElementsAre(-16, 128, 0));
    EXPECT_THAT(maxs, ElementsAre(16, 136, 96));
    ASSERT_TRUE(world.bounds_of_owner(0, mins, maxs));
    EXPECT_THAT(mins, ElementsAre(-256, -256, -16));
    EXPECT_THAT(maxs, ElementsAre(256, 256, 128));
    EXPECT_FALSE(world.bounds_of_owner(1, mins, maxs));
}

TEST(EntityBoxes, SweepAgainstOneBox) {
    const float box_min[3] = {100, -16, -24};
    const float box_max[3] = {132, 16, 32};
    const float start[3] = {0, 0, 0};
    const float end[3] = {200, 0, 0};

    TraceHit hit;
    ASSERT_TRUE(arena::sweep_box_vs_box(start, end, kZero, kZero, box_min, box_max, hit));
    EXPECT_THAT(hit.end, ElementsAre(FloatEq(100 - kEps), 0, 0));
    EXPECT_THAT(hit.normal, ElementsAre(-1, 0, 0));
    EXPECT_EQ(hit.brush, -1);  // left for the caller, who knows the entity

    // A player box meets it 16 units earlier; a later box does not replace it.
    TraceHit player;
    ASSERT_TRUE(
        arena::sweep_box_vs_box(start, end, kPlayerMin, kPlayerMax, box_min, box_max, player));
    EXPECT_FLOAT_EQ(player.end[0], 84 - kEps);
    const float far_min[3] = {150, -16, -24};
    const float far_max[3] = {160, 16, 32};
    EXPECT_FALSE(
        arena::sweep_box_vs_box(start, end, kPlayerMin, kPlayerMax, far_min, far_max, player));
    EXPECT_FLOAT_EQ(player.end[0], 84 - kEps);

    // Passing beside it; starting inside and leaving; staying inside.
    TraceHit miss;
    const float beside[3] = {0, 40, 0};
    const float beside_end[3] = {200, 40, 0};
    EXPECT_FALSE(arena::sweep_box_vs_box(beside, beside_end, kZero, kZero, box_min, box_max, miss));
    EXPECT_EQ(miss.fraction, 1.0f);
    TraceHit leave;
    const float inside[3] = {110, 0, 0};
    EXPECT_FALSE(arena::sweep_box_vs_box(inside, end, kZero, kZero, box_min, box_max, leave));
    EXPECT_TRUE(leave.start_solid);
    TraceHit stuck;
    const float inside_end[3] = {120, 0, 0};
    EXPECT_TRUE(arena::sweep_box_vs_box(inside, inside_end, kZero, kZero, box_min, box_max, stuck));
    EXPECT_TRUE(stuck.all_solid);
    EXPECT_EQ(stuck.fraction, 0.0f);
}

// An entity's box stops a sweep exactly as a brush of its six faces does, bit
// for bit: touching, starting on a face or inside, and coordinates that are
// not finite, which the shortcut for axial faces leaves to the general path.
TEST(EntityBoxes, BoxAnswersAsTheBrushOfItsFaces) {
    std::mt19937 rng(7);
    auto coordinate = [&](int range) {
        const float v = static_cast<float>(static_cast<int>(rng() % (2 * range + 1)) - range);
        return rng() % 4 == 0 ? v + static_cast<float>(rng() % 1000) / 997.0f : v;
    };
    const float odd[] = {std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), -0.0f};
    for (int i = 0; i < 20000; ++i) {
        float box_min[3], box_max[3], start[3], end[3], mins[3], maxs[3];
        for (int k = 0; k < 3; ++k) {
            box_min[k] = coordinate(40);
            box_max[k] = box_min[k] + 1 + static_cast<float>(rng() % 40);
            start[k] = coordinate(80);
            end[k] = rng() % 3 == 0 ? start[k] : coordinate(80);
            const bool line = i % 3 == 0;
            mins[k] = line ? 0.0f : -static_cast<float>(rng() % 20);
            maxs[k] = line ? 0.0f : static_cast<float>(rng() % 20);
        }
        if (i % 50 == 0) start[rng() % 3] = odd[rng() % 4];
        if (i % 70 == 0) end[rng() % 3] = odd[rng() % 4];
        if (i % 90 == 0) maxs[rng() % 3] = odd[rng() % 4];

        arena::Brush brush;
        for (int k = 0; k < 3; ++k) {
            arena::Plane front = {{0, 0, 0}, box_max[k]};
            front.normal[k] = 1;
            arena::Plane back = {{0, 0, 0}, -static_cast<double>(box_min[k])};
            back.normal[k] = -1;
            brush.planes.push_back(front);
            brush.planes.push_back(back);
        }
        BrushWorld world;
        world.add(brush);
        const TraceHit scanned = world.trace(start, end, mins, maxs);

        TraceHit hit;
        const bool struck = arena::sweep_box_vs_box(start, end, mins, maxs, box_min, box_max, hit);
        ASSERT_EQ(struck, scanned.brush == 0) << i;
        ASSERT_EQ(hit.start_solid, scanned.start_solid) << i;
        if (!struck) continue;
        // Bits, not values: a sweep from a coordinate that is not a number ends at one.
        ASSERT_EQ(std::memcmp(&hit.fraction, &scanned.fraction, sizeof hit.fraction), 0) << i;
        ASSERT_EQ(std::memcmp(hit.end, scanned.end, sizeof hit.end), 0) << i;
        ASSERT_EQ(std::memcmp(hit.normal, scanned.normal, sizeof hit.normal), 0) << i;
        ASSERT_EQ(hit.all_solid, scanned.all_solid) << i;
    }
}

// Random boxes moved and removed: the grid's answers match a scan of all boxes.
// Boxes that meet exactly on a cell's edge, on either side of zero and at the
// grid's outer limit: the one below the edge and the query above it still meet.
TEST(EntityBoxes, BoxesMeetingOnACellEdgeAreFound) {
    const float edges[] = {-4294967296.0f, -512.0f, -256.0f, 0.0f, 256.0f, 4294967296.0f};
    for (float edge : edges) {
        SCOPED_TRACE(edge);
        const float below = std::nextafter(edge, -INFINITY);
        const float above = std::nextafter(edge, INFINITY);
        arena::EntityGrid grid;
        const float low_min[3] = {below - 1024, 0, 0}, low_max[3] = {edge, 8, 8};
        const float high_min[3] = {edge, 16, 0}, high_max[3] = {above + 1024, 24, 8};
        grid.update(1, low_min, low_max);
        grid.update(2, high_min, high_max);
        struct Ask {
            float lo, hi;
            std::vector<int> found;
        };
        const Ask asks[] = {
            {edge, edge, {1, 2}},   // exactly on the edge: both
            {above, above, {2}},    // just past it: the upper box alone
            {below, below, {1}},    // just short of it: the lower box alone
            {edge, above, {1, 2}},  // from the edge up
            {below, edge, {1, 2}},  // up to the edge
        };
        for (const Ask& a : asks) {
            const float qmin[3] = {a.lo, 0, 0}, qmax[3] = {a.hi, 24, 8};
            std::vector<int> got;
            grid.query(qmin, qmax, got);
            EXPECT_EQ(got, a.found) << a.lo << " .. " << a.hi;
        }
    }
}

TEST(EntityBoxes, GridAnswersAsAScan) {
    std::mt19937 gen(11);
    auto uniform = [&](int lo, int hi) {
        return static_cast<float>(lo + static_cast<int>(gen() % (hi - lo + 1)));
    };
    arena::EntityGrid grid;
    std::map<int, std::array<float, 6>> boxes;
    auto overlaps = [](const std::array<float, 6>& b, const float mins[3], const float maxs[3]) {
        for (int k = 0; k < 3; ++k)
            if (b[k] > maxs[k] || mins[k] > b[3 + k]) return false;
        return true;
    };
    for (int step = 0; step < 3000; ++step) {
        const int id = static_cast<int>(gen() % 200);
        if (step % 4 == 3) {
            grid.remove(id);
            boxes.erase(id);
        } else {
            // Mostly entity-sized, now and then a trigger that spans many cells.
            const float size = step % 50 == 0 ? 4000 : uniform(0, 64);
            std::array<float, 6> b = {
                uniform(-3000, 3000), uniform(-3000, 3000), uniform(-100, 100), 0, 0, 0};
            b[3] = b[0] + size;
            b[4] = b[1] + size;
            b[5] = b[2] + uniform(0, 64);
            grid.update(id, b.data(), b.data() + 3);
            boxes[id] = b;
        }
        const float extent = step % 10 == 0 ? 5000 : uniform(0, 600);
        const float qmin[3] = {uniform(-3000, 3000), uniform(-3000, 3000), uniform(-150, 100)};
        const float qmax[3] = {qmin[0] + extent, qmin[1] + uniform(0, 600), qmin[2] + 100};
        std::vector<int> expected;
        for (const auto& [bid, b] : boxes)
            if (overlaps(b, qmin, qmax)) expected.push_back(bid);
        std::vector<int> got = {-5};  // query replaces what was there
        grid.query(qmin, qmax, got);
        ASSERT_EQ(got, expected) << step;
        if (step % 10 == 5) {  // bounds past every cell: each box is looked at instead
            const float everywhere_min[3] = {-1e5f, -1e5f, -1e5f};
            const float everywhere_max[3] = {1e5f, 1e5f, 1e5f};
            std::vector<int> every;
            for (const auto& [bid, b] : boxes) every.push_back(bid);
            grid.query(everywhere_min, everywhere_max, got);
            ASSERT_EQ(got, every) << step;
        }
        // Small boxes near one another with nothing moved between them, as a walker's
        // probes come: each answer is still the scan's.
        const float at[3] = {uniform(-3000, 3000), uniform(-3000, 3000), uniform(-100, 100)};
        for (int near = 0; near < 4; ++near) {
            if (near == 2) {  // a box moves in among them: the next answer must show it
                const int id = static_cast<int>(gen() % 200);
                std::array<float, 6> b = {at[0], at[1], at[2], at[0] + 8, at[1] + 8, at[2] + 8};
                grid.update(id, b.data(), b.data() + 3);
                boxes[id] = b;
            }
            const float nmin[3] = {at[0] + uniform(-40, 40), at[1] + uniform(-40, 40),
                                   at[2] + uniform(-40, 40)};
            const float nmax[3] = {nmin[0] + uniform(0, 48), nmin[1] + uniform(0, 48),
                                   nmin[2] + uniform(0, 80)};
            expected.clear();
            for (const auto& [bid, b] : boxes)
                if (overlaps(b, nmin, nmax)) expected.push_back(bid);
            grid.query_nearby(nmin, nmax, got);
            ASSERT_EQ(got, expected) << step << " near " << near;
            // A walker's short move from there, its ids handed over one by one.
            const float half = uniform(0, 16);
            const float mins[3] = {-half, -half, -24};
            const float maxs[3] = {half, half, 32};
            const float end[3] = {nmin[0] + uniform(-16, 16), nmin[1] + uniform(-16, 16),
                                  nmin[2] + uniform(-18, 18)};
            float lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(nmin[k], end[k]) + mins[k];
                hi[k] = std::max(nmin[k], end[k]) + maxs[k];
            }
            expected.clear();
            for (const auto& [bid, b] : boxes)
                if (overlaps(b, lo, hi)) expected.push_back(bid);
            std::vector<int> handed, scratch;
            grid.for_each_swept(nmin, end, mins, maxs, lo, hi, arena::EntityGrid::kAllLayers,
                                scratch, [&](int id) { handed.push_back(id); });
            ASSERT_EQ(handed, expected) << step << " move " << near;
        }
    }
}

// Many boxes crowding a few cells, moved within their cells, across them, into
// another layer and out: each layer's answer matches a scan (the crowded lists
// are where unfiling one box shifts another's copy).
TEST(EntityBoxes, CrowdedCellsAnswerAsAScanPerLayer) {
    std::mt19937 gen(3);
    auto uniform = [&](int lo, int hi) {
        return static_cast<float>(lo + static_cast<int>(gen() % (hi - lo + 1)));
    };
    constexpr uint8_t kLayers[] = {arena::EntityGrid::kPassive, arena::EntityGrid::kBlocking,
                                   arena::EntityGrid::kBrushLike};
    arena::EntityGrid grid;
    struct Filed {
        std::array<float, 6> box;
        uint8_t layer;
    };
    std::map<int, Filed> boxes;
    for (int step = 0; step < 4000; ++step) {
        const int id = static_cast<int>(gen() % 300);
        const auto it = boxes.find(id);
        const int kind = static_cast<int>(gen() % 8);
        if (kind == 0) {
            grid.remove(id);
            boxes.erase(id);
            continue;
        }
        Filed f{{uniform(-300, 300), uniform(-300, 300), 0, 0, 0, 32}, kLayers[gen() % 3]};
        if (it != boxes.end() && kind <= 4) {
            f = it->second;  // the same box again, nudged, or the same box in another layer
            if (kind == 2) f.layer = kLayers[gen() % 3];
            if (kind >= 3)
                for (const int k : {0, 1}) {
                    const float d = uniform(-2, 2);
                    f.box[k] += d;
                    f.box[3 + k] += d;
                }
        } else {
            const float size = uniform(0, 40);
            f.box[3] = f.box[0] + size;
            f.box[4] = f.box[1] + size;
        }
        grid.update(id, f.box.data(), f.box.data() + 3, f.layer);
        boxes[id] = f;
        ASSERT_EQ(grid.layer_of(id), f.layer) << step;
        const float qmin[3] = {uniform(-320, 300), uniform(-320, 300), 0};
        const float qmax[3] = {qmin[0] + uniform(0, 300), qmin[1] + uniform(0, 300), 8};
        // The boxes of `layer` that meet [lo, hi], by a scan of them all.
        auto scan = [&](const float lo[3], const float hi[3], uint8_t layer) {
            std::vector<int> found;
            for (const auto& [bid, b] : boxes) {
                bool hit = b.layer == layer;
                for (int k = 0; k < 3 && hit; ++k)
                    hit = !(b.box[k] > hi[k] || lo[k] > b.box[3 + k]);
                if (hit) found.push_back(bid);
            }
            return found;
        };
        for (const uint8_t layer : kLayers) {
            std::vector<int> got;
            grid.query(qmin, qmax, got, layer);
            ASSERT_EQ(got, scan(qmin, qmax, layer)) << step << " layer " << int{layer};
            // A small box here is answered from a recent one, which may hold dozens.
            const float nmax[3] = {qmin[0] + 150, qmin[1] + 150, 8};
            grid.query_nearby(qmin, nmax, got, layer);
            ASSERT_EQ(got, scan(qmin, nmax, layer)) << step << " nearby, layer " << int{layer};
        }
    }
}

// Long slanted sweeps visit only the cells along their path (or, among few boxes,
// look at each): what they leave out of the answer for their bounds is only what
// the moving box never reaches.
TEST(EntityBoxes, SweepsKeepEveryBoxTheyCanReach) {
    for (const int count : {40, 1500}) {
        std::mt19937 gen(5);
        auto uniform = [&](float lo, float hi) {
            return lo + (hi - lo) * static_cast<float>(gen() % 100001) / 100000.0f;
        };
        arena::EntityGrid grid;
        std::vector<std::array<float, 6>> boxes;
        for (int id = 0; id < count; ++id) {
            const float size = uniform(0, 48);
            std::array<float, 6> b = {
                uniform(-2000, 2000), uniform(-2000, 2000), uniform(-50, 50), 0, 0, 0};
            b[3] = b[0] + size;
            b[4] = b[1] + size;
            b[5] = b[2] + size;
            grid.update(id, b.data(), b.data() + 3);
            boxes.push_back(b);
        }
        int left_out = 0;
        for (int sweep = 0; sweep < 2000; ++sweep) {
            const float start[3] = {uniform(-2000, 2000), uniform(-2000, 2000), uniform(-50, 50)};
            const float end[3] = {uniform(-2000, 2000), uniform(-2000, 2000), uniform(-50, 50)};
            const float half = sweep % 2 ? 0.0f : uniform(0, 16);
            const float mins[3] = {-half, -half, -half};
            const float maxs[3] = {half, half, half};
            float lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(start[k], end[k]) + mins[k];
                hi[k] = std::max(start[k], end[k]) + maxs[k];
            }
            std::vector<int> all, along, handed, scratch;
            grid.query(lo, hi, all);
            grid.query_sweep(start, end, mins, maxs, lo, hi, along);
            grid.for_each_swept(start, end, mins, maxs, lo, hi, arena::EntityGrid::kAllLayers,
                                scratch, [&](int id) { handed.push_back(id); });
            ASSERT_EQ(handed, along) << sweep;
            ASSERT_TRUE(std::includes(all.begin(), all.end(), along.begin(), along.end())) << sweep;
            ASSERT_TRUE(std::is_sorted(along.begin(), along.end())) << sweep;
            for (int id : all) {
                const auto& b = boxes[static_cast<size_t>(id)];
                TraceHit hit;
                const bool reached =
                    arena::sweep_box_vs_box(start, end, mins, maxs, b.data(), b.data() + 3, hit) ||
                    hit.start_solid;
                const bool kept = std::binary_search(along.begin(), along.end(), id);
                if (reached) {
                    ASSERT_TRUE(kept) << "sweep " << sweep << " box " << id;
                }
                left_out += kept ? 0 : 1;
            }
        }
        if (count > 1000) {
            EXPECT_GT(left_out, 0) << "long sweeps pass over far boxes in their bounds";
        }
    }
}

TEST(EntityBoxes, TouchingBoxesCountAndRemovedOnesDoNot) {
    arena::EntityGrid grid;
    const float a_min[3] = {-300, -300, 0};  // straddles cells on both sides of 0
    const float a_max[3] = {-256, 10, 56};
    grid.update(4, a_min, a_max);
    const float q_min[3] = {-256, 10, 56};  // shares one corner
    const float q_max[3] = {0, 20, 60};
    std::vector<int> out;
    grid.query(q_min, q_max, out);
    EXPECT_THAT(out, ElementsAre(4));
    grid.remove(4);
    grid.remove(4);  // twice is harmless
    grid.query(q_min, q_max, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
