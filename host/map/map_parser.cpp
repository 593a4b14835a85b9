#include "map/map_parser.h"

namespace arena {

MapError::MapError(std::string file_, int line_, int column_, std::string message_)
    : std::runtime_error(line_ > 0 ? file_ + ":" + std::to_string(line_) + ":" +
                                         std::to_string(column_) + ": " + message_
                                   : file_ + ": " + message_),
      file(std::move(file_)),
      line(line_),
      column(column_),
      message(std::move(message_)) {}

const std::string* MapEntity::find(std::string_view key) const {
    const std::string* found = nullptr;
    for (const auto& kv : keys)
        if (kv.first == key) found = &kv.second;
    return found;
}

std::vector<MapEntity> parse_map(std::string_view, const std::string& file_name) {
    throw MapError(file_name, 1, 1, "not implemented yet");
}

std::vector<MapEntity> load_map_file(const std::string& path) {
    throw MapError(path, 0, 0, "not implemented yet");
}

}  // namespace arena
