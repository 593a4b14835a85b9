/*
 * Sorts a brush entity by its class name: exact names are looked up in a table first, then a name
 * prefix marks triggers, and what is left counts as unknown.
 */
#include "map/brush_class.h"

namespace arena {
namespace {

struct Named {
    std::string_view name;
    BrushClass kind;
};

// Names match whole and case-sensitively, so a variant such as "func_detail_x" is unknown until it
// gets its own entry.
constexpr Named kClasses[] = {
    {"worldspawn", BrushClass::kWorld},          {"func_group", BrushClass::kWorld},
    {"func_detail", BrushClass::kWorld},         {"func_detail_wall", BrushClass::kWorld},
    {"func_detail_fence", BrushClass::kWorld},   {"func_wall", BrushClass::kStatic},
    {"func_episodegate", BrushClass::kStatic},   {"func_bossgate", BrushClass::kStatic},
    {"func_illusionary", BrushClass::kNonSolid}, {"func_detail_illusionary", BrushClass::kNonSolid},
    {"func_door", BrushClass::kMover},           {"func_door_secret", BrushClass::kMover},
    {"func_door_rotating", BrushClass::kMover},  {"func_plat", BrushClass::kMover},
    {"func_button", BrushClass::kMover},         {"func_train", BrushClass::kMover},
    {"func_rotating", BrushClass::kMover},       {"func_bobbing", BrushClass::kMover},
};

}  // namespace

BrushClass brush_class_of(std::string_view classname) {
    for (const Named& n : kClasses)
        if (classname == n.name) return n.kind;
    // For names shorter than 8 characters substr gives the whole name, which simply does not
    // match.
    if (classname.substr(0, 8) == "trigger_") return BrushClass::kTrigger;
    return BrushClass::kUnknown;
}

}  // namespace arena
