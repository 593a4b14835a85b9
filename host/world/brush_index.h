// The index that keeps brush queries cheap on large levels: a grid of
// columns over the ground plan for the many small brushes, the few large ones
// (floors, walls: they would fill every column) beside it, and trees of boxes
// over both for the levels and sweeps the grid does not fit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace arena {

struct Brush;
struct Plane;

// What a query reads of a brush, kept in the index's order so the brushes
// near one another sit together in memory.
// A plane whose normal is exactly a unit axis, as clipping reads it: side is
// 2 * axis + 1 if the normal points down that axis, else 2 * axis. Apart from
// the planes so a clip reads a brush's in one or two cache lines.
struct AxialFace {
    double dist;
    uint32_t side;
};

struct BrushShape {
    const Plane* planes;
    // When every plane is axial, the planes again in that form; null for a
    // brush with a slanted face.
    const AxialFace* faces;
    uint32_t plane_count;
    int32_t contents;
    uint32_t blocks;
    uint32_t stops;  // blocks for a solid brush, else 0: what a sweep tests
    int owner;
    int index;  // in the world
};

class BrushIndex {
public:
    void build(const std::vector<Brush>& brushes);

    // Calls each(const BrushShape&) once for every brush whose bounds (widened
    // by a margin far larger than float rounding) meet the box [lo, hi], and
    // returns true; returns false having called nothing when the box spans
    // too many columns for the grid to pay (or there is no grid): then the
    // caller sweeps.
    template <typename Each>
    bool visit_box(const float lo[3], const float hi[3], Each&& each) const;

    // Calls each(const BrushShape&) with the brushes of the columns the box
    // [mins, maxs] passes sweeping from start by delta, nearer columns first,
    // and with the large brushes, all those whose bounds enters(lo, hi)
    // within limit() (as for visit_trees); a brush in several columns may be
    // offered more than once. Returns false, having called nothing, without
    // a grid or for a sweep that is not all numbers. `inverse` is 1 / delta,
    // 0 where delta is: the caller has it at hand.
    template <typename Enters, typename Limit, typename Each>
    bool visit_sweep(const double start[3], const double delta[3], const double inverse[3],
                     const double mins[3], const double maxs[3], Enters&& enters, Limit&& limit,
                     Each&& each) const;

    // Calls each(const BrushShape&) with the brushes of every tree box whose
    // entry(lo, hi) (a fraction along the query, infinity for a miss) is
    // within limit(), nearer boxes first so a hit cuts off the far side.
    template <typename Entry, typename Limit, typename Each>
    void visit_trees(Entry&& entry, Limit&& limit, Each&& each) const;

private:
    struct Node {
        // The bounds of its brushes, widened as a Cell's.
        float lo[3];
        float hi[3];
        int first;  // leaf: first shape; inner: left child (right is first + 1)
        int count;  // leaf: shape count; inner: 0
    };

    // A brush's widened bounds. In a column, x0, y0 is the first column the
    // brush lies in, so a box query meeting several of them offers it once.
    struct Cell {
        float lo[3];
        float hi[3];
        uint32_t shape;  // in shapes_; in a column, | kWide for a brush in more than one
        uint16_t x0;
        uint16_t y0;
    };

    static constexpr uint32_t kWide = uint32_t{1} << 31;

    // visit_sweep for a line (a box of no size), column by column in the
    // order it passes them.
    template <typename Enters, typename Limit, typename Each>
    void visit_line(const double start[3], const double delta[3], const double inverse[3],
                    const double height[2], Enters&& enters, Limit&& limit, Each&& each) const;
    // Offers the entries of column `at` that enters() within limit(), and the
    // large brushes whose bits it shows first; `recent` keeps the shapes in
    // several columns offered last.
    template <typename Enters, typename Limit, typename Each>
    void visit_column(size_t at, const double height[2], uint32_t& large, uint32_t recent[8],
                      unsigned& next, Enters&& enters, Limit&& limit, Each&& each) const;

    static Cell bounds(const Brush& b, size_t shape);
    int column(double v, int axis) const;
    void build_tree(const std::vector<Brush>& brushes, std::vector<int>& order, int first,
                    int count, int leaf_size, std::vector<Node>& nodes);
    void build_grid(const std::vector<Brush>& brushes, size_t small_count, double cell);

    template <typename Entry, typename Limit, typename Each>
    void walk(const std::vector<Node>& nodes, Entry&& entry, Limit&& limit, Each&& each) const;

    std::vector<BrushShape> shapes_;  // the small brushes, then the large ones
    std::vector<Plane> planes_;       // their planes, in the same order
    std::vector<AxialFace> faces_;    // for each of planes_, as BrushShape::faces
    std::vector<Node> small_tree_;
    std::vector<Node> large_tree_;
    // The large brushes' bounds: a query tests the few of them whose bounds
    // reach the columns it passes (a bit each, by column) faster than it
    // walks their tree.
    static constexpr size_t kMaxLargeScan = 32;
    std::vector<Cell> large_;
    bool masked_ = true;  // large_.size() <= kMaxLargeScan: the spans' bits stand for them

    // Calls each(shape) for the large brushes of the bits in `mask` whose Cell passes, in order.
    template <typename Pass, typename Each>
    void visit_large(uint32_t mask, Pass&& pass, Each&& each) const {
        for (; mask != 0; mask &= mask - 1) {
            const Cell& e = large_[static_cast<size_t>(__builtin_ctz(mask))];
            if (pass(e)) each(shapes_[e.shape]);
        }
    }

    // Columns of side cell_ from origin_, row by row; a column's entries are
    // entries_[spans_[c].first, spans_[c + 1].first).
    bool grid_ = false;
    double origin_[2] = {0, 0};
    double cell_ = 0;
    double inverse_cell_ = 0;
    int columns_[2] = {0, 0};
    double last_column_[2] = {0, 0};  // columns_ - 1
    struct Span {
        uint32_t first;
        uint32_t large;  // bit i for large_[i] when there are few large brushes
    };
    std::vector<Span> spans_;  // one more than there are columns
    std::vector<Cell> entries_;
};

inline int BrushIndex::column(double v, int axis) const {
    const double t = (v - origin_[axis]) * inverse_cell_;
    if (!(t > 0)) return 0;
    const int last = columns_[axis] - 1;
    return t >= last ? last : static_cast<int>(t);
}

template <typename Each>
bool BrushIndex::visit_box(const float lo[3], const float hi[3], Each&& each) const {
    // Beyond this many columns one tree walk is cheaper.
    constexpr int kMaxColumns = 16;
    if (!grid_) return false;
    // Also a coordinate that is not a number.
    if (!(lo[0] <= hi[0]) | !(lo[1] <= hi[1]) | !(lo[2] <= hi[2])) return false;
    // column() of both corners on both axes, clamped before the conversion
    // so each lane comes to what column() gives it.
    using D2 = double __attribute__((vector_size(16)));
    using N2 = int32_t __attribute__((vector_size(8)));
    const D2 origin = {origin_[0], origin_[1]};
    const D2 end = {last_column_[0], last_column_[1]};
    const D2 zero = {0, 0};
    const D2 t_lo = (D2{lo[0], lo[1]} - origin) * inverse_cell_;
    const D2 t_hi = (D2{hi[0], hi[1]} - origin) * inverse_cell_;
    const D2 low_lo = t_lo > 0 ? t_lo : zero;
    const D2 low_hi = t_hi > 0 ? t_hi : zero;
    const N2 first = __builtin_convertvector(low_lo >= end ? end : low_lo, N2);
    const N2 last = __builtin_convertvector(low_hi >= end ? end : low_hi, N2);
    const int x0 = first[0], y0 = first[1], x1 = last[0], y1 = last[1];
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxColumns) return false;
    // Four lanes at once: a cell's lo[0..2], hi[0] against the box's high
    // side and its lo[2], hi[0..2] against the low side; the infinities make
    // the spare lanes pass.
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    constexpr float kAll = std::numeric_limits<float>::infinity();
    const F4 high = {hi[0], hi[1], hi[2], kAll};
    const F4 low = {-kAll, lo[0], lo[1], lo[2]};
    auto meets = [&](const Cell& e) __attribute__((always_inline)) {
        static_assert(offsetof(Cell, hi) == 3 * sizeof(float), "lo and hi side by side");
        const char* bytes = reinterpret_cast<const char*>(&e);
        F4 below, above;
        std::memcpy(&below, bytes, sizeof below);
        std::memcpy(&above, bytes + 2 * sizeof(float), sizeof above);
        const I4 both = (below <= high) & (above >= low);
        uint64_t half[2];
        std::memcpy(half, &both, sizeof half);
        return (half[0] & half[1]) == ~uint64_t{0};
    };
    uint32_t large = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const size_t c =
                static_cast<size_t>(y) * static_cast<size_t>(columns_[0]) + static_cast<size_t>(x);
            large |= spans_[c].large;
            for (uint32_t i = spans_[c].first; i < spans_[c + 1].first; ++i) {
                const Cell& e = entries_[i];
                if (!meets(e)) continue;
                if ((e.x0 > x0 ? e.x0 : x0) != x || (e.y0 > y0 ? e.y0 : y0) != y) continue;
                each(shapes_[e.shape & ~kWide]);
            }
        }
    }
    if (masked_) {
        visit_large(large, meets, each);
    } else {
        constexpr double kMiss = std::numeric_limits<double>::infinity();
        walk(
            large_tree_,
            [&](const float* a, const float* b) {
                const bool near = a[0] <= hi[0] && b[0] >= lo[0] && a[1] <= hi[1] &&
                                  b[1] >= lo[1] && a[2] <= hi[2] && b[2] >= lo[2];
                return near ? 0.0 : kMiss;
            },
            [] { return 0.0; }, each);
    }
    return true;
}

template <typename Enters, typename Limit, typename Each>
bool BrushIndex::visit_sweep(const double start[3], const double delta[3], const double inverse[3],
                             const double mins[3], const double maxs[3], Enters&& enters,
                             Limit&& limit, Each&& each) const {
    // Rows and columns are taken this much wider than they are, far beyond
    // any rounding of the times and places below, so none is missed.
    constexpr double kPad = 0.25;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (!grid_) return false;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(start[k]) || !std::isfinite(delta[k]) || !(mins[k] <= maxs[k]))
            return false;
    const double cell = cell_;
    // When the swept box meets the band [lo, hi] along axis k: [in, out] of [0, 1].
    auto band = [&](int k, int first, double& in, double& out) {
        const double lo = first == 0 ? -kInfinity : origin_[k] + first * cell - kPad;
        const double hi =
            first == columns_[k] - 1 ? kInfinity : origin_[k] + (first + 1) * cell + kPad;
        if (delta[k] == 0) {
            in = 0;
            out = 1;
            return;
        }
        double a = (lo - maxs[k] - start[k]) * inverse[k];
        double b = (hi - mins[k] - start[k]) * inverse[k];
        if (a > b) std::swap(a, b);
        in = a > 0 ? a : 0;
        out = b < 1 ? b : 1;
    };
    // The heights the box passes: most large brushes are floors and
    // ceilings, which these part from most sweeps before a slower test.
    const double height[2] = {std::min(start[2], start[2] + delta[2]) + mins[2],
                              std::max(start[2], start[2] + delta[2]) + maxs[2]};
    if (mins[0] == 0 && mins[1] == 0 && maxs[0] == 0 && maxs[1] == 0) {
        visit_line(start, delta, inverse, height, enters, limit, each);
        if (!masked_) walk(large_tree_, enters, limit, each);
        return true;
    }
    const double y_lo = std::min(start[1], start[1] + delta[1]) + mins[1] - kPad;
    const double y_hi = std::max(start[1], start[1] + delta[1]) + maxs[1] + kPad;
    const int r0 = column(y_lo, 1), r1 = column(y_hi, 1);
    const int r_step = delta[1] < 0 ? -1 : 1;
    const int c_step = delta[0] < 0 ? -1 : 1;
    // The shapes in several columns offered last, so a brush met in the next
    // column or row is mostly not clipped again. One in a single column is
    // met once: each column is walked once.
    uint32_t recent[8];
    for (uint32_t& r : recent) r = UINT32_MAX;
    unsigned next = 0;
    uint32_t large = 0;
    for (int r = r_step > 0 ? r0 : r1; r >= r0 && r <= r1; r += r_step) {
        double in, out;
        band(1, r, in, out);
        if (in > out) continue;
        double seen = limit();
        if (in > seen) break;
        // The row's columns the box passes from `in` until `until`: the
        // first one stays, the last draws nearer as the limit falls.
        int c0 = 0, c1 = 0;
        auto span_until = [&](double until) {
            const double xa = start[0] + in * delta[0], xb = start[0] + until * delta[0];
            c0 = column(std::min(xa, xb) + mins[0] - kPad, 0);
            c1 = column(std::max(xa, xb) + maxs[0] + kPad, 0);
        };
        span_until(std::min(out, seen));
        for (int c = c_step > 0 ? c0 : c1; c >= c0 && c <= c1; c += c_step) {
            visit_column(
                static_cast<size_t>(r) * static_cast<size_t>(columns_[0]) + static_cast<size_t>(c),
                height, large, recent, next, enters, limit, each);
            if (limit() < seen) {
                seen = limit();
                if (in > seen) break;
                span_until(std::min(out, seen));
            }
        }
    }
    if (!masked_) walk(large_tree_, enters, limit, each);
    return true;
}

template <typename Enters, typename Limit, typename Each>
inline __attribute__((always_inline)) void BrushIndex::visit_column(
    size_t at, const double height[2], uint32_t& large, uint32_t recent[8], unsigned& next,
    Enters&& enters, Limit&& limit, Each&& each) const {
    // A large brush is offered where the walk first meets its bit, so one
    // struck early cuts the walk short. Every large brush the sweep meets
    // within limit() reaches a column it passes before the limit stops it.
    const uint32_t fresh = spans_[at].large & ~large;
    if (fresh != 0) {
        large |= fresh;
        visit_large(
            fresh,
            [&](const Cell& e) {
                return e.lo[2] <= height[1] && e.hi[2] >= height[0] &&
                       enters(e.lo, e.hi) <= limit();
            },
            each);
    }
    for (uint32_t i = spans_[at].first; i < spans_[at + 1].first; ++i) {
        const Cell& e = entries_[i];
        if (!(enters(e.lo, e.hi) <= limit())) continue;
        const uint32_t shape = e.shape & ~kWide;
        if (e.shape & kWide) {
            if (std::find(recent, recent + 8, shape) != recent + 8) continue;
            recent[next++ % 8] = shape;
        }
        each(shapes_[shape]);
    }
}

template <typename Enters, typename Limit, typename Each>
void BrushIndex::visit_line(const double start[3], const double delta[3], const double inverse[3],
                            const double height[2], Enters&& enters, Limit&& limit,
                            Each&& each) const {
    // No padding: a brush is filed in every column its bounds, widened by
    // twice the distance a line is held off a face, reach. Where a line
    // comes near enough to a brush to be stopped by it, the brush lies in
    // the column the line is in then; the rounding of the times below moves
    // the line by far less than the difference.
    constexpr double kNever = std::numeric_limits<double>::infinity();
    int at[2], last[2], step[2];
    double next[2], across[2];
    for (int k = 0; k < 2; ++k) {
        at[k] = column(start[k], k);
        last[k] = column(start[k] + delta[k], k);
        step[k] = delta[k] < 0 ? -1 : 1;
        // When the line crosses into the next column along k, and how long
        // it takes to cross one; the outer columns reach on without end.
        next[k] = across[k] = kNever;
        if (at[k] == last[k]) continue;
        const int edge = step[k] > 0 ? at[k] + 1 : at[k];
        next[k] = (origin_[k] + edge * cell_ - start[k]) * inverse[k];
        across[k] = cell_ * std::fabs(inverse[k]);
    }
    uint32_t recent[8];
    for (uint32_t& r : recent) r = UINT32_MAX;
    unsigned offered = 0;
    uint32_t large = 0;
    const size_t width = static_cast<size_t>(columns_[0]);
    for (;;) {
        visit_column(static_cast<size_t>(at[1]) * width + static_cast<size_t>(at[0]), height, large,
                     recent, offered, enters, limit, each);
        // An axis whose last column is reached crosses no more: never, past any limit.
        const int k = next[0] <= next[1] ? 0 : 1;
        if (next[k] > limit()) break;
        at[k] += step[k];
        next[k] = at[k] == last[k] ? kNever : next[k] + across[k];
    }
}

template <typename Entry, typename Limit, typename Each>
void BrushIndex::visit_trees(Entry&& entry, Limit&& limit, Each&& each) const {
    walk(small_tree_, entry, limit, each);
    walk(large_tree_, entry, limit, each);
}

template <typename Entry, typename Limit, typename Each>
void BrushIndex::walk(const std::vector<Node>& nodes, Entry&& entry, Limit&& limit,
                      Each&& each) const {
    if (nodes.empty()) return;
    auto entry_of = [&](int index) {
        const Node& node = nodes[static_cast<size_t>(index)];
        return entry(node.lo, node.hi);
    };
    struct Pending {
        int node;
        double entry;
    };
    Pending stack[128];
    int top = 0;
    stack[top++] = {0, entry_of(0)};
    while (top > 0) {
        const Pending p = stack[--top];
        if (!(p.entry <= limit())) continue;
        const Node& node = nodes[static_cast<size_t>(p.node)];
        if (node.count == 0) {
            Pending a = {node.first, entry_of(node.first)};
            Pending b = {node.first + 1, entry_of(node.first + 1)};
            if (b.entry > a.entry) std::swap(a, b);
            if (a.entry <= limit()) stack[top++] = a;
            if (b.entry <= limit()) stack[top++] = b;
        } else {
            for (int i = node.first; i < node.first + node.count; ++i)
                each(shapes_[static_cast<size_t>(i)]);
        }
    }
}

}  // namespace arena
