// Matches run as separate processes a few at a time: every child's output
// and exit status reach the parent whole, whatever order they finish in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "batch/match_pool.h"

namespace {

TEST(BatchPool, EveryChildsOutputAndStatusArriveWhole) {
    std::map<int, arena::ChildResult> results;
    std::string error;
    // Later children finish first; one writes more than a pipe holds.
    const bool ok = arena::run_processes(
        6, 3,
        [](int i) {
            const std::string script =
                "sleep 0.0" + std::to_string(6 - i) + "; " +
                (i == 2 ? std::string("head -c 200000 /dev/zero | tr '\\0' x")
                        : "echo out" + std::to_string(i)) +
                "; echo err" + std::to_string(i) + " >&2; exit " + std::to_string(i % 2);
            return std::vector<std::string>{"/bin/sh", "-c", script};
        },
        [&](int i, arena::ChildResult&& r) { results[i] = std::move(r); }, error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(results.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(results[i].exit_code, i % 2) << i;
        EXPECT_EQ(results[i].err, "err" + std::to_string(i) + "\n");
        if (i == 2) {
            EXPECT_EQ(results[i].out, std::string(200000, 'x'));
        } else {
            EXPECT_EQ(results[i].out, "out" + std::to_string(i) + "\n");
        }
    }
}

TEST(BatchPool, AProgramThatCannotStartIsReported) {
    std::string error;
    int finished = 0;
    const bool ok = arena::run_processes(
        2, 2, [](int) { return std::vector<std::string>{"/nonexistent/arena"}; },
        [&](int, arena::ChildResult&& r) { finished += r.exit_code != 0; }, error);
    // posix_spawn may report the missing file itself or let the child exit 127.
    EXPECT_TRUE(!ok ? error.find("/nonexistent/arena") != std::string::npos : finished == 2)
        << error;
}

}  // namespace
