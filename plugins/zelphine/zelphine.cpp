// The barrier: firing paces the next shot and plays the shoot range, nothing more.
#include "small_weapon.h"

FRAME_PLAIN_SMALL_PLUGIN(barrier, "models\\barrier.mdl", "Zelphine's Barrier", "Impact damage:20",
                         0.75)
