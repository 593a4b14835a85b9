// The crindle: the barrier's behaviour with the crindle's values.
#include "small_weapon.h"

FRAME_PLAIN_SMALL_PLUGIN(crindle, "models/crindle.mdl", "crindle Pistol of Love",
                         "Impact damage:20 ", 0.75)
