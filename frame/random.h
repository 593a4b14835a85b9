// The module's own 15-bit generator: never seeded by the plug-in, so every
// library starts from the same state when it is loaded.
#pragma once

#include <cstdint>

namespace frame {

// The state; inline draws read it directly, so a draw costs no call.
extern uint32_t g_random_state;

constexpr uint32_t kRandomMultiplier = 214013u;
constexpr uint32_t kRandomIncrement = 2531011u;
// The single-precision float nearest to 1/32767 (bit pattern 0x38000100).
constexpr float kInv32767 = 3.0518509447574615e-05f;

// Next raw value in 0..32767.
inline int32_t random_next() {
    g_random_state = g_random_state * kRandomMultiplier + kRandomIncrement;
    return static_cast<int32_t>((g_random_state >> 16) & 0x7FFFu);
}
// r / 32767 in [0, 1].
inline float random_unit() { return static_cast<float>(random_next()) * kInv32767; }
// r / 32767 * n in [0, n].
inline float random_scaled(int32_t n) {
    return static_cast<float>(random_next()) * kInv32767 * static_cast<float>(n);
}

// For tests and tools inside the module; never exported.
uint32_t random_state();
void set_random_state(uint32_t state);

}  // namespace frame
