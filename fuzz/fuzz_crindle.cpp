// The crindle plug-in under the fuzz host.
#include "event_driver.h"

extern "C" void weapon_crindle(HostTable* host, Entity* entity);

namespace {
const fuzzing::SpawnExport kSpawns[] = {{"weapon_crindle", weapon_crindle}};
}

const fuzzing::Target fuzzing::kTarget = {kSpawns, 1, false, nullptr};
