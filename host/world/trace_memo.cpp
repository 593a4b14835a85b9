/*
 * Stores a trace's answer under its inputs copied bit for bit, with start, end, mins and maxs at
 * words 0, 3, 6 and 9, the order in which holds compares them.
 */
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

void TraceMemo::store(const Inputs& in, uint64_t version, const TraceHit& answer, uint32_t how) {
    words_of(in, key);
    world = version;
    state = how;
    hit = answer;
}

}  // namespace arena
