// Turns fuzz input bytes into a sequence of host events against one plug-in,
// linked in statically: spawn world items, players, creatures and things;
// touch anything with anything; advance time; fire; run registered functions;
// send item messages of any name and data; remove entities; flip
// `multiplayer`; make spawning, inventory adds and allocations fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_contract.h"

namespace fuzzing {

struct SpawnExport {
    const char* classname;
    SpawnFunction spawn;
};

// What a fuzz target says about its plug-in.
struct Target {
    const SpawnExport* spawns;
    size_t spawn_count;
    bool items_have_count;   // the quarnel's eight-word items
    void (*reset_module)();  // module state back to its load-time values; may be null
};

// Each fuzz_<plugin>.cpp defines its target.
extern const Target kTarget;

int run_input(const Target& target, const uint8_t* data, size_t size);

}  // namespace fuzzing
