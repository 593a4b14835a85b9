// Outlines seen from above: what a top-down picture draws for a brush.
#pragma once

#include <vector>

namespace arena {

struct FlatPoint {
    double x, y;
};

// The convex hull, counter-clockwise, without repeated or collinear points;
// fewer than three points come back sorted.
std::vector<FlatPoint> convex_hull(std::vector<FlatPoint> points);

}  // namespace arena
