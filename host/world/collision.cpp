#include "world/collision.h"

#include "world/materials.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace arena {
namespace {

using D3 = std::array<double, 3>;

D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 add(const D3& a, const D3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
D3 scale(const D3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double dot(const double a[3], const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 cross(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const D3& a) { return std::sqrt(dot(a, a)); }
D3 widen(const float v[3]) { return {v[0], v[1], v[2]}; }

// Half the side of the square each face starts from before the other planes
// cut it; a vertex still beyond kOpenLimit means the planes leave it open.
constexpr double kBaseWinding = 262144.0;
constexpr double kOpenLimit = 131072.0;
// Points this close to a cutting plane count as on it.
constexpr double kOnPlane = 1e-5;
// Below this |(p3-p1)x(p2-p1)| / (|p3-p1||p2-p1|) the three points make no plane.
constexpr double kMinSine = 1e-7;
constexpr double kMinVolume = 1e-3;
// Clipping leaves vertices a hair off the integer grid editors snap to.
constexpr double kSnap = 1e-4;

using Winding = std::vector<D3>;

Winding base_winding(const Plane& p) {
    const D3 n = {p.normal[0], p.normal[1], p.normal[2]};
    D3 up = std::fabs(n[2]) > std::fabs(n[0]) && std::fabs(n[2]) > std::fabs(n[1]) ? D3{1, 0, 0}
                                                                                   : D3{0, 0, 1};
    up = sub(up, scale(n, dot(up, n)));
    up = scale(up, 1.0 / length(up));
    const D3 right = cross(up, n);
    const D3 origin = scale(n, p.dist);
    const D3 u = scale(up, kBaseWinding);
    const D3 r = scale(right, kBaseWinding);
    return {sub(sub(origin, r), u), add(sub(origin, r), u), add(add(origin, r), u),
            sub(add(origin, r), u)};
}

// Keeps the part of `w` on the inner side of `p`.
Winding clip_winding(const Winding& w, const Plane& p) {
    Winding out;
    const size_t n = w.size();
    for (size_t i = 0; i < n; ++i) {
        const D3& a = w[i];
        const D3& b = w[(i + 1) % n];
        const double da = dot(p.normal, a) - p.dist;
        const double db = dot(p.normal, b) - p.dist;
        if (da <= kOnPlane) out.push_back(a);
        if ((da > kOnPlane && db < -kOnPlane) || (da < -kOnPlane && db > kOnPlane))
            out.push_back(add(a, scale(sub(b, a), da / (da - db))));
    }
    return out;
}

double snapped(double v) {
    const double r = std::round(v);
    return std::fabs(v - r) < kSnap ? r : v;
}

// The box [mins, maxs] sweeping from start to end, against the convex set of
// `planes`: the result of one shape, before it is weighed against others.
struct Sweep {
    D3 start, end, mins, maxs;
};

struct ShapeHit {
    bool hit = false;
    bool start_solid = false;
    bool all_solid = false;
    double fraction = 1;
    const Plane* plane = nullptr;
};

// The start and end of a sweep side by side, so one instruction does the
// same arithmetic on both; each lane rounds exactly as a lone double would.
using Pair = double __attribute__((vector_size(16)));

// Weighs a sweep against a convex set one plane at a time: d1 and d2 are how
// far the start and end lie in front of the plane.
struct Clipper {
    double enter = -1;
    double leave = 1;
    bool starts_out = false;
    bool ends_out = false;
    const Plane* entered = nullptr;

    // False once the sweep lies wholly in front of a plane: it never reaches the shape.
    bool take(double d1, double d2, const Plane* p) {
        // Behind the plane all the way, the common case, changes nothing.
        if (d1 <= 0 && d2 <= 0) return true;
        if (d1 > 0) {
            if (d2 >= kSurfaceEpsilon || d2 >= d1) return false;
            starts_out = true;
        }
        if (d2 > 0) ends_out = true;
        if (d1 > d2) {
            const double f = std::max(0.0, (d1 - kSurfaceEpsilon) / (d1 - d2));
            if (f > enter) {
                enter = f;
                entered = p;
            }
        } else {
            leave = std::min(leave, (d1 + kSurfaceEpsilon) / (d1 - d2));
        }
        return true;
    }

    ShapeHit result() const {
        ShapeHit r;
        if (!starts_out) {
            r.start_solid = true;
            if (!ends_out) {
                r.all_solid = true;
                r.hit = true;
                r.fraction = 0;
            }
            return r;
        }
        if (enter < leave && entered) {
            r.hit = true;
            r.fraction = enter;
            r.plane = entered;
        }
        return r;
    }
};

ShapeHit clip_shape(const Plane* planes, size_t count, const Sweep& s) {
    Clipper clip;
    const Pair x = {s.start[0], s.end[0]};
    const Pair y = {s.start[1], s.end[1]};
    const Pair z = {s.start[2], s.end[2]};
    const D3 box[2] = {s.mins, s.maxs};
    for (size_t i = 0; i < count; ++i) {
        const Plane& p = planes[i];
        const double n0 = p.normal[0], n1 = p.normal[1], n2 = p.normal[2];
        // The corner of the box that meets this plane first.
        const double c0 = box[n0 < 0][0];
        const double c1 = box[n1 < 0][1];
        const double c2 = box[n2 < 0][2];
        const double dist = p.dist - (n0 * c0 + n1 * c1 + n2 * c2);
        const Pair d = (n0 * x + n1 * y + n2 * z) - dist;
        if (!clip.take(d[0], d[1], &p)) return {};
    }
    return clip.result();
}

// A sweep as the axial planes see it: for side 2 * axis + (normal < 0), the
// corner term and the start and end terms of clip_shape's dot products. With a
// unit axial normal those products reduce exactly to one coordinate or its
// negation (the zero terms add nothing but the sign of a zero, which no
// comparison or quotient in Clipper sees), so clip_sides answers as
// clip_shape; only for finite input, where no zero term is a product with
// infinity.
struct SideTerms {
    double corner[6];
    Pair along[6];
};

// From the floats the caller gave: widening them is exact, so these are the
// values the doubles of a Sweep hold.
bool finite_sweep(const float start[3], const float end[3], const float mins[3],
                  const float maxs[3]) {
    // x - x is zero for a number and not a number for an infinity, and a
    // sum keeps that: one test, no branch per coordinate.
    float zero = 0.0f;
    for (int k = 0; k < 3; ++k)
        zero += ((start[k] - start[k]) + (end[k] - end[k])) +
                ((mins[k] - mins[k]) + (maxs[k] - maxs[k]));
    return zero == 0.0f;
}

// As finite_sweep, read from the terms: x - x is zero for a number and not a
// number for an infinity, and a sum keeps that, two lanes at a time.
bool finite_terms(const SideTerms& t) {
    Pair zero = (t.along[0] - t.along[0]) + (t.along[2] - t.along[2]);
    zero += t.along[4] - t.along[4];
    for (int k = 0; k < 6; k += 2) {
        const Pair c = {t.corner[k], t.corner[k + 1]};
        zero += c - c;
    }
    return zero[0] == 0 && zero[1] == 0;
}

SideTerms side_terms(const float start[3], const float end[3], const float mins[3],
                     const float maxs[3]) {
    SideTerms t;
    for (int k = 0; k < 3; ++k) {
        const double a = start[k], b = end[k];
        t.corner[2 * k] = mins[k];
        t.along[2 * k] = Pair{a, b};
        t.corner[2 * k + 1] = -static_cast<double>(maxs[k]);
        t.along[2 * k + 1] = Pair{-a, -b};
    }
    return t;
}

inline __attribute__((always_inline)) ShapeHit clip_sides(const Plane* planes,
                                                          const AxialFace* faces, size_t count,
                                                          const SideTerms& t) {
    Clipper clip;
    for (size_t i = 0; i < count; ++i) {
        const unsigned side = faces[i].side;
        const double dist = faces[i].dist - t.corner[side];
        const Pair d = t.along[side] - dist;
        if (!clip.take(d[0], d[1], &planes[i])) return {};
    }
    return clip.result();
}

// The faces of an axis-aligned box, for the normal of a hit on one.
constexpr Plane kBoxFaces[6] = {{{1, 0, 0}, 0},  {{-1, 0, 0}, 0}, {{0, 1, 0}, 0},
                                {{0, -1, 0}, 0}, {{0, 0, 1}, 0},  {{0, 0, -1}, 0}};

// clip_shape against the six faces of [box_min, box_max], in the order
// +x, -x, +y, -y, +z, -z, without building them. With a unit axial normal the
// general dot products reduce exactly to one coordinate (the zero terms add
// nothing but the sign of a zero, which no comparison or quotient below sees),
// so the answer is the one clip_shape gives; input that is not finite takes
// the general path.
ShapeHit clip_box(const float box_min[3], const float box_max[3], const float start[3],
                  const float end[3], const float mins[3], const float maxs[3]) {
    if (!finite_sweep(start, end, mins, maxs)) {
        Plane planes[6];
        for (int k = 0; k < 3; ++k) {
            planes[2 * k] = {{0, 0, 0}, box_max[k]};
            planes[2 * k].normal[k] = 1;
            planes[2 * k + 1] = {{0, 0, 0}, -static_cast<double>(box_min[k])};
            planes[2 * k + 1].normal[k] = -1;
        }
        ShapeHit h = clip_shape(planes, 6, {widen(start), widen(end), widen(mins), widen(maxs)});
        if (h.plane) h.plane = &kBoxFaces[h.plane - planes];
        return h;
    }
    Clipper clip;
    for (int k = 0; k < 3; ++k) {
        const double a = start[k], b = end[k];
        const double front = static_cast<double>(box_max[k]) - static_cast<double>(mins[k]);
        if (!clip.take(a - front, b - front, &kBoxFaces[2 * k])) return {};
        const double back = -static_cast<double>(box_min[k]) - -static_cast<double>(maxs[k]);
        if (!clip.take(-a - back, -b - back, &kBoxFaces[2 * k + 1])) return {};
    }
    return clip.result();
}

// The nearest hit so far; equal fractions go to the lower shape index, so
// the answer never depends on the order the index visits brushes in.
struct Nearest {
    double fraction = 1;
    int index = std::numeric_limits<int>::max();
    int owner = -1;  // the struck brush's, read from its shape while it is at hand
    const Plane* plane = nullptr;
    bool start_solid = false;
    bool all_solid = false;

    bool offer(const ShapeHit& h, int shape, int shape_owner) {
        start_solid = start_solid || h.start_solid;
        if (!h.hit) return false;
        if (h.fraction > fraction || (h.fraction == fraction && shape >= index)) return false;
        fraction = h.fraction;
        index = shape;
        owner = shape_owner;
        plane = h.plane;
        all_solid = h.all_solid;
        return true;
    }
};

// The end is start + (end - start) * fraction, in doubles, as a Sweep's own
// arithmetic would give it.
void fill_hit(const float start[3], const float end[3], const Nearest& n, TraceHit& hit) {
    hit.fraction = static_cast<float>(n.fraction);
    for (int k = 0; k < 3; ++k) {
        const double a = start[k];
        hit.end[k] = static_cast<float>(a + (static_cast<double>(end[k]) - a) * n.fraction);
        hit.normal[k] = n.plane ? static_cast<float>(n.plane->normal[k]) : 0.0f;
    }
    hit.start_solid = hit.start_solid || n.start_solid;
    hit.all_solid = n.all_solid;
}

// Weighs each brush a sweep is offered against the nearest hit so far: one
// object, so the index's walks are handed one address, not a closure over a
// dozen locals.
class Offer {
public:
    Offer(const float* start, const float* end, const float* mins, const float* maxs,
          const OwnerFilter& accept, uint32_t mask)
        : start_(start),
          end_(end),
          mins_(mins),
          maxs_(maxs),
          accept_(accept),
          mask_(mask),
          filtered_(static_cast<bool>(accept)) {}

    inline __attribute__((always_inline)) void operator()(const BrushShape& b) {
        if ((b.stops & mask_) == 0) return;
        if (filtered_) {
            if (!have_asked_ || b.owner != asked_) {
                taken_ = accept_(b.owner);
                asked_ = b.owner;
                have_asked_ = true;
                if (b.owner == 0) asked_world = true;
                keep = keep && taken_ && b.owner == 0;
            }
            if (!taken_) return;
        }
        if (b.faces && axial_ready()) {
            clip_axial(b);
        } else {
            nearest.offer(clip_shape(b.planes, b.plane_count,
                                     {widen(start_), widen(end_), widen(mins_), widen(maxs_)}),
                          b.index, b.owner);
        }
    }

    Nearest nearest;
    // The answer depends on nothing but the inputs and the filter's word on
    // the world, unless the filter was asked about another owner or refused
    // the world.
    bool asked_world = false;
    bool keep = true;

private:
    const float* start_;
    const float* end_;
    const float* mins_;
    const float* maxs_;
    const OwnerFilter& accept_;
    uint32_t mask_;
    bool filtered_;
    // The filter's word on the owner asked last: the brushes a trace meets
    // mostly share one owner, the world.
    bool have_asked_ = false;
    bool taken_ = false;
    int asked_ = 0;
    // Set up by the first axial brush offered: a sweep offered none (about one
    // in four) never needs them.
    SideTerms terms_;
    int axial_ = -1;  // -1 not yet known, else whether clip_sides may answer

    // Out of line, so the walks stay small, but with the clip and the
    // weighing in one body, so the shape's result never goes through memory.
    __attribute__((noinline)) void clip_axial(const BrushShape& b) {
        nearest.offer(clip_sides(b.planes, b.faces, b.plane_count, terms_), b.index, b.owner);
    }

    bool axial_ready() {
        if (axial_ < 0) {
            terms_ = side_terms(start_, end_, mins_, maxs_);
            axial_ = finite_terms(terms_) ? 1 : 0;
        }
        return axial_ == 1;
    }
};

constexpr double kMiss = std::numeric_limits<double>::infinity();

// Where the segment start + t * delta, 0 <= t <= 1, first meets the box, or kMiss.
double segment_enters_box(const D3& start, const D3& delta, const D3& lo, const D3& hi) {
    double t0 = 0;
    double t1 = 1;
    for (int k = 0; k < 3; ++k) {
        if (delta[k] == 0) {
            if (start[k] < lo[k] || start[k] > hi[k]) return kMiss;
            continue;
        }
        double a = (lo[k] - start[k]) / delta[k];
        double b = (hi[k] - start[k]) / delta[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return kMiss;
    }
    return t0;
}

// A box [mins, maxs] sweeping from start by delta, set up once for the many
// index boxes one trace tests.
struct Ray {
    D3 lead;   // start + maxs: the corner that reaches a box's low sides first
    D3 trail;  // start + mins: the corner that leaves past its high sides last
    D3 inverse;
    bool flat[3];
    Ray(const D3& start, const D3& delta, const D3& mins, const D3& maxs)
        : lead(add(start, maxs)), trail(add(start, mins)) {
        for (int k = 0; k < 3; ++k) {
            flat[k] = delta[k] == 0;
            inverse[k] = flat[k] ? 0 : 1 / delta[k];
        }
    }
    // Where the box first overlaps [lo, hi], 0 <= t <= 1, or kMiss: as
    // segment_enters_box(start, delta, lo - maxs, hi - mins) up to rounding;
    // index boxes are widened by far more than that, so no brush is cut off.
    double enters(const float* lo, const float* hi) const {
        double t0 = 0;
        double t1 = 1;
        for (int k = 0; k < 3; ++k) {
            if (flat[k]) {
                if (lead[k] < lo[k] || trail[k] > hi[k]) return kMiss;
                continue;
            }
            double a = (lo[k] - lead[k]) * inverse[k];
            double b = (hi[k] - trail[k]) * inverse[k];
            if (a > b) std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1) return kMiss;
        }
        return t0;
    }
};

bool inside(const Plane* planes, size_t count, const D3& p) {
    for (size_t i = 0; i < count; ++i)
        if (dot(planes[i].normal, p) > planes[i].dist) return false;
    return true;
}

}  // namespace

Brush brush_from_faces(const MapBrush& b, int owner, const std::string& file) {
    if (b.faces.size() < 4)
        throw MapError(file, b.line, b.column, "a brush needs at least 4 faces");
    if (b.faces.size() > kMaxBrushFaces)
        throw MapError(file, b.line, b.column,
                       "a brush has at most " + std::to_string(kMaxBrushFaces) + " faces");
    Brush brush;
    brush.owner = owner;
    const Material material = material_of(b);
    brush.contents = material.contents;
    brush.blocks = material.blocks;
    for (const MapFace& face : b.faces) {
        for (const auto& point : face.points)
            for (float v : point)
                if (!(std::fabs(v) <= kCoordinateLimit))
                    throw MapError(file, face.line, face.column,
                                   "a point of this face is not a number or lies beyond " +
                                       std::to_string(static_cast<int>(kCoordinateLimit)));
        const D3 p1 = widen(face.points[0]);
        const D3 p2 = widen(face.points[1]);
        const D3 p3 = widen(face.points[2]);
        const D3 a = sub(p3, p1);
        const D3 c = sub(p2, p1);
        const D3 n = cross(a, c);
        const double len = length(n);
        if (!(len > kMinSine * length(a) * length(c)) || !std::isfinite(len))
            throw MapError(file, face.line, face.column,
                           "the three points of this face lie on one line");
        Plane plane;
        for (int k = 0; k < 3; ++k) plane.normal[k] = n[k] / len;
        plane.dist = dot(plane.normal, p1);
        brush.planes.push_back(plane);
    }

    D3 lo = {kOpenLimit, kOpenLimit, kOpenLimit};
    D3 hi = {-kOpenLimit, -kOpenLimit, -kOpenLimit};
    std::vector<Winding> windings;
    for (size_t i = 0; i < brush.planes.size(); ++i) {
        Winding w = base_winding(brush.planes[i]);
        for (size_t j = 0; j < brush.planes.size() && !w.empty(); ++j)
            if (j != i) w = clip_winding(w, brush.planes[j]);
        for (D3& v : w) {
            for (int k = 0; k < 3; ++k) {
                v[k] = snapped(v[k]);
                if (std::fabs(v[k]) > kOpenLimit)
                    throw MapError(file, b.line, b.column,
                                   "the faces of this brush do not enclose it");
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
            const std::array<float, 3> f = {static_cast<float>(v[0]), static_cast<float>(v[1]),
                                            static_cast<float>(v[2])};
            if (std::find(brush.vertices.begin(), brush.vertices.end(), f) == brush.vertices.end())
                brush.vertices.push_back(f);
        }
        if (w.size() >= 3) windings.push_back(std::move(w));
    }

    // Volume by cones from a point inside to every face polygon.
    double volume = 0;
    if (!brush.vertices.empty()) {
        const D3 centre = scale(add(lo, hi), 0.5);
        for (const Winding& w : windings)
            for (size_t i = 1; i + 1 < w.size(); ++i)
                volume +=
                    std::fabs(dot(cross(sub(w[i], w[0]), sub(w[i + 1], w[0])), sub(w[0], centre))) /
                    6.0;
    }
    if (!(volume > kMinVolume)) throw MapError(file, b.line, b.column, "this brush has no volume");

    for (int k = 0; k < 3; ++k) {
        brush.mins[k] = static_cast<float>(lo[k]);
        brush.maxs[k] = static_cast<float>(hi[k]);
    }
    // A box sweeping past a slanted face would cut the brush's corners
    // without the axial planes of its bounds.
    for (int k = 0; k < 3; ++k) {
        for (int sign : {1, -1}) {
            const double dist = sign > 0 ? hi[k] : -lo[k];
            const bool present =
                std::any_of(brush.planes.begin(), brush.planes.end(), [&](const Plane& p) {
                    return p.normal[k] == sign && std::fabs(p.dist - dist) < kOnPlane;
                });
            if (present) continue;
            Plane bevel = {{0, 0, 0}, dist};
            bevel.normal[k] = sign;
            brush.planes.push_back(bevel);
        }
    }
    return brush;
}

void BrushWorld::new_version() {
    static std::atomic<uint64_t> versions{0};
    version_ = ++versions;
}

int BrushWorld::add(Brush b) {
    brushes_.push_back(std::move(b));
    new_version();
    return static_cast<int>(brushes_.size()) - 1;
}

void BrushWorld::build() {
    index_.build(brushes_);
    indexed_ = brushes_.size();
    new_version();
}

template <typename Each>
void BrushWorld::visit_unindexed(Each&& each) const {
    // By address: the count of brushes would cost a division by their size.
    const Brush* const first = brushes_.data();
    for (const Brush* b = first + indexed_; b < first + brushes_.size(); ++b)
        each(BrushShape{b->planes.data(), nullptr, static_cast<uint32_t>(b->planes.size()),
                        b->contents, b->blocks, b->contents == kSolid ? b->blocks : 0u, b->owner,
                        static_cast<int>(b - first)});
}

TraceHit BrushWorld::trace(const float start[3], const float end[3], const float mins[3],
                           const float maxs[3], const OwnerFilter& accept, uint32_t mask,
                           TraceMemo* memo) const {
    if (memo != nullptr) {
        const TraceMemo::Inputs inputs = {start, end, mins, maxs, mask, accept ? 1u : 0u};
        if (memo->holds(inputs, version_) && (memo->state == 1 || accept(0))) return memo->hit;
    }
    // Inlined, the sweep still builds its answer where the caller receives
    // it: a copy read back right after its parts were stored stalls.
    return sweep(start, end, mins, maxs, accept, mask, memo);
}

inline __attribute__((always_inline)) TraceHit BrushWorld::sweep(
    const float start[3], const float end[3], const float mins[3], const float maxs[3],
    const OwnerFilter& accept, uint32_t mask, TraceMemo* memo) const {
    Offer offer(start, end, mins, maxs, accept, mask);
    visit_unindexed(offer);
    // In floats: a float sum is off by half a unit of its own size, far less
    // than the index widens bounds, wherever a brush can lie.
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(start[k], end[k]) + mins[k];
        hi[k] = std::max(start[k], end[k]) + maxs[k];
    }
    if (!index_.visit_box(lo, hi, offer)) {
        const D3 from = widen(start), low = widen(mins), high = widen(maxs);
        const D3 delta = sub(widen(end), from);
        const Ray ray(from, delta, low, high);
        auto enters = [&](const float* a, const float* b) { return ray.enters(a, b); };
        auto limit = [&] { return offer.nearest.fraction; };
        if (!index_.visit_sweep(from.data(), delta.data(), ray.inverse.data(), low.data(),
                                high.data(), enters, limit, offer))
            index_.visit_trees(enters, limit, offer);
    }
    const Nearest& nearest = offer.nearest;
    TraceHit hit;
    fill_hit(start, end, nearest, hit);
    if (nearest.plane || nearest.all_solid) {
        hit.brush = nearest.index;
        hit.owner = nearest.owner;
    }
    if (memo != nullptr && offer.keep)
        memo->store({start, end, mins, maxs, mask, accept ? 1u : 0u}, version_, hit,
                    offer.asked_world ? 2u : 1u);
    return hit;
}

int32_t BrushWorld::point_contents(const float p[3], const OwnerFilter& accept) const {
    const D3 point = widen(p);
    bool solid = false;
    int liquid = std::numeric_limits<int>::max();
    auto each = [&](const BrushShape& b) {
        if (solid || (b.contents != kSolid && b.index > liquid)) return;
        if (b.contents == kEmpty || (b.contents == kSolid && (b.blocks & kBlocksPoint) == 0))
            return;
        if ((accept && !accept(b.owner)) || !inside(b.planes, b.plane_count, point)) return;
        if (b.contents == kSolid)
            solid = true;
        else
            liquid = b.index;
    };
    visit_unindexed(each);
    if (!index_.visit_box(p, p, each))
        index_.visit_trees(
            [&](const float* lo, const float* hi) {
                return segment_enters_box(point, {0, 0, 0}, {lo[0], lo[1], lo[2]},
                                          {hi[0], hi[1], hi[2]});
            },
            [&] { return solid ? -1.0 : 0.0; }, each);
    if (solid) return kSolid;
    if (liquid != std::numeric_limits<int>::max())
        return brushes_[static_cast<size_t>(liquid)].contents;
    return kEmpty;
}

bool BrushWorld::bounds_of_owner(int owner, float mins[3], float maxs[3]) const {
    bool found = false;
    for (const Brush& b : brushes_) {
        if (b.owner != owner) continue;
        for (int k = 0; k < 3; ++k) {
            mins[k] = found ? std::min(mins[k], b.mins[k]) : b.mins[k];
            maxs[k] = found ? std::max(maxs[k], b.maxs[k]) : b.maxs[k];
        }
        found = true;
    }
    return found;
}

bool sweep_box_vs_box(const float start[3], const float end[3], const float mins[3],
                      const float maxs[3], const float box_min[3], const float box_max[3],
                      TraceHit& hit) {
    const ShapeHit shape = clip_box(box_min, box_max, start, end, mins, maxs);
    if (shape.start_solid) hit.start_solid = true;
    if (!shape.hit || !(shape.fraction < hit.fraction)) return false;
    Nearest nearest;
    nearest.offer(shape, 0, 0);
    fill_hit(start, end, nearest, hit);
    return true;
}

}  // namespace arena
