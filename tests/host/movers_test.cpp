// Movers and triggers on small levels built here, each showing one rule: a
// scripted player walks, and where he ends up and what the log says is checked.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "map/map_parser.h"
#include "movers/movers.h"
#include "sim/level_filter.h"
#include "sim/simulation.h"

namespace {

using Box = std::array<float, 6>;
using Keys = std::vector<std::pair<std::string, std::string>>;

// One map entity in short form: its key/value pairs and one box for each of its brushes. Point
// entities such as info_null or path_corner give an empty box list, so they get no brush at all.
struct Ent {
    Keys keys;
    std::vector<Box> boxes;
};

// Turns the short form into the parser's own entity type, so the simulation loads it as it would a
// parsed map. Each box lists its three lowest coordinates and then its three highest; no key is
// checked here, so nonsense values reach the loader unchanged.
arena::MapEntity make(const Ent& in) {
    arena::MapEntity me;
    me.keys = in.keys;
    for (const Box& b : in.boxes) {
        const float lo[3] = {b[0], b[1], b[2]}, hi[3] = {b[3], b[4], b[5]};
        me.brushes.push_back(arena::box_brush(lo, hi, "stone"));
    }
    return me;
}

// A floor from -1024 to 1024 at z 0, and whatever else the test adds.
std::vector<arena::MapEntity> level(std::initializer_list<Ent> more,
                                    std::vector<Box> world_boxes = {}) {
    // The vector came in by value, so adding the floor leaves shared constants such as
    // kWallWithDoorway as they were. The slab is 16 thick with its top at z 0, the height the
    // tests measure from.
    world_boxes.push_back({-1024, -1024, -16, 1024, 1024, 0});
    // The worldspawn goes in first and takes index 0, which is why the tests' own entities count
    // from 1 in store().at() and in log names such as func_door#1.
    std::vector<arena::MapEntity> map{make({{{"classname", "worldspawn"}}, world_boxes})};
    for (const Ent& e : more) map.push_back(make(e));
    return map;
}

struct Level;
void press(Level& l, int p);

// One running level with its log, plus short calls to script a player and query what was logged.
// The log is declared before the simulation because members are built in that order and the
// simulation is constructed with it.
struct Level {
    arena::EventLog log;
    arena::Simulation sim{log};

    // Game mode and skill are set before the level loads, since they decide which entities the
    // load leaves out; setting them afterwards would come too late for that choice.
    explicit Level(const std::vector<arena::MapEntity>& map, bool multiplayer = true,
                   int skill = 1) {
        sim.set_multiplayer(multiplayer);
        sim.set_skill(skill);
        sim.load_level(map, "fixture.map");
    }
    // Adds a player and returns the index found under his name, which the other calls take. The
    // origin of a standing player is about 24 above his feet (184 on the ledge at z 160 in the
    // jump pad test), so the default of 25 starts him just over the floor.
    int enter(const std::string& name, float x, float y, float z = 25) {
        arena::PlayerSetup s;
        s.name = name;
        s.origin = {x, y, z};
        sim.add_player(s);
        return sim.player_by_name(name);
    }
    // Only sets the order; nothing moves until run() is called. The order stays in force until the
    // next walk(), so a player who is stopped by a door or carried off by a teleporter still heads
    // for the same point.
    void walk(int p, float x, float y) {
        arena::PlayerControl& c = sim.player(p).control;
        c.moving = true;
        c.target[0] = x;
        c.target[1] = y;
    }
    // Takes a span, not a clock time: run_until() wants an absolute time, so successive calls add
    // up, and run(2) followed by run(3) ends at 5 seconds.
    void run(float seconds) { sim.run_until(sim.time() + seconds); }
    // Points at the entity's own origin array and makes no copy, so a value that has to be
    // compared after a later run() must be saved first.
    const float* at(int p) { return sim.entity_of(sim.player(p)).e.origin; }
    float health(int p) { return sim.entity_of(sim.player(p)).e.health; }
    // The time of the first event whose text holds `part`, or -1.
    float when(const std::string& part) const {
        for (const arena::Event& e : log.events())
            if (e.text().find(part) != std::string::npos) return e.time;
        // Event times start at 0, so a negative number can't be mistaken for one. That is why the
        // tests write EXPECT_GE(when(...), 0) to say that something happened at all.
        return -1;
    }
    // Counts events, not occurrences, and matches any part of the text: "opens" takes in every
    // door, while "func_door#2 opens" is about one of them.
    int count(const std::string& part) const {
        int n = 0;
        for (const arena::Event& e : log.events())
            if (e.text().find(part) != std::string::npos) ++n;
        return n;
    }
    // The whole log as text, streamed into assertions so that a failed one shows what really
    // happened and in which order.
    std::string all() const {
        std::string s;
        for (const arena::Event& e : log.events()) s += arena::EventLog::text_line(e) + "\n";
        return s;
    }
};

// Walks from x -300 into a button at x -400 and back, so it is pressed once.
void press(Level& l, int p) {
    // Expects the player near x -300 at y 0. The button's face at x -392 stops him before he gets
    // to -420, and walking back ends the contact. The call uses up one second of level time, which
    // the timings in the tests have to include.
    l.walk(p, -420, 0);
    l.run(0.5f);
    l.walk(p, -300, 0);
    l.run(0.5f);
}

// Two rooms split by a wall at x -8..8 with a doorway 64 wide and 96 high.
const std::vector<Box> kWallWithDoorway = {
    {-8, -1024, 0, 8, -32, 256}, {-8, 32, 0, 8, 1024, 256}, {-8, -32, 96, 8, 32, 256}};
// Fills the gap in kWallWithDoorway exactly. A door built from it that opens upwards travels 88
// units: its height of 96 less a lip of 8.
const Box kDoorway = {-8, -32, 0, 8, 32, 96};

// A door without a targetname opens for whoever comes up to it; giving it one makes it wait for a
// trigger. Both cases send the same player along the same path, so the extra key alone decides
// whether he gets through.
TEST(Doors, APlayerWalksIntoTheNextRoomOnceTheDoorOpensAndItClosesAfterItsWait) {
    struct Case {
        const char* what;
        Keys extra;
        bool passes;
    } cases[] = {
        {"a door that opens by itself", {}, true},
        {"a door only a trigger opens", {{"targetname", "locked"}}, false},
    };
    for (const Case& c : cases) {
        Keys keys = {{"classname", "func_door"}, {"angle", "-1"}, {"speed", "200"}, {"wait", "2"}};
        keys.insert(keys.end(), c.extra.begin(), c.extra.end());
        // Each case builds its own level, so the log and the clock start afresh and the count of 0
        // in the second case isn't spoilt by the first.
        Level l(level({{keys, {kDoorway}}}, kWallWithDoorway));
        const int ash = l.enter("Ash", -200, 0);
        l.walk(ash, 200, 0);
        l.run(2);
        SCOPED_TRACE(c.what);
        if (c.passes) {
            EXPECT_GT(l.at(ash)[0], 150) << l.all();
            EXPECT_GE(l.when("opens (touched by Ash)"), 0) << l.all();
            l.run(3);
            // The door needs 88 / 200 = 0.44 s to rise and then waits 2 s, so it can't close
            // before about 2.44 s. An earlier time would mean that the wait was skipped.
            EXPECT_GE(l.when("closes (after its wait)"), 2.0f) << l.all();
        } else {
            EXPECT_LT(l.at(ash)[0], -8) << "walked through a shut door";
            EXPECT_EQ(l.count("opens"), 0);
        }
    }
}

// The door is up for half a second and then comes down on a player who has stopped in the doorway.
// It may hit him several times within the two seconds; the check looks for the first blow, 100 - 7
// = 93.
TEST(Doors, ADoorClosingOnAPlayerHurtsHimAndGoesBack) {
    Level l(level({{{{"classname", "func_door"},
                     {"angle", "-1"},
                     {"speed", "400"},
                     {"wait", "0.5"},
                     {"dmg", "7"}},
                    {kDoorway}}},
                  kWallWithDoorway));
    const int ash = l.enter("Ash", -100, 0);
    l.walk(ash, 0, 0);  // into the doorway, and he stays there
    l.run(2);
    EXPECT_GE(l.when("goes back (blocked by Ash)"), 0) << l.all();
    EXPECT_NE(l.when("Ash: health 100 -> 93 (by func_door#"), -1) << l.all();
    EXPECT_NEAR(l.at(ash)[2], 25, 1) << "the door pushed him into the floor";
}

// The halves share the face at y 0, so they touch. The button targets only "a", and "b" has a
// targetname that nothing fires, so the second door can open through the link alone. Spawnflag 4
// on one of the two is enough to break it.
TEST(Doors, DoorsThatTouchOpenTogetherUnlessOneSaysNotTo) {
    for (const bool dont_link : {false, true}) {
        SCOPED_TRACE(dont_link ? "not linked" : "linked");
        const Keys a = {{"classname", "func_door"}, {"angle", "-1"}, {"targetname", "a"}};
        const Keys b = {{"classname", "func_door"},
                        {"angle", "-1"},
                        {"spawnflags", dont_link ? "4" : "0"},
                        {"targetname", "b"}};
        Level l(level({{a, {{-8, -32, 0, 8, 0, 96}}},
                       {b, {{-8, 0, 0, 8, 32, 96}}},
                       {{{"classname", "func_button"}, {"angle", "180"}, {"target", "a"}},
                        {{-400, -8, 32, -392, 8, 48}}}},
                      kWallWithDoorway));
        const int ash = l.enter("Ash", -300, 0);
        press(l, ash);
        l.run(3);
        EXPECT_EQ(l.count("func_door#1 opens (triggered by func_button#3)"), 1) << l.all();
        EXPECT_EQ(l.count("func_door#2 opens"), dont_link ? 0 : 1) << l.all();
    }
}

TEST(Doors, StartOpenAndToggleDoors) {
    // A start-open door rests open and closes when triggered; a toggle door
    // stays where each press sends it.
    Level l(level({{{{"classname", "func_door"},
                     {"angle", "-1"},
                     {"speed", "400"},
                     {"spawnflags", "1"},
                     {"targetname", "d"}},
                    {{-8, -32, 0, 8, 32, 96}}},
                   {{{"classname", "func_door"},
                     {"angle", "-1"},
                     {"speed", "400"},
                     {"spawnflags", "32"},
                     {"targetname", "d"}},
                    {{-8, 200, 0, 8, 264, 96}}},
                   {{{"classname", "func_button"}, {"wait", "0.2"}, {"target", "d"}},
                    {{-400, -8, 32, -392, 8, 48}}}}));
    // Both references are held while players enter and frames run, so the test relies on the store
    // keeping an entity in its place. For these brush models the origin is the shift from where
    // they were built: 0 is the built position, 88 is fully raised.
    const arena::HostEntity& start_open = *l.sim.store().at(1);
    const arena::HostEntity& toggle = *l.sim.store().at(2);
    EXPECT_EQ(start_open.e.origin[2], 88.0f) << "at rest open: its height less the lip";
    const int ash = l.enter("Ash", -300, 0);
    // Both doors answer to "d", so one press reaches both and sends them opposite ways: the open
    // one down, the shut one up. The button's short wait of 0.2 s has it ready for the second
    // press.
    press(l, ash);
    l.run(0.5f);
    EXPECT_EQ(start_open.e.origin[2], 0.0f) << "shut where it was built: " << l.all();
    EXPECT_EQ(toggle.e.origin[2], 88.0f);
    l.run(3);
    EXPECT_EQ(start_open.e.origin[2], 88.0f) << "open again after its wait";
    EXPECT_EQ(toggle.e.origin[2], 88.0f) << "a toggle door does not come back by itself";
    press(l, ash);
    l.run(1);
    EXPECT_EQ(toggle.e.origin[2], 0.0f) << l.all();
    // Two presses give two closings but a single return: the first wait is over by 4.5 s, while
    // the second is still running when the test ends at 6.5 s.
    EXPECT_EQ(l.count("func_door#1 closes (triggered by func_button#3)"), 2) << l.all();
    EXPECT_EQ(l.count("func_door#1 opens (after its wait)"), 1) << l.all();
    EXPECT_EQ(l.count("func_door#2 closes (triggered by func_button#3)"), 1) << l.all();
}

// The key "height" is how far the plat sinks from its built position, so at rest its origin is
// -128 and its top is level with the floor. Ash can therefore simply walk onto it, and that
// contact starts the ride.
TEST(Plats, APlatCarriesItsRiderUpAndGoesBackDownWhenLeft) {
    // A shaft-high plat beside an upper floor at z 128; it rests with its top at the floor.
    Level l(level({{{{"classname", "func_plat"}, {"height", "128"}}, {{-64, -64, 0, 64, 64, 128}}}},
                  {{64, -512, 0, 512, 512, 128}}));
    const int ash = l.enter("Ash", -200, 0);
    l.walk(ash, 0, 0);
    l.run(2.5f);
    EXPECT_GE(l.when("func_plat#1 rises (touched by Ash)"), 0) << l.all();
    // The plat's top at z 128 plus the entry height of 25. A standing player's origin is nearer 24
    // above the ground, so about 152 is expected, and the tolerance of 1 is needed to cover it.
    EXPECT_NEAR(l.at(ash)[2], 153, 1) << "carried to the top: " << l.all();
    l.walk(ash, 300, 0);
    l.run(1);
    EXPECT_GT(l.at(ash)[0], 250);
    EXPECT_NEAR(l.at(ash)[2], 153, 1) << "walked off at the top";
    l.run(4);
    EXPECT_GE(l.when("func_plat#1 lowers (after its wait)"), 0) << l.all();
    EXPECT_EQ(l.sim.store().at(1)->e.origin[2], -128.0f);
}

TEST(Buttons, AButtonOpensADoorAndComesBackAfterItsWait) {
    Level l(level(
        {{{{"classname", "func_door"}, {"angle", "-1"}, {"speed", "300"}, {"targetname", "gate"}},
          {kDoorway}},
         {{{"classname", "func_button"}, {"angle", "180"}, {"wait", "1"}, {"target", "gate"}},
          {{-400, -8, 32, -392, 8, 48}}}},
        kWallWithDoorway));
    const int ash = l.enter("Ash", -300, 0);
    press(l, ash);
    l.walk(ash, 200, 0);
    l.run(3);
    const float pressed = l.when("func_button#2 is pressed (touched by Ash)");
    ASSERT_GE(pressed, 0) << l.all();
    // The comparison is strict: the door must open later than the button was touched, not in the
    // same instant. The next check likewise puts the button's return more than its 1 s wait after
    // the touch, since the travel takes time as well.
    EXPECT_GT(l.when("func_door#1 opens (triggered by func_button#2)"), pressed);
    EXPECT_GT(l.when("func_button#2 comes back (after its wait)"), pressed + 1);
    EXPECT_GT(l.at(ash)[0], 150) << "through the door the button opened: " << l.all();
}

TEST(Triggers, ATeleporterPutsAPlayerAtItsDestinationFacingItsWay) {
    Level l(level(
        {{{{"classname", "trigger_teleport"}, {"target", "out"}}, {{100, -32, 0, 164, 32, 64}}},
         {{{"classname", "info_teleport_destination"},
           {"targetname", "out"},
           {"origin", "0 600 24"},
           {"angle", "90"}},
          {}}}));
    const int ash = l.enter("Ash", -100, 0);
    l.walk(ash, 120, 0);
    l.run(1);
    EXPECT_GE(l.when("Ash teleports to (0 600 24) (trigger_teleport#1)"), 0) << l.all();
    // His walk order still names 120 0, so after arriving at y 600 he may have started back
    // towards it. The 50 units of slack leave room for that.
    EXPECT_GT(l.at(ash)[1], 550) << "still near the destination";
    EXPECT_EQ(l.sim.entity_of(l.sim.player(ash)).e.angles[1], 90.0f);
    const arena::NavLinks nav = l.sim.nav_links();
    ASSERT_EQ(nav.teleporters.size(), 1u);
    EXPECT_EQ(nav.teleporters[0].source.min[0], 100.0f);
    EXPECT_EQ(nav.teleporters[0].destination, (arena::NavPoint{0, 600, 24}));
}

// Checks the thrown player and the navigation's forecast against the same ledge. The two heights
// differ on purpose: the forecast gives the surface at z 160, while the player's origin rests 24
// above it at 184.
TEST(Triggers, AJumpPadThrowsAPlayerOntoALedgeWhereTheNavigationSaysHeLands) {
    Level l(level(
        {{{{"classname", "trigger_push"}, {"target", "apex"}}, {{-32, -32, 0, 32, 32, 16}}},
         {{{"classname", "info_notnull"}, {"targetname", "apex"}, {"origin", "200 0 256"}}, {}}},
        {{256, -512, 0, 512, 512, 160}}));
    const int bram = l.enter("Bram", -200, 0);
    l.walk(bram, 400, 0);
    l.run(4);
    EXPECT_EQ(l.count("Bram is pushed by trigger_push#1"), 1) << l.all();
    EXPECT_GT(l.at(bram)[0], 256) << l.all();
    EXPECT_NEAR(l.at(bram)[2], 184, 0.5f) << "standing on the ledge";
    const arena::NavLinks nav = l.sim.nav_links();
    ASSERT_EQ(nav.jump_pads.size(), 1u);
    const arena::NavJumpPad& pad = nav.jump_pads[0];
    EXPECT_TRUE(pad.lands);
    EXPECT_GT(pad.landing[0], 256);
    EXPECT_NEAR(pad.landing[2], 160, 0.5f);
    // A rise of 256 at gravity 800 needs a launch speed of sqrt(2 * 800 * 256) = 640. Another
    // gravity or another apex height would change this number.
    EXPECT_NEAR(pad.velocity[2], 640, 0.01f) << "reaches 256 above the pad at the top";
}

// Ash starts inside the trigger and never moves. Blows at about 0, 1 and 2 seconds take 3 * 10
// from 100 and leave 70; stopping at 2.5 s keeps the check well away from both the third and the
// fourth blow.
TEST(Triggers, HurtOncePerSecondWhileInside) {
    Level l(level({{{{"classname", "trigger_hurt"}, {"dmg", "10"}}, {{-64, -64, 0, 64, 64, 64}}}}));
    const int ash = l.enter("Ash", 0, 0);
    l.run(2.5f);
    EXPECT_EQ(l.health(ash), 70.0f) << l.all();
    EXPECT_GE(l.when("Ash: health 100 -> 90 (by trigger_hurt#1)"), 0);
}

TEST(Triggers, OnceFiresARelayThatWaitsItsDelayAndRemovesWhatItKills) {
    // The numbers in the log don't follow this list: entities with boxes are numbered first and
    // point entities after them. So the door, listed last, is #2, the relay #3 and the info_null
    // #4.
    Level l(level(
        {{{{"classname", "trigger_once"}, {"target", "relay"}}, {{-400, -64, 0, -300, 64, 64}}},
         {{{"classname", "trigger_relay"},
           {"targetname", "relay"},
           {"delay", "1"},
           {"target", "gate"},
           {"killtarget", "lamp"}},
          {}},
         {{{"classname", "info_null"}, {"targetname", "lamp"}, {"origin", "0 0 200"}}, {}},
         {{{"classname", "func_door"}, {"angle", "-1"}, {"targetname", "gate"}}, {kDoorway}}}));
    l.enter("Ash", -350, 0);
    l.run(2);
    const float touched = l.when("trigger_once#1 fires (touched by Ash)");
    ASSERT_GE(touched, 0) << l.all();
    // The relay logs its firing at the very moment it is triggered; the delay of 1 s holds back
    // only what it does to others, opening the gate and removing the lamp, as the next two checks
    // show.
    EXPECT_EQ(l.when("trigger_relay#3 fires (triggered by trigger_once#1)"), touched);
    EXPECT_NEAR(l.when("func_door#2 opens (triggered by trigger_relay#3)"), touched + 1, 0.001f)
        << l.all();
    EXPECT_NEAR(l.when("trigger_relay#3 removes info_null#4 (killtarget)"), touched + 1, 0.001f);
    // A removed entity's slot can still be looked up by number, so the test reads its state
    // instead of expecting a null pointer.
    EXPECT_NE(l.sim.store().at(4)->state, arena::SlotState::kLive);
    EXPECT_EQ(l.count("trigger_once#1 fires"), 1) << "a trigger_once goes once it fired";
    EXPECT_NE(l.sim.store().at(1)->state, arena::SlotState::kLive);
}

TEST(Trains, ATrainRunsItsPathAndCarriesWhatRidesIt) {
    Level l(level({{{{"classname", "func_train"}, {"target", "p1"}, {"speed", "200"}},
                    {{0, 0, 0, 128, 128, 16}}},
                   {{{"classname", "path_corner"},
                     {"targetname", "p1"},
                     {"target", "p2"},
                     {"origin", "-64 -64 100"}},
                    {}},
                   {{{"classname", "path_corner"},
                     {"targetname", "p2"},
                     {"target", "p1"},
                     {"wait", "1"},
                     {"origin", "336 -64 100"}},
                    {}}}));
    const arena::HostEntity& train = *l.sim.store().at(1);
    EXPECT_EQ(train.e.absmin[0], -64.0f) << "placed with its lowest corner at the first corner";
    // The train's lowest corner is at z 100 and it is 16 thick, so its top is at 116; 140.5 puts
    // the player's feet about half a unit above that. He gets no walk order, so any change in his
    // x comes from the train.
    const int ash = l.enter("Ash", 0, 0, 140.5f);  // standing on it
    l.run(2.5f);
    // From x -64 to 336 is 400 units, 2 s at speed 200. At 2.5 s the train is therefore in the
    // middle of its 1 s wait at the second corner, and the next move can't come before 3 s.
    EXPECT_EQ(train.e.absmin[0], 336.0f) << l.all();
    EXPECT_NEAR(l.at(ash)[0], 400, 0.5f) << "carried along: " << l.all();
    EXPECT_GE(l.when("func_train#1 moves to path_corner#3"), 0) << l.all();
    l.run(3);
    EXPECT_GE(l.when("func_train#1 moves to path_corner#2 (after its wait)"), 3.0f) << l.all();
}

// The second corner targets itself, a path of zero length. The 5 s run goes on long after the
// train has arrived, so a train that set off again each frame would show up in the count of moves.
TEST(Trains, ACornerThatLeadsToItselfEndsThePath) {
    Level l(level({{{{"classname", "func_train"}, {"target", "p1"}}, {{0, 0, 0, 64, 64, 16}}},
                   {{{"classname", "path_corner"},
                     {"targetname", "p1"},
                     {"target", "p2"},
                     {"origin", "0 0 100"}},
                    {}},
                   {{{"classname", "path_corner"},
                     {"targetname", "p2"},
                     {"target", "p2"},
                     {"origin", "100 0 100"}},
                    {}}}));
    l.run(5);
    EXPECT_EQ(l.sim.store().at(1)->e.absmin[0], 100.0f) << l.all();
    EXPECT_EQ(l.count("func_train#1 moves to"), 1) << "not again every frame: " << l.all();
    EXPECT_EQ(l.log.warnings(arena::WarningFor::kLevel),
              std::vector<std::string>{"path_corner#3 targets itself: func_train#1 stops there"});
}

// The first four entities each carry one exclusion flag: 2048 for deathmatch, 256, 512 and 1024
// for skills 0, 1 and 2 upwards. The others test layers: layer 7 is hidden and takes its group 9
// and that group's member with it, while an entity in layer 3, which the map doesn't define,
// stays.
TEST(LevelFilter, SpawnflagsAndHiddenLayersDecideWhatALevelHolds) {
    const std::vector<arena::MapEntity> map =
        level({{{{"classname", "info_null"}, {"spawnflags", "2048"}}, {}},
               {{{"classname", "info_null"}, {"spawnflags", "256"}}, {}},
               {{{"classname", "info_null"}, {"spawnflags", "512"}}, {}},
               {{{"classname", "info_null"}, {"spawnflags", "1024"}}, {}},
               {{{"classname", "func_group"},
                 {"_tb_type", "_tb_layer"},
                 {"_tb_id", "7"},
                 {"_tb_layer_omit_from_export", "1"}},
                {{0, 0, 0, 8, 8, 8}}},
               {{{"classname", "func_group"},
                 {"_tb_type", "_tb_group"},
                 {"_tb_id", "9"},
                 {"_tb_layer", "7"}},
                {}},
               {{{"classname", "info_null"}, {"_tb_group", "9"}}, {}},
               {{{"classname", "info_null"}, {"_tb_layer", "7"}}, {}},
               {{{"classname", "info_null"}, {"_tb_layer", "3"}}, {}}});
    struct Case {
        bool multiplayer;
        int skill;
        std::vector<bool> kept;  // the nine entities after worldspawn
    } cases[] = {
        {true, 1, {false, true, true, true, false, false, false, false, true}},
        {false, 0, {true, false, true, true, false, false, false, false, true}},
        {false, 1, {true, true, false, true, false, false, false, false, true}},
        {false, 2, {true, true, true, false, false, false, false, false, true}},
        {false, 3, {true, true, true, false, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        // The filter gets the whole map, because whether an entity stays can depend on others: the
        // seventh names only group 9, and it is the group that names the hidden layer.
        const arena::LevelFilter filter(map, c.multiplayer, c.skill);
        EXPECT_TRUE(filter.keeps(map[0]));
        std::vector<bool> kept;
        for (size_t i = 1; i < map.size(); ++i) kept.push_back(filter.keeps(map[i]));
        EXPECT_EQ(kept, c.kept) << "multiplayer " << c.multiplayer << ", skill " << c.skill;
    }
    Level l(map, false, 0);
    // In single player at skill 0 the deathmatch flag excludes nothing, the 256 flag excludes one
    // entity and the hidden layer four: itself, its group, the group's member and the entity
    // placed in it directly. That makes 5.
    EXPECT_GE(l.when("5 entities left out (0 not in deathmatch, 1 not at skill 0, 4 in layers"), 0)
        << l.all();
}

// The trigger's target is its own targetname, so firing it would go on without end if the chain
// weren't cut. Ash starts inside it, and a run of 0.1 s is enough to set it off.
TEST(Warnings, ATriggerThatFiresItselfStopsWithAWarning) {
    Level l(level({{{{"classname", "trigger_multiple"}, {"targetname", "loop"}, {"target", "loop"}},
                    {{-64, -64, 0, 64, 64, 64}}}}));
    l.enter("Ash", 0, 0);
    l.run(0.1f);
    ASSERT_EQ(l.log.warnings().size(), 1u);
    EXPECT_EQ(l.log.warnings()[0],
              "trigger_multiple#1: its targets fire it again; the chain stops after 64 links");
}

TEST(BadKeys, MoversWithNonsenseKeysStayInsideTheLevelsReach) {
    // No speed, a speed of NaN, a lip far beyond any level: doors still move, and not for ever.
    Level l(level(
        {{{{"classname", "func_door"}, {"angle", "-1"}, {"speed", "0"}}, {{-8, -32, 0, 8, 32, 96}}},
         {{{"classname", "func_door"}, {"angle", "-1"}, {"speed", "nan"}},
          {{-8, 200, 0, 8, 264, 96}}},
         {{{"classname", "func_door"}, {"angle", "90"}, {"lip", "-1e30"}, {"speed", "1e9"}},
          {{-8, 400, 0, 8, 464, 96}}}}));
    // Nobody walks here: standing 52 units in front of a door's face is close enough to open it.
    // Each player has the y of one door's middle, so every door has its own opener.
    l.enter("Ash", -60, 0);
    l.enter("Bram", -60, 232);
    l.enter("Cass", -60, 432);
    l.run(1.5f);
    // At the default speed of 100 the 88 units take 0.88 s, so the door is at its end by 1.5 s.
    // The door with a speed of NaN has to arrive in the same time.
    EXPECT_EQ(l.sim.store().at(1)->e.origin[2], 88.0f) << "speed 0 is the default 100";
    EXPECT_EQ(l.sim.store().at(2)->e.origin[2], 88.0f);
    // Travel is the door's size less its lip, here about 1e30, and it is cut to 131072. The angle
    // of 90 points along y, hence index 1.
    EXPECT_EQ(l.sim.store().at(3)->e.origin[1], 131072.0f);
}

TEST(Warnings, TargetsThatNameNothingAndTeleportersWithoutDestination) {
    Level l(level({{{{"classname", "trigger_teleport"}}, {{0, 0, 0, 8, 8, 8}}},
                   {{{"classname", "func_button"}, {"target", "nowhere"}}, {{0, 0, 0, 8, 8, 8}}},
                   {{{"classname", "func_train"}, {"target", "lost"}}, {{0, 0, 0, 8, 8, 8}}},
                   {{{"classname", "func_train"}}, {{0, 100, 0, 8, 108, 8}}}}));
    // No frame is run before the check, so all four warnings must come from loading the level.
    // Their order is part of the comparison and isn't that of the entity numbers: the teleporter,
    // #1, comes last.
    const std::vector<std::string> expected = {"func_button#2: target \"nowhere\" names no entity",
                                               "func_train#3: target \"lost\" names no entity",
                                               "func_train#4 has no target: it stays put",
                                               "trigger_teleport#1 has no destination (no target)"};
    EXPECT_EQ(l.log.warnings(), expected);
    // The level's designer mends them, not a plug-in's author.
    EXPECT_EQ(l.log.warnings(arena::WarningFor::kLevel), expected);
}

}  // namespace

namespace {

TEST(MoverIndex, ABoxIsFiledAgainOnlyWhenItsModelMoves) {
    // Three brush models, of which only the second may move: the first door has a targetname and
    // waits for a trigger that never comes, and a trigger_multiple stays where it is. Any extra
    // filing would thus be for a model that stood still.
    Level l(
        level({{{{"classname", "func_door"}, {"angle", "-1"}, {"targetname", "shut"}}, {kDoorway}},
               {{{"classname", "func_door"}, {"angle", "-1"}, {"speed", "880"}},
                {{-8, 300, 0, 8, 364, 96}}},
               {{{"classname", "trigger_multiple"}}, {{-400, -400, 0, -300, -300, 64}}}}));
    // Taken after loading, so that boxes filed while the level was set up don't count; the checks
    // below look only at the difference.
    const long filed = l.sim.models().refiles();
    l.run(1);
    EXPECT_EQ(l.sim.models().refiles(), filed) << "nothing moved, nothing was filed";
    l.enter("Ash", -60, 332);
    l.run(0.05f);  // into the field: the door opens, 88 units at 880 a second
    l.run(0.2f);
    // The door covers 88 units at 880 a second in 0.1 s, which fits two steps of 44 units. The run
    // goes on for longer than that, so filing a door that has already stopped would push the count
    // above 2.
    EXPECT_EQ(l.sim.models().refiles(), filed + 2) << "two steps of one door";
    // The moved box is where traces find it: a line through the old place now passes.
    TraceResult tr{};
    // The raised door spans z 88 to 184. A line at z 40 goes under it, through the space it filled
    // when shut, and one at z 92 meets it 4 units above its lower edge.
    const float from[3] = {-50, 332, 40}, to[3] = {50, 332, 40};
    l.sim.trace_line(from, to, 1, nullptr, &tr);
    EXPECT_EQ(tr.fraction, 1.0f);
    const float low_from[3] = {-50, 332, 92}, low_to[3] = {50, 332, 92};
    l.sim.trace_line(low_from, low_to, 1, nullptr, &tr);
    EXPECT_LT(tr.fraction, 1.0f);
    EXPECT_EQ(tr.hit_entity, &l.sim.store().at(2)->e);
}

}  // namespace
