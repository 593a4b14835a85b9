/*
 * Pins down the vector maths with tables of inputs and expected results: normalising, turning
 * directions into angles, wrapping angles and building axes from them. Where rounding is part of
 * the behaviour the results are compared exactly, elsewhere within a small tolerance. Output
 * vectors are often filled with junk first, so that a component left unwritten shows up.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vec3.h"

namespace {

using frame::Vec3;

struct VecCase {
    Vec3 in;
    float x, y, z;
};

// (3, 0, 4) has length 5, giving 0.6 and 0.8. A zero vector must come back as zero instead of
// being divided by its length.
TEST(Vec3, NormalizeTable) {
    const VecCase cases[] = {
        {{0, 0, 0}, 0, 0, 0},
        {{-0.0f, 0, -0.0f}, 0, 0, 0},
        {{3, 0, 4}, 0.6f, 0, 0.8f},
    };
    for (const VecCase& c : cases) {
        Vec3 v = c.in;
        v.normalize();
        EXPECT_FLOAT_EQ(v.x, c.x);
        EXPECT_FLOAT_EQ(v.y, c.y);
        EXPECT_FLOAT_EQ(v.z, c.z);
        // Float comparison treats -0 and 0 as equal, so the sign needs a check of its own.
        EXPECT_FALSE(std::signbit(v.x) && c.x == 0.0f) << "zero vector keeps no sign";
    }
}

// Yaw lies in 0 to 360: (-1, -1) is -135 degrees and becomes 225. With x and y both zero the
// answer is 0, whatever z is.
TEST(Vec3, VectorYawTable) {
    const struct {
        Vec3 v;
        float yaw;
    } cases[] = {
        {{1, 1, 0}, 45.0f},     {{-1, -1, 0}, 225.0f},         {{0, 0, 7}, 0.0f},
        {{1, 2, 0}, 63.43495f}, {{1, -0.001f, 0}, 359.94272f}, {{-0.0f, 0.0f, 1}, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(frame::vector_yaw(c.v), c.yaw, 1e-4f) << c.v.x << "," << c.v.y;
}

// Angles are whole degrees with the fraction dropped: the pitch of (1, 1, 1) is 35.26 and gives
// 35. Dropping comes before wrapping, so a yaw of -0.057 gives 0, not 359. A zero vector takes the
// same branch as straight down, with pitch 270.
TEST(Vec3, VectorAnglesTable) {
    const VecCase cases[] = {
        {{1, 0, 0}, 0, 0, 0},         {{0, -1, 0}, 0, 270, 0},    {{1, 1, 1}, 35, 45, 0},
        {{1, 0, -1}, 315, 0, 0},      {{0, 0, 5}, 90, 0, 0},      {{0, 0, -5}, 270, 0, 0},
        {{0, 0, 0}, 270, 0, 0},       {{1, -0.001f, 0}, 0, 0, 0}, {{-0.0f, -0.0f, 1}, 90, 0, 0},
        {{-1, 0.001f, 0}, 0, 179, 0},
    };
    for (const VecCase& c : cases) {
        Vec3 out(9, 9, 9);
        frame::vector_angles(out, c.in);
        EXPECT_EQ(out.x, c.x) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_EQ(out.y, c.y) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_EQ(out.z, c.z);
    }
}

// Results are multiples of 360/65536, cut toward zero: 370 degrees is 67356.4 steps, cut to 67356,
// less 65536 leaves 1820, which is 9.99755859375. Inputs smaller than one step, of either sign,
// give 0.
TEST(Vec3, WrapAngleTable) {
    const struct {
        float in, out;
    } cases[] = {
        {-1.0f, 359.000244140625f}, {-90.0f, 270.0f}, {360.0f, 0.0f},  {370.0f, 9.99755859375f},
        {720.5f, 0.4998779296875f}, {0.003f, 0.0f},   {-0.003f, 0.0f}, {1e30f, 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(frame::wrap_angle(c.in), c.out) << c.in;
}

// Angles are pitch, yaw and roll. Positive pitch looks down, and at yaw 0 right is -y. The
// tolerance is there because the cosine of 90 degrees does not come out as exactly zero.
TEST(Vec3, AngleVectorsTable) {
    const struct {
        Vec3 angles;
        Vec3 forward, right, up;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{90, 0, 0}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
        {{0, 0, 90}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        Vec3 f(7, 7, 7), r(7, 7, 7), u(7, 7, 7);
        c.angles.angle_vectors(f, r, u);
        const Vec3* got[] = {&f, &r, &u};
        const Vec3* want[] = {&c.forward, &c.right, &c.up};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i]->x, want[i]->x, 1e-6f) << i;
            EXPECT_NEAR(got[i]->y, want[i]->y, 1e-6f) << i;
            EXPECT_NEAR(got[i]->z, want[i]->z, 1e-6f) << i;
        }
    }
}

// Repeated and alternating angles, and zero against negative zero, must each get
// exactly the axes of their own angles.
TEST(Vec3, AngleVectorsAnswerEachCallForItsOwnAngles) {
    struct Axes {
        Vec3 f, r, u;
    };
    auto axes_of = [](Vec3 angles) {
        Axes a;
        angles.angle_vectors(a.f, a.r, a.u);
        return a;
    };
    // Comparing the raw bits tells -0 from 0 and catches a difference in the last place.
    auto bits = [](const Axes& a) {
        std::array<float, 9> v = {a.f.x, a.f.y, a.f.z, a.r.x, a.r.y, a.r.z, a.u.x, a.u.y, a.u.z};
        std::array<uint32_t, 9> out{};
        std::memcpy(out.data(), v.data(), sizeof v);
        return out;
    };
    // The two yaws are neighbouring floats. Asking for aim twice, then turned, then aim again
    // would expose an answer carried over from an earlier call.
    const Vec3 aim(12.5f, 271.0f, 3.0f), turned(12.5f, 271.00003f, 3.0f);
    const auto first = bits(axes_of(aim));
    EXPECT_EQ(bits(axes_of(aim)), first);
    EXPECT_NE(bits(axes_of(turned)), first);
    EXPECT_EQ(bits(axes_of(aim)), first);

    // 0 and -0 compare equal as floats yet give axes with different zero signs, so reusing a
    // result on plain equality would fail here.
    const Axes zero = axes_of(Vec3(0.0f, 0.0f, 0.0f));
    const Axes negative_zero = axes_of(Vec3(-0.0f, 0.0f, 0.0f));
    EXPECT_NE(std::signbit(zero.f.z), std::signbit(negative_zero.f.z));
    EXPECT_NE(std::signbit(zero.u.y), std::signbit(negative_zero.u.y));
    EXPECT_EQ(bits(axes_of(Vec3(0.0f, 0.0f, 0.0f))), bits(zero));
}

TEST(Vec3, ArithmeticIsSinglePrecisionAndAsArrayIsFresh) {
    Vec3 a(1.0f, 2.0f, 3.0f);
    Vec3 stale;
    // The array must be filled from x, y and z on each as_array call, never left with older
    // contents.
    stale.as_array()[0] = 99.0f;  // leave something in array
    Vec3 sum = a + Vec3(0.1f, 0.2f, 0.3f);
    const float* arr = sum.as_array();
    EXPECT_EQ(arr[0], 1.0f + 0.1f);
    EXPECT_EQ(arr[1], 2.0f + 0.2f);
    EXPECT_EQ(arr[2], 3.0f + 0.3f);
    Vec3 diff = a - Vec3(1, 1, 1);
    EXPECT_EQ(diff.x, 0.0f);
    EXPECT_EQ(diff.z, 2.0f);
    Vec3 neg = a * -1.0f;
    EXPECT_EQ(neg.y, -2.0f);
    EXPECT_FLOAT_EQ(Vec3(3, 0, 4).length(), 5.0f);
    EXPECT_FLOAT_EQ(Vec3(1, 1, 1).distance(Vec3(4, 5, 1)), 5.0f);
    float field[3] = {0, 0, 0};
    frame::vec_set(field, 100, 50, 100);
    EXPECT_EQ(field[1], 50.0f);
    // Coinciding points give a zero direction rather than a division by zero. Otherwise it points
    // from the second argument to the third.
    Vec3 dir;
    frame::direction_between(dir, Vec3(1, 1, 1), Vec3(1, 1, 1));
    EXPECT_EQ(dir.x, 0.0f);
    frame::direction_between(dir, Vec3(0, 0, 0), Vec3(0, 10, 0));
    EXPECT_EQ(dir.y, 1.0f);
}

}  // namespace
