// What every plug-in's entry points share: the export marker, the fixed
// parts of an editor definition, and the level-start precache.
#pragma once

#include "host_contract.h"

// An export of the shared library; its name must also be in exports.map.
#define FRAME_EXPORT extern "C" __attribute__((visibility("default")))

// The pairs every editor definition starts with, after its classname.
#define FRAME_EDITOR_COLOR "0.0 0.5 0.8"
#define FRAME_EDITOR_SIZE "-16 -16 0 16 16 56"
#define FRAME_EDITOR_DEFINITION(classname) \
    "classname", classname, "color", FRAME_EDITOR_COLOR, "size", FRAME_EDITOR_SIZE

namespace frame {

// Precaches the null-terminated sound list, then the null-terminated model list.
void precache(HostTable* host, const char* const* sounds, const char* const* models);

}  // namespace frame
