// arena soak: a short run on a fixture level prints its figures and judges
// them; bad command lines and levels get exit code 2 with a reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "loader_support.h"
#include "soak/soak.h"

namespace {

using ::testing::HasSubstr;

const std::string kLevel = std::string(WEAPONS_SOURCE_DIR) + "/tests/host/maps/arena_standard.map";

// What one run of the command leaves behind; the two streams stay apart so that a test can tell a
// report or usage text on out from a reason for refusal on err.
struct SoakRun {
    int code;
    std::string out, err;
};

// Runs the command inside the test process, with the arguments as they would follow the program's
// name. The tests expect code 0 for a flat run or the usage, 1 for growth and 2 for a refusal.
SoakRun soak(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = arena::soak_command(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(Soak, ShortRunPrintsEachIntervalAndJudgesItFlat) {
    const SoakRun r =
        soak({"--minutes", "2", "--players", "4", "--every", "30", "--level", kLevel});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // A header, one line per 30 simulated seconds, then the verdicts.
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_THAT(line, HasSubstr("RSS KiB"));
    // Two minutes at one line per 30 seconds make 2 * 60 / 30 = 4 lines, labelled in minutes; they
    // are read in order, right after the header.
    for (const char* minute : {"0.5", "1.0", "1.5", "2.0"}) {
        std::getline(lines, line);
        EXPECT_THAT(line, HasSubstr(minute));
    }
    EXPECT_THAT(r.out, HasSubstr("live entities"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("GROWING")));
    EXPECT_THAT(r.out, HasSubstr("host warnings: none"));
}

TEST(Soak, EntitiesNobodyRemovesAreCalledGrowing) {
    // The same run as the flat one plus a plugin, so the changed verdict comes from the plugin's
    // entities.
    const SoakRun r = soak({"--minutes", "2", "--players", "4", "--every", "30", "--level", kLevel,
                            "--plugins", loader_testing::fixture("leaks_entities.so")});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, ::testing::ContainsRegex("live entities after minute 1: .* GROWING"));
}

TEST(Soak, RefusesBadCommandLines) {
    // In turn: zero, not a number, one player above 64, negative, an unknown option, and an option
    // without its value.
    const std::vector<std::vector<std::string>> cases = {
        {"--minutes", "0"}, {"--players", "many"}, {"--players", "65"},
        {"--every", "-1"},  {"--bogus", "1"},      {"--minutes"},
    };
    for (const auto& args : cases) {
        const SoakRun r = soak(args);
        EXPECT_EQ(r.code, 2) << args[0];
        EXPECT_THAT(r.err, HasSubstr("arena soak:")) << args[0];
    }
    const SoakRun help = soak({"--help"});
    EXPECT_EQ(help.code, 0) << "asking for the usage is no mistake";
    EXPECT_THAT(help.out, HasSubstr("usage: arena soak"));
}

TEST(Soak, NamesALevelItCannotUse) {
    const SoakRun missing = soak({"--level", "/nonexistent/level.map"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_THAT(missing.err, HasSubstr("/nonexistent/level.map"));
}

}  // namespace
