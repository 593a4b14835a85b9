/*
 * Runs the shared small plug-in suite on weapon_crindle, called directly as a linked function,
 * with this plug-in's names, texts and values as its only parameter set.
 */
#include "small_plugin_suite.h"

extern "C" void weapon_crindle(HostTable* host, Entity* entity);

namespace small_suite {

INSTANTIATE_TEST_SUITE_P(Crindle, SmallPlugin,
                         ::testing::Values(SmallPluginFacts{
                             "weapon_crindle", "crindle", "select_crindle", "models/crindle.mdl",
                             "weapons\\crindle\\crindlepickup.wav", "You don't have a crindle!\n",
                             0.75f, false, weapon_crindle}));

}  // namespace small_suite
