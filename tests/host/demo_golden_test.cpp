// The demo match's log is kept as a golden file. When behaviour changes on
// purpose, refresh it with ARENA_UPDATE_GOLDEN=1 (or scripts/demo.sh
// --update-golden) and review the difference like any other change.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kArena = std::string(WEAPONS_PLUGIN_DIR) + "/../arena";
const std::string kDemo = std::string(WEAPONS_SOURCE_DIR) + "/assets/demo.json";
const std::string kGolden = std::string(WEAPONS_SOURCE_DIR) + "/tests/host/golden/demo.log";
// A match on a level of doors, a plat, a button, a train and trigger volumes.
const std::string kMovers = std::string(WEAPONS_SOURCE_DIR) + "/tests/host/maps/movers.json";
const std::string kMoversGolden = std::string(WEAPONS_SOURCE_DIR) + "/tests/host/golden/movers.log";

// When popen fails, status is left as the caller set it. Callers therefore start it at -1, so that
// a run that never began cannot pass for a success.
std::string run_demo(int& status, const std::string& match = kDemo) {
    // Standard error is joined to the output, so whatever arena prints there is part of the
    // compared log too.
    const std::string command = "'" + kArena + "' run '" + match + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    std::array<char, 4096> buffer;
    // The pipe is read to its end before pclose; closing it earlier could cut the child off in the
    // middle of its log.
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        out.append(buffer.data(), n);
    // This is the wait status, not the bare exit code. It is 0 only for a normal exit with code 0,
    // which is all the callers test.
    status = pclose(pipe);
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first differences with a little context, as "-expected" / "+actual".
std::string difference(const std::string& what, const std::string& expected,
                       const std::string& actual) {
    const auto e = lines_of(expected), a = lines_of(actual);
    // This counts the equal leading lines. If one log is the beginning of the other, it stops at
    // the shorter one's length, and the loops below must check both sizes.
    size_t first = 0;
    while (first < e.size() && first < a.size() && e[first] == a[first]) ++first;
    std::ostringstream d;
    d << what << " differs from line " << first + 1 << " (golden " << e.size() << " lines, now "
      << a.size() << "):\n";
    // With 10 equal lines this starts at index 7 and shows three lines of context. With 2 it
    // starts at 0, since the unsigned subtraction would wrap round.
    const size_t from = first >= 3 ? first - 3 : 0;
    for (size_t i = from; i < first; ++i) d << "  " << e[i] << "\n";
    // Lines are paired by index and not realigned, so after one inserted line the following pairs
    // usually differ as well. Twelve pairs at most keep the message short.
    for (size_t i = first; i < first + 12; ++i) {
        if (i < e.size()) d << "- " << e[i] << "\n";
        if (i < a.size()) d << "+ " << a[i] << "\n";
    }
    return d.str();
}

void expect_golden(const std::string& match, const std::string& golden_path) {
    int status = -1;
    const std::string log = run_demo(status, match);
    // The status is checked before the refresh below, so a failed run cannot replace a good golden
    // file.
    ASSERT_EQ(status, 0) << log;
    if (std::getenv("ARENA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden_path, std::ios::binary) << log;
        // GTEST_SKIP returns from this function, so a refreshed file is not compared with the log
        // it was just written from.
        GTEST_SKIP() << "golden refreshed: " << golden_path;
    }
    std::ifstream in(golden_path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << golden_path << "; create it with ARENA_UPDATE_GOLDEN=1";
    std::ostringstream golden;
    golden << in.rdbuf();
    if (golden.str() != log)
        ADD_FAILURE() << difference("the log of " + match, golden.str(), log)
                      << "If the change is intended, refresh " << golden_path
                      << " with ARENA_UPDATE_GOLDEN=1.\n";
}

TEST(DemoGolden, TheDemoLogMatchesTheGoldenFile) { expect_golden(kDemo, kGolden); }

TEST(DemoGolden, TheMoverLevelLogMatchesItsGoldenFile) { expect_golden(kMovers, kMoversGolden); }

TEST(DemoGolden, TwoRunsWriteTheSameBytes) {
    int first_status = -1, second_status = -1;
    const std::string first = run_demo(first_status);
    const std::string second = run_demo(second_status);
    ASSERT_EQ(first_status, 0);
    ASSERT_EQ(second_status, 0);
    // The logs are compared as a plain bool, so a failure prints the short excerpt and not both
    // logs in full.
    EXPECT_TRUE(first == second) << difference("the second run", first, second);
}

}  // namespace
