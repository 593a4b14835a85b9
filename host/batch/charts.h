// One offline HTML page of a batch report: the summary table and charts as
// inline SVG, nothing fetched when it is viewed.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "batch/match_stats.h"

namespace arena {

// A solid brush seen from above, for the heat map's backdrop.
struct Outline {
    float mins[2];
    float maxs[2];
};

std::string render_report_page(const Report& r, const std::string& title,
                               const std::vector<Outline>& level);

}  // namespace arena
