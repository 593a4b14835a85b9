/*
 * Turns the level's brushes into a tiled Detour mesh and answers path, slide, snap and
 * random-point queries on it. A build collects player-blocking faces as triangles, voxelises them
 * tile by tile with Recast, and adds the tiles to the mesh without links. Only then can the query
 * object exist, and the search for drops and the snapping of jumps both need it. The links they
 * find are grouped by starting tile, and those tiles are removed and added again with their links
 * inside. Every public query checks query_ first, so a mesh that failed to build answers false, 0
 * or the point it was given.
 */
#include "nav/nav_mesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nav/coords.h"

namespace arena::nav {

namespace {

// Voxels: 8 units across (half the box's radius), 2 units high.
constexpr float kCellSize = 8.0f;
constexpr float kCellHeight = 2.0f;
// No cap on contour edges: long edges add vertices, and triangulating a big
// region with holes costs about the cube of its vertices.
constexpr float kMaxEdge = 0.0f;
constexpr float kMaxSimplification = 1.3f;
// Counted in cells: an isolated floor patch under 16 cells, such as 32 by 32 units, is dropped,
// and regions under 400 cells are merged into a neighbour where possible.
constexpr int kMinRegionCells = 4 * 4;
constexpr int kMergeRegionCells = 20 * 20;
// Detour's own limit for a polygon is 6, and it refuses tile data built with more.
constexpr int kVertsPerPoly = 6;
constexpr float kDetailSample = 6.0f * kCellSize;
constexpr float kDetailError = kCellHeight;
constexpr float kFaceTolerance = 0.05f;

// A ledge is sampled this often, and each sample that has floor below within
// kMaxDrop (and is not a step) becomes a one-way link.
constexpr float kDropSpacing = 64.0f;
// Measured from the box's position beyond the ledge, so a deeper fall finds no floor and gets no
// link.
constexpr float kMaxDrop = 512.0f;
// A teleporter's or jump pad's end is this near the mesh, sideways.
constexpr float kJumpReach = 64.0f;
// The mesh stops up to a radius and a cell short of the ledge; the box must clear it.
constexpr float kDropOut = 2.0f * kAgentRadius + kCellSize + 4.0f;

// A cost multiplies distance: 100 units through harm weigh as much as 2000 over ground, so a path
// takes a long way round before it crosses. None is below 1, because the search uses plain
// distance as its estimate of what remains.
constexpr float kCostGround = 1.0f;
constexpr float kCostWater = 4.0f;
constexpr float kCostHarm = 20.0f;
// Detour's filter passes only polygons that share a flag with its include mask, so a polygon or
// link with no flags would be invisible to every query.
constexpr unsigned short kFlagWalk = 1;
// A route through more polygons than this comes back cut short, and path() then rejects it because
// its last polygon is not the goal's.
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 128;
constexpr int kQueryNodes = 4096;
// Tiles of 64 by 64 cells keep each region's outline small: triangulating one
// costs about the cube of its vertices.
constexpr int kTileCells = 64;
// Detour's 32-bit polygon references: tile and polygon bits share 22.
constexpr int kRefBits = 22;
// With 14 tile bits, 8 of the 22 remain for polygons, which is 256 per tile. The other 10 bits of
// a reference are the salt, and Detour's init fails with fewer.
constexpr int kMaxTileBits = 14;

// The box is relative to the player's origin, not the feet: z runs from -24 to 32, 56 units in
// all. Trace points must therefore be raised by kFeetBelowOrigin from mesh points.
const float kPlayerMins[3] = {-kAgentRadius, -kAgentRadius, -kFeetBelowOrigin};
const float kPlayerMaxs[3] = {kAgentRadius, kAgentRadius, kAgentHeight - kFeetBelowOrigin};

struct Soup {
    std::vector<float> verts;  // Recast points
    std::vector<int> tris;
};

// The faces of a convex brush: for each plane, the brush's vertices on it,
// sorted around their centre and wound so the face looks outward.
void add_brush_faces(const Brush& b, Soup& soup) {
    for (const Plane& pl : b.planes) {
        std::vector<std::array<double, 3>> on;
        for (const auto& v : b.vertices) {
            const double d = pl.normal[0] * v[0] + pl.normal[1] * v[1] + pl.normal[2] * v[2];
            // Vertices carry rounding error, so one counts as on the plane when it is within the
            // tolerance. Planes that touch the brush only at an edge or corner give fewer than
            // three vertices and make no face.
            if (std::fabs(d - pl.dist) < kFaceTolerance) on.push_back({v[0], v[1], v[2]});
        }
        if (on.size() < 3) continue;
        double c[3] = {0, 0, 0};
        for (const auto& v : on)
            for (int i = 0; i < 3; ++i) c[i] += v[i] / static_cast<double>(on.size());
        // Two axes in the plane.
        const double* n = pl.normal;
        // The first axis points from the centre to the first vertex. If the two coincide there is
        // no direction to normalise, and the face is skipped rather than divided by zero.
        double u[3] = {on[0][0] - c[0], on[0][1] - c[1], on[0][2] - c[2]};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        if (ul == 0.0) continue;
        for (double& x : u) x /= ul;
        // w is n cross u, so u, w and the outward normal form a right-handed set. Angles growing
        // from u towards w thus run counter-clockwise seen from outside; swapping the operands
        // would turn every floor into a ceiling for Recast.
        const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                             n[0] * u[1] - n[1] * u[0]};
        auto angle = [&](const std::array<double, 3>& v) {
            const double d[3] = {v[0] - c[0], v[1] - c[1], v[2] - c[2]};
            return std::atan2(d[0] * w[0] + d[1] * w[1] + d[2] * w[2],
                              d[0] * u[0] + d[1] * u[1] + d[2] * u[2]);
        };
        // Counter-clockwise about the outward normal: the winding Recast reads as facing out.
        std::sort(on.begin(), on.end(),
                  [&](const auto& a, const auto& b2) { return angle(a) < angle(b2); });
        // Each face appends its own vertices, even when neighbouring faces share them, so its
        // indices start at the current vertex count.
        const int first = static_cast<int>(soup.verts.size() / 3);
        for (const auto& v : on) {
            const float m[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]),
                                static_cast<float>(v[2])};
            float r[3];
            to_recast(m, r);
            soup.verts.insert(soup.verts.end(), r, r + 3);
        }
        // A fan from the first vertex is enough for a convex face: n vertices give n - 2
        // triangles, so a square becomes (0, 1, 2) and (0, 2, 3), both with the face's winding.
        for (int i = 1; i + 1 < static_cast<int>(on.size()); ++i) {
            // Recast's walkable test takes cross(v1 - v0, v2 - v0) as the normal.
            soup.tris.push_back(first);
            soup.tris.push_back(first + i);
            soup.tris.push_back(first + i + 1);
        }
    }
}

// Recast objects must go back through their matching rcFree function, not delete. Taking the
// function as a template argument keeps the deleter empty, and any early return in build_tile then
// frees what was allocated.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, Freer<rcHeightfield, rcFreeHeightField>>;
using Compact =
    std::unique_ptr<rcCompactHeightfield, Freer<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using Contours = std::unique_ptr<rcContourSet, Freer<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, Freer<rcPolyMesh, rcFreePolyMesh>>;
using Detail = std::unique_ptr<rcPolyMeshDetail, Freer<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// Expects centre already in Recast's frame and shifts it in place, so it must be filled afresh
// before each call. With up 18 and down 56, the centre moves by -19 and the half height is 37,
// which covers exactly 56 below to 18 above the original point.
void map_extents(float reach_side, float up, float down, float centre[3], float half[3]) {
    // Recast queries take a centre and half extents; ours reach further down than up.
    centre[1] += (up - down) * 0.5f;
    half[0] = half[2] = reach_side;
    half[1] = (up + down) * 0.5f;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// dtQueryFilter, and unique_ptr needs the full type to destroy it.
NavMesh::NavMesh() = default;
NavMesh::~NavMesh() { release(); }

// The query goes first because it points into the mesh. Both Detour functions accept null, so this
// can run on an empty or half-built object. The null query_ it leaves is what ready() and the
// queries test.
void NavMesh::release() {
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
    query_ = nullptr;
    mesh_ = nullptr;
}

// The Recast output of one tile, kept until the end of build so that add_tile can run on it a
// second time once the links are known.
struct NavMesh::Tile {
    int x = 0, y = 0;
    PolyMesh poly;
    Detail detail;
};

// Replaces any earlier mesh. Each false return leaves the object empty with a warning added; true
// can also come with warnings, since a tile that fails is left out and the rest goes on.
bool NavMesh::build(const BrushWorld& world, const OwnerFilter& keep,
                    const std::vector<Jump>& jumps) {
    release();
    warnings_.clear();
    stats_ = {};
    Soup soup;
    std::vector<const Brush*> liquids;
    for (size_t i = 0; i < world.brush_count(); ++i) {
        const Brush& b = world.brush(static_cast<int>(i));
        if (!keep(b.owner)) continue;
        ++stats_.brushes;
        // Everything that is not solid is treated as a liquid: it adds no geometry and only marks
        // areas later. A solid that does not block players is counted but otherwise ignored.
        if (b.contents != kSolid)
            liquids.push_back(&b);
        else if ((b.blocks & kBlocksPlayer) != 0)  // clip brushes too; not those players pass
            add_brush_faces(b, soup);
    }
    const int nverts = static_cast<int>(soup.verts.size() / 3);
    if (soup.tris.empty()) {
        warnings_.push_back("the level has no solid brushes to walk on");
        return false;
    }

    rcConfig cfg{};
    cfg.cs = kCellSize;
    cfg.ch = kCellHeight;
    cfg.walkableSlopeAngle = kAgentSlope;
    // Rounding goes against the player each time, so the mesh never promises more than the box can
    // do: height 56 / 2 gives 28 cells, step 18 / 2 gives 9, radius 16 / 8 gives 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(kAgentHeight / kCellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(kAgentStep / kCellHeight));
    cfg.walkableRadius = static_cast<int>(std::ceil(kAgentRadius / kCellSize));
    cfg.maxEdgeLen = static_cast<int>(kMaxEdge / kCellSize);
    cfg.maxSimplificationError = kMaxSimplification;
    cfg.minRegionArea = kMinRegionCells;
    cfg.mergeRegionArea = kMergeRegionCells;
    cfg.maxVertsPerPoly = kVertsPerPoly;
    cfg.detailSampleDist = kDetailSample;
    cfg.detailSampleMaxError = kDetailError;
    cfg.tileSize = kTileCells;
    // Each tile is voxelised with a margin of 2 + 3 = 5 cells, so erosion and regions at its edge
    // see the neighbour's geometry and both sides agree. The grid is then 64 + 10 = 74 cells wide,
    // and the margin is cut off again in the contours.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;
    float bmin[3], bmax[3];
    rcCalcBounds(soup.verts.data(), nverts, bmin, bmax);
    // Room above the highest floor for a player to stand.
    bmax[1] += kAgentHeight;
    int grid_w = 0, grid_h = 0;
    rcCalcGridSize(bmin, bmax, cfg.cs, &grid_w, &grid_h);
    // Rounds up so a partly filled last tile still counts: 130 cells need (130 + 63) / 64 = 3
    // tiles.
    const int tiles_x = (grid_w + kTileCells - 1) / kTileCells;
    const int tiles_y = (grid_h + kTileCells - 1) / kTileCells;
    int tile_bits = 0;
    while ((1 << tile_bits) < tiles_x * tiles_y) ++tile_bits;
    if (tile_bits > kMaxTileBits) {
        warnings_.push_back("the level is too large for a navigation mesh");
        return false;
    }
    const float tile_side = static_cast<float>(kTileCells) * cfg.cs;
    dtNavMeshParams params{};
    std::memcpy(params.orig, bmin, sizeof params.orig);
    params.tileWidth = params.tileHeight = tile_side;
    // Tile and polygon limits are powers of two sharing 22 bits. A level of 5 by 4 tiles needs 5
    // bits for its 20 tiles, giving 32 tile slots and 2^17 polygons per tile.
    params.maxTiles = 1 << tile_bits;
    params.maxPolys = 1 << (kRefBits - tile_bits);
    mesh_ = dtAllocNavMesh();
    if (mesh_ == nullptr || dtStatusFailed(mesh_->init(&params))) {
        release();
        warnings_.push_back("the navigation mesh could not be made");
        return false;
    }

    // Each brush's triangles and box, so a tile rasterises only what reaches it.
    struct Piece {
        float lo[2], hi[2];  // Recast x and z
        int first, count;
    };
    std::vector<Piece> pieces;
    // Each piece holds a single triangle: first is a triangle number, not an offset into tris, and
    // count is 1. The box starts inside out so that the first vertex sets all four sides.
    for (size_t t = 0; t < soup.tris.size() / 3; ++t) {
        Piece piece{{1e30f, 1e30f}, {-1e30f, -1e30f}, static_cast<int>(t), 1};
        for (int k = 0; k < 3; ++k) {
            const float* v = &soup.verts[static_cast<size_t>(soup.tris[t * 3 + k]) * 3];
            piece.lo[0] = std::min(piece.lo[0], v[0]);
            piece.hi[0] = std::max(piece.hi[0], v[0]);
            piece.lo[1] = std::min(piece.lo[1], v[2]);
            piece.hi[1] = std::max(piece.hi[1], v[2]);
        }
        pieces.push_back(piece);
    }

    rcContext ctx(false);
    std::vector<Tile> tiles;
    std::vector<int> tile_tris;
    std::vector<unsigned char> tri_areas;
    for (int ty = 0; ty < tiles_y; ++ty)
        for (int tx = 0; tx < tiles_x; ++tx) {
            rcConfig tc = cfg;
            std::memcpy(tc.bmin, bmin, sizeof tc.bmin);
            std::memcpy(tc.bmax, bmax, sizeof tc.bmax);
            const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
            // The bounds must match the grid size set in cfg. For tx = 1 and a level starting at
            // 0, x runs from 512 - 40 = 472 to 1024 + 40 = 1064, and 592 / 8 is the expected 74
            // cells.
            tc.bmin[0] = bmin[0] + static_cast<float>(tx) * tile_side - border;
            tc.bmin[2] = bmin[2] + static_cast<float>(ty) * tile_side - border;
            tc.bmax[0] = bmin[0] + static_cast<float>(tx + 1) * tile_side + border;
            tc.bmax[2] = bmin[2] + static_cast<float>(ty + 1) * tile_side + border;
            tile_tris.clear();
            for (const Piece& piece : pieces) {
                // Triangles that merely touch the margin are kept, as the comparisons are strict.
                // One that spans several tiles is rasterised in each, clipped there by Recast.
                if (piece.hi[0] < tc.bmin[0] || piece.lo[0] > tc.bmax[0] ||
                    piece.hi[1] < tc.bmin[2] || piece.lo[1] > tc.bmax[2])
                    continue;
                for (int k = 0; k < 3 * piece.count; ++k)
                    tile_tris.push_back(soup.tris[static_cast<size_t>(piece.first * 3 + k)]);
            }
            const int ntris = static_cast<int>(tile_tris.size() / 3);
            if (ntris == 0) continue;
            Tile tile;
            tile.x = tx;
            tile.y = ty;
            if (!build_tile(ctx, tc, soup.verts, tile_tris, liquids, tri_areas, tile)) {
                warnings_.push_back("a part of the level's floor could not be made a mesh");
                continue;
            }
            if (tile.poly->npolys > 0) tiles.push_back(std::move(tile));
        }
    // First pass, without links: the ledge search walks the finished tiles and snaps its landings
    // through the query.
    for (Tile& tile : tiles) add_tile(tile, Links{}, cfg);
    for (const Tile& tile : tiles) stats_.polygons += tile.poly->npolys;
    if (stats_.polygons == 0) {
        release();
        warnings_.push_back("the level has no floor a player can stand on");
        return false;
    }
    query_ = dtAllocNavMeshQuery();
    if (query_ == nullptr || dtStatusFailed(query_->init(mesh_, kQueryNodes))) {
        release();
        warnings_.push_back("the navigation mesh could not be queried");
        return false;
    }
    // Made before the link search, because nearest() and area_at() pass the filter on to Detour.
    filter_ = std::make_unique<dtQueryFilter>();
    filter_->setAreaCost(kAreaGround, kCostGround);
    filter_->setAreaCost(kAreaWater, kCostWater);
    filter_->setAreaCost(kAreaHarm, kCostHarm);
    filter_->setAreaCost(kAreaDrop, kCostGround);
    filter_->setAreaCost(kAreaTeleport, kCostGround);
    filter_->setAreaCost(kAreaJumpPad, kCostGround);

    // Links start in the tile that holds their first end: those tiles are made again.
    Links all;
    // Drops must be found before jumps are added, since the drop count is simply the number of
    // links at this moment.
    find_drops(world, keep, all);
    stats_.drops = static_cast<int>(all.radii.size());
    add_jumps(jumps, all);
    for (Tile& tile : tiles) {
        Links mine;
        for (size_t k = 0; k < all.radii.size(); ++k) {
            if (all.tiles[k] != std::pair<int, int>{tile.x, tile.y}) continue;
            // The arrays in Links run in parallel, one entry per link, except ends, which holds
            // six floats: link k starts at k * 6 and its landing at k * 6 + 3.
            const float* a = &all.ends[k * 6];
            mine.ends.insert(mine.ends.end(), a, a + 6);
            mine.radii.push_back(all.radii[k]);
            mine.flags.push_back(all.flags[k]);
            mine.areas.push_back(all.areas[k]);
            mine.directions.push_back(all.directions[k]);
            mine.ids.push_back(all.ids[k]);
            mine.tiles.push_back(all.tiles[k]);
        }
        if (mine.radii.empty()) continue;
        // Detour takes no second tile at an occupied position, so the old one goes first. This
        // invalidates polygon references into it, which is harmless here because links store
        // points and tile coordinates, not references.
        mesh_->removeTile(mesh_->getTileRefAt(tile.x, tile.y, 0), nullptr, nullptr);
        add_tile(tile, mine, cfg);
    }
    return true;
}

// Runs Recast's whole pipeline for one tile and fills tile.poly and tile.detail. It returns false
// as soon as a stage fails, and the caller then discards the tile. Success can still mean zero
// polygons, for example where there are only walls.
bool NavMesh::build_tile(rcContext& ctx, const rcConfig& tc, const std::vector<float>& verts,
                         const std::vector<int>& tris, const std::vector<const Brush*>& liquids,
                         std::vector<unsigned char>& tri_areas, Tile& tile) const {
    const int nverts = static_cast<int>(verts.size() / 3);
    const int ntris = static_cast<int>(tris.size() / 3);
    Heightfield solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, tc.width, tc.height, tc.bmin, tc.bmax, tc.cs, tc.ch))
        return false;
    // Recast writes only the walkable entries, so the buffer shared between tiles must be zeroed
    // each time or old marks would carry over.
    tri_areas.assign(static_cast<size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, tc.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris,
                            tri_areas.data());
    // Steep triangles go in as well, with area 0: they are not walkable but still block and limit
    // headroom.
    if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), tri_areas.data(), ntris,
                              *solid, tc.walkableClimb))
        return false;
    // The order matters. The first filter makes low obstacles such as stair edges walkable, and
    // the ledge filter must come after it to take back spans beside a fall; the last removes floor
    // with less than 28 cells of headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, tc.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, tc.walkableHeight, tc.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, tc.walkableHeight, *solid);
    Compact chf(rcAllocCompactHeightfield());
    if (!chf ||
        !rcBuildCompactHeightfield(&ctx, tc.walkableHeight, tc.walkableClimb, *solid, *chf) ||
        !rcErodeWalkableArea(&ctx, tc.walkableRadius, *chf))
        return false;
    solid.reset();
    for (const Brush* b : liquids) {
        // Recast's z is minus the map's y, so the y bounds swap: y from 10 to 50 becomes z from
        // -50 to -10. The bottom is lowered by two cells to catch the floor beneath the liquid.
        // The top is lowered by 1 so a floor level with the surface stays ground: counted from the
        // grid's base, a surface at 64 gives 63 / 2 = cell 31, while that floor is cell 32.
        const float lo[3] = {b->mins[0], b->maxs[1], b->mins[2] - 2 * kCellHeight};
        const float hi[3] = {b->maxs[0], b->mins[1], b->maxs[2] - 1.0f};
        float rlo[3], rhi[3];
        to_recast(lo, rlo);
        to_recast(hi, rhi);
        // Marks the brush's bounding box, whatever its shape. Only spans still walkable change,
        // and where liquids overlap the later brush wins. It has to precede the regions, which are
        // split where the area changes.
        rcMarkBoxArea(&ctx, rlo, rhi, b->contents == kWater ? kAreaWater : kAreaHarm, *chf);
    }
    Contours cset(rcAllocContourSet());
    tile.poly.reset(rcAllocPolyMesh());
    tile.detail.reset(rcAllocPolyMeshDetail());
    // The stages run left to right inside this condition, each using the previous one's result,
    // and the first failure stops the rest.
    if (!cset || !tile.poly || !tile.detail || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, tc.borderSize, tc.minRegionArea, tc.mergeRegionArea) ||
        !rcBuildContours(&ctx, *chf, tc.maxSimplificationError, tc.maxEdgeLen, *cset) ||
        !rcBuildPolyMesh(&ctx, *cset, tc.maxVertsPerPoly, *tile.poly) ||
        !rcBuildPolyMeshDetail(&ctx, *tile.poly, *chf, tc.detailSampleDist, tc.detailSampleMaxError,
                               *tile.detail))
        return false;
    rcPolyMesh& pm = *tile.poly;
    for (int i = 0; i < pm.npolys; ++i) {
        // Recast's generic walkable value becomes our ground kind, which the cost table and the
        // ledge search rely on; liquid kinds pass through unchanged.
        if (pm.areas[i] == RC_WALKABLE_AREA) pm.areas[i] = kAreaGround;
        pm.flags[i] = kFlagWalk;
    }
    return true;
}

// Called once per tile without links and again for tiles where links start. Detour copies
// everything into one block, so the tile and link arrays are only read and stay usable afterwards.
void NavMesh::add_tile(Tile& tile, const Links& links, const rcConfig& cfg) {
    const rcPolyMesh& pm = *tile.poly;
    const rcPolyMeshDetail& dm = *tile.detail;
    dtNavMeshCreateParams p{};
    p.verts = pm.verts;
    p.vertCount = pm.nverts;
    p.polys = pm.polys;
    p.polyAreas = pm.areas;
    p.polyFlags = pm.flags;
    p.polyCount = pm.npolys;
    p.nvp = pm.nvp;
    p.detailMeshes = dm.meshes;
    p.detailVerts = dm.verts;
    p.detailVertsCount = dm.nverts;
    p.detailTris = dm.tris;
    p.detailTriCount = dm.ntris;
    p.offMeshConVerts = links.ends.data();
    p.offMeshConRad = links.radii.data();
    p.offMeshConFlags = links.flags.data();
    p.offMeshConAreas = links.areas.data();
    p.offMeshConDir = links.directions.data();
    p.offMeshConUserID = links.ids.data();
    p.offMeshConCount = static_cast<int>(links.radii.size());
    // These three are in world units, unlike the cell counts of the same name in rcConfig.
    p.walkableHeight = kAgentHeight;
    p.walkableRadius = kAgentRadius;
    p.walkableClimb = kAgentStep;
    p.tileX = tile.x;
    p.tileY = tile.y;
    std::memcpy(p.bmin, pm.bmin, sizeof p.bmin);
    std::memcpy(p.bmax, pm.bmax, sizeof p.bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) {
        warnings_.push_back("a part of the navigation mesh has too many vertices");
        return;
    }
    // With DT_TILE_FREE_DATA the mesh owns the block once addTile succeeds and frees it on
    // removal. On failure it is still ours to free.
    if (dtStatusFailed(mesh_->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFree(data);
        warnings_.push_back("a part of the navigation mesh could not be added");
    }
}

void NavMesh::find_drops(const BrushWorld& world, const OwnerFilter& keep, Links& links) const {
    const dtNavMesh& m = *mesh_;
    for (int ti = 0; ti < m.getMaxTiles(); ++ti) {
        const dtMeshTile* tile = m.getTile(ti);
        // The mesh has slots for a power of two of tiles, and unused ones have no header.
        if (tile == nullptr || tile->header == nullptr) continue;
        find_tile_drops(world, keep, *tile, links);
    }
}

// Samples each open edge of each ground polygon, pushes the player's box out over it and lets it
// fall. A link is recorded only where both traces and the landing checks succeed. Water and harm
// polygons are not used as starting points.
void NavMesh::find_tile_drops(const BrushWorld& world, const OwnerFilter& keep,
                              const dtMeshTile& tile, Links& links) const {
    for (int pi = 0; pi < tile.header->polyCount; ++pi) {
        const dtPoly& poly = tile.polys[pi];
        if (poly.getType() != DT_POLYTYPE_GROUND || poly.getArea() != kAreaGround) continue;
        float centre[3] = {0, 0, 0};
        for (int j = 0; j < poly.vertCount; ++j)
            for (int k = 0; k < 3; ++k)
                centre[k] += tile.verts[poly.verts[j] * 3 + k] / static_cast<float>(poly.vertCount);
        const Point c = from_recast(centre);
        for (int j = 0; j < poly.vertCount; ++j) {
            // Only edges with nothing beyond; DT_EXT_LINK marks one to the next tile.
            if (poly.neis[j] != 0) continue;
            const Point a = from_recast(&tile.verts[poly.verts[j] * 3]);
            const Point b = from_recast(&tile.verts[poly.verts[(j + 1) % poly.vertCount] * 3]);
            const float ex = b[0] - a[0], ey = b[1] - a[1];
            const float len = std::sqrt(ex * ex + ey * ey);
            if (len < 1.0f) continue;
            // A perpendicular to the edge, flipped if it points towards the polygon's centre. For
            // an edge from (0, 0) to (64, 0) with centre (32, -20), the first guess (0, -1) gives
            // a dot product of -20 and becomes (0, 1).
            float nx = ey / len, ny = -ex / len;
            const float mx = (a[0] + b[0]) * 0.5f - c[0], my = (a[1] + b[1]) * 0.5f - c[1];
            if (nx * mx + ny * my < 0) {
                nx = -nx;
                ny = -ny;
            }
            // Samples sit in the middle of equal parts, and a short edge still gets one: 200 units
            // give 3 samples, at 1/6, 1/2 and 5/6 of the length.
            const int samples = std::max(1, static_cast<int>(std::round(len / kDropSpacing)));
            for (int s = 0; s < samples; ++s) {
                const float t = (static_cast<float>(s) + 0.5f) / static_cast<float>(samples);
                const Point edge = {a[0] + ex * t, a[1] + ey * t, a[2] + (b[2] - a[2]) * t};
                // Lifted from feet to origin, plus one unit so that the box does not start in
                // contact with the floor.
                const float from[3] = {edge[0], edge[1], edge[2] + kFeetBelowOrigin + 1.0f};
                const float out[3] = {from[0] + nx * kDropOut, from[1] + ny * kDropOut, from[2]};
                const TraceHit side =
                    world.trace(from, out, kPlayerMins, kPlayerMaxs, keep, kBlocksPlayer);
                // An open edge may face a wall as well as a fall; a box that cannot get all the
                // way out means no ledge here.
                if (side.fraction < 1.0f || side.start_solid) continue;
                const float down[3] = {out[0], out[1], out[2] - kMaxDrop};
                const TraceHit fall =
                    world.trace(out, down, kPlayerMins, kPlayerMaxs, keep, kBlocksPlayer);
                if (fall.fraction >= 1.0f || fall.start_solid) continue;
                const Point land = {fall.end[0], fall.end[1], fall.end[2] - kFeetBelowOrigin};
                // A difference the player can step needs no link: from 128 down to 112 is 16 and
                // skipped, down to 96 is 32 and kept.
                if (edge[2] - land[2] <= kAgentStep) continue;
                Point on{};
                // The landing has to be plain ground within 24 units sideways, so no drop leads
                // into water or harm.
                if (!nearest(land, kAgentRadius * 1.5f, on) || area_at(on) != kAreaGround) continue;
                // nearest() looks up to 56 units down and could pick a floor below the one the box
                // landed on, so the heights are compared too.
                if (std::fabs(on[2] - land[2]) > kAgentStep) continue;
                float ra[3], rb[3];
                to_recast(edge.data(), ra);
                to_recast(on.data(), rb);
                links.ends.insert(links.ends.end(), ra, ra + 3);
                links.ends.insert(links.ends.end(), rb, rb + 3);
                links.radii.push_back(kAgentRadius);
                links.flags.push_back(kFlagWalk);
                links.areas.push_back(kAreaDrop);
                // 0 makes the link one-way; Detour's two-way flag would let bots walk back up the
                // drop.
                links.directions.push_back(0);
                links.ids.push_back(static_cast<unsigned int>(links.ids.size()));
                links.tiles.push_back({tile.header->x, tile.header->y});
            }
        }
    }
}

// Snaps both ends to the mesh and silently skips a jump when either finds no polygon. A successful
// status is not enough, since Detour also reports success with reference 0 when nothing is in
// reach.
void NavMesh::add_jumps(const std::vector<Jump>& jumps, Links& links) {
    for (const Jump& j : jumps) {
        float c[3], half[3], a[3], b[3];
        to_recast(j.from.data(), c);
        map_extents(kJumpReach, kAgentStep, kAgentHeight, c, half);
        dtPolyRef from = 0, to = 0;
        if (dtStatusFailed(query_->findNearestPoly(c, half, filter_.get(), &from, a)) || from == 0)
            continue;
        to_recast(j.to.data(), c);
        map_extents(kJumpReach, kAgentStep, kAgentHeight, c, half);
        if (dtStatusFailed(query_->findNearestPoly(c, half, filter_.get(), &to, b)) || to == 0)
            continue;
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        // The tile is taken from the snapped start polygon, because build() hands each link to the
        // tile with these coordinates.
        if (dtStatusFailed(mesh_->getTileAndPolyByRef(from, &tile, &poly))) continue;
        links.ends.insert(links.ends.end(), a, a + 3);
        links.ends.insert(links.ends.end(), b, b + 3);
        links.radii.push_back(kAgentRadius);
        links.flags.push_back(kFlagWalk);
        links.areas.push_back(j.area);
        links.directions.push_back(0);
        links.ids.push_back(static_cast<unsigned int>(links.ids.size()));
        links.tiles.push_back({tile->header->x, tile->header->y});
        ++stats_.jumps;
    }
}

// out is written only on success. find_tile_drops also calls this during build, once the query and
// filter exist.
bool NavMesh::nearest(const Point& feet, float reach, Point& out) const {
    if (query_ == nullptr) return false;
    float c[3], half[3];
    to_recast(feet.data(), c);
    map_extents(reach, kAgentStep, kAgentHeight, c, half);
    dtPolyRef ref = 0;
    float at[3];
    if (dtStatusFailed(query_->findNearestPoly(c, half, filter_.get(), &ref, at)) || ref == 0)
        return false;
    out = from_recast(at);
    return true;
}

namespace {

// The shared snap for the queries below, reaching 64 units sideways. at is set only when the
// result is not 0, and callers check query_ before they dereference it.
dtPolyRef poly_at(const dtNavMeshQuery& q, const dtQueryFilter& f, const Point& feet, float at[3]) {
    float c[3], half[3];
    to_recast(feet.data(), c);
    map_extents(kAgentRadius * 4, kAgentStep, kAgentHeight, c, half);
    dtPolyRef ref = 0;
    if (dtStatusFailed(q.findNearestPoly(c, half, &f, &ref, at))) return 0;
    return ref;
}

}  // namespace

// out is cleared first and filled last, so it is empty whenever the result is false. The first
// corner is the snapped start.
bool NavMesh::path(const Point& from, const Point& to, std::vector<Corner>& out) const {
    out.clear();
    if (query_ == nullptr) return false;
    float a[3], b[3];
    const dtPolyRef start = poly_at(*query_, *filter_, from, a);
    const dtPolyRef end = poly_at(*query_, *filter_, to, b);
    if (start == 0 || end == 0) return false;
    dtPolyRef polys[kMaxPathPolys];
    int count = 0;
    // Detour reports success for a partial path that ends as near as it could get, so only a last
    // polygon equal to the goal's proves that the two points are joined.
    if (dtStatusFailed(
            query_->findPath(start, end, a, b, filter_.get(), polys, &count, kMaxPathPolys)) ||
        count == 0 || polys[count - 1] != end)
        return false;
    float corners[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    int ncorners = 0;
    if (dtStatusFailed(query_->findStraightPath(a, b, polys, count, corners, flags, nullptr,
                                                &ncorners, kMaxCorners)))
        return false;
    for (int i = 0; i < ncorners; ++i)
        out.push_back(
            {from_recast(&corners[i * 3]), (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0});
    return !out.empty();
}

// Returns from unchanged when there is no mesh, no polygon near it, or the move fails. toward is
// not snapped and may lie off the mesh; the move stops at the mesh's edge and does not follow
// links.
Point NavMesh::slide(const Point& from, const Point& toward) const {
    if (query_ == nullptr) return from;
    float a[3], b[3], result[3];
    const dtPolyRef start = poly_at(*query_, *filter_, from, a);
    if (start == 0) return from;
    to_recast(toward.data(), b);
    dtPolyRef visited[16];
    int nvisited = 0;
    if (dtStatusFailed(
            query_->moveAlongSurface(start, a, b, filter_.get(), result, visited, &nvisited, 16)))
        return from;
    return from_recast(result);
}

// The circle's radius is far larger than a level, so reachability alone limits the choice. draw is
// a plain function without context; LentRandom::draw fits, but gives 0 each time unless a
// LentRandom is in scope.
bool NavMesh::random_reachable(const Point& from, float (*draw)(), Point& out) const {
    if (query_ == nullptr) return false;
    float a[3], at[3];
    const dtPolyRef start = poly_at(*query_, *filter_, from, a);
    if (start == 0) return false;
    dtPolyRef ref = 0;
    constexpr float kFar = 1e6f;
    if (dtStatusFailed(
            query_->findRandomPointAroundCircle(start, a, kFar, filter_.get(), draw, &ref, at)) ||
        ref == 0)
        return false;
    out = from_recast(at);
    return true;
}

// Uses the nearest polygon within poly_at's reach, so a point slightly off the mesh still gets a
// kind. 0 is free to mean none because the Area values start at 1.
unsigned char NavMesh::area_at(const Point& feet) const {
    if (query_ == nullptr) return 0;
    float at[3];
    const dtPolyRef ref = poly_at(*query_, *filter_, feet, at);
    if (ref == 0) return 0;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(mesh_->getTileAndPolyByRef(ref, &tile, &poly))) return 0;
    return poly->getArea();
}

}  // namespace arena::nav
