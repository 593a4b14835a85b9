/*
 * Holds the one state that every draw in the module advances, whoever asks.
 */
#include "random.h"

namespace frame {

namespace {
constexpr uint32_t kInitialState = 1u;
}  // namespace

uint32_t g_random_state = kInitialState;

uint32_t random_state() { return g_random_state; }
void set_random_state(uint32_t state) { g_random_state = state; }

}  // namespace frame
