// The level editors' entity-definition files written from the plug-ins' tables:
// FGD (@PointClass entries) and Radiant .def (/*QUAKED ... */ blocks).
#pragma once

#include <string>
#include <vector>

#include "loader/editor_definitions.h"
#include "loader/registration.h"

namespace arena {

struct LibraryDefinitions {
    std::string file;  // "quarnel.so", named in a comment above its classes
    EditorTable table;
    std::vector<RegisteredIcon> icons;  // a registered icon's model is the class's model hint
};

std::string write_fgd(const std::vector<LibraryDefinitions>& libraries);
std::string write_def(const std::vector<LibraryDefinitions>& libraries);

}  // namespace arena
