/*
 * Runs the shared SmallPlugin tests on weapon_barrier, with one set of expected facts.
 */
#include "small_plugin_suite.h"

// C linkage leaves parameter types out of the symbol, so a mismatched signature here would still
// link.
extern "C" void weapon_barrier(HostTable* host, Entity* entity);

namespace small_suite {

INSTANTIATE_TEST_SUITE_P(Barrier, SmallPlugin,
                         ::testing::Values(SmallPluginFacts{
                             "weapon_barrier", "barrier", "select_barrier", "models\\barrier.mdl",
                             "weapons\\barrier\\barrierpickup.wav", "You don't have a barrier!\n",
                             0.75f, false, weapon_barrier}));

}  // namespace small_suite
