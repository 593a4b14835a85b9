/*
 * Keeps each owner's brushes at their level position with an offset, and answers traces and point
 * tests by shifting the question into that frame. Brushes are added first, then build() prepares
 * them and files each model's shifted box in the grid; after that move() refiles a box only when
 * its offset changes. Queries take candidate owners from the grid through the shared near_ list
 * and then ask each model's own brushes.
 */
#include "world/moving_models.h"

#include <algorithm>
#include <cstring>

namespace arena {

void MovingModels::add(int owner, Brush b) {
    Model& m = models_[owner];
    // Read before the brush goes in: the first brush sets the bounds, so the zeros they start with
    // do not stretch them.
    const bool first = m.brushes.brush_count() == 0;
    for (int k = 0; k < 3; ++k) {
        m.rest_min[k] = first ? b.mins[k] : std::min(m.rest_min[k], b.mins[k]);
        m.rest_max[k] = first ? b.maxs[k] : std::max(m.rest_max[k], b.maxs[k]);
    }
    b.owner = owner;
    m.brushes.add(std::move(b));
}

void MovingModels::build() {
    for (auto& [owner, m] : models_) {
        m.brushes.build();
        file(owner, m);
    }
}

void MovingModels::file(int owner, const Model& m) {
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = m.rest_min[k] + m.offset[k];
        hi[k] = m.rest_max[k] + m.offset[k];
    }
    index_.update(owner, lo, hi);
    ++refiles_;
}

// Both go together, so an owner found in the grid is always in models_, which the at() calls in
// the queries rely on.
void MovingModels::remove(int owner) {
    index_.remove(owner);
    models_.erase(owner);
}

void MovingModels::move(int owner, const float offset[3]) {
    auto found = models_.find(owner);
    if (found == models_.end()) return;
    Model& m = found->second;
    // Compares bits, so 0 and -0 count as different; that costs only a needless refiling.
    if (std::memcmp(m.offset, offset, sizeof m.offset) == 0) return;
    std::memcpy(m.offset, offset, sizeof m.offset);
    file(owner, m);
}

// Points into the model itself, so it follows later moves and dies with remove().
const float* MovingModels::offset(int owner) const {
    auto found = models_.find(owner);
    return found == models_.end() ? nullptr : found->second.offset;
}

bool MovingModels::rest_bounds(int owner, float mins[3], float maxs[3]) const {
    auto found = models_.find(owner);
    if (found == models_.end()) return false;
    std::memcpy(mins, found->second.rest_min, sizeof found->second.rest_min);
    std::memcpy(maxs, found->second.rest_max, sizeof found->second.rest_max);
    return true;
}

const BrushWorld* MovingModels::brushes(int owner) const {
    auto found = models_.find(owner);
    return found == models_.end() ? nullptr : &found->second.brushes;
}

void MovingModels::trace_models(const float start[3], const float end[3], const float mins[3],
                                const float maxs[3], const OwnerFilter& accept, TraceHit& hit,
                                uint32_t mask) const {
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(start[k], end[k]) + mins[k];
        hi[k] = std::max(start[k], end[k]) + maxs[k];
    }
    index_.query(lo, hi, near_);
    for (int owner : near_) {
        // The filter must not query this object: that would overwrite near_ during the loop.
        if (accept && !accept(owner)) continue;
        const Model& m = models_.at(owner);
        float a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            // With the model raised by 64, a trace from height 100 is made from 36 against the
            // resting brushes.
            a[k] = start[k] - m.offset[k];
            b[k] = end[k] - m.offset[k];
        }
        TraceHit h = m.brushes.trace(a, b, mins, maxs, {}, mask);
        const bool nearer = h.owner >= 0 && h.fraction < hit.fraction;
        if (!nearer && !(h.start_solid && !hit.start_solid)) continue;
        // A model that the box starts inside but that is no nearer adds only the flag, and its
        // owner if none is set; the fraction and end stay.
        if (!nearer) {
            hit.start_solid = true;
            if (hit.owner < 0) hit.owner = owner;
            continue;
        }
        for (int k = 0; k < 3; ++k) h.end[k] += m.offset[k];
        // Keeps an earlier model's start_solid, which replacing the hit would lose.
        h.start_solid = h.start_solid || hit.start_solid;
        hit = h;
    }
}

bool MovingModels::overlaps(int owner, const float origin[3], const float mins[3],
                            const float maxs[3]) const {
    auto found = models_.find(owner);
    if (found == models_.end()) return false;
    const Model& m = found->second;
    float p[3];
    for (int k = 0; k < 3; ++k) p[k] = origin[k] - m.offset[k];
    // A trace that goes nowhere reports only whether the box starts in something solid.
    const TraceHit h = m.brushes.trace(p, p, mins, maxs);
    return h.start_solid || h.all_solid;
}

int32_t MovingModels::point_contents(const float p[3], const OwnerFilter& accept) const {
    if (models_.empty()) return kEmpty;
    index_.query(p, p, near_);
    for (int owner : near_) {
        if (accept && !accept(owner)) continue;
        const Model& m = models_.at(owner);
        float q[3];
        for (int k = 0; k < 3; ++k) q[k] = p[k] - m.offset[k];
        // Other contents, such as a liquid, are passed over and the search goes on.
        if (m.brushes.point_contents(q) == kSolid) return kSolid;
    }
    return kEmpty;
}

}  // namespace arena
