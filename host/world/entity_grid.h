// A uniform grid over x and y of entity boxes, so traces and touch tests
// visit only the entities near them. Each box sits in one layer, so a trace
// that only blocking boxes can stop never looks at the triggers piled where
// it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arena {

class EntityGrid {
public:
    // Layers, as bits: a query names the layers it wants.
    enum Layer : uint8_t { kPassive = 1, kBlocking = 2, kBrushLike = 4 };
    static constexpr uint8_t kAllLayers = kPassive | kBlocking | kBrushLike;

    // Layer 0 takes the box out of the grid.
    void update(int id, const float absmin[3], const float absmax[3], uint8_t layer = kBlocking);
    void remove(int id);
    // The layer `id` is filed in, 0 if none.
    uint8_t layer_of(int id) const {
        if (id < 0 || static_cast<size_t>(id) >= entries_.size()) return 0;
        return entries_[static_cast<size_t>(id)].layer;
    }
    // A count that grows whenever a box is filed in, moved within or taken out of one
    // of `layers`: while it stays, a query of those layers answers as it did.
    uint64_t changes(uint8_t layers) const {
        uint64_t sum = 0;
        for (int l = 0; l < kLayerCount; ++l)
            if ((layers & (1 << l)) != 0) sum += changes_[l];
        return sum;
    }
    // Ids in `layers` whose boxes overlap [mins, maxs] (touching counts), ascending.
    void query(const float mins[3], const float maxs[3], std::vector<int>& out,
               uint8_t layers = kAllLayers) const;
    // The same, for small boxes that come in runs around one place (a walker's
    // moves and probes in a frame): cheaper while nothing is filed between them.
    void query_nearby(const float mins[3], const float maxs[3], std::vector<int>& out,
                      uint8_t layers = kAllLayers) const;
    // For a box [mins, maxs] moved from `start` to `end`, within bounds [lo, hi]: the
    // ids query(lo, hi) answers, less (along a long slanted line) boxes that lie
    // well away from the path, which the moving box cannot touch.
    void query_sweep(const float start[3], const float end[3], const float mins[3],
                     const float maxs[3], const float lo[3], const float hi[3],
                     std::vector<int>& out, uint8_t layers = kAllLayers) const;
    // query_sweep's answer handed to `f` id by id, ascending; a small sweep's is read
    // straight out of the recent answer. `scratch` holds a larger sweep's. `f` must not
    // change the grid.
    template <typename F>
    void for_each_swept(const float start[3], const float end[3], const float mins[3],
                        const float maxs[3], const float lo[3], const float hi[3], uint8_t layers,
                        std::vector<int>& scratch, F&& f) const {
        bool small = true;
        for (int k = 0; k < 3; ++k)
            small = small & (lo[k] <= hi[k]) & (hi[k] - lo[k] <= kRecentMost);
        if (!small) {
            query_sweep(start, end, mins, maxs, lo, hi, scratch, layers);
            for (const int id : scratch) f(id);
            return;
        }
        if (!recent_holds(lo, hi, layers)) refresh_recent(lo, hi, layers);
        for (const Item& item : recent_)
            if (meets(item, lo, hi)) f(item.id);
    }

private:
    static constexpr int kLayerCount = 3;
    // Nearby queries no larger than this along each axis are answered from a recent
    // larger one, asked with this margin: a walker's moves and probes in a frame reach
    // a step (18) up or down and a frame's walk (16) aside.
    static constexpr float kRecentMost = 160.0f;
    static constexpr float kRecentMargin = 20.0f;
    struct Entry {
        float mins[3];
        float maxs[3];
        int cells[4];       // x0, y0, x1, y1 (inclusive)
        uint8_t layer = 0;  // 0: not filed
        bool oversized = false;
    };
    // A cell holds copies of its boxes, so a query reads one array per cell and
    // layer (the grid's arrays are cold between queries: the brush traces in
    // between take the cache).
    struct Item {
        int32_t id;
        int32_t place;  // index in places_[id]
        float mins[3];
        float maxs[3];
    };
    // Where a filed box's copy sits: the cell (index in cells_, -1: the oversized
    // list) and the index in that cell's list, so moving or unfiling a box in a
    // crowded cell does not search the cell.
    struct Place {
        int32_t cell;
        int32_t at;
    };
    struct Cell {
        int64_t key;
        std::vector<Item> items[kLayerCount];
    };
    struct Slot {
        int64_t key;
        int32_t at;  // index in cells_, -1: free slot
    };
    std::vector<Entry> entries_;              // by id
    std::vector<std::vector<Place>> places_;  // by id
    size_t filed_[kLayerCount] = {};
    uint64_t changes_[kLayerCount] = {};
    // Cells by key in an open-addressed table (a cell once made stays, empty
    // or not: a level has few).
    std::vector<Cell> cells_;
    std::vector<Slot> slots_;
    const Cell* find_cell(int64_t key) const;
    Cell& cell(int64_t key);
    std::vector<Item> oversized_[kLayerCount];
    std::vector<Item>& items_at(const Place& p, int layer) {
        return p.cell < 0 ? oversized_[layer] : cells_[static_cast<size_t>(p.cell)].items[layer];
    }
    // What a small query last asked the cells, with the boxes then, while the
    // version (counting changes) stays.
    uint64_t version_ = 0;
    mutable uint64_t recent_version_ = ~uint64_t{0};
    mutable uint8_t recent_layers_ = 0;
    mutable float recent_min_[3] = {};
    mutable float recent_max_[3] = {};
    mutable std::vector<Item> recent_;
    // A box in several cells is reported once: the query's stamp marks it.
    mutable std::vector<uint32_t> seen_;
    mutable uint32_t stamp_ = 0;

    // query_nearby for a box known to be small and finite.
    void recent_answer(const float mins[3], const float maxs[3], std::vector<int>& out,
                       uint8_t layers) const;
    bool recent_holds(const float mins[3], const float maxs[3], uint8_t layers) const {
        bool inside = recent_version_ == version_ && recent_layers_ == layers;
        for (int k = 0; k < 3; ++k)
            inside = inside & (recent_min_[k] <= mins[k]) & (maxs[k] <= recent_max_[k]);
        return inside;
    }
    // Asks the cells for a box around [mins, maxs] into recent_.
    void refresh_recent(const float mins[3], const float maxs[3], uint8_t layers) const;
    // Touching counts.
    static bool meets(const Item& item, const float mins[3], const float maxs[3]) {
        bool hit = true;
        for (int k = 0; k < 3; ++k)
            hit = hit & !(item.mins[k] > maxs[k]) & !(mins[k] > item.maxs[k]);
        return hit;
    }
    // The layers asked for that hold anything, into `wanted`; how many.
    int wanted_layers(uint8_t layers, int wanted[kLayerCount]) const;
    // A new stamp for a query whose boxes may come in several cells.
    void next_stamp() const;
    // query's walk, into ids or into copies of the boxes (for the recent answer).
    template <typename Out>
    void collect(const float mins[3], const float maxs[3], std::vector<Out>& out,
                 uint8_t layers) const;
    void file(int id, const Entry& e);
    void unfile(int id, const Entry& e);
    // The new box of `id`, in the same cells.
    void move(int id, const Entry& e);
};

}  // namespace arena
