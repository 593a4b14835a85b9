// A trace's answer kept with its exact inputs, so the same trace asked again
// is read back instead of swept. A walker probes the floor under it after it
// moves and again at the start of the next frame from the same place; each
// walker keeps its last probe in one of these.
#pragma once

#include <cstdint>
#include <cstring>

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
    // Inline: every trace given a memo asks, and a call costs about what the comparison does.
    bool holds(const Inputs& in, uint64_t version) const {
        if (state == 0 || world != version) return false;
        // Word by word from where the caller keeps the inputs: they were mostly
        // stored just now, a float at a time, and wider loads of them would stall.
        const float* parts[4] = {in.start, in.end, in.mins, in.maxs};
        for (int p = 0; p < 4; ++p) {
            for (int k = 0; k < 3; ++k) {
                uint32_t w;
                std::memcpy(&w, parts[p] + k, sizeof w);
                if (w != key[3 * p + k]) return false;
            }
        }
        return key[12] == in.mask && key[13] == in.filtered;
    }
    void store(const Inputs& in, uint64_t version, const TraceHit& answer, uint32_t how) {
        std::memcpy(key, in.start, 3 * sizeof(float));
        std::memcpy(key + 3, in.end, 3 * sizeof(float));
        std::memcpy(key + 6, in.mins, 3 * sizeof(float));
        std::memcpy(key + 9, in.maxs, 3 * sizeof(float));
        key[12] = in.mask;
        key[13] = in.filtered;
        world = version;
        state = how;
        hit = answer;
    }
};

}  // namespace arena
