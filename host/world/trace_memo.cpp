#include "world/trace_memo.h"

#include <cstring>

namespace arena {
namespace {

void words_of(const TraceMemo::Inputs& in, uint32_t out[14]) {
    std::memcpy(out, in.start, 3 * sizeof(float));
    std::memcpy(out + 3, in.end, 3 * sizeof(float));
    std::memcpy(out + 6, in.mins, 3 * sizeof(float));
    std::memcpy(out + 9, in.maxs, 3 * sizeof(float));
    out[12] = in.mask;
    out[13] = in.filtered;
}

}  // namespace

bool TraceMemo::holds(const Inputs& in, uint64_t version) const {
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

void TraceMemo::store(const Inputs& in, uint64_t version, const TraceHit& answer, uint32_t how) {
    words_of(in, key);
    world = version;
    state = how;
    hit = answer;
}

}  // namespace arena
