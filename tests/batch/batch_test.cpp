// arena batch run as a user runs it: shards merged later give the very bytes
// of one batch, and mistakes in the command line or the shards are named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test starts the real executable through a shell, and `arena` collects its exit code, stdout
// and stderr into an `ArenaRun`. The fixture gives the test an empty folder for report directories
// and captured stderr, and deletes it afterwards. One test writes a whole batch and its two
// halves, merges the halves and compares the results; the other passes bad arguments and looks for
// exit code 2 and a telling phrase in stderr.
const std::string kLevel = std::string(WEAPONS_SOURCE_DIR) + "/assets/demo.map";

struct ArenaRun {
    int code;
    std::string out, err;
};

// Binary mode keeps line endings as they are, so equal strings mean equal bytes. A file that
// cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        // Its own folder per process: other checkouts may run the same test at once.
        dir_ = fs::temp_directory_path() /
               ("arena_batch_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        // Process ids come round again, so a folder left by an earlier run is cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The shell splits `args` at spaces, so a path holding one would become two arguments. popen
    // carries only stdout; stderr goes to a file that each call overwrites, read once pclose has
    // waited for the process to end.
    ArenaRun arena(const std::string& args) {
        const std::string err_file = (dir_ / "stderr").string();
        const std::string command = std::string(ARENA_EXECUTABLE) + " " + args + " 2>" + err_file;
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        const int status = pclose(pipe);
        // A run ended by a signal gives -1, which matches neither the 0 nor the 2 that the tests
        // expect.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, slurp(err_file)};
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(Batch, ShardsMergedGiveTheBytesOfOneBatch) {
    const std::string common = kLevel + " --bots 4 --minutes 0.5 ";
    const ArenaRun whole =
        arena("batch " + common + "--matches 4 --seed 5 --jobs 3 --report " + at("whole"));
    ASSERT_EQ(whole.code, 0) << whole.err;
    EXPECT_EQ(whole.err, "") << "no progress line when stderr is not a terminal";
    EXPECT_THAT(whole.out, HasSubstr("4 matches"));
    EXPECT_THAT(whole.out, HasSubstr("quarnel pulse"));

    // Seeds count up from --seed: the whole batch plays 5 to 8, shard b plays 7 and 8, shard a
    // plays 5 and 6. Naming b before a in the merge shows that the order of the shards does not
    // matter.
    ASSERT_EQ(arena("batch " + common + "--matches 2 --seed 7 --jobs 1 --report " + at("b")).code,
              0);
    ASSERT_EQ(arena("batch " + common + "--matches 2 --seed 5 --report " + at("a")).code, 0);
    const ArenaRun merged =
        arena("batch --merge " + at("b") + " " + at("a") + " --report " + at("merged"));
    ASSERT_EQ(merged.code, 0) << merged.err;
    // The text from "report: " on is cut off, since the two runs write to different folders.
    const auto table = [](const std::string& out) { return out.substr(0, out.find("report: ")); };
    EXPECT_EQ(table(merged.out), table(whole.out));

    for (const char* file : {"batch.json", "report.json", "summary.txt", "report.html",
                             "matches/5.json", "matches/8.json"})
        EXPECT_EQ(slurp(dir_ / "merged" / file), slurp(dir_ / "whole" / file)) << file;
    const std::string page = slurp(dir_ / "whole" / "report.html");
    EXPECT_THAT(page, HasSubstr("<svg"));
    EXPECT_THAT(page, ::testing::Not(HasSubstr("http")))
        << "the page fetches nothing when it is viewed";
}

TEST_F(Batch, MistakesAreNamed) {
    const std::string common = kLevel + " --bots 2 --minutes 0.1 --matches 1 ";
    ASSERT_EQ(arena("batch " + common + "--report " + at("one")).code, 0);
    // The later --bots 3 replaces the 2 in `common`. Seed 2 differs from the seed 1 of the first
    // report, so merging the two fails on the settings and not on a repeated seed.
    ASSERT_EQ(arena("batch " + common + "--bots 3 --seed 2 --report " + at("other")).code, 0);

    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"batch " + common, "--report DIR is required"},
        {"batch " + kLevel + " --matches 0 --report " + at("x"),
         "--matches wants a whole number of at least 1"},
        {"batch " + at("nowhere.map") + " --matches 1 --report " + at("x"),
         "nowhere.map: cannot open the level"},
        {"batch " + kLevel + " --matches 1 --skill 2 --report " + at("x"),
         "--skill wants a number from 0 to 1"},
        {"batch --merge " + at("one") + " " + at("one") + " --report " + at("x"),
         "seed 1 is in more than one report"},
        {"batch --merge " + at("one") + " " + at("other") + " --report " + at("x"),
         "settings differ"},
        {"batch --merge " + at("nothing") + " --report " + at("x"), "not a batch report"},
        {"batch " + kLevel + " --matches 2 --seed " +
             std::to_string(std::numeric_limits<long>::max()) + " --report " + at("x"),
         "gives seeds beyond"},
    };
    for (const auto& c : cases) {
        const ArenaRun r = arena(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args;
    }
}

}  // namespace
