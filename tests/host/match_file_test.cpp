/*
 * Checks match files on two levels. The first tests hand JSON text to parse_match and look at the
 * resulting Match or at the place and wording of the MatchError. The RunCommand tests write a
 * match and a level into a folder of their own, run arena::run_match on them, and examine the exit
 * code, both output streams and the SVG picture. Two small helpers wrap a fragment in an otherwise
 * valid match, so that the fragment is what an error is about.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/match.h"
#include "sim/run_command.h"
#include "sim_fixture.h"

namespace {

using arena::Action;
using arena::MatchError;
using arena::parse_match;
using ::testing::HasSubstr;

// The fragment lands right after the name "Ash", so it must be empty or begin with a comma. Its
// fields belong to /players/0.
std::string with_player(const std::string& player_fields) {
    return R"({"level": "room.map", "players": [{"name": "Ash")" + player_fields + "}]}";
}

// Puts a valid stop at time 1 ahead of the given action. The action is therefore entry 1, and a
// pointer that always named the first entry would be noticed.
std::string with_action(const std::string& action) {
    return with_player(R"(, "timeline": [{"at": 1, "stop": true}, )" + action + "]");
}

TEST(MatchFile, ErrorsNameTheirPlaceInTheFile) {
    // pointer is the JSON Pointer of the offending value and is compared exactly; says is only a
    // part of the message.
    struct Case {
        std::string text;
        std::string pointer;
        std::string says;
    };
    // The time limits are inclusive. With a duration of 5, the order at 5 passes and the one at
    // 5.5 is blamed, hence entry 1. With no duration given the limit is 60 s, so an order at 70 is
    // too late.
    const Case cases[] = {
        {R"({"levle": "x.map", "players": []})", "/levle", "unknown field \"levle\""},
        {with_player(R"(, "nmae": "x")"), "/players/0/nmae", "unknown field \"nmae\" in a player"},
        {with_action(R"({"at": 2, "jump": true})"), "/players/0/timeline/1/jump",
         "unknown action \"jump\""},
        {with_action(R"({"at": 2, "move": [1, 2, 3], "fire": 1})"), "/players/0/timeline/1",
         "one action per entry"},
        {with_action(R"({"move": [1, 2, 3]})"), "/players/0/timeline/1", "missing \"at\""},
        {with_action(R"({"at": 2, "move": [1, 2]})"), "/players/0/timeline/1/move",
         "three numbers"},
        {with_action(R"({"at": 2, "fire": 0})"), "/players/0/timeline/1/fire",
         "positive whole number"},
        {with_action(R"({"at": 2, "face": [0, 0, 0], "speed": 5})"), "/players/0/timeline/1/speed",
         "belongs to a move"},
        {with_action(R"({"at": -1, "stop": true})"), "/players/0/timeline/1/at", "negative"},
        {with_player(R"(, "armor": "lots")"), "/players/0/armor", "expected a number"},
        {with_player(R"(, "armor_absorb": 1.5)"), "/players/0/armor_absorb", "between 0 and 1"},
        {R"({"level": "x.map", "players": [{"name": "A"}, {"name": "A"}]})", "/players/1/name",
         "two players named"},
        {R"({"level": "x.map"})", "/players", "list of players"},
        {R"({"players": []})", "", "needs a \"level\""},
        // The nearest valid name, where one is close.
        {with_action(R"({"at": 2, "view_angles": [0, 90, 0]})"),
         "/players/0/timeline/1/view_angles",
         "unknown action \"view_angles\" (did you mean \"view\"?)"},
        {with_action(R"({"at": 2, "move": [1, 2, 3], "sped": 10})"), "/players/0/timeline/1/sped",
         "(did you mean \"speed\"?)"},
        {R"({"levle": "x.map", "players": []})", "/levle", "(did you mean \"level\"?)"},
        {with_player(R"(, "armour": 5)"), "/players/0/armour", "(did you mean \"armor\"?)"},
        // Time: at most a day, and no order after the end.
        {R"({"level": "x.map", "duration": 86401, "players": []})", "/duration",
         "at most 24 hours"},
        {with_action(R"({"at": 70, "stop": true})"), "/players/0/timeline/1/at",
         "at 70 s is after the end of the match (the default duration 60 s)"},
        {R"({"level": "x.map", "duration": 5, "players": [{"name": "A", "timeline": [
            {"at": 5, "stop": true}, {"at": 5.5, "fire": 1}]}]})",
         "/players/0/timeline/1/at", "after the end of the match (\"duration\" 5 s)"},
    };
    for (const Case& c : cases) {
        try {
            // The second argument is the file name that messages start with; no file of that name
            // is read here.
            parse_match(c.text, "m.json");
            // Does not leave the loop, so one wrongly accepted text does not hide the results of
            // the others.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const MatchError& e) {
            EXPECT_EQ(e.pointer, c.pointer) << c.text;
            EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.text;
            EXPECT_THAT(e.what(), ::testing::StartsWith("m.json: ")) << c.text;
        }
    }
}

TEST(MatchFile, BrokenJsonNamesTheLineAndColumn) {
    try {
        parse_match("{\n  \"level\": \"x.map\",\n  \"players\": [\n}\n", "m.json");
        FAIL();
    } catch (const MatchError& e) {
        EXPECT_THAT(e.what(), HasSubstr("not valid JSON"));
        EXPECT_THAT(e.what(), HasSubstr("line 4"));
    }
}

TEST(MatchFile, ANumberNoDoubleHoldsIsAClearError) {
    // The largest double is about 1.8e308, so both numbers overflow. The first is the whole
    // document and the second sits inside a field; both must end as a MatchError and not as some
    // other exception.
    for (const char* text : {"1e400", R"({"level": "x.map", "duration": -1e999})"}) {
        try {
            parse_match(text, "m.json");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const MatchError& e) {
            EXPECT_THAT(e.what(), HasSubstr("not valid JSON")) << text;
        }
    }
}

// 24 times 60 times 60 is 86400, so the limit itself is allowed; the error cases above refuse
// 86401.
TEST(MatchFile, AMatchOfExactlyADayIsAllowed) {
    EXPECT_FLOAT_EQ(
        parse_match(R"({"level": "x.map", "duration": 86400, "players": []})", "m.json").duration,
        86400.0f);
}

TEST(MatchFile, AValidMatchReadsEveryActionAndOrdersTheTimelineByTime) {
    // The entries stand at times 4, 1, 1, 2, 3, 5 and come out as move, face, view, select, fire,
    // stop. The sort has to be stable, because move and face share time 1.
    const arena::Match m = parse_match(R"({
        "level": "maps/room.map", "plugins": ["quarnel.so"], "multiplayer": 0, "duration": 12.5,
        "players": [{"name": "Ash", "spawn": 1, "armor": 50, "armor_absorb": 0.3, "timeline": [
            {"at": 4, "fire": 3},
            {"at": 1, "move": [10, 20, 0], "speed": 200},
            {"at": 1, "face": "Bram"},
            {"at": 2, "view": [10, 90, 0]},
            {"at": 3, "select": "select_quarnel", "comment": "mode toggle"},
            {"at": 5, "stop": true}]},
          {"name": "Bram", "spawn": [1, 2, 3]}]})",
                                       "dir/m.json");
    // The level's path is taken relative to the folder of the match file, not to the current
    // folder.
    EXPECT_EQ(m.level_path, "dir/maps/room.map");
    // The file says 0 here, so a number is accepted for this switch as well as true or false.
    EXPECT_FALSE(m.multiplayer);
    EXPECT_FLOAT_EQ(m.duration, 12.5f);
    ASSERT_EQ(m.players.size(), 2u);
    const auto& t = m.players[0].timeline;
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].kind, Action::Kind::kMove) << "equal times keep the file's order";
    EXPECT_EQ(t[0].speed, 200.0f);
    EXPECT_EQ(t[1].kind, Action::Kind::kFace);
    // "face" takes a player's name or a point; this flag records that a name was given.
    EXPECT_TRUE(t[1].face_named);
    // This entry also has a "comment" field, which counts neither as a second action nor as an
    // unknown one.
    EXPECT_EQ(t[3].name, "select_quarnel");
    EXPECT_EQ(t[4].kind, Action::Kind::kFire);
    EXPECT_EQ(t[4].shots, 3);
    // The fire order moved from place 0 to place 4 in the sort but keeps the pointer of its place
    // in the file, so later errors still lead to the right entry.
    EXPECT_EQ(t[4].pointer, "/players/0/timeline/0");
    // A whole number for "spawn" picks one of the level's spawn points by index, while a list of
    // three numbers is a position and fills spawn_point instead.
    EXPECT_EQ(*m.players[0].spawn_index, 1);
    EXPECT_EQ((*m.players[1].spawn_point)[2], 3.0f);
}

// Gives each test a folder holding room.map, which the relative level path in the match texts
// resolves to, and removes it afterwards.
class RunCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder's name, so tests of this fixture that run at the
        // same time do not share files.
        dir = std::filesystem::temp_directory_path() /
              ("arena-match-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "room.map") << sim_test::kRoomMap;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Overwrites m.json, passes its path ahead of the extra options and returns the exit code. The
    // streams out and err are not cleared between calls, so a test that runs twice must empty them
    // itself to see only the newer output.
    int run(const std::string& match_text, std::vector<std::string> extra = {}) {
        std::ofstream(dir / "m.json") << match_text;
        std::vector<std::string> args = {(dir / "m.json").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return arena::run_match(args, out, err);
    }
    std::filesystem::path dir;
    std::ostringstream out, err;
};

TEST_F(RunCommand, AMatchFileErrorExitsWithTwoAndSaysWhere) {
    EXPECT_EQ(run(with_action(R"({"at": 2, "jump": true})")), 2);
    EXPECT_THAT(err.str(), HasSubstr("/players/0/timeline/1/jump: unknown action"));
    // The error is found before the match prints anything, so standard output stays empty.
    EXPECT_EQ(out.str(), "");
}

TEST_F(RunCommand, NamesThatNothingAnswersAreErrorsBeforeTheMatchStarts) {
    EXPECT_EQ(run(with_action(R"({"at": 2, "select": "select_nothing"})")), 2);
    EXPECT_THAT(err.str(), HasSubstr("/players/0/timeline/1/select: no plug-in registered"));
    // Emptied between runs, or a message from an earlier run could satisfy a later check.
    err.str("");
    EXPECT_EQ(run(with_action(R"({"at": 2, "select": "select_quarnell"})")), 2);
    EXPECT_THAT(err.str(), HasSubstr("(did you mean \"select_quarnel\"?)"));
    err.str("");
    EXPECT_EQ(run(with_action(R"({"at": 2, "face": "Nobody"})")), 2);
    EXPECT_THAT(err.str(), HasSubstr("/players/0/timeline/1/face: no player"));
    err.str("");
    // The number 7 is well formed, so this error can only come once the level is loaded and its
    // two spawn points, 0 and 1, are known.
    EXPECT_EQ(run(with_player(R"(, "spawn": 7)")), 2);
    EXPECT_THAT(err.str(), HasSubstr("/players/0/spawn: the level has only 2 spawn points"));
}

TEST_F(RunCommand, ABadLevelOrCommandLineExitsWithTwo) {
    EXPECT_EQ(run(R"({"level": "missing.map", "players": []})"), 2);
    EXPECT_THAT(err.str(), HasSubstr("missing.map"));
    // A tick of zero is refused, as simulated time would never advance.
    EXPECT_EQ(run(with_player(""), {"--tick", "0"}), 2);
    EXPECT_EQ(run(with_player(""), {"--frobnicate"}), 2);
}

TEST_F(RunCommand, AShortMatchRunsToItsSummary) {
    const std::string match = R"({"level": "room.map", "duration": 1, "players": [
        {"name": "Ash", "timeline": [{"at": 0.2, "move": [-200, 0, 0]}]}]})";
    ASSERT_EQ(run(match), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("Ash enters at (-300 0 25)"));
    EXPECT_THAT(out.str(), HasSubstr("\nAsh "));
    EXPECT_THAT(out.str(), HasSubstr("warnings on the level and the match: 0"));
    std::ostringstream json;
    // Drops the text of the first run, so that the loop below sees the JSON lines alone.
    out.str("");
    ASSERT_EQ(run(match, {"--json"}), 0);
    std::istringstream lines(out.str());
    // With --json each line is an object of its own. The braces at both ends are a light check for
    // stray text; the lines are not parsed.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.front(), '{') << line;
        EXPECT_EQ(line.back(), '}') << line;
    }
}

TEST_F(RunCommand, ThePictureStacksNamesAtOneSpawnAndKeepsItsTextInside) {
    // Ash and Bram share spawn point 0 and would be labelled at the same spot, while Cara stands
    // apart at 1.
    const std::string match = R"({"level": "room.map", "duration": 0.5, "players": [
        {"name": "Ash", "spawn": 0}, {"name": "Bram", "spawn": 0}, {"name": "Cara", "spawn": 1}]})";
    const std::string svg_path = (dir / "m.svg").string();
    ASSERT_EQ(run(match, {"--svg", svg_path}), 0) << err.str();
    std::ifstream in(svg_path);
    std::ostringstream svg;
    svg << in.rdbuf();
    const std::string text = svg.str();

    // x, y and dy of the label that ends in ">name</text>".
    auto label_place = [&](const std::string& name) {
        const size_t end = text.find(">" + name + "</text>");
        if (end == std::string::npos) return std::string("missing");
        const size_t start = text.rfind("<text", end);
        std::string tag = text.substr(start, end - start);
        for (const char* drop : {" fill=", " font-size=", " dx="}) {
            // The erased stretch runs from the space before the attribute to its closing quote.
            // For ' dx="5"' the quotes are at 4 and 6 from the start, so 6 + 1 = 7 characters go.
            const size_t at = tag.find(drop);
            if (at != std::string::npos)
                tag.erase(at, tag.find('"', tag.find('"', at) + 1) + 1 - at);
        }
        return tag;
    };
    const std::string ash = label_place("Ash"), bram = label_place("Bram");
    ASSERT_NE(ash, "missing");
    ASSERT_NE(bram, "missing");
    EXPECT_NE(ash, bram) << "two names written over each other";
    // What comes before dy is x and y. These must agree while the whole tags differ, so dy alone
    // keeps the two names apart. This relies on dy being written after x and y.
    EXPECT_EQ(ash.substr(0, ash.find(" dy=")), bram.substr(0, bram.find(" dy=")))
        << "both names belong above the one spawn point";

    // Every line of text lies inside the picture, the legend included: at
    // most half a font size per letter, as sans-serif letters are on average.
    double width = 0, height = 0;
    // Reads the size from the first width in the text, and needs height to follow directly after
    // it.
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("width=\""), "width=\"%lf\" height=\"%lf",
                          &width, &height),
              2);
    for (size_t at = text.find("<text x="); at != std::string::npos;
         at = text.find("<text x=", at + 1)) {
        const size_t open_end = text.find('>', at), close = text.find("</text>", at);
        const std::string tag = text.substr(at, open_end - at);
        // 12 is the size assumed for a tag without a font-size of its own.
        double x = 0, y = 0, font_size = 12;
        ASSERT_EQ(std::sscanf(tag.c_str(), "<text x=\"%lf\" y=\"%lf", &x, &y), 2) << tag;
        const size_t size_at = tag.find("font-size=\"");
        if (size_at != std::string::npos)
            std::sscanf(tag.c_str() + size_at, "font-size=\"%lf", &font_size);
        // Counts the characters between the two tags: in ">Ash</text>" the marks are 4 apart,
        // which gives 3. At size 12 that is taken as 3 * 12 / 2 = 18 units to the right of x.
        const double letters = static_cast<double>(close - open_end - 1);
        EXPECT_LT(y, height) << tag;
        EXPECT_LE(x + letters * font_size / 2, width) << text.substr(at, close - at);
    }
}

}  // namespace
