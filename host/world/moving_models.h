// Brush models that move as one piece (doors, platforms, buttons, trains) and
// the trigger volumes beside them. Each model keeps its brushes where the level
// put them plus an offset from there; a trace is made in the model's own frame.
// The models' boxes are filed in a grid that is touched only when one moves.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "world/collision.h"

namespace arena {

class MovingModels {
public:
    // Adds a brush (in level coordinates) to the model of `owner`.
    void add(int owner, Brush b);
    // Indexes the brushes of every model added so far and files their boxes.
    void build();

    bool has(int owner) const { return models_.count(owner) != 0; }
    void remove(int owner);
    // Moves the model to `offset` from where the level put it; the grid is
    // re-filed only when the offset changes.
    void move(int owner, const float offset[3]);
    const float* offset(int owner) const;
    // The box at the level's position; false for an unknown owner.
    bool rest_bounds(int owner, float mins[3], float maxs[3]) const;
    const BrushWorld* brushes(int owner) const;

    // Sweeps a box against the models whose owner passes `accept`, as
    // BrushWorld::trace does; a hit nearer than `hit` (or the first that
    // starts inside) replaces it.
    void trace(const float start[3], const float end[3], const float mins[3], const float maxs[3],
               const OwnerFilter& accept, TraceHit& hit, uint32_t mask = kBlocksAll) const {
        // Here, not in the call: most levels' traces meet no model.
        if (!models_.empty()) trace_models(start, end, mins, maxs, accept, hit, mask);
    }
    // Whether the box [origin + mins, origin + maxs] overlaps the model's brushes.
    bool overlaps(int owner, const float origin[3], const float mins[3], const float maxs[3]) const;
    // kSolid when an accepted model holds the point, else kEmpty.
    int32_t point_contents(const float p[3], const OwnerFilter& accept) const;

    // Owners whose current boxes overlap [mins, maxs], ascending.
    void query(const float mins[3], const float maxs[3], std::vector<int>& out) const {
        index_.query(mins, maxs, out);
    }
    // How often a box was filed again, for tests of the index.
    long refiles() const { return refiles_; }

private:
    struct Model {
        BrushWorld brushes;
        float offset[3] = {0, 0, 0};
        float rest_min[3] = {0, 0, 0};
        float rest_max[3] = {0, 0, 0};
    };
    std::map<int, Model> models_;
    EntityGrid index_;
    mutable std::vector<int> near_;
    long refiles_ = 0;

    void file(int owner, const Model& m);
    void trace_models(const float start[3], const float end[3], const float mins[3],
                      const float maxs[3], const OwnerFilter& accept, TraceHit& hit,
                      uint32_t mask) const;
};

}  // namespace arena
