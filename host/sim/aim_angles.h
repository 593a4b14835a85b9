// The angles the host turns a scripted player to. They are kept to a thousandth
// of a degree, so a last-bit difference between two maths libraries never
// reaches the log; and since only that thousandth is kept, the library's atan2
// is asked only when a cheaper arctangent cannot tell which thousandth it is.
#pragma once

#include <bit>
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

constexpr double kMillidegreesPerRadian = 180000.0 / kPi;

// How far the near angle in thousandths of a degree may be from the library's
// angle made in quantised_degrees' steps: the margin above times 180000 / pi
// (5.73e-5), and the roundings of each (below 1e-10 at 180000).
constexpr double kMillidegreeMargin = 6e-5;

// The yaw and the pitch are worked out side by side, lane by lane: each lane's
// every step is the scalar operation, rounded as it would be.
using Pair = double __attribute__((vector_size(16)));
using PairBits = int64_t __attribute__((vector_size(16)));
using PairWhole = int32_t __attribute__((vector_size(8)));

// Both lanes of a constant, kept whole so that it is read as one operand.
constexpr Pair both(double v) { return Pair{v, v}; }

inline Pair bits_to_pair(PairBits b) { return std::bit_cast<Pair>(b); }
inline PairBits pair_bits(Pair p) { return std::bit_cast<PairBits>(p); }
constexpr PairBits kSignBit = {INT64_MIN, INT64_MIN};
inline Pair absolute(Pair p) { return bits_to_pair(pair_bits(p) & ~kSignBit); }
// 1.0 where the mask is set, 0.0 elsewhere.
inline Pair ones_where(PairBits mask) { return bits_to_pair(mask & pair_bits(both(1.0))); }

// The arctangent on [-tan(pi/8), tan(pi/8)], as t + t^3 P(t^2), P fitted to
// Chebyshev nodes.
inline Pair near_atan(Pair t) {
    constexpr Pair kP[7] = {both(-0.04043224825887161), both(0.07135325122330678),
                            both(-0.09028983500350463), both(0.11107495135714474),
                            both(-0.14285612511387016), both(0.1999999891728858),
                            both(-0.3333333333144073)};
    const Pair s = t * t;
    Pair p = kP[0] * s + kP[1];
    for (int i = 2; i < 7; ++i) p = p * s + kP[i];
    return t + t * s * p;
}

}  // namespace aim_detail

// atan2(y, x) in each lane to within kNearAtanMargin, for x and y finite and
// neither zero. The octant is chosen by arithmetic, not by branches: one
// player's aim says nothing about the next one's, and mispredicted branches
// cost more than the library's atan2 saves. Adding a zero times something
// changes no bit; adding the term itself rounds once more, which the margin
// allows for.
inline aim_detail::Pair near_atan2(aim_detail::Pair y, aim_detail::Pair x) {
    using namespace aim_detail;
    const Pair ax = absolute(x);
    const Pair ay = absolute(y);
    const PairBits steep = ay > ax;
    const Pair low = bits_to_pair((pair_bits(ax) & steep) | (pair_bits(ay) & ~steep));
    const Pair high = bits_to_pair((pair_bits(ay) & steep) | (pair_bits(ax) & ~steep));
    // Above tan(pi/8) the ratio a is moved down by pi/4: (a - 1) / (a + 1).
    const Pair above = ones_where(low > both(kTanEighthPi) * high);
    Pair r = above * both(kPi / 4) + near_atan((low - above * high) / (high + above * low));
    // A steep angle is pi/2 less the flat one, one behind is pi less the one in front.
    r += ones_where(steep) * (both(kPi / 2) - (r + r));
    r += ones_where(x < both(0.0)) * (both(kPi) - (r + r));
    // r is not negative: the sign is y's.
    return bits_to_pair(pair_bits(r) | (pair_bits(y) & kSignBit));
}

// radians in degrees, kept to a thousandth.
inline float quantised_degrees(double radians) {
    const double degrees = radians * 180.0 / aim_detail::kPi;
    return static_cast<float>(std::round(degrees * 1000.0) / 1000.0);
}

struct AimAngles {
    float yaw, pitch;
};

// quantised_degrees(atan2(dy, dx)) and quantised_degrees(-atan2(dz, the length
// of (dx, dy))), exactly. Away from the halves the near angle in thousandths
// rounds as the library's does: the two are closer than the margin, and have
// the same sign (dy's for the yaw, the opposite of dz's for the pitch) for a
// zero to take.
inline AimAngles aim_angles(double dx, double dy, double dz) {
    using namespace aim_detail;
    const double h = std::sqrt(dx * dx + dy * dy);
    const Pair y = {dy, dz};
    const Pair x = {dx, h};
    const Pair ax = absolute(x);
    const Pair ay = absolute(y);
    // Zeros (their signs choose the angle) and what is not finite go to the library;
    // their lanes are worked on ones meanwhile, and their answers dropped.
    const PairBits usable =
        (ax > both(0.0)) & (ay > both(0.0)) & (ax < both(1e300)) & (ay < both(1e300));
    const Pair safe_y = usable ? y : both(1.0);
    const Pair safe_x = usable ? x : both(1.0);
    // Positive pitch looks down.
    const Pair near = bits_to_pair(pair_bits(near_atan2(safe_y, safe_x)) ^ PairBits{0, INT64_MIN});
    const Pair m = near * both(kMillidegreesPerRadian);
    // Half away from zero, std::round's way, by a half added and the rest cut off:
    // exact enough away from the halves, and only there is it taken.
    const Pair half = bits_to_pair(pair_bits(both(0.5)) | (pair_bits(m) & kSignBit));
    const Pair shifted = m + half;
    const Pair whole = __builtin_convertvector(__builtin_convertvector(shifted, PairWhole), Pair);
    const Pair part = absolute(shifted - whole);
    const PairBits sure =
        usable & (part > both(kMillidegreeMargin)) & (part < both(1.0 - kMillidegreeMargin));
    const Pair kept =
        bits_to_pair((pair_bits(whole) & ~kSignBit) | (pair_bits(m) & kSignBit)) / both(1000.0);
    AimAngles a;
    a.yaw = sure[0] != 0 ? static_cast<float>(kept[0]) : quantised_degrees(std::atan2(dy, dx));
    a.pitch = sure[1] != 0 ? static_cast<float>(kept[1]) : quantised_degrees(-std::atan2(dz, h));
    return a;
}

}  // namespace arena
