/*
 * Builds a convex outline by sorting the points by x, then y, and running a chain out along them
 * and another back, popping each point that makes no left turn.
 */
#include "world/flat_hull.h"

#include <algorithm>

namespace arena {

std::vector<FlatPoint> convex_hull(std::vector<FlatPoint> p) {
    std::sort(p.begin(), p.end(), [](const FlatPoint& a, const FlatPoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    if (p.size() < 3) return p;
    auto cross = [](const FlatPoint& o, const FlatPoint& a, const FlatPoint& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<FlatPoint> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The floor t protects the outward chain.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The return chain ends on the starting point, so a square's 5 entries become 4.
    h.resize(k - 1);
    return h;
}

}  // namespace arena
