#include "loader/install_paths.h"

#include <filesystem>
#include <system_error>

namespace arena {

namespace fs = std::filesystem;

namespace {

// The installed layout, relative to the folder of the arena executable; the
// build writes both from the install directories it was configured with.
constexpr const char* kInstalledPlugins = WEAPONS_INSTALLED_PLUGINS;
constexpr const char* kInstalledAssets = WEAPONS_INSTALLED_ASSETS;

// The folder `relative` names from the running executable's folder, when it
// exists; empty otherwise.
std::string beside_executable(const char* relative) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path dir = exe.parent_path() / relative;
    if (!fs::is_directory(dir, ec)) return {};
    return dir.lexically_normal().string();
}

}  // namespace

std::string default_plugin_dir() {
    const std::string installed = beside_executable(kInstalledPlugins);
    return installed.empty() ? WEAPONS_PLUGIN_DIR : installed;
}

std::string default_assets_dir() {
    const std::string installed = beside_executable(kInstalledAssets);
    return installed.empty() ? WEAPONS_ASSETS_DIR : installed;
}

std::vector<std::string> asset_search(const std::string& assets_option, const std::string& level) {
    std::vector<std::string> dirs;
    if (!assets_option.empty()) dirs.push_back(assets_option);
    const fs::path beside = fs::path(level).parent_path();
    dirs.push_back(beside.empty() ? "." : beside.string());
    dirs.push_back(default_assets_dir());
    return dirs;
}

}  // namespace arena
