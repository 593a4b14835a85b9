// The data fields every test and fuzz host starts from, written once.
#pragma once

#include "host_slots.h"

namespace testing_host {

// Multiplayer on, time 1 s, distinct particle kinds, and the slots of S.
template <typename S>
HostTable make_table() {
    HostTable t{};
    t.multiplayer = 1.0f;
    t.time = 1.0f;
    t.hit_particle_kind = 7;
    t.touch_particle_kind = 9;
    frame::install_slots<S>(t);
    return t;
}

}  // namespace testing_host
