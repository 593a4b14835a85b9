/*
 * Finds a model's frame list in the first folder that has one and caches it under the
 * slash-normalised path until the folders change.
 */
#include "sim/frame_names.h"

#include <algorithm>
#include <fstream>

namespace arena {

std::string FrameNames::normalise(const std::string& model_path) {
    std::string p = model_path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

void FrameNames::set_dirs(std::vector<std::string> dirs) {
    dirs_ = std::move(dirs);
    cache_.clear();
}

const std::vector<std::string>& FrameNames::of(const std::string& model_path) {
    const std::string key = normalise(model_path);
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    std::vector<std::string> names;
    std::ifstream in;
    for (const std::string& dir : dirs_) {
        in.open(dir + "/" + key + ".frames");
        if (in.is_open()) break;
    }
    // With no list opened this loop ends at once.
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    // An empty result is cached too, so a missing list is searched for once. Map nodes do not
    // move: the reference holds until set_dirs().
    return cache_.emplace(key, std::move(names)).first->second;
}

}  // namespace arena
