// The zelphine plug-in under the fuzz host.
#include "event_driver.h"

extern "C" void weapon_barrier(HostTable* host, Entity* entity);

namespace {
const fuzzing::SpawnExport kSpawns[] = {{"weapon_barrier", weapon_barrier}};
}

const fuzzing::Target fuzzing::kTarget = {kSpawns, 1, false, nullptr};
