// The valid name a mistyped one most likely meant, for error messages.
#pragma once

#include <string>
#include <vector>

namespace arena {

// The candidate fewest single-letter edits away (insert, delete, replace, swap of
// neighbours; case ignored), if that is at most a third of the longer name and at
// least one; a name that contains the other ("view_angles", "view") also counts.
// Empty when nothing is close.
std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates);

// " (did you mean \"x\"?)", or "" when nothing is close.
std::string did_you_mean(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace arena
