// Frame names of the view models, from the small lists the project ships
// under assets/models/ (one "<model path>.frames" file per model, one name a
// line). "models\x.mdl" and "models/x.mdl" name the same file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace arena {

class FrameNames {
public:
    explicit FrameNames(std::string assets_dir) : assets_dir_(std::move(assets_dir)) {}

    // Frame names of the model, empty when the project ships no list for it.
    const std::vector<std::string>& of(const std::string& model_path);

    static std::string normalise(const std::string& model_path);

private:
    std::string assets_dir_;
    std::map<std::string, std::vector<std::string>> cache_;
};

}  // namespace arena
