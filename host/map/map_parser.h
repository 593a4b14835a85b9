// The plain-text .map format of the classic brush editors: entities of
// "key" "value" pairs and brushes, each brush a list of planes given by three
// points and a texture (standard or Valve 220 texture axes).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arena {

// what() is "FILE:LINE:COLUMN: message" (lines and columns count from 1), or
// "FILE: message" when no position applies (a file that cannot be read).
struct MapError : std::runtime_error {
    MapError(std::string file, int line, int column, std::string message);
    std::string file;
    int line;
    int column;
    std::string message;
};

struct MapFace {
    float points[3][3];  // clockwise seen from outside the brush
    std::string texture;
    bool valve220 = false;
    float u_axis[4] = {0, 0, 0, 0};  // Valve 220 only: axis and offset
    float v_axis[4] = {0, 0, 0, 0};
    float offset[2] = {0, 0};  // standard form only
    float rotation = 0;
    float scale[2] = {1, 1};
    int line = 0;
    int column = 0;
};

struct MapBrush {
    std::vector<MapFace> faces;
    int line = 0;
    int column = 0;
};

struct MapEntity {
    std::vector<std::pair<std::string, std::string>> keys;  // in file order, repeats kept
    std::vector<MapBrush> brushes;
    int line = 0;
    int column = 0;

    // The value of the last pair with this key (exact, case-sensitive), or null.
    const std::string* find(std::string_view key) const;
};

// The six faces of the box [mins, maxs] as an editor writes them, for levels
// made by program.
MapBrush box_brush(const float mins[3], const float maxs[3], const std::string& texture);

// A pure function of the text: never touches the file system, throws the
// first MapError it meets.
std::vector<MapEntity> parse_map(std::string_view text, const std::string& file_name);

std::vector<MapEntity> load_map_file(const std::string& path);

}  // namespace arena
