// How the compilers and servers of the field treat a brush entity by its
// class: merged into the world, a static solid of its own, not solid at all,
// a trigger volume, or a mover that the simulation drives.
#pragma once

#include <string_view>

namespace arena {

enum class BrushClass {
    kWorld,     // worldspawn and what compilers merge into it (func_group, func_detail*)
    kStatic,    // solid entity that never moves (func_wall)
    kNonSolid,  // drawn, never collided (func_illusionary, func_detail_illusionary)
    kTrigger,   // trigger_*: a volume that reacts to what enters
    kMover,     // func_door, func_plat, func_button, func_train and kin
    kUnknown,   // kept as a static solid, with a warning
};

BrushClass brush_class_of(std::string_view classname);

}  // namespace arena
