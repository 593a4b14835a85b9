#include "world/entity_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace arena {

namespace {

constexpr float kCellSize = 256.0f;
// Boxes spanning more cells than this (big triggers) are kept in one list
// that every query checks, rather than in hundreds of cells.
constexpr int kMaxCells = 64;
constexpr double kCellLimit = 1 << 24;
constexpr size_t kInsertionSortMost = 16;
// A sweep over more cells than this visits only the cells along its path, with
// this margin: far more than the surface epsilon a trace may hit a box within.
constexpr int64_t kSweepCellsMost = 4;
constexpr double kSweepMargin = 1.0;
// Past this distance from the origin cells no longer follow positions one to one
// (they are clamped): such sweeps look at all the cells of their bounds.
constexpr double kSweepReach = kCellLimit * kCellSize / 2;

// floor(v / kCellSize), clamped to the limits; the quotient is exact (the size is a
// power of two), and truncating it, one less for a negative fraction, is its floor
// without the library's general rounding.
int cell_of(double v) {
    const double q = v / kCellSize;
    if (!(q > -kCellLimit)) return -static_cast<int>(kCellLimit);  // also NaN
    if (q >= kCellLimit) return static_cast<int>(kCellLimit);
    const int t = static_cast<int>(q);
    return q < t ? t - 1 : t;
}

int64_t cell_key(int x, int y) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 |
                                static_cast<uint32_t>(y));
}

bool boxes_overlap(const float a_min[3], const float a_max[3], const float b_min[3],
                   const float b_max[3]) {
    for (int k = 0; k < 3; ++k)
        if (a_min[k] > b_max[k] || b_min[k] > a_max[k]) return false;
    return true;
}

int layer_index(uint8_t layer) {
    return layer == EntityGrid::kPassive ? 0 : layer == EntityGrid::kBlocking ? 1 : 2;
}

template <typename ItemT, typename EntryT>
void set_box(ItemT& item, const EntryT& e) {
    for (int k = 0; k < 3; ++k) {
        item.mins[k] = e.mins[k];
        item.maxs[k] = e.maxs[k];
    }
}

size_t slot_of(int64_t key, size_t mask) {
    return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9e3779b97f4a7c15ull) >> 32) & mask;
}

}  // namespace

const EntityGrid::Cell* EntityGrid::find_cell(int64_t key) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t s = slot_of(key, mask);; s = (s + 1) & mask) {
        const Slot& slot = slots_[s];
        if (slot.at < 0) return nullptr;
        if (slot.key == key) return &cells_[static_cast<size_t>(slot.at)];
    }
}

EntityGrid::Cell& EntityGrid::cell(int64_t key) {
    if (Cell* found = const_cast<Cell*>(find_cell(key))) return *found;
    if (2 * (cells_.size() + 1) > slots_.size()) {  // keep the table at most half full
        const size_t size = std::max<size_t>(64, 2 * slots_.size());
        slots_.assign(size, Slot{0, -1});
        for (size_t i = 0; i < cells_.size(); ++i) {
            size_t s = slot_of(cells_[i].key, size - 1);
            while (slots_[s].at >= 0) s = (s + 1) & (size - 1);
            slots_[s] = Slot{cells_[i].key, static_cast<int32_t>(i)};
        }
    }
    const size_t mask = slots_.size() - 1;
    size_t s = slot_of(key, mask);
    while (slots_[s].at >= 0) s = (s + 1) & mask;
    slots_[s] = Slot{key, static_cast<int32_t>(cells_.size())};
    cells_.emplace_back();
    cells_.back().key = key;
    return cells_.back();
}

void EntityGrid::file(int id, const Entry& e) {
    const int l = layer_index(e.layer);
    ++filed_[l];
    std::vector<Place>& places = places_[static_cast<size_t>(id)];
    places.clear();
    Item item{id, 0, {}, {}};
    set_box(item, e);
    auto add = [&](int32_t cell_index, std::vector<Item>& items) {
        item.place = static_cast<int32_t>(places.size());
        places.push_back(Place{cell_index, static_cast<int32_t>(items.size())});
        items.push_back(item);
    };
    if (e.oversized) {
        add(-1, oversized_[l]);
        return;
    }
    for (int x = e.cells[0]; x <= e.cells[2]; ++x) {
        for (int y = e.cells[1]; y <= e.cells[3]; ++y) {
            Cell& c = cell(cell_key(x, y));
            add(static_cast<int32_t>(&c - cells_.data()), c.items[l]);
        }
    }
}

void EntityGrid::unfile(int id, const Entry& e) {
    const int l = layer_index(e.layer);
    --filed_[l];
    // Order within a list does not matter (every query sorts): the last copy
    // takes the freed spot, and its owner's place is fixed up.
    for (const Place& p : places_[static_cast<size_t>(id)]) {
        std::vector<Item>& items = items_at(p, l);
        const Item& last = items.back();
        if (last.id != id) {
            places_[static_cast<size_t>(last.id)][static_cast<size_t>(last.place)].at = p.at;
            items[static_cast<size_t>(p.at)] = last;
        }
        items.pop_back();
    }
    places_[static_cast<size_t>(id)].clear();
}

void EntityGrid::move(int id, const Entry& e) {
    const int l = layer_index(e.layer);
    for (const Place& p : places_[static_cast<size_t>(id)])
        set_box(items_at(p, l)[static_cast<size_t>(p.at)], e);
}

void EntityGrid::update(int id, const float absmin[3], const float absmax[3], uint8_t layer) {
    // Every live entity is relinked each frame, most of them where they were:
    // then nothing changes, and a recent answer stays good.
    if (id >= 0 && static_cast<size_t>(id) < entries_.size()) {
        const Entry& now = entries_[static_cast<size_t>(id)];
        if (now.layer == layer && std::memcmp(now.mins, absmin, sizeof now.mins) == 0 &&
            std::memcmp(now.maxs, absmax, sizeof now.maxs) == 0)
            return;
    }
    ++version_;
    if (layer == 0) {
        remove(id);
        return;
    }
    if (id < 0) return;
    if (static_cast<size_t>(id) >= entries_.size()) {
        entries_.resize(static_cast<size_t>(id) + 1);
        places_.resize(entries_.size());
        seen_.resize(entries_.size(), 0);
    }
    Entry& old = entries_[static_cast<size_t>(id)];
    if (old.layer != 0) ++changes_[layer_index(old.layer)];
    ++changes_[layer_index(layer)];
    Entry e;
    for (int k = 0; k < 3; ++k) {
        e.mins[k] = absmin[k];
        e.maxs[k] = absmax[k];
    }
    e.cells[0] = cell_of(absmin[0]);
    e.cells[1] = cell_of(absmin[1]);
    e.cells[2] = cell_of(absmax[0]);
    e.cells[3] = cell_of(absmax[1]);
    const int64_t span = (static_cast<int64_t>(e.cells[2]) - e.cells[0] + 1) *
                         (static_cast<int64_t>(e.cells[3]) - e.cells[1] + 1);
    e.oversized = span > kMaxCells || span <= 0;
    e.layer = layer;
    // Most moves stay within the same cells: only the box changes.
    const bool same_place = old.layer == layer && old.oversized == e.oversized &&
                            (e.oversized || std::equal(e.cells, e.cells + 4, old.cells));
    if (same_place) {
        move(id, e);
    } else {
        if (old.layer != 0) unfile(id, old);
        file(id, e);
    }
    old = e;
}

void EntityGrid::remove(int id) {
    if (id < 0 || static_cast<size_t>(id) >= entries_.size()) return;
    Entry& e = entries_[static_cast<size_t>(id)];
    if (e.layer == 0) return;
    ++version_;
    ++changes_[layer_index(e.layer)];
    unfile(id, e);
    e.layer = 0;
}

void EntityGrid::query_nearby(const float mins[3], const float maxs[3], std::vector<int>& out,
                              uint8_t layers) const {
    // A box not finite and small is answered directly.
    for (int k = 0; k < 3; ++k)
        if (!(maxs[k] - mins[k] <= kRecentMost)) return query(mins, maxs, out, layers);
    recent_answer(mins, maxs, out, layers);
}

void EntityGrid::refresh_recent(const float mins[3], const float maxs[3], uint8_t layers) const {
    for (int k = 0; k < 3; ++k) {
        recent_min_[k] = mins[k] - kRecentMargin;
        recent_max_[k] = maxs[k] + kRecentMargin;
    }
    collect(recent_min_, recent_max_, recent_, layers);
    recent_version_ = version_;
    recent_layers_ = layers;
}

void EntityGrid::recent_answer(const float mins[3], const float maxs[3], std::vector<int>& out,
                               uint8_t layers) const {
    // The answer is picked out of the last one, asked for a somewhat larger box,
    // while nothing has been filed since.
    if (!recent_holds(mins, maxs, layers)) refresh_recent(mins, maxs, layers);
    out.clear();
    for (const Item& item : recent_)
        if (meets(item, mins, maxs)) out.push_back(item.id);
}

int EntityGrid::wanted_layers(uint8_t layers, int wanted[kLayerCount]) const {
    int count = 0;
    for (int l = 0; l < kLayerCount; ++l)
        if ((layers & (1 << l)) != 0 && filed_[l] > 0) wanted[count++] = l;
    return count;
}

void EntityGrid::next_stamp() const {
    if (++stamp_ == 0) {  // wrapped: old marks could pass for this query's
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
}

void EntityGrid::query_sweep(const float start[3], const float end[3], const float mins[3],
                             const float maxs[3], const float lo[3], const float hi[3],
                             std::vector<int>& out, uint8_t layers) const {
    // Most sweeps are a walker's short moves: bounds this small span at most four
    // cells, and the recent answer may already hold them.
    bool small = true;
    for (int k = 0; k < 3 && small; ++k) small = lo[k] <= hi[k] && hi[k] - lo[k] <= kRecentMost;
    if (small) return recent_answer(lo, hi, out, layers);
    int wanted[kLayerCount];
    const int wanted_count = wanted_layers(layers, wanted);
    if (wanted_count == 0) {  // line of sight where no point entity is brush-like
        out.clear();
        return;
    }
    const int x0 = cell_of(lo[0]);
    const int y0 = cell_of(lo[1]);
    const int x1 = cell_of(hi[0]);
    const int y1 = cell_of(hi[1]);
    const int64_t columns = static_cast<int64_t>(x1) - x0 + 1;
    bool plain = columns * (static_cast<int64_t>(y1) - y0 + 1) <= kSweepCellsMost ||
                 columns > static_cast<int64_t>(cells_.size());
    for (int k = 0; k < 3 && !plain; ++k)
        plain = !(std::fabs(lo[k]) < kSweepReach && std::fabs(hi[k]) < kSweepReach);
    if (plain) return query_nearby(lo, hi, out, layers);
    out.clear();
    next_stamp();
    auto consider = [&](const std::vector<Item>& items) {
        for (const Item& item : items) {
            if (!boxes_overlap(item.mins, item.maxs, lo, hi)) continue;
            uint32_t& mark = seen_[static_cast<size_t>(item.id)];
            if (mark == stamp_) continue;
            mark = stamp_;
            out.push_back(item.id);
        }
    };
    for (int w = 0; w < wanted_count; ++w) consider(oversized_[wanted[w]]);
    const double sx = start[0], dx = static_cast<double>(end[0]) - sx;
    const double sy = start[1], dy = static_cast<double>(end[1]) - sy;
    for (int x = x0; x <= x1; ++x) {
        // When the moving box overlaps this column, and where it is along y meanwhile.
        double t0 = 0, t1 = 1;
        if (dx != 0) {
            const double left = x * static_cast<double>(kCellSize) - kSweepMargin;
            const double right = (x + 1) * static_cast<double>(kCellSize) + kSweepMargin;
            double a = (left - maxs[0] - sx) / dx;
            double b = (right - mins[0] - sx) / dx;
            if (a > b) std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1) continue;
        }
        const double ya = sy + t0 * dy, yb = sy + t1 * dy;
        const int from = std::max(y0, cell_of(std::min(ya, yb) + mins[1] - kSweepMargin));
        const int to = std::min(y1, cell_of(std::max(ya, yb) + maxs[1] + kSweepMargin));
        for (int y = from; y <= to; ++y) {
            const Cell* c = find_cell(cell_key(x, y));
            if (c == nullptr) continue;
            for (int w = 0; w < wanted_count; ++w) consider(c->items[wanted[w]]);
        }
    }
    std::sort(out.begin(), out.end());
}

namespace {

int id_of(int id) { return id; }
template <typename ItemT>
int id_of(const ItemT& item) {
    return item.id;
}

}  // namespace

template <typename Out>
void EntityGrid::collect(const float mins[3], const float maxs[3], std::vector<Out>& out,
                         uint8_t layers) const {
    auto put = [&](const Item& item) {
        if constexpr (std::is_same_v<Out, int>) {
            out.push_back(item.id);
        } else {
            out.push_back(item);
        }
    };
    out.clear();
    int wanted[kLayerCount];
    const int wanted_count = wanted_layers(layers, wanted);
    if (wanted_count == 0) return;
    const int x0 = cell_of(mins[0]);
    const int y0 = cell_of(mins[1]);
    const int x1 = cell_of(maxs[0]);
    const int y1 = cell_of(maxs[1]);
    const int64_t span = (static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(y1) - y0 + 1);
    if (span <= 0 || span > static_cast<int64_t>(cells_.size())) {
        // Walking the cells would cost more than looking at every box.
        for (size_t id = 0; id < entries_.size(); ++id) {
            const Entry& e = entries_[id];
            if ((e.layer & layers) != 0 && boxes_overlap(e.mins, e.maxs, mins, maxs)) {
                Item item{static_cast<int32_t>(id), 0, {}, {}};
                set_box(item, e);
                put(item);
            }
        }
        return;
    }
    // Only a box in several of the cells asked for can come twice.
    const bool once = span == 1;
    if (!once) next_stamp();
    uint32_t* seen = seen_.data();
    const uint32_t stamp = stamp_;
    auto consider = [&](const std::vector<Item>& items) {
        for (const Item& item : items) {
            if (!boxes_overlap(item.mins, item.maxs, mins, maxs)) continue;
            if (!once) {
                uint32_t& mark = seen[item.id];
                if (mark == stamp) continue;
                mark = stamp;
            }
            put(item);
        }
    };
    for (int w = 0; w < wanted_count; ++w) consider(oversized_[wanted[w]]);
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            const Cell* c = find_cell(cell_key(x, y));
            if (c == nullptr) continue;
            for (int w = 0; w < wanted_count; ++w) consider(c->items[wanted[w]]);
        }
    }
    // Most answers hold a handful of ids: sorting those by insertion beats a general sort.
    auto by_id = [](const Out& a, const Out& b) { return id_of(a) < id_of(b); };
    if (out.size() > kInsertionSortMost) {
        std::sort(out.begin(), out.end(), by_id);
        return;
    }
    for (size_t i = 1; i < out.size(); ++i) {
        const Out held = out[i];
        size_t j = i;
        for (; j > 0 && by_id(held, out[j - 1]); --j) out[j] = out[j - 1];
        out[j] = held;
    }
}

void EntityGrid::query(const float mins[3], const float maxs[3], std::vector<int>& out,
                       uint8_t layers) const {
    collect(mins, maxs, out, layers);
}

}  // namespace arena
