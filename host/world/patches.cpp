#include "world/patches.h"

#include <array>
#include <cmath>

namespace arena {
namespace {

using V = std::array<double, 3>;

V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V add(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V scale(const V& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(const V& a, const V& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A triangle smaller than this (twice its area) makes no brush worth having.
constexpr double kMinDoubleArea = 1e-2;

// A face on the plane through `at` whose outside is `normal`, with `along` a
// direction in the plane, written as an editor would: three points whose
// (p3 - p1) x (p2 - p1) points out.
MapFace face_on(const V& at, const V& along, const V& normal, const MapPatch& p) {
    const V side = cross(along, normal);
    const V points[3] = {at, add(at, along), add(at, side)};
    MapFace f;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) f.points[i][k] = static_cast<float>(points[i][k]);
    f.texture = p.texture;
    f.line = p.line;
    f.column = p.column;
    return f;
}

// A prism around the triangle: its two caps and three sides.
bool prism(const V& a, const V& b, const V& c, const MapPatch& p, MapBrush& out) {
    V n = cross(sub(b, a), sub(c, a));
    const double len = std::sqrt(dot(n, n));
    if (!(len > kMinDoubleArea)) return false;
    n = scale(n, 1.0 / len);
    const V half = scale(n, kPatchThickness / 2.0);
    out = MapBrush{};
    out.line = p.line;
    out.column = p.column;
    out.faces.push_back(face_on(add(a, half), sub(b, a), n, p));
    out.faces.push_back(face_on(sub(a, half), sub(b, a), scale(n, -1), p));
    const V corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const V& from = corners[i];
        const V& to = corners[(i + 1) % 3];
        const V& other = corners[(i + 2) % 3];
        V outward = cross(sub(to, from), n);
        if (dot(outward, sub(other, from)) > 0) outward = scale(outward, -1);
        const double olen = std::sqrt(dot(outward, outward));
        outward = scale(outward, 1.0 / olen);
        out.faces.push_back(face_on(from, n, outward, p));
    }
    return true;
}

// The point of the 3x3 piece whose first control point is (row, col), at
// (s, t) in [0, 1] along the rows and the columns.
V bezier(const MapPatch& p, int row, int col, double s, double t) {
    const double bs[3] = {(1 - s) * (1 - s), 2 * s * (1 - s), s * s};
    const double bt[3] = {(1 - t) * (1 - t), 2 * t * (1 - t), t * t};
    V out = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const auto& q = p.points[static_cast<size_t>((row + i) * p.columns + col + j)];
            out = add(out, scale(V{q[0], q[1], q[2]}, bs[i] * bt[j]));
        }
    return out;
}

bool well_formed(const MapPatch& p) {
    return p.rows >= 3 && p.columns >= 3 && p.rows % 2 == 1 && p.columns % 2 == 1 &&
           p.points.size() == static_cast<size_t>(p.rows) * static_cast<size_t>(p.columns);
}

}  // namespace

size_t patch_brush_count(const MapPatch& p) {
    if (!well_formed(p)) return 0;
    const size_t pieces = static_cast<size_t>(p.rows / 2) * static_cast<size_t>(p.columns / 2);
    return pieces * kPatchSteps * kPatchSteps * 2;
}

std::vector<MapBrush> patch_brushes(const MapPatch& p) {
    std::vector<MapBrush> out;
    if (!well_formed(p)) return out;
    out.reserve(patch_brush_count(p));
    constexpr int n = kPatchSteps;
    for (int row = 0; row + 2 < p.rows; row += 2) {
        for (int col = 0; col + 2 < p.columns; col += 2) {
            V grid[n + 1][n + 1];
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= n; ++j)
                    grid[i][j] =
                        bezier(p, row, col, static_cast<double>(i) / n, static_cast<double>(j) / n);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    MapBrush b;
                    if (prism(grid[i][j], grid[i + 1][j], grid[i + 1][j + 1], p, b))
                        out.push_back(std::move(b));
                    if (prism(grid[i][j], grid[i + 1][j + 1], grid[i][j + 1], p, b))
                        out.push_back(std::move(b));
                }
            }
        }
    }
    return out;
}

}  // namespace arena
