// The module's own 15-bit generator: never seeded by the plug-in, so every
// library starts from the same state when it is loaded.
#pragma once

#include <cstdint>

namespace frame {

// Next raw value in 0..32767.
int32_t random_next();
// r / 32767 in [0, 1].
float random_unit();
// r / 32767 * n in [0, n].
float random_scaled(int32_t n);

// For tests and tools inside the module; never exported.
uint32_t random_state();
void set_random_state(uint32_t state);

}  // namespace frame
