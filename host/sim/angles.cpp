#include "sim/angles.h"

#include <array>
#include <cmath>

namespace arena {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
// atan of the ratio is read from a table at steps of 1/64 and corrected by a series
// in the remainder u = (r - c) / (1 + r c), |u| < 1/128: four terms leave < 1e-19.
constexpr int kSteps = 64;
// A computed angle this near to halfway between two thousandths of a degree may
// round the other way than the library's: it is asked of the library instead. The
// fast angle is within 1e-14 radians, 6e-10 thousandths of a degree.
constexpr double kTieMargin = 1e-6;

float quantised(double radians) {
    const double degrees = radians * 180.0 / kPi;
    return static_cast<float>(std::round(degrees * 1000.0) / 1000.0);
}

const std::array<double, kSteps + 1>& atan_steps() {
    static const std::array<double, kSteps + 1> table = [] {
        std::array<double, kSteps + 1> t{};
        for (int k = 0; k <= kSteps; ++k) t[k] = std::atan(static_cast<double>(k) / kSteps);
        return t;
    }();
    return table;
}

// x and y finite and not zero.
double close_atan2(double y, double x) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const bool steep = ay > ax;
    const double r = steep ? ax / ay : ay / ax;  // 0 to 1
    const int k = static_cast<int>(r * kSteps + 0.5);
    const double c = static_cast<double>(k) / kSteps;
    const double u = (r - c) / (1.0 + r * c);
    const double u2 = u * u;
    double a = atan_steps()[static_cast<size_t>(k)] +
               u * (1.0 - u2 * (1.0 / 3.0 - u2 * (1.0 / 5.0 - u2 / 7.0)));
    if (steep) a = kHalfPi - a;
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

}  // namespace

float quantised_atan2_degrees(double y, double x) {
    // Zeros keep their signs' meaning (atan2(-0, -1) is -pi): the library decides them.
    if (x == 0.0 || y == 0.0 || !std::isfinite(x) || !std::isfinite(y))
        return quantised(std::atan2(y, x));
    const double radians = close_atan2(y, x);
    const double thousandths = radians * 180.0 / kPi * 1000.0;
    const double from_half = std::fabs(thousandths - std::floor(thousandths) - 0.5);
    if (from_half < kTieMargin) return quantised(std::atan2(y, x));
    return quantised(radians);
}

}  // namespace arena
