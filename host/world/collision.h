// The collision world: convex brushes built from map planes, swept-box and
// line traces against them, point contents, and the indexes that keep those
// queries cheap on large levels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_parser.h"
#include "world/brush_index.h"
#include "world/entity_grid.h"
#include "world/trace_hit.h"
#include "world/trace_memo.h"

namespace arena {

enum Contents : int32_t { kEmpty = -1, kSolid = -2, kWater = -3, kSlime = -4, kLava = -5 };

// What a solid brush stops, as hull-based servers decide it: a point (line
// traces and point-sized movers), players, creatures, other boxes. Clip
// brushes stop some boxes and no point.
enum Blocks : uint32_t {
    kBlocksPoint = 1,
    kBlocksPlayer = 2,
    kBlocksCreature = 4,
    kBlocksBox = 8,
    kBlocksAll = 15,
};

// Editors keep levels well inside this; a brush point beyond it is a mistake.
constexpr double kCoordinateLimit = 65536.0;
// More faces than any editor gives a brush; building one costs the square.
constexpr size_t kMaxBrushFaces = 128;

// A mover stops this far (along the surface normal) in front of a surface, so
// its next move never starts inside.
constexpr double kSurfaceEpsilon = 0.03125;

// Points p with dot(normal, p) <= dist are inside.
struct Plane {
    double normal[3];
    double dist;
};

struct Brush {
    std::vector<Plane> planes;  // the faces' planes, then the axial bevels box traces need
    std::vector<std::array<float, 3>> vertices;
    float mins[3] = {0, 0, 0};
    float maxs[3] = {0, 0, 0};
    int32_t contents = kSolid;     // see material_of
    uint32_t blocks = kBlocksAll;  // Blocks bits, for a solid brush
    int owner = 0;                 // entity id, 0 = world
};

// Throws MapError (at the brush or the offending face) for too few or too
// many faces, collinear face points, a point that is not a number or lies
// beyond kCoordinateLimit, an open brush or one without volume. Contents and
// blocks come from material_of.
Brush brush_from_faces(const MapBrush& b, int owner, const std::string& file);

using OwnerFilter = std::function<bool(int owner)>;

class BrushWorld {
public:
    int add(Brush b);  // returns the brush's index
    // Builds the spatial index; brushes added later are still found, by a
    // scan of just those brushes, until the next build().
    void build();

    // Sweeps the box [mins, maxs] (relative to the moving point; zeros give a
    // line) from start to end against the solid brushes that block one of
    // `mask` (Blocks bits) and whose owner passes `accept` (empty = all).
    // Liquids never block.
    // With `memo`, an answer it holds for these inputs from this world is
    // read back, and a new one kept in it.
    TraceHit trace(const float start[3], const float end[3], const float mins[3],
                   const float maxs[3], const OwnerFilter& accept = {}, uint32_t mask = kBlocksAll,
                   TraceMemo* memo = nullptr) const;

    // kSolid inside a solid brush that blocks a point, else the liquid of the
    // earliest liquid brush holding the point, else kEmpty. Surfaces count as
    // inside.
    int32_t point_contents(const float p[3], const OwnerFilter& accept = {}) const;

    // Union of the bounds of the owner's brushes; false if it has none.
    bool bounds_of_owner(int owner, float mins[3], float maxs[3]) const;

    size_t brush_count() const { return brushes_.size(); }
    const Brush& brush(int index) const { return brushes_[static_cast<size_t>(index)]; }

private:
    // Calls each(const BrushShape&) with every brush added since the last
    // build(): the index does not hold them.
    template <typename Each>
    void visit_unindexed(Each&& each) const;

    std::vector<Brush> brushes_;
    BrushIndex index_;
    size_t indexed_ = 0;
    TraceHit sweep(const float start[3], const float end[3], const float mins[3],
                   const float maxs[3], const OwnerFilter& accept, uint32_t mask,
                   TraceMemo* memo) const;

    // Changed by every add() and build(), never the same for two worlds.
    uint64_t version_ = 0;
    void new_version();
};

// Sweeps a box against one axis-aligned box (an entity). Fills `hit` and
// returns true if it strikes earlier than hit.fraction; leaves brush/owner.
bool sweep_box_vs_box(const float start[3], const float end[3], const float mins[3],
                      const float maxs[3], const float box_min[3], const float box_max[3],
                      TraceHit& hit);

}  // namespace arena
