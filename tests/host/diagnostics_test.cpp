// What arena says about the mistakes of a level, a match file or a command
// line: each where it is, none in silence; and what the summary counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "sim/level_keys.h"
#include "sim/nearest_name.h"
#include "sim/run_command.h"
#include "sim_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each case puts one bad value on an otherwise plain entity and looks for the wording of the
// problem. When several numbers are bad, the first is the one named, as "nan inf -inf" shows. The
// limits themselves are allowed: the last case sits on both -65536 and 65536, and its mixed spaces
// and tab are accepted.
TEST(LevelKeys, APlacementIsThreeFiniteNumbersInsideTheWorld) {
    struct Case {
        const char* key;
        const char* value;
        const char* problem;  // "" when the entity can be placed
    };
    const Case cases[] = {
        {"origin", "-300 100", "its origin \"-300 100\" is not three numbers"},
        {"origin", "west", "its origin \"west\" is not three numbers"},
        {"origin", "1 2 3 4", "is not three numbers"},
        {"origin", "1 2 3x", "is not three numbers"},
        {"origin", "nan inf -inf", "holds nan, not a finite number"},
        {"angles", "0 inf 0", "its angles \"0 inf 0\" holds inf, not a finite number"},
        {"origin", "100000 0 0", "holds 100000, beyond the world's limits (+-65536)"},
        {"origin", "0 -1e9 0", "beyond the world's limits"},
        {"angle", "north", "its angle \"north\" is not one number"},
        {"angle", "-inf", "not a finite number"},
        {"origin", " -65536  0\t65536 ", ""},
    };
    for (const Case& c : cases) {
        arena::MapEntity me;
        me.keys = {{"classname", "weapon_quarnel"}, {c.key, c.value}};
        const std::string problem = arena::read_placement(me).problem;
        // An empty expectation needs an exact comparison, because HasSubstr("") would match any
        // problem at all.
        if (c.problem[0] == '\0')
            EXPECT_EQ(problem, "") << c.key << " " << c.value;
        else
            EXPECT_THAT(problem, HasSubstr(c.problem)) << c.key << " " << c.value;
    }
    // With both keys present, the middle number of "angles", 20, must win over the 90 of "angle".
    arena::MapEntity both;
    both.keys = {{"origin", "1 2 3"}, {"angle", "90"}, {"angles", "10 20 30"}};
    const arena::Placement p = arena::read_placement(both);
    EXPECT_EQ(p.problem, "");
    EXPECT_EQ(p.origin[2], 3.0f);
    EXPECT_EQ(p.angles[1], 20.0f) << "angles wins over angle";
}

// The cases cover a longer word that begins with a known name, a dropped letter, swapped letters
// with a capital, and a word close to nothing, which gives the empty string.
TEST(NearestName, SuggestsOnlyWhatIsClose) {
    const std::vector<std::string> actions = {"move", "face", "view", "select", "fire", "stop"};
    EXPECT_EQ(arena::nearest_name("view_angles", actions), "view");
    EXPECT_EQ(arena::nearest_name("slect", actions), "select");
    EXPECT_EQ(arena::nearest_name("Fier", actions), "fire");
    EXPECT_EQ(arena::nearest_name("jump", actions), "");
    EXPECT_EQ(arena::nearest_name("weapon_crindel", {"weapon_crindle", "weapon_midas"}),
              "weapon_crindle");
}

// A room of the simulation tests plus what a case adds, and a match file beside it.
class Diagnostics : public ::testing::Test {
protected:
    // The test's name is part of the folder's name, so tests of this fixture that run at the same
    // time in separate processes do not overwrite each other's level or match file.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("arena-diagnostics-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // The plain room is written at once, so a test that adds no entities can call run()
        // directly.
        level("");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Opening the stream empties the file, so each call replaces the whole level. The added
    // entities follow the room's own text, which is why their line numbers start after
    // room_lines().
    void level(const std::string& extra_entities) {
        std::ofstream(dir / "room.map") << sim_test::kRoomMap << extra_entities;
    }
    // Runs a match the way the command line would, with the match file first and the extra options
    // after it, and returns the exit status. Both streams are emptied first, so a test that calls
    // this several times sees the last run only. The level file is left alone and stays as level()
    // last wrote it.
    int run(const std::string& match_text, std::vector<std::string> extra = {}) {
        out.str("");
        err.str("");
        std::ofstream(dir / "m.json") << match_text;
        std::vector<std::string> args = {(dir / "m.json").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return arena::run_match(args, out, err);
    }
    // The lines of the output's level-and-match list.
    std::string level_warnings() const {
        // Takes the text from the list's heading up to the notes on the plug-ins. Without that
        // second heading the rest of the output is taken, and without the first the result is
        // empty.
        const std::string o = out.str();
        const size_t from = o.find("warnings on the level and the match");
        const size_t to = o.find("notes on the plug-ins");
        return from == std::string::npos ? "" : o.substr(from, to - from);
    }
    std::filesystem::path dir;
    std::ostringstream out, err;
};

const char* const kOnePlayer =
    R"({"level": "room.map", "duration": 0.5, "players": [{"name": "Ash"}]})";

// Line 1 of the room is its worldspawn; what the cases add starts after it.
int room_lines() {
    int lines = 0;
    for (const char* c = sim_test::kRoomMap; *c; ++c) lines += *c == '\n';
    return lines;
}

TEST_F(Diagnostics, LevelEntitiesNothingCanPlaceOrSpawnAreWarnedWithTheirLine) {
    // The added text opens with its first brace, and each entity takes four lines, so the braces
    // stand at first, first + 4, first + 8 and so on. Adding a line to one entity shifts all the
    // numbers expected after it.
    const int first = room_lines() + 1;
    level(R"({
"classname" "weapon_crindel"
"origin" "0 0 1"
}
{
"classname" "weapon_crindel"
"origin" "10 0 1"
}
{
"classname" "weapon_quarnel"
"origin" "-300 100"
}
{
"classname" "info_player_deathmatch"
"origin" "nan inf -inf"
}
{
"classname" "light"
"origin" "0 0 64"
}
)");
    ASSERT_EQ(run(kOnePlayer), 0) << err.str();
    const std::string w = level_warnings();
    const std::string at = (dir / "room.map").string() + ":";
    EXPECT_THAT(w, HasSubstr(at + std::to_string(first) +
                             ": weapon_crindel: nothing this match loads spawns it (did you mean "
                             "\"weapon_crindle\"?)"));
    EXPECT_THAT(w, HasSubstr(at + std::to_string(first + 4) + ": weapon_crindel"));
    EXPECT_THAT(w, HasSubstr("2 weapon_crindel entities that nothing spawns"));
    EXPECT_THAT(w, HasSubstr(at + std::to_string(first + 8) +
                             ": weapon_quarnel: its origin \"-300 100\" is not three numbers; "
                             "left out"));
    EXPECT_THAT(w, HasSubstr(at + std::to_string(first + 12) +
                             ": info_player_deathmatch: its origin \"nan inf -inf\" holds nan"));
    EXPECT_THAT(w, HasSubstr("warnings on the level and the match: 5")) << "light is a marker";
    // Dropped means dropped: the quarnel lies nowhere, the bad spawn point is not a third one.
    EXPECT_THAT(out.str(), Not(HasSubstr("weapon_quarnel#")));
    // Spawn numbers count from 0, so 2 asks for a third point. The room has two good ones, and the
    // request would succeed if the point with the "nan" origin had been kept.
    EXPECT_EQ(run(R"({"level": "room.map", "duration": 0.5,
                      "players": [{"name": "Ash", "spawn": 2}]})"),
              2);
    EXPECT_THAT(err.str(), HasSubstr("the level has only 2 spawn points"));
}

TEST_F(Diagnostics, AnItemOfAPlugInTheMatchDoesNotLoadIsWarned) {
    level(R"({
"classname" "weapon_midas"
"origin" "0 0 1"
}
)");
    // Naming only quarnel.so leaves midas without anything to spawn it. The second run keeps the
    // level and drops the list, so the warning can only have come from the choice of plug-ins.
    ASSERT_EQ(run(R"({"level": "room.map", "plugins": ["quarnel.so"], "duration": 0.5,
                      "players": [{"name": "Ash"}]})"),
              0)
        << err.str();
    EXPECT_THAT(level_warnings(), HasSubstr("weapon_midas: nothing this match loads spawns it"));
    // The same level with every plug-in is clean.
    ASSERT_EQ(run(kOnePlayer), 0);
    // The line break after the 0 pins the whole count.
    EXPECT_THAT(out.str(), HasSubstr("warnings on the level and the match: 0\n"));
}

TEST_F(Diagnostics, ALevelLeftWithoutSpawnPointsIsTheUsualError) {
    std::string text = sim_test::kRoomMap;
    // Both of the room's spawn points are spoiled in place, one with a number that is not finite
    // and one with a word. If the room's text changes and a pattern no longer matches, a good
    // point remains and the expected status 2 shows it.
    text =
        std::regex_replace(text, std::regex("\"origin\" \"-300 0 25\""), "\"origin\" \"inf 0 25\"");
    text =
        std::regex_replace(text, std::regex("\"origin\" \"-300 200 25\""), "\"origin\" \"west\"");
    std::ofstream(dir / "room.map") << text;
    EXPECT_EQ(run(kOnePlayer), 2);
    EXPECT_THAT(err.str(),
                HasSubstr("the level has no info_player_start or info_player_deathmatch"));
}

// The wall at 256 less the player's 16 leaves 240, and the move ends just short of it at 239 and a
// fraction, so the patterns leave the decimals open. The first move reaches its goal and must stay
// out of the log.
TEST_F(Diagnostics, AMoveAWallStopsIsLoggedOnceWithWhereAndWhat) {
    // The room's wall stands at x 256; the player is 16 wide each side.
    ASSERT_EQ(run(R"({"level": "room.map", "duration": 3, "players": [{"name": "Ash",
        "timeline": [{"at": 0.1, "move": [-200, 0, 0]}, {"at": 0.6, "move": [400, 0, 0]}]}]})"),
              0)
        << err.str();
    const std::string o = out.str();
    const std::regex blocked(
        "blocked +Ash's move to \\(400 0\\) is stopped at \\(239\\.\\d+ 0 25\\) "
        "by the world\n");
    EXPECT_TRUE(std::regex_search(o, blocked)) << o;
    // The first and last occurrence are the same only when there is one. Both would also agree if
    // there were none, which the search above has already ruled out.
    EXPECT_EQ(o.find("blocked"), o.rfind("blocked")) << "logged once";
    // The place is given as a path into the match file counted from 0, so timeline/1 is the second
    // step, the move to 400.
    EXPECT_THAT(level_warnings(), HasSubstr("/players/0/timeline/1: Ash's move stops at (239."));
    EXPECT_THAT(o, Not(HasSubstr("move to (-200 0)"))) << "a move that arrives is not blocked";
}

// All three mistakes end with status 2, so only the error text shows that the right field was
// blamed.
TEST_F(Diagnostics, NamesTheMatchGetsWrongSayWhichField) {
    EXPECT_EQ(run(R"({"level": "twni.map", "players": []})"), 2);
    EXPECT_THAT(err.str(), HasSubstr("m.json: /level: " + (dir / "twni.map").string() +
                                     ": cannot open the file"));
    // The folder has to exist, or this would be the same missing file as in the case before.
    std::filesystem::create_directories(dir / "maps");
    EXPECT_EQ(run(R"({"level": "maps", "players": []})"), 2);
    EXPECT_THAT(err.str(), HasSubstr("/level: " + (dir / "maps").string() +
                                     ": a folder, not a level (.map) file"));
    // The level is a good one here, so the plug-in's name is the mistake left to report.
    EXPECT_EQ(run(R"({"level": "room.map", "plugins": ["quarnell.so"], "players": []})"), 2);
    EXPECT_THAT(err.str(),
                HasSubstr("/plugins/0: quarnell.so: no such plug-in in " WEAPONS_PLUGIN_DIR
                          " (did you mean \"quarnel.so\"?)"));
}

TEST_F(Diagnostics, CommandLineMistakesAreSaidOnceAndBeforeTheRun) {
    EXPECT_EQ(run(kOnePlayer, {"--plugins", (dir / "nowhere").string()}), 2);
    // The whole text is compared, not a part of it, so a repeated message would fail.
    EXPECT_EQ(err.str(),
              "arena run: --plugins " + (dir / "nowhere").string() + ": no such folder\n");
    // The file cannot be created because its folder does not exist. Nothing creates "nowhere", so
    // it is a bad path for all three options.
    EXPECT_EQ(run(kOnePlayer, {"--svg", (dir / "nowhere" / "m.svg").string()}), 2);
    EXPECT_THAT(err.str(), HasSubstr("--svg " + (dir / "nowhere" / "m.svg").string() +
                                     ": cannot write the file"));
    EXPECT_EQ(out.str(), "") << "the log is not printed before a run that cannot finish";
    EXPECT_EQ(run(kOnePlayer, {"--html", (dir / "nowhere" / "m.html").string()}), 2);
    EXPECT_THAT(err.str(), HasSubstr("--html " + (dir / "nowhere" / "m.html").string() +
                                     ": cannot write the file"));
    EXPECT_EQ(out.str(), "");
}

// The same match is read twice, once as the table and once as JSON, and both must tell a mode that
// missed from one that was never fired.
TEST_F(Diagnostics, TheSummaryCountsAccuracyPerWeaponAndMode) {
    // A grenade at Bram, then (reselected: pulse) one burst of five at the wall.
    const std::string match = R"({"level": "room.map", "duration": 6, "players": [
        {"name": "Ash", "timeline": [
            {"at": 0, "select": "weapon_quarnel"}, {"at": 0.1, "select": "select_quarnel"},
            {"at": 1.2, "face": "Bram"}, {"at": 1.2, "fire": 1},
            {"at": 3, "select": "select_quarnel"},
            {"at": 4.2, "face": [400, 0, 40]}, {"at": 4.2, "fire": 1}]},
        {"name": "Bram", "spawn": [-300, 150, 25]}]})";
    ASSERT_EQ(run(match), 0) << err.str();
    const std::string o = out.str();
    EXPECT_THAT(o, HasSubstr("  quarnel cordite  quarnel pulse\n"));
    // One pull of the trigger in pulse mode counts as five shots, hence 0/5 and not 0/1.
    EXPECT_TRUE(std::regex_search(o, std::regex("\nAsh .*  1/1 100\\.0%  +0/5 0\\.0%\n"))) << o;
    // Bram never fires, so both of his columns hold a dash instead of a percentage.
    EXPECT_TRUE(std::regex_search(o, std::regex("\nBram .*  -  +-\n"))) << o;

    ASSERT_EQ(run(match, {"--json"}), 0);
    std::istringstream lines(out.str());
    int summaries = 0;
    for (std::string line; std::getline(lines, line);) {
        // A line that is not JSON makes parse throw, so this loop also checks that --json prints
        // nothing else.
        const nlohmann::json j = nlohmann::json::parse(line);
        if (j["event"] != "summary") continue;
        ++summaries;
        const auto& acc = j["accuracy"];
        if (j["player"] == "Ash") {
            EXPECT_EQ(acc["quarnel cordite"]["hits"], 1);
            EXPECT_EQ(acc["quarnel pulse"]["shots"], 5);
            EXPECT_EQ(acc["quarnel pulse"]["accuracy"], 0.0);
        } else {
            // No shots give null, while Ash's five misses give 0.0; a reader of the JSON can tell
            // the two apart.
            EXPECT_TRUE(acc["quarnel pulse"]["accuracy"].is_null()) << line;
            EXPECT_EQ(acc["quarnel pulse"]["shots"], 0);
        }
    }
    // Without this count, output with no summary lines would pass, since the checks above would
    // never run.
    EXPECT_EQ(summaries, 2);
}

// The first run uses the default delay and ends before any progress is due; the second passes 0.0,
// so progress appears at once. The text must end with a return to the line's start and an erase,
// which leaves the terminal line empty.
TEST_F(Diagnostics, ProgressShowsOnlyForALongRunAndIsClearedAtTheEnd) {
    std::ostringstream progress;
    std::vector<std::string> args = {(dir / "m.json").string()};
    std::ofstream(dir / "m.json") << kOnePlayer;
    ASSERT_EQ(arena::run_match(args, out, err, &progress), 0);
    EXPECT_EQ(progress.str(), "") << "a short run stays silent";
    ASSERT_EQ(arena::run_match(args, out, err, &progress, 0.0), 0);
    EXPECT_THAT(progress.str(), ::testing::StartsWith("\r\033[Karena run: "));
    EXPECT_THAT(progress.str(), HasSubstr(" of 0.5 s played ("));
    EXPECT_THAT(progress.str(), ::testing::EndsWith("\r\033[K"));
    // run_match is called directly here, so out is not emptied in between and this check covers
    // both runs.
    EXPECT_THAT(out.str(), Not(HasSubstr("played"))) << "progress never reaches the log";
}

// Both output streams are read, so a message is found whichever one it was printed to. The exit
// status is dropped: callers judge by the text, which is empty if the command could not be
// started.
std::string output_of(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    std::array<char, 4096> buffer;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        text.append(buffer.data(), n);
    pclose(pipe);
    return text;
}

TEST(ArenaHelp, ListsEveryVerbTheProgramAnswers) {
    // The verbs main() dispatches, read from its source; each that this build
    // answers (some need optional libraries) is in the usage text.
    std::ifstream in(std::string(WEAPONS_SOURCE_DIR) + "/host/main.cpp");
    std::ostringstream source;
    source << in.rdbuf();
    const std::string arena = std::string(WEAPONS_PLUGIN_DIR) + "/../arena";
    const std::string help = output_of(arena + " --help");
    const std::string text = source.str();
    // The group catches the name between the quotes, so the list of verbs follows the source and a
    // newly added verb is checked without a change here.
    const std::regex dispatch("verb == \"([a-z][a-z-]*)\"");
    int verbs = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), dispatch), end; it != end; ++it) {
        const std::string verb = (*it)[1];
        if (verb == "help") continue;
        // A verb this build was made without answers as unknown, and the help text need not list
        // it.
        if (output_of(arena + " " + verb + " --help").find("unknown verb") != std::string::npos)
            continue;
        ++verbs;
        // The line break, the indent and the space after the name match a line of the list itself,
        // so the same word inside a description does not count.
        EXPECT_THAT(help, HasSubstr("\n  " + verb + " ")) << verb << " is missing from --help";
    }
    // If main.cpp cannot be read or its comparisons are written another way, the loop finds
    // nothing and checks nothing; this lower limit turns that into a failure.
    EXPECT_GE(verbs, 4);
}

}  // namespace
