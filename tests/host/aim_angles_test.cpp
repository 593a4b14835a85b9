#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "sim/aim_angles.h"

namespace {

using arena::aim_angles;
using arena::quantised_degrees;

// The angle as the library's atan2 makes it: what every log was written from.
float library_angle(double y, double x, bool negate) {
    const double exact = std::atan2(y, x);
    return quantised_degrees(negate ? -exact : exact);
}

// Both angles aim_at takes from one offset, compared bit for bit (a zero's sign too).
void expect_same_angles(double dx, double dy, double dz) {
    const double h = std::sqrt(dx * dx + dy * dy);
    const arena::AimAngles a = aim_angles(dx, dy, dz);
    ASSERT_EQ(std::bit_cast<uint32_t>(a.yaw), std::bit_cast<uint32_t>(library_angle(dy, dx, false)))
        << "yaw of " << dx << ", " << dy;
    ASSERT_EQ(std::bit_cast<uint32_t>(a.pitch), std::bit_cast<uint32_t>(library_angle(dz, h, true)))
        << "pitch of " << dz << " over " << h;
}

TEST(AimAngles, NearArctangentStaysFarInsideItsMargin) {
    // Every ratio a sweep of directions gives, in all eight octants, and lengths
    // from tiny to huge: the margin assumed must hold a hundred times over.
    double worst = 0;
    for (int i = 0; i <= 200000; ++i) {
        const double angle = i * (2 * 3.14159265358979323846 / 200000) - 3.14159265358979323846;
        for (double length : {1e-30, 0.75, 1.0, 3000.0, 1e30}) {
            const double x = std::cos(angle) * length;
            const double y = std::sin(angle) * length;
            if (x == 0 || y == 0) continue;
            // Both lanes, each with its own direction.
            const arena::aim_detail::Pair near =
                arena::near_atan2(arena::aim_detail::Pair{y, x}, arena::aim_detail::Pair{x, -y});
            worst = std::max(worst, std::fabs(near[0] - std::atan2(y, x)));
            worst = std::max(worst, std::fabs(near[1] - std::atan2(x, -y)));
        }
    }
    EXPECT_LT(worst, arena::aim_detail::kNearAtanMargin / 100);
}

TEST(AimAngles, MatchTheLibraryForOffsetsBetweenPositions) {
    // Offsets as aim_at makes them: float positions subtracted in double.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> coord(-4096.0f, 4096.0f);
    std::uniform_real_distribution<float> near(-3.0f, 3.0f);
    for (int i = 0; i < 1000000; ++i) {
        const float from[3] = {coord(gen), coord(gen), coord(gen)};
        const float far[3] = {coord(gen), coord(gen), coord(gen)};
        // Close targets give short offsets, whose angles jump between neighbours.
        const float close[3] = {from[0] + near(gen), from[1] + near(gen), from[2] + near(gen)};
        for (const float* to : {far, close})
            expect_same_angles(static_cast<double>(to[0]) - from[0],
                               static_cast<double>(to[1]) - from[1],
                               static_cast<double>(to[2]) - (from[2] + 16.0f));
    }
}

TEST(AimAngles, MatchTheLibraryBesideEveryRoundingBoundary) {
    // Directions half a thousandth of a degree from a kept angle, as floats and a
    // few floats to either side: where the near arctangent has to give way.
    const double per_step = 3.14159265358979323846 / 180000.0;
    const float up = std::numeric_limits<float>::infinity();
    for (int k = -180000; k < 180000; k += 3) {
        const double angle = (k + 0.5) * per_step;
        for (float length : {1.0f, 2900.0f}) {
            const float x = static_cast<float>(std::cos(angle) * length);
            const float y = static_cast<float>(std::sin(angle) * length);
            const float xs[5] = {x, std::nextafter(x, up), std::nextafter(x, -up),
                                 std::nextafter(std::nextafter(x, up), up),
                                 std::nextafter(std::nextafter(x, -up), -up)};
            const float ys[5] = {y, std::nextafter(y, up), std::nextafter(y, -up),
                                 std::nextafter(std::nextafter(y, up), up),
                                 std::nextafter(std::nextafter(y, -up), -up)};
            for (float each_x : xs)
                for (float each_y : ys) {
                    expect_same_angles(each_x, each_y, 0);  // the yaw on the boundary
                    expect_same_angles(each_x, 0, each_y);  // the pitch on it
                }
        }
    }
}

TEST(AimAngles, MatchTheLibraryOnAxesZerosAndWhatIsNotFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {0.0,     -0.0,  1.0,    -1.0, 1e-7, -1e-7, 1e-40,
                             -1e-300, 512.0, -512.0, inf,  -inf, nan};
    for (double a : values)
        for (double b : values)
            for (double c : values) expect_same_angles(a, b, c);
}

TEST(AimAngles, AnAngleJustBelowZeroKeepsItsSign) {
    // std::round keeps the sign of a zero; so must the quick rounding.
    EXPECT_TRUE(std::signbit(aim_angles(1.0, -1e-7, 0.5).yaw));
    EXPECT_FALSE(std::signbit(aim_angles(1.0, 1e-7, 0.5).yaw));
    EXPECT_TRUE(std::signbit(aim_angles(1.0, 0.5, 1e-7).pitch));
    EXPECT_FALSE(std::signbit(aim_angles(1.0, 0.5, -1e-7).pitch));
}

}  // namespace
