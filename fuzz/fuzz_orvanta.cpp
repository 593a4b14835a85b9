// The orvanta plug-in under the fuzz host.
#include "event_driver.h"

extern "C" void weapon_midas(HostTable* host, Entity* entity);

namespace {
const fuzzing::SpawnExport kSpawns[] = {{"weapon_midas", weapon_midas}};
}

const fuzzing::Target fuzzing::kTarget = {kSpawns, 1, false, nullptr};
