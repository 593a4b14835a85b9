// Any text given to arena's level loader yields entities, brushes and
// patches, or one positioned MapError; a brush that cannot be built is one
// positioned MapError too; then the brushes answer traces (as a point, a
// player, a creature and a box) and contents.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "map/map_parser.h"
#include "world/collision.h"
#include "world/materials.h"
#include "world/patches.h"

namespace {

// Given to both the parser and the brush builder, so check_error can demand this name and a colon
// at the start of their error texts.
constexpr const char* kFileName = "fuzz.map";
// One budget for the whole input, not per entity. A brush that fails to build uses it up too.
constexpr size_t kMaxBrushes = 64;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\n*** fuzz_map: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The error names the file, and a position when it has one.
void check_error(const arena::MapError& e) {
    const std::string text = e.what();
    if (text.rfind(std::string(kFileName) + ":", 0) != 0) fail("error without the file", text);
    if (e.message.empty()) fail("error without a message", text);
    if (e.line != 0 && (e.line < 1 || e.column < 1)) fail("error at an impossible place", text);
}

// Runs twelve traces for one brush: three axes, each with four masks. Each starts and ends 64
// units outside the brush's bounds, more than the box reaches (16 sideways, 24 down, 32 up), so
// the mover begins clear of this brush. With mins[2] = 0 the upward trace starts at -64 and the
// box's top is at -32.
void query(const arena::BrushWorld& world, const arena::Brush& b) {
    // Through the brush's centre along each axis, as a line and as a box.
    float centre[3];
    for (int i = 0; i < 3; ++i) centre[i] = (b.mins[i] + b.maxs[i]) * 0.5f;
    const float box_min[3] = {-16, -16, -24};
    const float box_max[3] = {16, 16, 32};
    const float zero[3] = {0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
        float start[3] = {centre[0], centre[1], centre[2]};
        float end[3] = {centre[0], centre[1], centre[2]};
        start[axis] = b.mins[axis] - 64.0f;
        end[axis] = b.maxs[axis] + 64.0f;
        for (const uint32_t mask : {arena::kBlocksPoint, arena::kBlocksPlayer,
                                    arena::kBlocksCreature, arena::kBlocksBox}) {
            const float* mins = mask == arena::kBlocksPoint ? zero : box_min;
            const float* maxs = mask == arena::kBlocksPoint ? zero : box_max;
            const arena::TraceHit hit = world.trace(start, end, mins, maxs, {}, mask);
            // Written as a negated range test so that a NaN fraction, for which both comparisons
            // are false, fails as well.
            if (!(hit.fraction >= 0.0f && hit.fraction <= 1.0f))
                fail("trace fraction outside [0, 1]", std::to_string(hit.fraction));
            // A negative index names no brush, so it must be ruled out before the look-up.
            if (hit.brush >= 0 && (world.brush(hit.brush).blocks & mask) == 0)
                fail("a brush that does not block this mover stopped it",
                     std::to_string(hit.brush));
        }
    }
    (void)world.point_contents(centre);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A view of the fuzzer's bytes without a copy: it may hold zero bytes and has no terminator.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<arena::MapEntity> entities;
    try {
        entities = arena::parse_map(text, kFileName);
    } catch (const arena::MapError& e) {
        check_error(e);
        return 0;
    }
    arena::BrushWorld world;
    size_t count = 0;
    for (size_t owner = 0; owner < entities.size(); ++owner) {
        for (const arena::MapPatch& p : entities[owner].patches) {
            if (p.points.size() != static_cast<size_t>(p.rows) * static_cast<size_t>(p.columns))
                fail("a patch whose points are not its rows times its columns",
                     std::to_string(p.line));
            // Asked before the patch is expanded, so one that would give 65 brushes costs neither
            // the work nor any of the budget.
            if (arena::patch_brush_count(p) > kMaxBrushes) continue;
            for (const arena::MapBrush& mb : arena::patch_brushes(p)) {
                // Leaves only this patch. Once the budget is spent, later loops stop at their
                // first brush in the same way.
                if (count++ >= kMaxBrushes) break;
                try {
                    world.add(arena::brush_from_faces(mb, static_cast<int>(owner), kFileName));
                } catch (const arena::MapError& e) {
                    check_error(e);
                }
            }
        }
        for (const arena::MapBrush& mb : entities[owner].brushes) {
            // Brushes that do not collide are passed over before the count, so they use none of
            // the budget.
            if (arena::material_of(mb).role != arena::BrushRole::kCollide) continue;
            if (count++ >= kMaxBrushes) break;
            try {
                world.add(arena::brush_from_faces(mb, static_cast<int>(owner), kFileName));
            } catch (const arena::MapError& e) {
                check_error(e);
            }
        }
    }
    // Must come after the last add and before the first trace.
    world.build();
    for (size_t i = 0; i < world.brush_count(); ++i) query(world, world.brush(static_cast<int>(i)));
    return 0;
}
