/*
 * Converts between angles in degrees and direction vectors, with the trigonometry done in double.
 * Pitch signs differ by direction: vector_angles gives 90 for straight up, while angle_vectors at
 * pitch 90 points forward straight down. The last computed axes are shared by all callers.
 */
#include "vec3.h"

#include <cmath>
#include <cstring>

namespace frame {

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kInvPi = 0.3183098861837907;
constexpr double kAngleToUnits = 182.04444444444445;  // 65536 / 360
constexpr double kUnitsToAngle = 0.0054931640625;     // 360 / 65536

bool both_zero(float a, float b) { return a == 0.0f && b == 0.0f; }

// The last axes worked out: the rounds of a burst from a player who is not turning
// ask for the same ones again, and their sines and cosines are most of a round's work.
struct Axes {
    bool valid = false;
    float angles[3] = {0.0f, 0.0f, 0.0f};  // compared bit for bit
    Vec3 forward, right, up;
} g_last_axes;

}  // namespace

void Vec3::angle_vectors(Vec3& forward, Vec3& right, Vec3& up) const {
    const float angles[3] = {x, y, z};
    Axes& a = g_last_axes;
    // The flag is needed because the initial angles are zeros and would match a first request for
    // {0, 0, 0} before any axes exist. Comparing bits makes 0.0 and -0.0 differ, which only costs
    // a recomputation.
    if (!a.valid || std::memcmp(angles, a.angles, sizeof angles) != 0) {
        const double p = x * kDegToRad;
        const double yw = y * kDegToRad;
        const double r = z * kDegToRad;
        const double sp = std::sin(p), cp = std::cos(p);
        const double sy = std::sin(yw), cy = std::cos(yw);
        const double sr = std::sin(r), cr = std::cos(r);
        // For angles {0, 90, 0} this gives, up to rounding, forward (0, 1, 0), right (1, 0, 0) and
        // up (0, 0, 1).
        a.forward =
            Vec3(static_cast<float>(cp * cy), static_cast<float>(cp * sy), static_cast<float>(-sp));
        a.right = Vec3(static_cast<float>(cr * sy - sr * sp * cy),
                       static_cast<float>(-(sr * sp * sy + cr * cy)), static_cast<float>(-sr * cp));
        a.up = Vec3(static_cast<float>(cr * sp * cy + sr * sy),
                    static_cast<float>(cr * sp * sy - sr * cy), static_cast<float>(cr * cp));
        std::memcpy(a.angles, angles, sizeof angles);
        a.valid = true;
    }
    forward = a.forward;
    right = a.right;
    up = a.up;
}

void vec_set(float* dst, float x, float y, float z) {
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

float vector_yaw(const Vec3& v) {
    // Without this, x = -0.0 and y = 0.0 would make atan2 answer 180 degrees.
    if (both_zero(v.x, v.y)) return 0.0f;
    const double yaw =
        std::atan2(static_cast<double>(v.y), static_cast<double>(v.x)) * 180.0 * kInvPi;
    float result = static_cast<float>(yaw);
    // Keeps fractions, unlike vector_angles; (0, -1) gives -90, then 270.
    if (yaw < 0.0) result += 360.0f;
    return result;
}

void vector_angles(Vec3& out, const Vec3& v) {
    float pitch;
    float yaw;
    if (both_zero(v.x, v.y)) {
        yaw = 0.0f;
        // Straight up is 90; straight down and the zero vector both get 270.
        pitch = v.z > 0.0f ? 90.0f : 270.0f;
    } else {
        // Truncation comes before the sign test: -0.5 degrees is 0, not 359.
        int y_deg = static_cast<int>(
            std::atan2(static_cast<double>(v.y), static_cast<double>(v.x)) * 180.0 * kInvPi);
        // For x = 1, y = -0.5 the angle -26.57 truncates to -26 and becomes 334.
        if (y_deg < 0) y_deg += 360;
        const double forward =
            std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
        int p_deg =
            static_cast<int>(std::atan2(static_cast<double>(v.z), forward) * 180.0 * kInvPi);
        if (p_deg < 0) p_deg += 360;
        yaw = static_cast<float>(y_deg);
        pitch = static_cast<float>(p_deg);
    }
    out.x = pitch;
    out.y = yaw;
    out.z = 0.0f;
}

// Coinciding points give the zero vector.
void direction_between(Vec3& out, const Vec3& from, const Vec3& to) {
    out = to - from;
    out.normalize();
}

// Rounds toward zero to steps of 360/65536 and wraps into 0 up to but excluding 360: -90 is -16384
// units, masked to 49152, which is 270. NaN and huge inputs give 0.
float wrap_angle(float a) {
    const double scaled = a * kAngleToUnits;
    // Only the low 16 bits matter; keep the conversion defined for any input.
    const int64_t whole = std::fabs(scaled) < 9.0e18 ? static_cast<int64_t>(scaled) : 0;
    const int64_t units = whole & 65535;
    return static_cast<float>(static_cast<double>(units) * kUnitsToAngle);
}

}  // namespace frame
