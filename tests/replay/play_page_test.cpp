// A bot match writes the same page as a scripted one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "play/play.h"

namespace {

// Plays a short three-bot match through the play command, then cuts the JSON recording out of the
// HTML page it wrote and checks the track and sample counts.
TEST(ReplayPlay, ABotMatchWritesItsPage) {
    const std::string page =
        testing::TempDir() + "replay_play_" + std::to_string(getpid()) + ".html";
    std::ostringstream out, err;
    ASSERT_EQ(arena::play_command({std::string(WEAPONS_SOURCE_DIR) + "/assets/demo.map", "--bots",
                                   "3", "--minutes", "0.2", "--html", page},
                                  out, err),
              0)
        << err.str();
    std::ifstream in(page, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Removed before the checks, so a failing ASSERT leaves no page behind.
    std::remove(page.c_str());
    const std::string open = "id=\"replay-recording\">";
    const size_t at = text.find(open);
    ASSERT_NE(at, std::string::npos);
    const size_t start = at + open.size();
    const auto rec =
        nlohmann::json::parse(text.substr(start, text.find("</script>", start) - start));
    int bots = 0;
    for (const auto& t : rec["tracks"]) bots += t["kind"] == "player";
    EXPECT_EQ(bots, 3);
    // 0.2 minutes is 12 seconds: one sample at the start and one per tick, so a tick of 0.05 gives
    // 1 + 240 = 241. Rounding absorbs error in the division.
    EXPECT_EQ(rec["samples"].get<int>(),
              1 + static_cast<int>(std::lround(12 / rec["tick"].get<double>())));
}

}  // namespace
