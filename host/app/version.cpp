/*
 * Defines the two version constants from WEAPONS_VERSION and kInterfaceVersion.
 */
#include "app/version.h"

#include "host_contract.h"

namespace arena {
extern const char* const kArenaVersion = WEAPONS_VERSION;
extern const int kHostInterfaceVersion = kInterfaceVersion;
}  // namespace arena
