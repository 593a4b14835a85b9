// Three-float value type and the angle helpers every plug-in shares.
#pragma once

#include <cmath>

#include "host_contract.h"

namespace frame {

struct Vec3 {
    // Hand-off copy for host operations; filled only by as_array().
    float array[3] = {0.0f, 0.0f, 0.0f};
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit Vec3(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    // Host operations take three consecutive floats; never point into x.
    float* as_array() {
        array[0] = x;
        array[1] = y;
        array[2] = z;
        return array;
    }

    // Defined here so the hot loops inline them; the results are the same floats.
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }

    // Called on an angle triple (pitch, yaw, roll); writes all three axes.
    void angle_vectors(Vec3& forward, Vec3& right, Vec3& up) const;
    // In double, so every float vector's square is exact before the sum rounds.
    double length_squared() const {
        return static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z;
    }
    float length() const { return static_cast<float>(std::sqrt(length_squared())); }
    void normalize() {
        // The length is at least the largest component, so it is zero only for a zero vector.
        const float len = length();
        if (len == 0.0f) {
            x = y = z = 0.0f;
            return;
        }
        const float inv = 1.0f / len;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    float distance(const Vec3& other) const { return (other - *this).length(); }
};

void vec_set(float* dst, float x, float y, float z);
float vector_yaw(const Vec3& v);
void vector_angles(Vec3& out, const Vec3& v);
void direction_between(Vec3& out, const Vec3& from, const Vec3& to);
float wrap_angle(float a);

}  // namespace frame
