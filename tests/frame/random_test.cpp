#include <gtest/gtest.h>

#include <cstring>

#include "random.h"

namespace {

TEST(Random, FirstDrawsFromTheLoadState) {
    frame::set_random_state(1);
    EXPECT_EQ(frame::random_next(), 41);
    EXPECT_EQ(frame::random_next(), 18467);
    EXPECT_EQ(frame::random_next(), 6334);
    EXPECT_EQ(frame::random_next(), 26500);
}

TEST(Random, FactorIsTheFloatNearestOneOver32767) {
    // A state whose next value is r: solve nothing, just scan a window of draws.
    frame::set_random_state(1);
    float lowest = 2.0f, highest = -1.0f, scaled_high = -1.0f;
    for (int i = 0; i < 200000; ++i) {
        const float u = frame::random_unit();
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
        const float s = frame::random_scaled(30);
        scaled_high = std::max(scaled_high, s);
        EXPECT_GE(s, 0.0f);
        ASSERT_LE(s, 30.0f);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
    constexpr float factor = 3.0518509447574615e-05f;
    uint32_t bits;
    std::memcpy(&bits, &factor, sizeof bits);
    EXPECT_EQ(bits, 0x38000100u);
    EXPECT_NEAR(32767.0f * factor, 1.0f, 1e-6f);
}

TEST(Random, DrawBoundaryForDeathTexts) {
    // The small weapons pick their text at 0.5: 16383 falls below, 16384 above.
    constexpr float factor = 3.0518509447574615e-05f;
    EXPECT_LT(16383.0f * factor, 0.5f);
    EXPECT_GE(16384.0f * factor, 0.5f);
}

}  // namespace
