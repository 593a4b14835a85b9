/*
 * Decides what a brush counts as in the collision world. Content flags are merged over the faces
 * and, if any bit is set, decide alone; otherwise each face's texture name and surface flags are
 * sorted into kinds and the kinds weighed together. Both routes end in the same few Material
 * builders, and within each the order of the tests is the precedence between mixed faces.
 */
#include "world/materials.h"

#include <cctype>
#include <string>

namespace arena {
namespace {

enum class FaceKind { kPlain, kOrigin, kClip, kPlayerClip, kMonsterClip, kHint, kSkip };

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The name without its folders ("common/clip" and "e1u1/clip" are "clip").
std::string_view base_name(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

struct NamedKind {
    std::string_view name;
    FaceKind kind;
};
// Matched whole against the lowered base name, so "common/Clip" is a clip but "clip2" is plain.
constexpr NamedKind kSpecialTextures[] = {
    {"origin", FaceKind::kOrigin},
    {"clip", FaceKind::kClip},
    {"playerclip", FaceKind::kPlayerClip},
    {"monsterclip", FaceKind::kMonsterClip},
    {"hint", FaceKind::kHint},
    {"hintskip", FaceKind::kSkip},
    {"skip", FaceKind::kSkip},
};

// Surface flags outrank the name, and hint outranks skip when both are set.
FaceKind kind_of(const MapFace& f) {
    if ((f.surface_flags & surface_flag::kHint) != 0) return FaceKind::kHint;
    if ((f.surface_flags & surface_flag::kSkip) != 0) return FaceKind::kSkip;
    const std::string name = lower(base_name(f.texture));
    for (const NamedKind& special : kSpecialTextures)
        if (name == special.name) return special.kind;
    return FaceKind::kPlain;
}

Material solid() { return {}; }
Material liquid(int32_t contents) { return {BrushRole::kCollide, contents, 0}; }
Material clip(uint32_t blocks) { return {BrushRole::kCollide, kSolid, blocks}; }
Material role(BrushRole r) { return {r, kEmpty, 0}; }

// Clip brushes stop whatever moves as a box, never a point: line traces and
// point-sized movers pass through them.
constexpr uint32_t kClipAll = kBlocksPlayer | kBlocksCreature | kBlocksBox;

// The first match wins: 0x21 holds solid and water bits and comes out solid.
Material by_flags(int64_t all) {
    namespace cf = content_flag;
    auto has = [all](int64_t bits) { return (all & bits) != 0; };
    if (has(cf::kOrigin)) return role(BrushRole::kOrigin);
    if (has(cf::kSolid | cf::kWindow | cf::kAux)) return solid();
    if (has(cf::kLava)) return liquid(kLava);
    if (has(cf::kSlime)) return liquid(kSlime);
    if (has(cf::kWater)) return liquid(kWater);
    // The two bits add up, but kBlocksBox is never among them, unlike a brush with a "clip"
    // texture.
    if (has(cf::kPlayerClip | cf::kMonsterClip))
        return clip((has(cf::kPlayerClip) ? kBlocksPlayer : 0u) |
                    (has(cf::kMonsterClip) ? kBlocksCreature : 0u));
    if (has(cf::kMist | cf::kAreaPortal)) return role(BrushRole::kNone);
    // Only flags that change nothing for a server (detail, translucent, ...):
    // the compilers make such a brush solid.
    return solid();
}

Material by_textures(const MapBrush& b) {
    uint32_t clip_blocks = 0;
    int32_t liquid_contents = kSolid;
    bool any_hint = false;
    bool only_hint_or_skip = true;
    for (const MapFace& f : b.faces) {
        const FaceKind kind = kind_of(f);
        // One origin face settles the whole brush, whatever the faces before it gathered.
        if (kind == FaceKind::kOrigin) return role(BrushRole::kOrigin);
        if (kind == FaceKind::kClip) clip_blocks |= kClipAll;
        if (kind == FaceKind::kPlayerClip) clip_blocks |= kBlocksPlayer;
        if (kind == FaceKind::kMonsterClip) clip_blocks |= kBlocksCreature;
        // The first liquid face sticks; later liquids do not replace it.
        if (liquid_contents == kSolid) liquid_contents = contents_of_texture(f.texture);
        any_hint = any_hint || kind == FaceKind::kHint;
        only_hint_or_skip =
            only_hint_or_skip && (kind == FaceKind::kHint || kind == FaceKind::kSkip);
    }
    // Clip outranks liquid, so a brush with both kinds of face blocks movers and has no liquid
    // contents.
    if (clip_blocks != 0) return clip(clip_blocks);
    if (liquid_contents != kSolid) return liquid(liquid_contents);
    // At least one hint is needed: a brush of skip faces alone, or one with a plain face beside
    // the hint, is solid.
    if (any_hint && only_hint_or_skip) return role(BrushRole::kHint);
    return solid();
}

}  // namespace

Material material_of(const MapBrush& b) {
    int64_t all = 0;
    // Faces with a smaller trailing count add no flags; if the merged bits are zero, the textures
    // decide.
    for (const MapFace& f : b.faces)
        if (f.trailing >= 2) all |= f.content_flags;
    return all != 0 ? by_flags(all) : by_textures(b);
}

int32_t contents_of_texture(std::string_view texture) {
    const std::string name = lower(texture);
    const std::string_view base = base_name(name);
    auto kind = [](std::string_view s) {
        if (s.find("lava") != std::string_view::npos) return kLava;
        if (s.find("slime") != std::string_view::npos) return kSlime;
        return kWater;
    };
    if (!base.empty() && base[0] == '*') return kind(base);
    if (starts_with(name, "liquids/") || starts_with(name, "textures/liquids/")) return kind(base);
    return kSolid;
}

}  // namespace arena
