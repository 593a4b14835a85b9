// Placeholders until each piece lands in its own file.
#include "quarnel.h"

namespace quarnel {

void give_weapon_command(HostTable*, Entity*) {}
void spawn_weapon(HostTable*, Entity*) {}
void spawn_pulse_box(HostTable*, Entity*) {}
void spawn_cordite_box(HostTable*, Entity*) {}
void select_quarnel(HostTable*, Entity*) {}

}  // namespace quarnel
