// Curved patches as the collision world meets them: each 3x3 piece of the
// control grid is a biquadratic Bezier surface, evaluated on a grid of
// kPatchSteps by kPatchSteps cells; each triangle of that grid becomes a thin
// brush, kPatchThickness through, centred on the surface.
#pragma once

#include <cstddef>
#include <vector>

#include "map/map_parser.h"

namespace arena {

constexpr int kPatchSteps = 4;
constexpr float kPatchThickness = 4.0f;

// How many brushes patch_brushes makes of the patch at most (slivers where
// the surface folds onto itself are left out).
size_t patch_brush_count(const MapPatch& p);

// The brushes, each with the patch's texture and position; a patch whose
// points are not its rows times its columns gives none.
std::vector<MapBrush> patch_brushes(const MapPatch& p);

}  // namespace arena
