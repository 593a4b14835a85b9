// The answers a world gave to its recent traces, by their exact inputs. A
// walker probes the floor under it two units down after it moves and again at
// the start of the next frame from the same place; the second probe is then
// read back, not swept again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/trace_hit.h"

namespace arena {

class TraceMemo {
public:
    // A trace's inputs, bit for bit: start, end, mins, maxs, the Blocks mask,
    // and whether an owner filter was given.
    struct Key {
        float box[12];
        uint32_t mask;
        uint32_t filtered;
    };
    struct Entry {
        Key key;
        TraceHit hit;
        // 0: empty. 1: the answer. 2: the answer, given that the filter takes
        // the world (owner 0), as it did when the answer was found.
        uint32_t state;
    };

    // Keeps the last answer of each of `slots` (a power of two) places; 0 keeps none.
    void reset(size_t slots);
    bool enabled() const { return !entries_.empty(); }
    // The one place the key may sit in (enabled() only); it holds the key's
    // answer when holds() says so.
    Entry& place(const Key& key);
    static bool holds(const Entry& e, const Key& key);

private:
    std::vector<Entry> entries_;
    unsigned shift_ = 64;
};

}  // namespace arena
