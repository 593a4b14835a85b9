#include "world/brush_index.h"

#include <algorithm>
#include <cmath>

#include "world/collision.h"

namespace arena {
namespace {

// Small brushes go two to a leaf; a large one alone, since a box meeting one
// floor or wall would otherwise be offered its leaf mate too.
constexpr int kSmallLeaf = 2;
constexpr int kLargeLeaf = 1;
// Index boxes are widened so the surface epsilon and float rounding of the
// brush bounds never hide a brush from a query.
constexpr double kMargin = 2 * kSurfaceEpsilon;
// A column is this many median brushes wide: a player's move then meets one
// to four columns, each holding a brush or two.
constexpr double kColumnPerBrush = 2.0;
constexpr double kMinColumn = 1.0;
// A brush wider than this many columns (a floor, a wall) would sit in all of
// them; it goes to the tree of large brushes instead.
constexpr double kLargeColumns = 4.0;
// At most this many columns per small brush (and a few): a sparse level
// spread wide gets wider columns rather than a large empty grid.
constexpr double kColumnsPerBrush = 4.0;
constexpr double kFewColumns = 64.0;
// A column holding more than this (a cluster far finer than the median brush
// on a level spread wide) makes the grid slower than the trees; it is dropped.
constexpr uint32_t kMaxColumnEntries = 64;
constexpr double kMaxColumnsPerSide = 65535.0;

// 2 * axis (+ 1 when it points down the axis) for a plane whose normal is
// exactly a unit axis, else -1.
int side_of(const Plane& p) {
    for (int k = 0; k < 3; ++k) {
        const double a = p.normal[(k + 1) % 3], b = p.normal[(k + 2) % 3];
        if (a != 0 || b != 0) continue;
        if (p.normal[k] == 1) return 2 * k;
        if (p.normal[k] == -1) return 2 * k + 1;
    }
    return -1;
}

double footprint(const Brush& b) {
    return std::max(b.maxs[0] - b.mins[0], b.maxs[1] - b.mins[1]) + 2 * kMargin;
}

}  // namespace

void BrushIndex::build(const std::vector<Brush>& brushes) {
    *this = BrushIndex{};
    if (brushes.empty()) return;

    std::vector<double> widths;
    for (const Brush& b : brushes) widths.push_back(footprint(b));
    std::vector<double> sorted = widths;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double cell = std::max(kMinColumn, kColumnPerBrush * *middle);

    std::vector<int> order;
    for (size_t i = 0; i < brushes.size(); ++i)
        if (widths[i] <= kLargeColumns * cell) order.push_back(static_cast<int>(i));
    const size_t small_count = order.size();
    for (size_t i = 0; i < brushes.size(); ++i)
        if (widths[i] > kLargeColumns * cell) order.push_back(static_cast<int>(i));
    const int small = static_cast<int>(small_count);
    build_tree(brushes, order, 0, small, kSmallLeaf, small_tree_);
    build_tree(brushes, order, small, static_cast<int>(order.size()) - small, kLargeLeaf,
               large_tree_);

    std::vector<bool> axial;
    for (int i : order) {
        const auto& planes = brushes[static_cast<size_t>(i)].planes;
        bool all = true;
        for (const Plane& p : planes) {
            const int side = side_of(p);
            all = all && side >= 0;
            faces_.push_back({p.dist, static_cast<uint32_t>(side < 0 ? 0 : side)});
        }
        axial.push_back(all);
        planes_.insert(planes_.end(), planes.begin(), planes.end());
    }
    size_t first_plane = 0;
    for (size_t s = 0; s < order.size(); ++s) {
        const Brush& b = brushes[static_cast<size_t>(order[s])];
        shapes_.push_back({planes_.data() + first_plane,
                           axial[s] ? faces_.data() + first_plane : nullptr,
                           static_cast<uint32_t>(b.planes.size()), b.contents, b.blocks,
                           b.contents == kSolid ? b.blocks : 0u, b.owner, order[s]});
        first_plane += b.planes.size();
    }
    build_grid(brushes, small_count, cell);
}

// Builds the tree over order[first, first + count): each node splits at the
// median along its longest side, so the tree stays balanced.
void BrushIndex::build_tree(const std::vector<Brush>& brushes, std::vector<int>& order, int first,
                            int count, int leaf_size, std::vector<Node>& nodes) {
    if (count == 0) return;
    auto centre = [&](int i, int axis) {
        const Brush& b = brushes[static_cast<size_t>(i)];
        return b.mins[axis] + b.maxs[axis];
    };
    auto build_node = [&](auto&& self, size_t at, int from, int n) -> void {
        Node node;
        float mins[3], maxs[3];
        for (int k = 0; k < 3; ++k) {
            mins[k] = std::numeric_limits<float>::max();
            maxs[k] = -std::numeric_limits<float>::max();
        }
        for (int i = from; i < from + n; ++i) {
            const Brush& b = brushes[static_cast<size_t>(order[static_cast<size_t>(i)])];
            for (int k = 0; k < 3; ++k) {
                mins[k] = std::min(mins[k], b.mins[k]);
                maxs[k] = std::max(maxs[k], b.maxs[k]);
            }
        }
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = static_cast<float>(mins[k] - kMargin);
            node.hi[k] = static_cast<float>(maxs[k] + kMargin);
        }
        if (n <= leaf_size) {
            node.first = from;
            node.count = n;
            nodes[at] = node;
            return;
        }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (maxs[k] - mins[k] > maxs[axis] - mins[axis]) axis = k;
        auto begin = order.begin() + from;
        std::sort(begin, begin + n, [&](int a, int b) {
            const float ca = centre(a, axis);
            const float cb = centre(b, axis);
            return ca < cb || (ca == cb && a < b);
        });
        const size_t children = nodes.size();
        nodes.resize(children + 2);
        node.first = static_cast<int>(children);
        node.count = 0;
        nodes[at] = node;
        const int half = n / 2;
        self(self, children, from, half);
        self(self, children + 1, from + half, n - half);
    };
    nodes.resize(1);
    build_node(build_node, 0, first, count);
}

BrushIndex::Cell BrushIndex::bounds(const Brush& b, size_t shape) {
    Cell e;
    for (int k = 0; k < 3; ++k) {
        e.lo[k] = static_cast<float>(b.mins[k] - kMargin);
        e.hi[k] = static_cast<float>(b.maxs[k] + kMargin);
    }
    e.shape = static_cast<uint32_t>(shape);
    e.x0 = e.y0 = 0;
    return e;
}

void BrushIndex::build_grid(const std::vector<Brush>& brushes, size_t small_count, double cell) {
    if (small_count == 0) return;
    for (size_t s = small_count; s < shapes_.size(); ++s)
        large_.push_back(bounds(brushes[static_cast<size_t>(shapes_[s].index)], s));
    std::vector<Cell> boxes(small_count);
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (size_t s = 0; s < small_count; ++s) {
        const Cell& e = boxes[s] = bounds(brushes[static_cast<size_t>(shapes_[s].index)], s);
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], static_cast<double>(e.lo[k]));
            hi[k] = std::max(hi[k], static_cast<double>(e.hi[k]));
        }
    }
    const double most = kColumnsPerBrush * static_cast<double>(small_count) + kFewColumns;
    double sides[2];
    for (;;) {
        for (int k = 0; k < 2; ++k) sides[k] = std::max(1.0, std::ceil((hi[k] - lo[k]) / cell));
        if (sides[0] * sides[1] <= most && std::max(sides[0], sides[1]) <= kMaxColumnsPerSide)
            break;
        cell *= 1.25;
    }
    for (int k = 0; k < 2; ++k) {
        origin_[k] = lo[k];
        columns_[k] = static_cast<int>(sides[k]);
        last_column_[k] = static_cast<double>(columns_[k] - 1);
    }
    cell_ = cell;
    inverse_cell_ = 1 / cell;

    const size_t width = static_cast<size_t>(columns_[0]);
    std::vector<uint32_t> starts(width * static_cast<size_t>(columns_[1]) + 1, 0);
    auto each_column = [&](Cell& e, auto&& with) {
        const int x0 = column(e.lo[0], 0), x1 = column(e.hi[0], 0);
        const int y0 = column(e.lo[1], 1), y1 = column(e.hi[1], 1);
        e.x0 = static_cast<uint16_t>(x0);
        e.y0 = static_cast<uint16_t>(y0);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                with(static_cast<size_t>(y) * width + static_cast<size_t>(x));
    };
    for (Cell& e : boxes) {
        int count = 0;
        each_column(e, [&](size_t c) {
            ++starts[c + 1];
            ++count;
        });
        if (count > 1) e.shape |= kWide;
    }
    for (size_t c = 1; c < starts.size(); ++c) {
        if (starts[c] > kMaxColumnEntries) return;
        starts[c] += starts[c - 1];
    }
    entries_.resize(starts.back());
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (Cell& e : boxes) each_column(e, [&](size_t c) { entries_[next[c]++] = e; });
    for (uint32_t first : starts) spans_.push_back({first, 0});
    masked_ = large_.size() <= kMaxLargeScan;
    if (masked_)
        for (size_t i = 0; i < large_.size(); ++i)
            each_column(large_[i], [&](size_t c) { spans_[c].large |= uint32_t{1} << i; });
    grid_ = true;
}

}  // namespace arena
