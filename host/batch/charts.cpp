/*
 * Turns a folded batch report and the level's outlines into one HTML page with tables and inline
 * SVG. render_report_page splits the report's weapons and skills into parallel label and value
 * lists for the generic bar chart, and hands the report itself to the table, the distance lines
 * and the heat map. Each helper builds its fragment in its own stream and returns it, so they
 * share just the layout constants and small formatters. Weapon, skill and title text goes through
 * xml_escape before it enters the markup.
 */
#include "batch/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "sim/event_log.h"
#include "sim/report.h"

namespace arena {

namespace {

constexpr const char* kPalette[] = {"#3b7dd8", "#d8613b", "#3ba55c", "#9b59b6",
                                    "#c9a227", "#17a2b8", "#e83e8c", "#6c757d"};
// Sizes are in SVG user units. The bar and distance charts add 40 units below kHeight for a
// legend, so the margin has to hold just the tick labels.
constexpr int kWidth = 640;
constexpr int kHeight = 300;
constexpr int kMargin = 64;
constexpr int kHeatCells = 32;

// One decimal is enough for coordinates and keeps the page small. It is also used for opacity,
// which therefore moves in steps of 0.1.
std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The axis top: the next 1, 2 or 5 times a power of ten, so ticks read as round numbers.
double axis_top(double most) {
    // Written as a negated comparison so that NaN lands here along with zero and negatives.
    // Returning 1 keeps the callers' division by the axis top defined when there is nothing to
    // plot.
    if (!(most > 0)) return 1;
    // For most = 37 the power is 10, the steps 10 and 20 are too small, and 5 * 10 gives a top of
    // 50. An exact 100 stays 100, because the comparison admits equality.
    const double power = std::pow(10.0, std::floor(std::log10(most)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (most <= step * power) return step * power;
    return 10 * power;
}

// The palette repeats after eight entries, so series 0 and 8 share a colour.
const char* colour(size_t i) { return kPalette[i % (sizeof kPalette / sizeof *kPalette)]; }

// Vertical bars, one group per label, one bar per series.
std::string bar_chart(const std::string& title, const std::vector<std::string>& labels,
                      const std::vector<std::string>& series,
                      const std::vector<std::vector<double>>& values, const std::string& unit) {
    // All series share one vertical scale, so bars within a group can be compared by eye. values
    // is indexed by series first and label second, and each row must hold an entry for every
    // label, as the drawing loop doesn't check lengths.
    double top = 0;
    for (const auto& row : values)
        for (double v : row) top = std::max(top, v);
    top = axis_top(top);
    std::ostringstream s;
    s << "<figure><figcaption>" << xml_escape(title) << "</figcaption><svg viewBox=\"0 0 " << kWidth
      << " " << kHeight + 40 << "\" width=\"" << kWidth << "\" role=\"img\">";
    // The margins leave a plot of 512 by 172 units, with the baseline at y = 236 and the top of
    // the axis at y = 64.
    const double plot_w = kWidth - 2 * kMargin;
    const double plot_h = kHeight - 2 * kMargin;
    s << "<line x1=\"" << kMargin << "\" y1=\"" << kHeight - kMargin << "\" x2=\""
      << kWidth - kMargin << "\" y2=\"" << kHeight - kMargin << "\" stroke=\"#333\"/>";
    // Five ticks split the axis into quarters: a top of 50 gives 0, 12.5, 25, 37.5 and 50. SVG's y
    // grows downwards, so higher values subtract from the baseline.
    for (int t = 0; t <= 4; ++t) {
        const double y = kHeight - kMargin - plot_h * t / 4;
        // SVG places text by its baseline, and the extra 4 units bring the middle of the digits
        // level with the grid line.
        s << "<text x=\"" << kMargin - 6 << "\" y=\"" << num(y + 4)
          << "\" text-anchor=\"end\" font-size=\"11\">" << format_number(top * t / 4) << "</text>";
        s << "<line x1=\"" << kMargin << "\" y1=\"" << num(y) << "\" x2=\"" << kWidth - kMargin
          << "\" y2=\"" << num(y) << "\" stroke=\"#ddd\"/>";
    }
    // Counting at least one group, and one series below, avoids dividing by zero for an empty
    // report, which then gets axes without bars.
    const size_t groups = std::max<size_t>(labels.size(), 1);
    const double group_w = plot_w / groups;
    // The bars fill 80% of a group and the offset of 0.1 below centres them. With four labels and
    // one series, a group is 128 wide, its bar 102.4, and the first bar starts at x = 76.8.
    const double bar_w = group_w * 0.8 / std::max<size_t>(series.size(), 1);
    for (size_t g = 0; g < labels.size(); ++g) {
        for (size_t k = 0; k < series.size(); ++k) {
            const double v = values[k][g];
            // A value of 25 under a top of 50 gives a height of 86, so the rectangle starts at y =
            // 150 and ends on the baseline.
            const double h = plot_h * v / top;
            const double x = kMargin + group_w * g + group_w * 0.1 + bar_w * k;
            s << "<rect x=\"" << num(x) << "\" y=\"" << num(kHeight - kMargin - h) << "\" width=\""
              << num(bar_w) << "\" height=\"" << num(h) << "\" fill=\"" << colour(k) << "\"><title>"
              << xml_escape(labels[g]) << " " << xml_escape(series[k]) << ": " << format_number(v)
              << unit << "</title></rect>";
        }
        s << "<text x=\"" << num(kMargin + group_w * (g + 0.5)) << "\" y=\""
          << kHeight - kMargin + 16 << "\" text-anchor=\"middle\" font-size=\"11\">"
          << xml_escape(labels[g]) << "</text>";
    }
    // A single series is already named by the caption, so a legend appears only from two series
    // on. Entries sit at a fixed pitch of 120 units in the strip below the plot.
    for (size_t k = 0; k < series.size() && series.size() > 1; ++k)
        s << "<rect x=\"" << kMargin + 120 * k << "\" y=\"" << kHeight + 14
          << "\" width=\"10\" height=\"10\" fill=\"" << colour(k) << "\"/><text x=\""
          << kMargin + 120 * k + 14 << "\" y=\"" << kHeight + 23 << "\" font-size=\"11\">"
          << xml_escape(series[k]) << "</text>";
    s << "</svg></figure>\n";
    return s.str();
}

std::string distance_chart(const Report& r) {
    // The scale is taken over every weapon's bands, so that the lines can be read against each
    // other.
    double top = 0;
    for (const auto& [key, w] : r.weapons)
        for (double d : w.damage_by_band) top = std::max(top, d);
    top = axis_top(top);
    std::ostringstream s;
    s << "<figure><figcaption>Damage dealt against distance to the victim (bands of "
      << format_number(kDistanceBand) << " units)</figcaption><svg viewBox=\"0 0 " << kWidth << " "
      << kHeight + 40 << "\" width=\"" << kWidth << "\" role=\"img\">";
    const double plot_w = kWidth - 2 * kMargin;
    const double plot_h = kHeight - 2 * kMargin;
    s << "<line x1=\"" << kMargin << "\" y1=\"" << kHeight - kMargin << "\" x2=\""
      << kWidth - kMargin << "\" y2=\"" << kHeight - kMargin << "\" stroke=\"#333\"/>";
    // The bound is inclusive because these are band edges, one more than there are bands. Every
    // fourth edge is labelled to keep the numbers apart.
    for (int b = 0; b <= kDistanceBands; b += 4)
        s << "<text x=\"" << num(kMargin + plot_w * b / kDistanceBands) << "\" y=\""
          << kHeight - kMargin + 16 << "\" text-anchor=\"middle\" font-size=\"11\">"
          << format_number(b * kDistanceBand) << "</text>";
    for (int t = 0; t <= 4; ++t)
        s << "<text x=\"" << kMargin - 6 << "\" y=\"" << num(kHeight - kMargin - plot_h * t / 4 + 4)
          << "\" text-anchor=\"end\" font-size=\"11\">" << format_number(top * t / 4) << "</text>";
    // Counts only the weapons actually drawn. Skipped ones use up neither a colour nor a legend
    // slot, so a weapon's colour here can differ from its place in the report.
    size_t k = 0;
    for (const auto& [key, w] : r.weapons) {
        if (w.damage <= 0) continue;
        s << "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" << colour(k) << "\" points=\"";
        // Each point stands at the middle of its band, hence b + 0.5, while the axis labels mark
        // the edges.
        for (int b = 0; b < kDistanceBands; ++b)
            s << num(kMargin + plot_w * (b + 0.5) / kDistanceBands) << ","
              << num(kHeight - kMargin - plot_h * w.damage_by_band[b] / top) << " ";
        s << "\"><title>" << xml_escape(key) << "</title></polyline>";
        s << "<rect x=\"" << kMargin + 150 * k << "\" y=\"" << kHeight + 14
          << "\" width=\"10\" height=\"10\" fill=\"" << colour(k) << "\"/><text x=\""
          << kMargin + 150 * k + 14 << "\" y=\"" << kHeight + 23 << "\" font-size=\"11\">"
          << xml_escape(key) << "</text>";
        ++k;
    }
    s << "</svg></figure>\n";
    return s.str();
}

// Draws the level from above and shades a square grid of kill counts over it. Bounds are gathered
// from outlines and kills together, so a kill outside the brushes still falls on the map. One
// scale serves both axes, which keeps the level's proportions.
std::string heat_map(const Report& r, const std::vector<Outline>& level) {
    float lo[2] = {0, 0};
    float hi[2] = {0, 0};
    bool any = false;
    auto grow = [&](float x, float y) {
        // The first point must replace the zeros. Otherwise the origin would always be inside the
        // bounds, and a level far away from it would shrink into a corner.
        if (!any) {
            lo[0] = hi[0] = x;
            lo[1] = hi[1] = y;
            any = true;
        }
        lo[0] = std::min(lo[0], x);
        lo[1] = std::min(lo[1], y);
        hi[0] = std::max(hi[0], x);
        hi[1] = std::max(hi[1], y);
    };
    for (const Outline& o : level) {
        grow(o.mins[0], o.mins[1]);
        grow(o.maxs[0], o.maxs[1]);
    }
    for (const auto& p : r.kill_positions) grow(static_cast<float>(p[0]), static_cast<float>(p[1]));
    // Past this test both extents are positive, so span can be used as a divisor.
    if (!any || hi[0] <= lo[0] || hi[1] <= lo[1]) return "<p>No kills and no level to draw.</p>\n";
    // The longer side fills the 560 units; the shorter one leaves blank space at the right or the
    // bottom.
    const double span = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    const double size = 560;
    const double scale = size / span;
    auto sx = [&](double x) { return 20 + (x - lo[0]) * scale; };
    auto sy = [&](double y) { return 20 + (hi[1] - y) * scale; };  // north up
    // Row-major, with row 0 at the north edge to match sy.
    std::vector<long> cells(kHeatCells * kHeatCells, 0);
    long most = 0;
    for (const auto& p : r.kill_positions) {
        // A kill exactly on the far edge of the longer side computes to 32, one past the last
        // cell, and the clamp puts it in 31. It also catches positions that rounding to float left
        // slightly outside the bounds.
        const int cx =
            std::clamp(static_cast<int>((p[0] - lo[0]) / span * kHeatCells), 0, kHeatCells - 1);
        const int cy =
            std::clamp(static_cast<int>((hi[1] - p[1]) / span * kHeatCells), 0, kHeatCells - 1);
        most = std::max(most, ++cells[static_cast<size_t>(cy * kHeatCells + cx)]);
    }
    std::ostringstream s;
    s << "<figure><figcaption>Where players died (" << r.kill_positions.size()
      << " kills; darker red: more)</figcaption><svg viewBox=\"0 0 " << size + 40 << " "
      << size + 40 << "\" width=\"" << size + 40
      << "\" role=\"img\"><rect width=\"100%\" height=\"100%\" "
         "fill=\"#f4f1ea\"/>";
    // North is up, so a brush's top left corner on the page comes from its smallest x and its
    // largest y.
    for (const Outline& o : level)
        s << "<rect x=\"" << num(sx(o.mins[0])) << "\" y=\"" << num(sy(o.maxs[1])) << "\" width=\""
          << num((o.maxs[0] - o.mins[0]) * scale) << "\" height=\""
          << num((o.maxs[1] - o.mins[1]) * scale)
          << "\" fill=\"#8a8a8a\" fill-opacity=\"0.35\" stroke=\"#555\" stroke-width=\"0.5\"/>";
    // 560 / 32 gives cells of 17.5 units, the same grid the counting above used.
    const double cell = size / kHeatCells;
    for (int cy = 0; cy < kHeatCells; ++cy)
        for (int cx = 0; cx < kHeatCells; ++cx) {
            const long n = cells[static_cast<size_t>(cy * kHeatCells + cx)];
            // Empty cells stay undrawn so the level shows through. This also means most is at
            // least 1 wherever it divides below.
            if (n == 0) continue;
            s << "<rect x=\"" << num(20 + cx * cell) << "\" y=\"" << num(20 + cy * cell)
              << "\" width=\"" << num(cell) << "\" height=\"" << num(cell)
              << "\" fill=\"#c0392b\" fill-opacity=\""
              << num(0.2 + 0.8 * static_cast<double>(n) / most) << "\"><title>" << n
              << (n == 1 ? " kill" : " kills") << "</title></rect>";
        }
    s << "</svg></figure>\n";
    return s.str();
}

// Ratios without a denominator print as a dash, so a weapon that was never fired isn't mistaken
// for one that always missed.
std::string table(const Report& r) {
    std::ostringstream s;
    s << "<table><tr><th>weapon</th><th>trigger "
         "pulls</th><th>shots</th><th>hits</th><th>accuracy</th><th>damage</th>"
         "<th>kills</th><th>time to kill (s)</th></tr>";
    for (const auto& [key, w] : r.weapons) {
        s << "<tr><td>" << xml_escape(key) << "</td><td>" << w.pulls << "</td><td>" << w.shots
          << "</td><td>" << w.hits << "</td><td>"
          << (w.shots > 0 ? format_number(100.0 * w.hits / w.shots) + "%" : std::string("-"))
          << "</td><td>" << format_number(w.damage) << "</td><td>" << w.kills << "</td><td>"
          << (w.timed_kills > 0 ? format_number(w.time_to_kill / w.timed_kills) : std::string("-"))
          << "</td></tr>";
    }
    s << "</table>\n<table><tr><th>bot skill</th><th>bots</th><th>kills</th><th>deaths</th></tr>";
    for (const auto& [key, k] : r.skills)
        s << "<tr><td>" << xml_escape(key) << "</td><td>" << k.bots << "</td><td>" << k.kills
          << "</td><td>" << k.deaths << "</td></tr>";
    s << "</table>\n";
    return s.str();
}

}  // namespace

std::string render_report_page(const Report& r, const std::string& title,
                               const std::vector<Outline>& level) {
    // These lists run in step: entry i of each belongs to the same weapon, which is what
    // bar_chart's indexing relies on.
    std::vector<std::string> weapons;
    std::vector<double> accuracy;
    std::vector<double> damage_per_pull;
    for (const auto& [key, w] : r.weapons) {
        weapons.push_back(key);
        // A bar needs a number, so a weapon without shots becomes 0 here, while the table shows a
        // dash for it.
        accuracy.push_back(w.shots > 0 ? 100.0 * w.hits / w.shots : 0);
        damage_per_pull.push_back(w.pulls > 0 ? w.damage / w.pulls : 0);
    }
    std::vector<std::string> skills;
    std::vector<double> kills;
    std::vector<double> deaths;
    for (const auto& [key, s] : r.skills) {
        skills.push_back(key);
        kills.push_back(static_cast<double>(s.kills));
        deaths.push_back(static_cast<double>(s.deaths));
    }
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
         << xml_escape(title)
         << "</title><style>body{font-family:sans-serif;margin:24px;color:#222}"
            "table{border-collapse:collapse;margin:12px 0}td,th{border:1px solid #ccc;"
            "padding:3px 8px;text-align:right}td:first-child,th:first-child{text-align:left}"
            "figure{margin:16px 0}figcaption{font-weight:bold;margin-bottom:4px}</style></head>"
            "<body>\n<h1>"
         << xml_escape(title) << "</h1>\n<p>" << r.matches
         << (r.matches == 1 ? " match" : " matches") << "</p>\n"
         << table(r)
         << bar_chart("Accuracy per weapon and mode", weapons, {"accuracy"}, {accuracy}, "%")
         << bar_chart("Damage per trigger pull", weapons, {"damage per pull"}, {damage_per_pull},
                      "")
         << distance_chart(r)
         << bar_chart("Kills and deaths per bot skill", skills, {"kills", "deaths"},
                      {kills, deaths}, "")
         << heat_map(r, level) << "</body></html>\n";
    return page.str();
}

}  // namespace arena
