/*
 * Walks two pointer lists up to their null entries, so even an empty list needs one.
 */
#include "plugin_entry.h"

namespace frame {

void precache(HostTable* host, const char* const* sounds, const char* const* models) {
    for (; *sounds != nullptr; ++sounds) host->host_PrecacheSound(*sounds);
    for (; *models != nullptr; ++models) host->host_PrecacheModel(*models);
}

}  // namespace frame
