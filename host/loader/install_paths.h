// Where arena finds the plug-ins and its data when nobody names them: beside
// an installed arena (PREFIX/bin/arena reads PREFIX/lib/<project>/plugins and
// PREFIX/share/<project>), else in the build tree that made it.
#pragma once

#include <string>
#include <vector>

namespace arena {

std::string default_plugin_dir();
// Holds models/NAME.mdl.frames, the view models' frame lists, and the demo.
std::string default_assets_dir();

// Where a run looks for a model's frame list, first first: the folder given
// with --assets (when not empty), the level's own folder, then the default.
std::vector<std::string> asset_search(const std::string& assets_option, const std::string& level);

}  // namespace arena
