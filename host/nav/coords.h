// The one place where map points (Z up) become Recast points (Y up) and back.
// The turn is a proper rotation, so a face wound outward in the map stays
// wound outward for Recast.
#pragma once

#include <array>

namespace arena::nav {

inline void to_recast(const float map[3], float out[3]) {
    out[0] = map[0];
    out[1] = map[2];
    out[2] = -map[1];
}

inline std::array<float, 3> from_recast(const float rc[3]) { return {rc[0], -rc[2], rc[1]}; }

}  // namespace arena::nav
