// The angles the host turns a scripted player to. They are kept to a thousandth
// of a degree, so a last-bit difference between two maths libraries never
// reaches the log; and since only that thousandth is kept, the library's atan2
// is asked only when a cheaper arctangent cannot tell which thousandth it is.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace arena {

namespace aim_detail {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTanEighthPi = 0.41421356237309503;

// How far near_atan2 may be from the library's atan2, with room to spare: the
// polynomial stays within 1.2e-12 of the arctangent, and the roundings within
// 1e-15.
constexpr double kNearAtanMargin = 1e-9;

// The arctangent on [-tan(pi/8), tan(pi/8)], as t + t^3 P(t^2), P fitted to
// Chebyshev nodes.
inline double near_atan(double t) {
    const double s = t * t;
    double p = -0.04043224825887161;
    p = p * s + 0.07135325122330678;
    p = p * s - 0.09028983500350463;
    p = p * s + 0.11107495135714474;
    p = p * s - 0.14285612511387016;
    p = p * s + 0.1999999891728858;
    p = p * s - 0.3333333333144073;
    return t + t * s * p;
}

constexpr double kMillidegreesPerRadian = 180000.0 / kPi;

// How far the near angle in thousandths of a degree may be from the library's
// angle made in quantised_degrees' steps: the margin above times 180000 / pi
// (5.73e-5), and the roundings of each (below 1e-10 at 180000).
constexpr double kMillidegreeMargin = 6e-5;

}  // namespace aim_detail

// atan2(y, x) to within kNearAtanMargin, for x and y finite and neither zero.
// The octant is chosen by arithmetic, not by branches: one player's aim says
// nothing about the next one's, and mispredicted branches cost more than the
// library's atan2 saves. Adding a zero times something changes no bit; adding
// the term itself rounds once more, which the margin allows for.
inline __attribute__((always_inline)) double near_atan2(double y, double x) {
    using namespace aim_detail;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const double low = std::min(ax, ay);
    const double high = std::max(ax, ay);
    // Above tan(pi/8) the ratio a is moved down by pi/4: (a - 1) / (a + 1).
    const double above = static_cast<double>(low > kTanEighthPi * high);
    double r = above * (kPi / 4) + near_atan((low - above * high) / (high + above * low));
    // A steep angle is pi/2 less the flat one, one behind is pi less the one in front.
    r += static_cast<double>(ay > ax) * (kPi / 2 - 2 * r);
    r += static_cast<double>(x < 0) * (kPi - 2 * r);
    return std::copysign(r, y);
}

// radians in degrees, kept to a thousandth.
inline float quantised_degrees(double radians) {
    const double degrees = radians * 180.0 / aim_detail::kPi;
    return static_cast<float>(std::round(degrees * 1000.0) / 1000.0);
}

// quantised_degrees(atan2(y, x)), or of its negation, exactly. Away from the
// halves the near angle in thousandths rounds as the library's does: the two
// are closer than the margin, and have the same sign (that of y) for a zero to
// take.
inline __attribute__((always_inline)) float quantised_atan2(double y, double x, bool negate) {
    using namespace aim_detail;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    // Zeros (their signs choose the angle) and what is not finite go to the library.
    if (ax > 0 && ay > 0 && ax < 1e300 && ay < 1e300) {
        const double near = negate ? -near_atan2(y, x) : near_atan2(y, x);
        const double m = near * kMillidegreesPerRadian;
        // Half away from zero, std::round's way, by a half added and the rest cut off:
        // exact enough away from the halves, and only there is it taken.
        const double shifted = m + std::copysign(0.5, m);
        const double whole = static_cast<double>(static_cast<int32_t>(shifted));
        const double part = std::fabs(shifted - whole);
        if (part > kMillidegreeMargin && part < 1.0 - kMillidegreeMargin)
            return static_cast<float>(std::copysign(whole, m) / 1000.0);
    }
    const double exact = std::atan2(y, x);
    return quantised_degrees(negate ? -exact : exact);
}

}  // namespace arena
