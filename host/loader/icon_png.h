// A registered item icon as a PNG file.
#pragma once

#include <string>

#include "host_contract.h"

namespace arena {

// Writes `icon` as a 48x48 RGB PNG at `path`. Empty on success, else the reason.
std::string write_icon_png(const ItemIcon* icon, const std::string& path);

}  // namespace arena
