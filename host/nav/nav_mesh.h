// Navigation: a Recast/Detour mesh of where a player's box can stand and walk,
// built once per level from the collision world, and the path queries bots ask
// of it. Points in and out are map points (Z up) at a player's feet; the turn
// into Recast's Y-up frame happens in nav/coords.h only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/collision.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;
class rcContext;
struct dtMeshTile;
struct rcConfig;

namespace arena::nav {

using Point = std::array<float, 3>;

// The player's box: radius, height, the step it walks up, the slope it walks.
constexpr float kAgentRadius = 16.0f;
constexpr float kAgentHeight = 56.0f;
constexpr float kAgentStep = 18.0f;
constexpr float kAgentSlope = 45.0f;
// A player's origin stands this far above its feet (the box's mins.z).
constexpr float kFeetBelowOrigin = 24.0f;

// Area kinds of the mesh's polygons and links, each with its own cost.
enum Area : unsigned char {
    kAreaGround = 1,
    kAreaWater = 2,
    kAreaHarm = 3,
    kAreaDrop = 4,
    kAreaTeleport = 5,
    kAreaJumpPad = 6,
};

// A one-way way between two places the floor does not join: a teleporter, a
// jump pad. Both ends are map points near the floor; each is snapped to the mesh.
struct Jump {
    Point from{}, to{};
    unsigned char area = kAreaTeleport;
};

struct Corner {
    Point at{};
    bool link = false;  // the start of a drop (or another link): walk straight on
};

struct NavStats {
    int polygons = 0;
    int drops = 0;
    int jumps = 0;  // teleporters and jump pads that joined the mesh
    int brushes = 0;
};

class NavMesh {
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Builds the mesh from the brushes whose owner passes `keep` (liquids mark
    // areas, solid brushes are the geometry), then links every ledge a player
    // can walk off and land on the mesh below. False, with a warning, when
    // nothing is walkable.
    // A brush left out (a trigger, a door's volume) is open space. Each jump
    // whose ends both lie near the mesh becomes a link too.
    bool build(const BrushWorld& world, const OwnerFilter& keep,
               const std::vector<Jump>& jumps = {});
    bool ready() const { return query_ != nullptr; }
    const NavStats& stats() const { return stats_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

    // The mesh point nearest to `feet` within `reach` sideways and one step
    // up or a player's height down; false when none is.
    bool nearest(const Point& feet, float reach, Point& out) const;
    // Corners from `from` to `to` (both snapped to the mesh), the last one `to`
    // itself; false when no path joins them.
    bool path(const Point& from, const Point& to, std::vector<Corner>& out) const;
    // Walks from `from` toward `toward` along the mesh; returns where it stops.
    Point slide(const Point& from, const Point& toward) const;
    // A point picked by `draw` (uniform numbers in [0, 1)), with the chance of
    // each polygon its share of the mesh's area, among those reachable from
    // `from`.
    bool random_reachable(const Point& from, float (*draw)(), Point& out) const;
    // The area kind of the polygon under `feet` (0 off the mesh).
    unsigned char area_at(const Point& feet) const;

private:
    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    std::unique_ptr<dtQueryFilter> filter_;
    NavStats stats_;
    std::vector<std::string> warnings_;

    struct Links {
        std::vector<float> ends;  // Recast points, start then end
        std::vector<float> radii;
        std::vector<unsigned short> flags;
        std::vector<unsigned char> areas, directions;
        std::vector<unsigned int> ids;
        std::vector<std::pair<int, int>> tiles;  // the tile of the first end
    };
    struct Tile;
    bool build_tile(rcContext& ctx, const rcConfig& tc, const std::vector<float>& verts,
                    const std::vector<int>& tris, const std::vector<const Brush*>& liquids,
                    std::vector<unsigned char>& tri_areas, Tile& tile) const;
    void add_tile(Tile& tile, const Links& links, const rcConfig& cfg);
    void find_drops(const BrushWorld& world, const OwnerFilter& keep, Links& links) const;
    void add_jumps(const std::vector<Jump>& jumps, Links& links);
    void find_tile_drops(const BrushWorld& world, const OwnerFilter& keep, const dtMeshTile& tile,
                         Links& links) const;
    void release();
};

}  // namespace arena::nav
