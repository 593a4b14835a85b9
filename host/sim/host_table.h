// The HostTable arena hands every plug-in, bound to one running simulation.
#pragma once

#include "host_contract.h"

namespace arena {

class Simulation;

// Only one simulation is bound at a time: the slots carry no context.
HostTable make_host_table(Simulation* sim);
void release_host_table(Simulation* sim);

// Callbacks the host installs on players and creatures.
void host_hurt(HostTable* host, Entity* self);
void host_die(HostTable* host, Entity* self);
void host_creature_think(HostTable* host, Entity* self);

}  // namespace arena
