// Placeholders for the firing pieces until each lands in its own file.
#include "quarnel.h"

namespace quarnel {

void quarnel_fire(void*, HostTable*, Entity*) {}
void toggle_ammo_mode(HostTable*, Entity*, QuarnelItem*) {}

}  // namespace quarnel
