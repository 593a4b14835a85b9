#include "world/collision.h"

namespace arena {

int32_t contents_of_texture(std::string_view) { return kSolid; }

Brush brush_from_faces(const MapBrush& b, int, const std::string& file) {
    throw MapError(file, b.line, b.column, "not implemented yet");
}

int BrushWorld::add(Brush b) {
    brushes_.push_back(std::move(b));
    return static_cast<int>(brushes_.size()) - 1;
}

void BrushWorld::build() { indexed_ = brushes_.size(); }

TraceHit BrushWorld::trace(const float[3], const float end[3], const float[3], const float[3],
                           const OwnerFilter&) const {
    TraceHit hit;
    for (int i = 0; i < 3; ++i) hit.end[i] = end[i];
    return hit;
}

int32_t BrushWorld::point_contents(const float[3], const OwnerFilter&) const { return kEmpty; }

bool BrushWorld::bounds_of_owner(int, float[3], float[3]) const { return false; }

bool sweep_box_vs_box(const float[3], const float[3], const float[3], const float[3],
                      const float[3], const float[3], TraceHit&) {
    return false;
}

void EntityGrid::update(int, const float[3], const float[3]) {}
void EntityGrid::remove(int) {}
void EntityGrid::query(const float[3], const float[3], std::vector<int>& out) const { out.clear(); }

}  // namespace arena
