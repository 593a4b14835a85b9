// Bots on small levels built here: the mesh, going for items, fighting, the
// seed, and what `arena play` says about bad input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "map/map_parser.h"
#include "nav/nav_mesh.h"
#include "play/match_bots.h"
#include "play/play.h"
#include "sim/run_command.h"
#include "sim/simulation.h"

namespace {

using arena::MapEntity;
using arena::nav::Point;
using testing::HasSubstr;

// A level as text: boxes of the world, then point entities.
// ctest runs each test in its own process, several at a time.
std::string scratch_path(const std::string& name) {
    return testing::TempDir() + "bots_" + std::to_string(::getpid()) + "_" + name;
}

struct Level {
    std::string world;
    std::string points;

    Level& box(float x0, float y0, float z0, float x1, float y1, float z1,
               const char* texture = "floor") {
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        const arena::MapBrush b = arena::box_brush(lo, hi, texture);
        world += "{\n";
        for (const auto& f : b.faces) {
            for (const auto& p : f.points)
                world += "( " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                         std::to_string(p[2]) + " ) ";
            world += f.texture + " 0 0 0 1 1\n";
        }
        world += "}\n";
        return *this;
    }
    // A closed room: floor top at z 0, walls to z 256.
    Level& room(float x0, float y0, float x1, float y1) {
        box(x0, y0, -16, x1, y1, 0);
        box(x0 - 16, y0, 0, x0, y1, 256, "wall");
        box(x1, y0, 0, x1 + 16, y1, 256, "wall");
        box(x0 - 16, y0 - 16, 0, x1 + 16, y0, 256, "wall");
        box(x0 - 16, y1, 0, x1 + 16, y1 + 16, 256, "wall");
        return *this;
    }
    // A brush entity of one box, with extra "key" "value" lines.
    Level& brush_entity(const char* classname, const std::string& keys, float x0, float y0,
                        float z0, float x1, float y1, float z1) {
        Level inner;
        inner.box(x0, y0, z0, x1, y1, z1, "trigger");
        points +=
            std::string("{\n\"classname\" \"") + classname + "\"\n" + keys + inner.world + "}\n";
        return *this;
    }
    Level& entity(const char* classname, float x, float y, float z) {
        points += std::string("{\n\"classname\" \"") + classname + "\"\n\"origin\" \"" +
                  std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\"\n}\n";
        return *this;
    }
    std::string text() const {
        return "{\n\"classname\" \"worldspawn\"\n" + world + "}\n" + points;
    }
    // Written where run_play can read it, apart from other test processes running at once.
    std::string file(const std::string& name) const {
        const std::string path = scratch_path(name);
        std::ofstream(path) << text();
        return path;
    }
};

// The arena of most tests: a 1024 x 768 room with a wall in the middle.
Level walled_room() {
    Level l;
    l.room(-512, -384, 512, 384).box(-16, -200, 0, 16, 384, 128, "wall");
    l.entity("info_player_deathmatch", -400, 0, 25).entity("info_player_deathmatch", 400, 0, 25);
    return l;
}

struct Played {
    arena::PlayResult result;
    std::string out, err;
};

Played play(const std::string& level, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {level};
    args.insert(args.end(), extra.begin(), extra.end());
    arena::PlayOptions o;
    std::ostringstream out, err;
    Played p;
    // Through the command line, as a user runs it.
    const int code = arena::play_command(args, out, err);
    p.result.exit_code = code;
    p.out = out.str();
    p.err = err.str();
    return p;
}

struct Mesh {
    arena::EventLog log;
    arena::Simulation sim{log};
    arena::nav::NavMesh mesh;
    bool ok = false;
    explicit Mesh(const Level& l) {
        sim.load_level(arena::parse_map(l.text(), "t.map"), "t.map");
        ok = mesh.build(sim.world(), [](int) { return true; });
    }
};

TEST(NavMesh, PathsGoAroundWallsAndDropsAreOneWay) {
    // A ledge 64 high along the room's east end, with no way up.
    Level l = walled_room();
    l.box(256, -384, 0, 512, 384, 64);
    Mesh m(l);
    ASSERT_TRUE(m.ok) << (m.mesh.warnings().empty() ? "" : m.mesh.warnings()[0]);
    EXPECT_GT(m.mesh.stats().drops, 0);

    std::vector<arena::nav::Corner> path;
    // Round the middle wall, which runs from y -200 to the north wall.
    ASSERT_TRUE(m.mesh.path({-200, 200, 0}, {150, 200, 0}, path));
    bool went_south = false;
    for (const auto& c : path) went_south = went_south || c.at[1] < -200;
    EXPECT_TRUE(went_south);
    EXPECT_NEAR(path.back().at[0], 150, 1);

    // Off the ledge, but never back up.
    ASSERT_TRUE(m.mesh.path({400, 0, 64}, {0, -300, 0}, path));
    bool dropped = false;
    for (const auto& c : path) dropped = dropped || c.link;
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(m.mesh.path({0, -300, 0}, {400, 0, 64}, path));
}

TEST(NavMesh, LiquidFloorIsItsOwnAreaAndNoFloorIsAWarning) {
    Level pool = walled_room();
    pool.box(-400, -300, 0, -200, -100, 32, "*water");
    Mesh m(pool);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.mesh.area_at({-300, -200, 0}), arena::nav::kAreaWater);
    EXPECT_EQ(m.mesh.area_at({300, -200, 0}), arena::nav::kAreaGround);

    Level none;
    none.box(-64, -64, 0, 64, 64, 16, "*lava");
    Mesh empty(none);
    EXPECT_FALSE(empty.ok);
    ASSERT_FALSE(empty.mesh.warnings().empty());
    EXPECT_THAT(empty.mesh.warnings()[0], HasSubstr("no solid brushes"));
}

TEST(Bots, ABotPicksUpEveryReachableItem) {
    Level l = walled_room();
    // One of each, on both sides of the wall and in the corners.
    const char* items[] = {"weapon_quarnel", "weapon_midas", "weapon_barrier",
                           "weapon_crindle", "ammo_pulse",   "ammo_cordite"};
    const float at[][2] = {{300, 300},  {-450, 330}, {450, -330},
                           {-100, 300}, {100, 300},  {-450, -330}};
    for (int i = 0; i < 6; ++i) l.entity(items[i], at[i][0], at[i][1], 24);
    // A quarnel on a closed-off shelf nobody can reach.
    l.box(-512, -384, 0, -448, -320, 200, "wall").entity("weapon_quarnel", -480, -352, 224);
    const Played p = play(l.file("items.map"), {"--bots", "1", "--minutes", "1"});
    ASSERT_EQ(p.result.exit_code, 0) << p.err;
    for (const char* item : items)
        EXPECT_THAT(p.out, HasSubstr(std::string("bot1 takes ") + item)) << item;
    // Only the quarnel on the floor (taken again when it comes back).
    std::set<std::string> quarnels;
    const std::regex taken("bot1 takes (weapon_quarnel#[0-9]+)");
    for (std::sregex_iterator m(p.out.begin(), p.out.end(), taken), end; m != end; ++m)
        quarnels.insert((*m)[1]);
    EXPECT_EQ(quarnels.size(), 1u);
}

TEST(Bots, ABotTakesATeleporterToAnItemItCannotWalkTo) {
    // Two closed rooms; the only way into the second is the teleporter.
    Level l;
    l.room(-512, -256, -64, 256).room(64, -256, 512, 256);
    l.entity("info_player_deathmatch", -400, 0, 25);
    l.brush_entity("trigger_teleport", "\"target\" \"there\"\n", -200, -32, 0, -136, 32, 64);
    l.points +=
        "{\n\"classname\" \"info_teleport_destination\"\n\"targetname\" \"there\"\n"
        "\"origin\" \"200 0 25\"\n}\n";
    l.entity("weapon_quarnel", 400, 100, 24);
    const Played p = play(l.file("teleport.map"), {"--bots", "1", "--minutes", "0.5"});
    ASSERT_EQ(p.result.exit_code, 0) << p.err;
    EXPECT_THAT(p.out, HasSubstr("1 teleporters and jump pads"));
    EXPECT_THAT(p.out, HasSubstr("bot1 takes weapon_quarnel"));
}

TEST(Bots, ABotClimbsStairsToAnItemOnAPlatform) {
    // Four 16-unit steps up to a platform 64 high in the room's east end; nothing else leads up.
    Level l;
    l.room(-512, -256, 512, 256);
    for (int i = 0; i < 4; ++i) l.box(64.0f + 32 * i, -256, 0, 512, -128, 16.0f * (i + 1));
    l.box(192, -128, 0, 512, 256, 64);
    l.entity("info_player_deathmatch", -400, 0, 25);
    l.entity("weapon_quarnel", 400, 100, 88);
    const Played p = play(l.file("stairs.map"), {"--bots", "1", "--minutes", "0.5"});
    ASSERT_EQ(p.result.exit_code, 0) << p.err;
    EXPECT_THAT(p.out, HasSubstr("bot1 takes weapon_quarnel"));
}

TEST(Bots, ABotWalksThroughADoorThatOpensAsItComes) {
    // The middle wall has one gap, and a door (that rises) fills it.
    Level l;
    l.room(-512, -256, 512, 256).box(-16, -256, 0, 16, -48, 256, "wall");
    l.box(-16, 48, 0, 16, 256, 256, "wall");
    l.brush_entity("func_door", "\"angle\" \"-1\"\n", -16, -48, 0, 16, 48, 128);
    l.entity("info_player_deathmatch", -400, 0, 25).entity("weapon_quarnel", 400, 0, 24);
    const Played p = play(l.file("door.map"), {"--bots", "1", "--minutes", "0.5"});
    ASSERT_EQ(p.result.exit_code, 0) << p.err;
    EXPECT_THAT(p.out, HasSubstr("bot1 takes weapon_quarnel"));
}

TEST(Bots, TwoBotsFightAndOneDiesWithinAMinute) {
    Level l = walled_room();
    l.entity("weapon_quarnel", -300, 0, 24).entity("weapon_quarnel", 300, 0, 24);
    const Played p = play(l.file("duel.map"), {"--bots", "2", "--minutes", "1"});
    ASSERT_EQ(p.result.exit_code, 0) << p.err;
    EXPECT_THAT(p.out, testing::ContainsRegex("bot[12] was killed by bot[12]"));
}

TEST(Bots, ABotNeverSelectsAWeaponItLacks) {
    // Many bots, few weapons, the demo level: every select must name a held weapon,
    // or the plug-ins answer "You don't have".
    const Played p = play(WEAPONS_SOURCE_DIR "/assets/demo.map", {"--bots", "6", "--minutes", "3"});
    ASSERT_EQ(p.result.exit_code, 0) << p.err;
    EXPECT_THAT(p.out, testing::Not(HasSubstr("You don't have")));
    EXPECT_THAT(p.out, HasSubstr("fires the weapon_quarnel"));
}

TEST(Bots, ASeedGivesTheSameLogAndAnotherSeedAnother) {
    const std::string demo = WEAPONS_SOURCE_DIR "/assets/demo.map";
    const Played a = play(demo, {"--minutes", "1", "--seed", "7", "--json"});
    const Played b = play(demo, {"--minutes", "1", "--seed", "7", "--json"});
    const Played c = play(demo, {"--minutes", "1", "--seed", "8", "--json"});
    ASSERT_EQ(a.result.exit_code, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, c.out);
}

TEST(Play, LevelWithoutOurItemsGetsThemWhereItKeepsItsOwn) {
    Level l = walled_room();
    l.entity("weapon_rocketlauncher", 300, 0, 24).entity("item_shells", -300, 200, 24);
    const Played p = play(l.file("classic.map"), {"--bots", "1", "--minutes", "0.5"});
    ASSERT_EQ(p.result.exit_code, 0) << p.err;
    EXPECT_THAT(p.out, HasSubstr("weapons placed where the level keeps its own: 2 items"));
    EXPECT_THAT(p.out, HasSubstr("takes weapon_quarnel"));
}

TEST(Play, BotsFindAPlaceWhenASpawnPointLiesOnTheFloorOrInAWall) {
    // One spawn point at 24 units up, as editors place them: both bots find a place.
    const Played floor = play(WEAPONS_SOURCE_DIR "/tests/host/maps/room_standard.map",
                              {"--bots", "2", "--minutes", "0.1"});
    EXPECT_EQ(floor.result.exit_code, 0) << floor.err;
    // The first spawn point inside the middle wall: its bot starts at the next one.
    Level l = walled_room();
    Level first;
    first.entity("info_player_deathmatch", 0, 100, 60);
    l.points = first.points + l.points;
    const Played wall = play(l.file("spawn_in_wall.map"), {"--bots", "3", "--minutes", "0.1"});
    EXPECT_EQ(wall.result.exit_code, 0) << wall.err;
}

TEST(Play, ALevelWithoutFloorOrWithASpawnPointOffTheMeshIsAWarningNotAnError) {
    Level off = walled_room();
    off.entity("info_player_deathmatch", 0, -300, 400);  // high above the floor
    Played p = play(off.file("off.map"), {"--bots", "1", "--minutes", "0.1"});
    ASSERT_EQ(p.result.exit_code, 0) << p.err;
    EXPECT_THAT(p.out,
                HasSubstr("navigation: spawn point 2 at (0 -300 400) is off the navigation mesh"));

    Level lava;
    lava.box(-256, -256, -16, 256, 256, 0, "*lava").entity("info_player_start", 0, 0, 25);
    p = play(lava.file("lava.map"), {"--bots", "1", "--minutes", "0.1"});
    ASSERT_EQ(p.result.exit_code, 0) << p.err;
    EXPECT_THAT(p.err, HasSubstr("has no walkable area"));
    EXPECT_THAT(p.out, HasSubstr("navigation: the level has no solid brushes to walk on"));
}

TEST(Play, BadInputNamesWhatIsWrong) {
    const std::string room = walled_room().file("room.map");
    Level closet;
    closet.room(-24, -24, 24, 24).entity("info_player_start", 0, 0, 25);
    const std::string small = closet.file("closet.map");
    Level nobody = walled_room();
    nobody.points.clear();
    const std::string empty = nobody.file("nobody.map");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{room, "--weapons", "quarnel,bazooka"}, "no plug-in has a weapon 'bazooka'"},
        {{small, "--bots", "2"}, "holds only 1 players"},
        {{room, "--skill", "1.5"}, "--skill wants a number from 0 to 1, not '1.5'"},
        {{room, "--skill", "-0.1"}, "--skill wants a number from 0 to 1"},
        {{room, "--bots", "0"}, "--bots wants a whole number from 1"},
        {{room, "--seed", "99999999999999999999999"}, "--seed wants a whole number from 0"},
        {{empty}, "has no spawn point"},
        {{room + ".missing"}, "room.map.missing"},
        {{room, "--svg", "/nonexistent/m.svg"}, "--svg /nonexistent/m.svg: cannot write the file"},
        {{room, "--html", "/nonexistent/m.html"},
         "--html /nonexistent/m.html: cannot write the file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rest(c.args.begin() + 1, c.args.end());
        const Played p = play(c.args[0], rest);
        EXPECT_EQ(p.result.exit_code, 2) << c.says;
        EXPECT_THAT(p.err, HasSubstr(c.says));
    }
}

// A match file mixes a bot with a scripted player; the file's errors name the field.
TEST(MatchFile, BotsPlayBesideScriptedPlayersAndBadBotFieldsAreNamed) {
    Level l = walled_room();
    l.entity("weapon_quarnel", -300, 0, 24);
    const std::string level = l.file("mixed.map");
    auto run = [&](const std::string& bot, std::string& out, std::string& err) {
        const std::string path = scratch_path("mixed.json");
        std::ofstream(path) << R"({"level": ")" << level << R"(", "duration": 60, "seed": 3,
            "players": [{"name": "walker", "spawn": 1,
                         "timeline": [{"at": 0, "move": [400, 300, 25]}]},
                        {"name": "hunter", "spawn": 0, )"
                            << bot << "}]}";
        std::ostringstream o, e;
        const int code = arena::run_match({path}, o, e, nullptr, arena::kProgressAfterSeconds,
                                          arena::steer_match_bots);
        out = o.str();
        err = e.str();
        return code;
    };
    std::string out, err;
    ASSERT_EQ(run(R"("bot": {"skill": 1, "weapons": ["quarnel"]})", out, err), 0) << err;
    EXPECT_THAT(out, HasSubstr("hunter takes weapon_quarnel"));
    EXPECT_THAT(out, HasSubstr("walker was killed by hunter"));

    struct Case {
        const char* bot;
        const char* says;
    };
    const Case cases[] = {
        {R"("bot": {"skill": 1.5})", "/players/1/bot/skill: a skill is from 0 to 1, not 1.5"},
        {R"("bot": {"weapons": ["quarnel", "bazooka"]})",
         "/players/1/bot/weapons/1: no plug-in has a weapon \"bazooka\""},
        {R"("bot": {"aim": 2})", "/players/1/bot/aim: unknown field \"aim\" in a bot"},
        {R"("bot": {}, "timeline": [])", "/players/1/bot: a bot plays without a timeline"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.bot, out, err), 2) << c.bot;
        EXPECT_THAT(err, HasSubstr(c.says));
    }
}

}  // namespace
