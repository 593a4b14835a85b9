// Frame names of the view models, from small lists kept beside the game data
// (one "<model path>.frames" file per model, one name a line: the project's
// own under assets/models/). "models\x.mdl" and "models/x.mdl" name the same file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace arena {

class FrameNames {
public:
    explicit FrameNames(std::string assets_dir) : dirs_{std::move(assets_dir)} {}

    // The folders to look in, first first: the first that holds a model's
    // list gives all of it. Forgets the lists read so far.
    void set_dirs(std::vector<std::string> dirs);
    const std::vector<std::string>& dirs() const { return dirs_; }

    // Frame names of the model, empty when no folder holds a list for it.
    const std::vector<std::string>& of(const std::string& model_path);

    static std::string normalise(const std::string& model_path);

private:
    std::vector<std::string> dirs_;
    std::map<std::string, std::vector<std::string>> cache_;
};

}  // namespace arena
