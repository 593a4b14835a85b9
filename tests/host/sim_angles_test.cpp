// The host's own angle must be exactly the float that rounding the library's atan2 gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "sim/angles.h"

namespace {

float library(double y, double x) {
    const double degrees = std::atan2(y, x) * 180.0 / 3.14159265358979323846;
    return static_cast<float>(std::round(degrees * 1000.0) / 1000.0);
}

TEST(QuantisedAtan2, IsTheLibrarysAngleRounded) {
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[][2] = {{0, 0},    {-0.0, -1}, {0, -1},     {1, 0},      {-1, -0.0},
                                  {1, 1},    {-1, -1},   {1e-300, 1}, {1, 1e-300}, {inf, 1},
                                  {1, -inf}, {NAN, 1},   {3, 4},      {-4, 3},     {1, -1}};
    for (const auto& s : specials) {
        const float want = library(s[0], s[1]);
        const float got = arena::quantised_atan2_degrees(s[0], s[1]);
        EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want)))
            << s[0] << " " << s[1] << ": " << got << " vs " << want;
    }
    // Offsets as players and targets make them: whole and float coordinates at every
    // distance, and angles right at the table's steps.
    std::mt19937_64 draw(11);
    std::uniform_real_distribution<double> span(-4096.0, 4096.0);
    for (int i = 0; i < 1000000; ++i) {
        double y = span(draw), x = span(draw);
        if (i % 3 == 0) y = std::round(y), x = std::round(x);
        if (i % 3 == 1) y = static_cast<float>(y) - static_cast<float>(x / 7);
        if (i % 5 == 0) y = x * (static_cast<double>(i % 65) / 64.0);
        if (i % 7 == 0) x *= 1e-3;
        ASSERT_EQ(arena::quantised_atan2_degrees(y, x), library(y, x)) << y << " " << x;
    }
}

}  // namespace
