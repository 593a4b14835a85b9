#include <gtest/gtest.h>

#include "icon.h"

namespace {

struct Rgb {
    int r, g, b;
};
Rgb pixel(int x, int y) {
    const uint8_t* p = &frame::kItemIcon.pixels[(y * 48 + x) * 3];
    return {p[0], p[1], p[2]};
}

TEST(Icon, LayoutAndPicture) {
    EXPECT_EQ(sizeof(ItemIcon), 8u + 6912u);
    EXPECT_EQ(frame::kItemIcon.width, 48);
    EXPECT_EQ(frame::kItemIcon.height, 48);
    // The frame is lit from the upper left: brighter there than lower right.
    const Rgb lit = pixel(0, 10), shade = pixel(47, 10);
    EXPECT_GT(lit.r + lit.g + lit.b, shade.r + shade.g + shade.b);
    EXPECT_GT(lit.r, lit.b);  // brown
    // A black field with pale green lines inside.
    int green = 0, black = 0;
    for (int y = 4; y < 44; ++y)
        for (int x = 4; x < 44; ++x) {
            const Rgb c = pixel(x, y);
            if (c.r == 0 && c.g == 0 && c.b == 0) ++black;
            if (c.g > c.r && c.g > c.b && c.g > 200) ++green;
        }
    EXPECT_GT(green, 100);
    EXPECT_GT(black, 1000);
}

}  // namespace
