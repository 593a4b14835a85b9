// What a swept box or line struck.
#pragma once

namespace arena {

struct TraceHit {
    float fraction = 1;
    float end[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    int brush = -1;
    int owner = -1;
    bool start_solid = false;  // began inside something solid
    bool all_solid = false;    // never left it: fraction is 0
};

}  // namespace arena
