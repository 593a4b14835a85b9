/*
 * Paints the item icon during compilation, so the plug-in carries finished pixels and does no
 * drawing at run time. Each pixel's colour follows from its distance to the nearest edges: an
 * outer rim, an inner rim shaded in reverse, then the character drawing in the middle. The loop
 * that stores the colours fixes the layout the host reads: rows from the top, three bytes per
 * pixel.
 */
#include "icon.h"

#include <cstddef>
#include <cstdint>

namespace frame {

namespace {

// A crossbow pointing up, drawn inside the frame: '#' is a line, '.' the field.
constexpr int kDrawingSide = 40;
// One character per pixel, top row first. Keep 40 rows of 40 characters: the icon is evaluated at
// compile time, so indexing a missing row or past a string's terminator stops the build.
constexpr const char* kDrawing[kDrawingSide] = {
    "........................................", "........................................",
    "...................##...................", "..................#..#..................",
    ".................#.##.#.................", "................#..##..#................",
    "...............#########................", "..............##...##...##..............",
    "............##.....##.....##............", "..........##.......##.......##..........",
    ".........#.........##.........#.........", "........#..........##..........#........",
    "......##...........##...........##......", ".....#.............##.............#.....",
    "....#............#.##.#............#....", "...#.............#.##.#.............#...",
    "....##...........#.##.#...........##....", "......##.........#.##.#.........##......",
    "........##.......#.##.#.......##........", "..........#......#.##.#......#..........",
    "...........##....#.##.#....##...........", ".............##..#.##.#..##.............",
    "...............###.##.###...............", ".................######.................",
    ".................#.##.#.................", ".................#.##.#.................",
    ".................#.##.#.................", ".................#.##.#.................",
    ".................#.##.#.................", ".................#.##.##................",
    ".................#.##.#.#...............", ".................#....#..#..............",
    ".................#....#.................", ".................#....#.................",
    ".................#....#.................", ".................#....#.................",
    ".................######.................", "........................................",
    "........................................", "........................................",
};

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kLine = {170, 255, 170};      // pale green
constexpr Rgb kField = {0, 0, 0};           // black
constexpr Rgb kFrameLit = {200, 150, 90};   // brown, facing the light (upper left)
constexpr Rgb kFrameShadow = {80, 50, 20};  // brown, turned away (lower right)
constexpr int kBevel = 2;                   // lit or shaded rim, each side
// (48 - 40) / 2 = 4 pixels on each side: two of outer rim, then two of inner rim.
constexpr int kBorder = (kItemIconSide - kDrawingSide) / 2;

constexpr int min2(int a, int b) { return a < b ? a : b; }

// Both coordinates must lie in 0..47. For (45, 20), near_edge is 20 and far_edge is 2, so edge is
// 2: past the outer rim but inside the border, hence kFrameLit. Ties count as near, so the corner
// (47, 0) takes the lit colour.
constexpr Rgb pixel_at(int x, int y) {
    const int last = kItemIconSide - 1;
    const int near_edge = min2(x, y);               // top or left
    const int far_edge = min2(last - x, last - y);  // bottom or right
    const int edge = min2(near_edge, far_edge);
    if (edge < kBevel) return near_edge <= far_edge ? kFrameLit : kFrameShadow;
    // The inner rim falls toward the field, so it is shaded the other way round.
    if (edge < kBorder) return near_edge <= far_edge ? kFrameShadow : kFrameLit;
    // Here x and y are both 4..43, so the subtraction gives drawing indices 0..39.
    return kDrawing[y - kBorder][x - kBorder] == '#' ? kLine : kField;
}

constexpr ItemIcon make_icon() {
    ItemIcon icon{};
    icon.width = kItemIconSide;
    icon.height = kItemIconSide;
    for (int y = 0; y < kItemIconSide; ++y) {
        for (int x = 0; x < kItemIconSide; ++x) {
            const Rgb c = pixel_at(x, y);
            // The last pixel, (47, 47), starts at (47 * 48 + 47) * 3 = 6909 and ends at 6911, the
            // array's final byte.
            const std::size_t at = static_cast<std::size_t>((y * kItemIconSide + x) * 3);
            icon.pixels[at] = c.r;
            icon.pixels[at + 1] = c.g;
            icon.pixels[at + 2] = c.b;
        }
    }
    return icon;
}

}  // namespace

// Constant initialization makes the icon ready before any load function runs, and static storage
// keeps it valid for the host, which holds on to the pointer.
constinit const ItemIcon kItemIcon = make_icon();

}  // namespace frame
