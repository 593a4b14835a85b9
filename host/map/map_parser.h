// The plain-text .map format of the classic brush editors: entities of
// "key" "value" pairs and brushes, each brush a list of planes given by three
// points and a texture. Each face says its own dialect: standard or Valve 220
// texture axes, a brush-primitive texture matrix (inside brushDef), and any
// trailing values (one for Hexen 2; content flags, surface flags and value
// for Quake 2 and 3; three more for Daikatana). Curved patches (patchDef2,
// patchDef3) are read as their control points.
#pragma once

#include <array>
#include <cstdint>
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
    // Clockwise seen from outside the brush. Not checked here: a point may be
    // NaN or huge, and the brush built from it is then skipped with a warning.
    float points[3][3];
    std::string texture;
    bool valve220 = false;
    bool primitive = false;          // brushDef face: texture_matrix instead of the rest
    float u_axis[4] = {0, 0, 0, 0};  // Valve 220 only: axis and offset
    float v_axis[4] = {0, 0, 0, 0};
    float texture_matrix[2][3] = {{0, 0, 0}, {0, 0, 0}};
    float offset[2] = {0, 0};  // standard form only
    float rotation = 0;
    float scale[2] = {1, 1};
    // How many numbers followed the texture values (0, 1, 3 or 6, or 3 after
    // a brush-primitive matrix); with two or more, the first two are the
    // content and surface flags and the third the surface value.
    int trailing = 0;
    int64_t content_flags = 0;
    int64_t surface_flags = 0;
    float surface_value = 0;
    int line = 0;
    int column = 0;
};

struct MapBrush {
    std::vector<MapFace> faces;
    int line = 0;
    int column = 0;
};

// A grid of control points (x y z u v), `rows` lists of `columns` points.
struct MapPatch {
    std::string texture;
    int rows = 0;
    int columns = 0;
    std::vector<std::array<float, 5>> points;  // row after row
    bool def3 = false;                         // patchDef3: fixed subdivisions
    int line = 0;
    int column = 0;
};

struct MapEntity {
    std::vector<std::pair<std::string, std::string>> keys;  // in file order, repeats kept
    std::vector<MapBrush> brushes;
    std::vector<MapPatch> patches;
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
