// What a brush is made of, as the level compilers decide it: by the content
// flags on its faces where an editor of the flagged dialects set them, else
// by its texture names.
#pragma once

#include <cstdint>
#include <string_view>

#include "map/map_parser.h"
#include "world/collision.h"

namespace arena {

// Content and surface flag bits of the flagged dialects.
namespace content_flag {
constexpr int64_t kSolid = 0x1;
constexpr int64_t kWindow = 0x2;
constexpr int64_t kAux = 0x4;
constexpr int64_t kLava = 0x8;
constexpr int64_t kSlime = 0x10;
constexpr int64_t kWater = 0x20;
constexpr int64_t kMist = 0x40;
constexpr int64_t kAreaPortal = 0x8000;
constexpr int64_t kPlayerClip = 0x10000;
constexpr int64_t kMonsterClip = 0x20000;
constexpr int64_t kOrigin = 0x1000000;
}  // namespace content_flag

namespace surface_flag {
constexpr int64_t kHint = 0x100;
constexpr int64_t kSkip = 0x200;
}  // namespace surface_flag

enum class BrushRole {
    kCollide,  // solid, clip or liquid: goes into the collision world
    kOrigin,   // marks its entity's pivot, then is removed
    kHint,     // only splits the compiler's tree: not solid, not drawn
    kNone,     // mist or an area portal: nothing a trace or a mover meets
};

struct Material {
    BrushRole role = BrushRole::kCollide;
    int32_t contents = kSolid;
    uint32_t blocks = kBlocksAll;
};

Material material_of(const MapBrush& b);

// kWater, kSlime or kLava for a liquid texture name (a "*" name or one
// under "liquids/": lava or slime if the name says so, else water), otherwise
// kSolid.
int32_t contents_of_texture(std::string_view texture);

}  // namespace arena
