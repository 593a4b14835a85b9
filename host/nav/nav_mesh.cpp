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
constexpr float kMaxEdge = 96.0f;
constexpr float kMaxSimplification = 1.3f;
constexpr int kMinRegionCells = 8 * 8;
constexpr int kMergeRegionCells = 20 * 20;
constexpr int kVertsPerPoly = 6;
constexpr float kDetailSample = 6.0f * kCellSize;
constexpr float kDetailError = kCellHeight;
constexpr float kFaceTolerance = 0.05f;

// A ledge is sampled this often, and each sample that has floor below within
// kMaxDrop (and is not a step) becomes a one-way link.
constexpr float kDropSpacing = 64.0f;
constexpr float kMaxDrop = 512.0f;
// The mesh stops up to a radius and a cell short of the ledge; the box must clear it.
constexpr float kDropOut = 2.0f * kAgentRadius + kCellSize + 4.0f;

constexpr float kCostGround = 1.0f;
constexpr float kCostWater = 4.0f;
constexpr float kCostHarm = 20.0f;
constexpr unsigned short kFlagWalk = 1;
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 128;
constexpr int kQueryNodes = 4096;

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
            if (std::fabs(d - pl.dist) < kFaceTolerance) on.push_back({v[0], v[1], v[2]});
        }
        if (on.size() < 3) continue;
        double c[3] = {0, 0, 0};
        for (const auto& v : on)
            for (int i = 0; i < 3; ++i) c[i] += v[i] / static_cast<double>(on.size());
        // Two axes in the plane.
        const double* n = pl.normal;
        double u[3] = {on[0][0] - c[0], on[0][1] - c[1], on[0][2] - c[2]};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        if (ul == 0.0) continue;
        for (double& x : u) x /= ul;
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
        const int first = static_cast<int>(soup.verts.size() / 3);
        for (const auto& v : on) {
            const float m[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]),
                                static_cast<float>(v[2])};
            float r[3];
            to_recast(m, r);
            soup.verts.insert(soup.verts.end(), r, r + 3);
        }
        for (int i = 1; i + 1 < static_cast<int>(on.size()); ++i) {
            // Recast's walkable test takes cross(v1 - v0, v2 - v0) as the normal.
            soup.tris.push_back(first);
            soup.tris.push_back(first + i);
            soup.tris.push_back(first + i + 1);
        }
    }
}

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

void map_extents(float reach_side, float up, float down, float centre[3], float half[3]) {
    // Recast queries take a centre and half extents; ours reach further down than up.
    centre[1] += (up - down) * 0.5f;
    half[0] = half[2] = reach_side;
    half[1] = (up + down) * 0.5f;
}

}  // namespace

NavMesh::NavMesh() = default;
NavMesh::~NavMesh() { release(); }

void NavMesh::release() {
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
    query_ = nullptr;
    mesh_ = nullptr;
}

bool NavMesh::build(const BrushWorld& world, const OwnerFilter& keep) {
    release();
    warnings_.clear();
    stats_ = {};
    Soup soup;
    std::vector<const Brush*> liquids;
    for (size_t i = 0; i < world.brush_count(); ++i) {
        const Brush& b = world.brush(static_cast<int>(i));
        if (!keep(b.owner)) continue;
        ++stats_.brushes;
        if (b.contents != kSolid)
            liquids.push_back(&b);
        else if ((b.blocks & kBlocksPlayer) != 0)  // clip brushes too; not those players pass
            add_brush_faces(b, soup);
    }
    const int nverts = static_cast<int>(soup.verts.size() / 3);
    const int ntris = static_cast<int>(soup.tris.size() / 3);
    if (ntris == 0) {
        warnings_.push_back("the level has no solid brushes to walk on");
        return false;
    }

    rcConfig cfg{};
    cfg.cs = kCellSize;
    cfg.ch = kCellHeight;
    cfg.walkableSlopeAngle = kAgentSlope;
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
    rcCalcBounds(soup.verts.data(), nverts, cfg.bmin, cfg.bmax);
    // Room above the highest floor for a player to stand.
    cfg.bmax[1] += kAgentHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcContext ctx(false);
    Heightfield solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch)) {
        warnings_.push_back("the level is too large for a navigation mesh");
        return false;
    }
    std::vector<unsigned char> tri_areas(static_cast<size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, soup.verts.data(), nverts,
                            soup.tris.data(), ntris, tri_areas.data());
    if (!rcRasterizeTriangles(&ctx, soup.verts.data(), nverts, soup.tris.data(), tri_areas.data(),
                              ntris, *solid, cfg.walkableClimb)) {
        warnings_.push_back("the level's brushes could not be rasterised");
        return false;
    }
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    Compact chf(rcAllocCompactHeightfield());
    if (!chf ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
        warnings_.push_back("the level's floor could not be compacted");
        return false;
    }
    solid.reset();
    for (const Brush* b : liquids) {
        const float lo[3] = {b->mins[0], b->maxs[1], b->mins[2] - 2 * kCellHeight};
        const float hi[3] = {b->maxs[0], b->mins[1], b->maxs[2] - 1.0f};
        float bmin[3], bmax[3];
        to_recast(lo, bmin);
        to_recast(hi, bmax);
        const unsigned char area = b->contents == kWater ? kAreaWater : kAreaHarm;
        rcMarkBoxArea(&ctx, bmin, bmax, area, *chf);
    }
    Contours cset(rcAllocContourSet());
    PolyMesh pmesh(rcAllocPolyMesh());
    Detail dmesh(rcAllocPolyMeshDetail());
    if (!cset || !pmesh || !dmesh || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) ||
        !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) ||
        !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                               *dmesh)) {
        warnings_.push_back("the navigation mesh could not be built from the level's floor");
        return false;
    }
    if (pmesh->npolys == 0) {
        warnings_.push_back("the level has no floor a player can stand on");
        return false;
    }
    for (int i = 0; i < pmesh->npolys; ++i) {
        if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->areas[i] = kAreaGround;
        pmesh->flags[i] = kFlagWalk;
    }
    stats_.polygons = pmesh->npolys;

    auto make = [&](const Links& links) {
        dtNavMeshCreateParams p{};
        p.verts = pmesh->verts;
        p.vertCount = pmesh->nverts;
        p.polys = pmesh->polys;
        p.polyAreas = pmesh->areas;
        p.polyFlags = pmesh->flags;
        p.polyCount = pmesh->npolys;
        p.nvp = pmesh->nvp;
        p.detailMeshes = dmesh->meshes;
        p.detailVerts = dmesh->verts;
        p.detailVertsCount = dmesh->nverts;
        p.detailTris = dmesh->tris;
        p.detailTriCount = dmesh->ntris;
        p.offMeshConVerts = links.ends.data();
        p.offMeshConRad = links.radii.data();
        p.offMeshConFlags = links.flags.data();
        p.offMeshConAreas = links.areas.data();
        p.offMeshConDir = links.directions.data();
        p.offMeshConUserID = links.ids.data();
        p.offMeshConCount = static_cast<int>(links.radii.size());
        p.walkableHeight = kAgentHeight;
        p.walkableRadius = kAgentRadius;
        p.walkableClimb = kAgentStep;
        std::memcpy(p.bmin, pmesh->bmin, sizeof p.bmin);
        std::memcpy(p.bmax, pmesh->bmax, sizeof p.bmax);
        p.cs = cfg.cs;
        p.ch = cfg.ch;
        p.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        release();
        if (!dtCreateNavMeshData(&p, &data, &size)) return false;
        mesh_ = dtAllocNavMesh();
        if (mesh_ == nullptr || dtStatusFailed(mesh_->init(data, size, DT_TILE_FREE_DATA))) {
            if (mesh_ == nullptr) dtFree(data);
            release();
            return false;
        }
        query_ = dtAllocNavMeshQuery();
        if (query_ == nullptr || dtStatusFailed(query_->init(mesh_, kQueryNodes))) {
            release();
            return false;
        }
        return true;
    };
    filter_ = std::make_unique<dtQueryFilter>();
    filter_->setAreaCost(kAreaGround, kCostGround);
    filter_->setAreaCost(kAreaWater, kCostWater);
    filter_->setAreaCost(kAreaHarm, kCostHarm);
    filter_->setAreaCost(kAreaDrop, kCostGround);
    // Too many vertices for one Detour tile (65,535) fails here.
    if (!make(Links{})) {
        warnings_.push_back("the navigation mesh is too large for one Detour tile");
        return false;
    }
    Links links;
    find_drops(world, keep, links);
    if (!links.radii.empty() && !make(links)) {
        warnings_.push_back("the ledge links could not be added to the navigation mesh");
        return false;
    }
    stats_.drops = static_cast<int>(links.radii.size());
    return true;
}

void NavMesh::find_drops(const BrushWorld& world, const OwnerFilter& keep, Links& links) const {
    const dtNavMesh& m = *mesh_;
    const dtMeshTile* tile = m.getTile(0);
    if (tile == nullptr || tile->header == nullptr) return;
    for (int pi = 0; pi < tile->header->polyCount; ++pi) {
        const dtPoly& poly = tile->polys[pi];
        if (poly.getType() != DT_POLYTYPE_GROUND || poly.getArea() != kAreaGround) continue;
        float centre[3] = {0, 0, 0};
        for (int j = 0; j < poly.vertCount; ++j)
            for (int k = 0; k < 3; ++k)
                centre[k] +=
                    tile->verts[poly.verts[j] * 3 + k] / static_cast<float>(poly.vertCount);
        const Point c = from_recast(centre);
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.neis[j] != 0) continue;
            const Point a = from_recast(&tile->verts[poly.verts[j] * 3]);
            const Point b = from_recast(&tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3]);
            const float ex = b[0] - a[0], ey = b[1] - a[1];
            const float len = std::sqrt(ex * ex + ey * ey);
            if (len < 1.0f) continue;
            float nx = ey / len, ny = -ex / len;
            const float mx = (a[0] + b[0]) * 0.5f - c[0], my = (a[1] + b[1]) * 0.5f - c[1];
            if (nx * mx + ny * my < 0) {
                nx = -nx;
                ny = -ny;
            }
            const int samples = std::max(1, static_cast<int>(std::round(len / kDropSpacing)));
            for (int s = 0; s < samples; ++s) {
                const float t = (static_cast<float>(s) + 0.5f) / static_cast<float>(samples);
                const Point edge = {a[0] + ex * t, a[1] + ey * t, a[2] + (b[2] - a[2]) * t};
                const float from[3] = {edge[0], edge[1], edge[2] + kFeetBelowOrigin + 1.0f};
                const float out[3] = {from[0] + nx * kDropOut, from[1] + ny * kDropOut, from[2]};
                const TraceHit side =
                    world.trace(from, out, kPlayerMins, kPlayerMaxs, keep, kBlocksPlayer);
                if (side.fraction < 1.0f || side.start_solid) continue;
                const float down[3] = {out[0], out[1], out[2] - kMaxDrop};
                const TraceHit fall =
                    world.trace(out, down, kPlayerMins, kPlayerMaxs, keep, kBlocksPlayer);
                if (fall.fraction >= 1.0f || fall.start_solid) continue;
                const Point land = {fall.end[0], fall.end[1], fall.end[2] - kFeetBelowOrigin};
                if (edge[2] - land[2] <= kAgentStep) continue;
                Point on{};
                if (!nearest(land, kAgentRadius * 1.5f, on) || area_at(on) != kAreaGround) continue;
                if (std::fabs(on[2] - land[2]) > kAgentStep) continue;
                float ra[3], rb[3];
                to_recast(edge.data(), ra);
                to_recast(on.data(), rb);
                links.ends.insert(links.ends.end(), ra, ra + 3);
                links.ends.insert(links.ends.end(), rb, rb + 3);
                links.radii.push_back(kAgentRadius);
                links.flags.push_back(kFlagWalk);
                links.areas.push_back(kAreaDrop);
                links.directions.push_back(0);
                links.ids.push_back(static_cast<unsigned int>(links.ids.size()));
            }
        }
    }
}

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

dtPolyRef poly_at(const dtNavMeshQuery& q, const dtQueryFilter& f, const Point& feet, float at[3]) {
    float c[3], half[3];
    to_recast(feet.data(), c);
    map_extents(kAgentRadius * 4, kAgentStep, kAgentHeight, c, half);
    dtPolyRef ref = 0;
    if (dtStatusFailed(q.findNearestPoly(c, half, &f, &ref, at))) return 0;
    return ref;
}

}  // namespace

bool NavMesh::path(const Point& from, const Point& to, std::vector<Corner>& out) const {
    out.clear();
    if (query_ == nullptr) return false;
    float a[3], b[3];
    const dtPolyRef start = poly_at(*query_, *filter_, from, a);
    const dtPolyRef end = poly_at(*query_, *filter_, to, b);
    if (start == 0 || end == 0) return false;
    dtPolyRef polys[kMaxPathPolys];
    int count = 0;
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
