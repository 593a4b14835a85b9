// The angles the host turns players to, in degrees kept to a thousandth, so a
// last-bit difference between two maths libraries never reaches the log.
#pragma once

namespace arena {

// The angle of (x, y) from the x axis, as std::atan2(y, x) in degrees rounded to a
// thousandth. The same float as rounding the library's atan2, at a fraction of its cost.
float quantised_atan2_degrees(double y, double x);

}  // namespace arena
