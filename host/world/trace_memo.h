// A trace's answer kept with its exact inputs, so the same trace asked again
// is read back instead of swept. A walker probes the floor under it after it
// moves and again at the start of the next frame from the same place; each
// walker keeps its last probe in one of these.
#pragma once

#include <cstdint>

#include "world/trace_hit.h"

namespace arena {

struct TraceMemo {
    // The inputs as stored floats, bit for bit: start, end, mins, maxs; then
    // the Blocks mask and whether an owner filter was given.
    uint32_t key[14] = {};
    // 0: empty. 1: the answer. 2: the answer, given that the filter takes the
    // world (owner 0), as it did when the answer was found.
    uint32_t state = 0;
    uint64_t world = 0;  // the version of the world that answered
    TraceHit hit;

    struct Inputs {
        const float* start;
        const float* end;
        const float* mins;
        const float* maxs;
        uint32_t mask;
        uint32_t filtered;
    };
    bool holds(const Inputs& in, uint64_t version) const;
    void store(const Inputs& in, uint64_t version, const TraceHit& answer, uint32_t how);
};

}  // namespace arena
