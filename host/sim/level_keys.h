// A point entity's placement keys, read strictly: `origin` and `angles` are
// three numbers, `angle` one, each finite and inside the world's limits.
#pragma once

#include <string>

#include "map/map_parser.h"

namespace arena {

// No level reaches this far; past it a float keeps less than a hundredth of a
// unit, and a position or angle there is a mistake, not a place.
constexpr float kWorldLimit = 65536.0f;

struct Placement {
    float origin[3] = {0, 0, 0};
    float angles[3] = {0, 0, 0};
    // Why the entity cannot be placed, as "its origin ..."; empty when it can.
    std::string problem;
};

// Missing keys leave zeros; "angles" wins over "angle" when both are there.
Placement read_placement(const MapEntity& me);

// "FILE:LINE: CLASSNAME" of a level entity, for warnings.
std::string entity_place(const std::string& file, const MapEntity& me);
// "FILE: 2 weapon_crindel entities that nothing spawns", the count of one class.
std::string unspawned_count(const std::string& file, const std::string& classname, int count);

}  // namespace arena
