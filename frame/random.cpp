#include "random.h"

namespace frame {

namespace {
constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;
constexpr uint32_t kInitialState = 1u;
// The single-precision float nearest to 1/32767 (bit pattern 0x38000100).
constexpr float kInv32767 = 3.0518509447574615e-05f;

uint32_t g_state = kInitialState;
}  // namespace

int32_t random_next() {
    g_state = g_state * kMultiplier + kIncrement;
    return static_cast<int32_t>((g_state >> 16) & 0x7FFFu);
}

float random_unit() { return static_cast<float>(random_next()) * kInv32767; }

float random_scaled(int32_t n) {
    return static_cast<float>(random_next()) * kInv32767 * static_cast<float>(n);
}

uint32_t random_state() { return g_state; }
void set_random_state(uint32_t state) { g_state = state; }

}  // namespace frame
