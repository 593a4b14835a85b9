// A run of arena that ends while grenades fly: the libraries are really
// unloaded when it ends, and nothing the plug-ins allocated is lost.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/run_command.h"

#if defined(__SANITIZE_ADDRESS__)
#define RUN_END_TEST_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUN_END_TEST_CHECKS_LEAKS 1
#endif
#endif
#ifdef RUN_END_TEST_CHECKS_LEAKS
extern "C" int __lsan_do_recoverable_leak_check(void);
#endif

namespace {

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Ash takes the quarnel (cordite mode) and throws three grenades, the last
// 0.2 s before the end and the first still 0.6 s short of its fuse.
constexpr const char* kMatch = R"({
  "level": "LEVEL",
  "plugins": ["quarnel.so", "orvanta.so", "zelphine.so", "crindle.so"],
  "multiplayer": 1,
  "duration": 3.5,
  "players": [{"name": "Ash", "spawn": 0, "timeline": [
    {"at": 0.2, "move": [-352, 192, 0]},
    {"at": 1.2, "face": [300, 192, 60]},
    {"at": 1.3, "fire": 3}]}]
})";

TEST(RunEnd, GrenadesInFlightAtTheEndLeaveNothingBehind) {
    char scratch[] = "/tmp/arena-run-end-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string match_path = std::string(scratch) + "/match.json";
    std::string match = kMatch;
    match.replace(match.find("LEVEL"), 5, std::string(WEAPONS_SOURCE_DIR) + "/assets/demo.map");
    std::ofstream(match_path) << match;

    std::ostringstream out, err;
    const int code = arena::run_match({match_path, "--plugins", WEAPONS_PLUGIN_DIR}, out, err);
    std::filesystem::remove_all(scratch);
    ASSERT_EQ(code, 0) << err.str();
    // The run did end with all three grenades in the air.
    EXPECT_EQ(count_of(out.str(), "corditefire.wav"), 3) << out.str();
    EXPECT_EQ(count_of(out.str(), "corditeexplode.wav"), 0) << out.str();

    // Unloaded for real, so the library's own clean-up has run.
    for (const char* file : {"quarnel.so", "orvanta.so", "zelphine.so", "crindle.so"}) {
        const std::string path = std::string(WEAPONS_PLUGIN_DIR) + "/" + file;
        void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(still, nullptr) << file << " is still loaded after the run";
        if (still != nullptr) dlclose(still);
    }
#ifdef RUN_END_TEST_CHECKS_LEAKS
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the run lost memory (report above)";
#endif
}

}  // namespace
