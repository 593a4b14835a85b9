/*
 * Turns a simulation's results into output: a score table, a list of warnings and an SVG picture
 * seen from above. The table and the warnings come either as text or as one JSON object per line.
 * The picture first measures the level to fix one scale, then converts each position through that
 * scale. SVG paints later elements over earlier ones, so the order of writing matters: brushes by
 * layer, movers, explosions, pulses, paths, markers and last the legend below the level.
 */
#include "sim/report.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "movers/movers.h"
#include "world/flat_hull.h"

namespace arena {

namespace {

constexpr double kPictureWidth = 960.0;
constexpr double kMargin = 24.0;
// Brushes whose bottom is this far above the players' feet are ceilings.
constexpr float kHeadRoom = 64.0f;
// Names of players starting at one place stack upward from the first.
constexpr double kLabelRise = 6.0;
constexpr double kLabelStep = 12.0;
// The legend below the level, one line per entry, short enough for the width.
const char* const kLegend[] = {
    "paths: players (solid), grenades (dashed, o bounce) | yellow: pulse rounds, red dot: struck",
    "orange: explosion and its 80-unit reach | squares: items | purple: creature | blue: liquid",
};
constexpr double kLegendFirst = 24.0;
constexpr double kLegendStep = 18.0;
// Three lines give 24 + 18 * 2 + 16 = 76, which leaves 16 under the last baseline. A level with
// movers adds one more step, 94 in all.
constexpr double kLegendHeight = kLegendFirst + kLegendStep * (std::size(kLegend) - 1) + 16.0;
// Added below the others on a level with movers or trigger volumes.
const char* const kMoverLegend =
    "violet: movers (dashed: where they travel) | green: teleporter | red: jump pad and landing";
const char* const kPlayerColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                      "#8c564b", "#e377c2", "#17becf", "#bcbd22"};

std::string fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

using Flat = FlatPoint;

// Maps level units to picture units with one scale for both axes, so shapes keep their
// proportions. The level's width fills 960 less two margins, 912, and the height follows from it:
// a level 1824 wide and 1000 deep gets scale 0.5 and height 548.
class Canvas {
public:
    Canvas(double min_x, double min_y, double max_x, double max_y) : min_x_(min_x), max_y_(max_y) {
        // The floor of 1 keeps the division below defined when the bounds have no width.
        const double w = std::max(1.0, max_x - min_x);
        scale_ = (kPictureWidth - 2 * kMargin) / w;
        width_ = kPictureWidth;
        height_ = (max_y - min_y) * scale_ + 2 * kMargin;
    }
    // North up: the level's y grows upward, the picture's downward.
    std::string x(double wx) const { return fixed(kMargin + (wx - min_x_) * scale_, 1); }
    // With max_y_ at 1000 and scale 0.5, wy 1000 gives 24.0, the top margin, and wy 0 gives 524.0.
    std::string y(double wy) const { return fixed(kMargin + (max_y_ - wy) * scale_, 1); }
    // For sizes and radii: it scales but adds no margin or origin, so it must not be used for a
    // position.
    std::string len(double d) const { return fixed(d * scale_, 1); }
    double width() const { return width_; }
    double height() const { return height_; }

private:
    double min_x_, max_y_, scale_, width_, height_;
};

// An SVG rectangle starts at its top left corner, which after the flip of y is the lowest x with
// the highest y. The style text goes into the tag as it stands, so it must be complete, quoted
// attributes.
void box_outline(const Canvas& cv, const float lo[3], const float hi[3], const char* style,
                 std::ostringstream& s) {
    s << "<rect x=\"" << cv.x(lo[0]) << "\" y=\"" << cv.y(hi[1]) << "\" width=\""
      << cv.len(hi[0] - lo[0]) << "\" height=\"" << cv.len(hi[1] - lo[1]) << "\" " << style
      << "/>\n";
}

// The dot marks the end (x1, y1) and so gives the direction, as the line has no head.
void arrow(const Canvas& cv, double x0, double y0, double x1, double y1, const char* colour,
           std::ostringstream& s) {
    s << "<line x1=\"" << cv.x(x0) << "\" y1=\"" << cv.y(y0) << "\" x2=\"" << cv.x(x1) << "\" y2=\""
      << cv.y(y1) << "\" stroke=\"" << colour << "\" stroke-dasharray=\"4 3\"/>\n<circle cx=\""
      << cv.x(x1) << "\" cy=\"" << cv.y(y1) << "\" r=\"3\" fill=\"" << colour << "\"/>\n";
}

// Movers where the level put them, each place they travel to, and where
// teleporters and jump pads send a player.
void draw_movers(const Simulation& sim, const Canvas& cv, std::ostringstream& s) {
    const std::vector<Movers::Travel> travels = sim.movers().travels();
    const NavLinks links = sim.nav_links();
    // render_svg tests the same three lists to decide on the extra legend line; change both
    // together, or the legend will not match the drawing.
    if (travels.empty() && links.teleporters.empty() && links.jump_pads.empty()) return;
    s << "<g id=\"movers\" stroke-width=\"1\">\n";
    for (const Movers::Travel& t : travels) {
        box_outline(cv, t.rest_min, t.rest_max,
                    "fill=\"#7b4f9d\" fill-opacity=\"0.45\" stroke=\"#7b4f9d\"", s);
        const double cx = (t.rest_min[0] + t.rest_max[0]) * 0.5;
        const double cy = (t.rest_min[1] + t.rest_max[1]) * 0.5;
        // Stops are offsets from the resting box, not positions. A box resting at x 0 to 64 with
        // an offset of 128 is outlined at 128 to 192.
        for (size_t i = 0; i < t.stops.size(); ++i) {
            const auto& o = t.stops[i];
            float lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                lo[k] = t.rest_min[k] + o[k];
                hi[k] = t.rest_max[k] + o[k];
            }
            box_outline(cv, lo, hi, "fill=\"none\" stroke=\"#7b4f9d\" stroke-dasharray=\"3 2\"", s);
            // The first stop has no predecessor, so lines start at the second. With the resting
            // centre at x 32, going from offset 0 to 128 draws a line from 32 to 160.
            if (i > 0) {
                const auto& p = t.stops[i - 1];
                arrow(cv, cx + p[0], cy + p[1], cx + o[0], cy + o[1], "#7b4f9d", s);
            }
        }
    }
    for (const NavTeleporter& t : links.teleporters) {
        box_outline(cv, t.source.min.data(), t.source.max.data(),
                    "fill=\"#2ca02c\" fill-opacity=\"0.3\" stroke=\"#2ca02c\"", s);
        arrow(cv, (t.source.min[0] + t.source.max[0]) * 0.5,
              (t.source.min[1] + t.source.max[1]) * 0.5, t.destination[0], t.destination[1],
              "#2ca02c", s);
    }
    for (const NavJumpPad& p : links.jump_pads) {
        box_outline(cv, p.source.min.data(), p.source.max.data(),
                    "fill=\"#d62728\" fill-opacity=\"0.3\" stroke=\"#d62728\"", s);
        // A pad without a known landing still gets its box, but its landing point is not read.
        if (p.lands)
            arrow(cv, (p.source.min[0] + p.source.max[0]) * 0.5,
                  (p.source.min[1] + p.source.max[1]) * 0.5, p.landing[0], p.landing[1], "#d62728",
                  s);
    }
    s << "</g>\n";
}

}  // namespace

std::string xml_escape(const std::string& s) {
    // One pass over the input, so the ampersand that begins each replacement is not itself escaped
    // again. Plain text comes back unchanged.
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

float players_feet(const Simulation& sim) {
    // The lowest spawn point counts, so on a level with several storeys the picture is cut at the
    // bottom one. Without spawn points the height is 0.
    float feet = 0;
    if (!sim.spawn_points().empty()) {
        feet = sim.spawn_points()[0].origin[2];
        for (const SpawnPoint& sp : sim.spawn_points()) feet = std::min(feet, sp.origin[2]);
    }
    return feet;
}

// Answers the painting order: 0 for floors, 1 for contents other than solid, 2 for what stands in
// the way, and -1 for brushes left out. With feet at 0, a solid brush whose top is at 0 is a
// floor, one from 0 to 40 is an obstacle, and one whose bottom is at 64 is left out.
int top_down_layer(const Brush& b, float feet) {
    if (b.contents == kSolid && (b.blocks & kBlocksPoint) == 0) return -1;  // clip: unseen
    // This comes before the height tests, so a liquid is drawn however high or low it lies.
    if (b.contents != kSolid) return 1;
    if (b.maxs[2] <= feet) return 0;
    if (b.mins[2] >= feet + kHeadRoom) return -1;
    return 2;
}

namespace {

// Every weapon and mode any player used, in the order they first appear.
std::vector<std::string> modes_used(const Simulation& sim) {
    // A search through the list keeps the order of first use, which sets the column order for all
    // players. If the first player used A and B and the second B and C, the result is A, B, C.
    std::vector<std::string> modes;
    for (const Player& p : sim.players())
        for (const ModeCount& m : p.stats.modes)
            if (std::find(modes.begin(), modes.end(), m.mode) == modes.end())
                modes.push_back(m.mode);
    return modes;
}

// Null means the player has no entry for the mode. The pointer leads into the player's own list,
// so it holds just while that list is unchanged.
const ModeCount* count_of(const Player& p, const std::string& mode) {
    for (const ModeCount& m : p.stats.modes)
        if (m.mode == mode) return &m;
    return nullptr;
}

}  // namespace

void write_summary(Simulation& sim, std::ostream& out, bool json) {
    const std::vector<std::string> modes = modes_used(sim);
    // One column per weapon and mode: hits/shots and the accuracy, "-" for none.
    std::vector<size_t> widths;
    // The heading and the cells below it are brought to the same width, which keeps the columns in
    // line.
    for (const std::string& m : modes) widths.push_back(std::max<size_t>(m.size(), 12));
    // Takes the line by value because it strips the padding after the last column before writing.
    auto end_line = [&](std::string line) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    };
    if (!json) {
        std::string head = "\nplayer        kills  deaths   dealt   taken";
        for (size_t i = 0; i < modes.size(); ++i) {
            std::string column = modes[i];
            column.resize(widths[i], ' ');
            head += "  " + column;
        }
        end_line(head);
    }
    for (const Player& p : sim.players()) {
        if (json) {
            Fields f = Fields::object();
            f["event"] = "summary";
            f["player"] = p.name;
            f["kills"] = p.stats.kills;
            f["deaths"] = p.stats.deaths;
            Fields accuracy = Fields::object();
            // Each player's object has an entry for every mode in the run, so readers find the
            // same keys throughout. An unused mode has zero shots, zero hits and a null accuracy,
            // as no percentage exists without shots; 3 hits from 8 shots give 37.5.
            for (const std::string& mode : modes) {
                const ModeCount* m = count_of(p, mode);
                Fields a = Fields::object();
                a["shots"] = m != nullptr ? m->shots : 0;
                a["hits"] = m != nullptr ? m->hits : 0;
                if (m != nullptr && m->shots > 0)
                    a["accuracy"] = json_number(100.0 * m->hits / m->shots);
                else
                    a["accuracy"] = nullptr;
                accuracy[mode] = a;
            }
            f["accuracy"] = accuracy;
            f["damage_dealt"] = json_number(p.stats.damage_dealt);
            f["damage_taken"] = json_number(p.stats.damage_taken);
            f["pickups"] = p.stats.pickups;
            out << f.dump() << '\n';
            continue;
        }
        char start[160];
        // The widths here match the spacing of the heading text; change both together. The
        // temporary strings from format_number live until the call ends, so their c_str() pointers
        // stay valid.
        std::snprintf(start, sizeof start, "%-12s %6d  %6d  %6s  %6s", p.name.c_str(),
                      p.stats.kills, p.stats.deaths, format_number(p.stats.damage_dealt).c_str(),
                      format_number(p.stats.damage_taken).c_str());
        std::string line = start;
        for (size_t i = 0; i < modes.size(); ++i) {
            const ModeCount* m = count_of(p, modes[i]);
            std::string cell = "-";
            if (m != nullptr && m->shots > 0)
                cell = std::to_string(m->hits) + "/" + std::to_string(m->shots) + " " +
                       fixed(100.0 * m->hits / m->shots, 1) + "%";
            cell.resize(widths[i], ' ');
            line += "  " + cell;
        }
        end_line(line);
    }
}

void write_warnings(const EventLog& log, std::ostream& out, bool json) {
    // The level's and the match's problems first: a designer can mend those.
    // What the plug-ins do to the host follows, for their authors.
    struct Group {
        WarningFor who;
        const char* tag;
        const char* heading;
    };
    // In text, a group prints its heading and count even at zero. In JSON, a group without
    // warnings writes nothing, and the tag tells the two groups apart.
    const Group groups[] = {
        {WarningFor::kLevel, "level", "warnings on the level and the match"},
        {WarningFor::kPlugins, "plugins", "notes on the plug-ins, for their authors"},
    };
    for (const Group& g : groups) {
        const std::vector<std::string> texts = log.warnings(g.who);
        if (json) {
            for (const auto& w : texts) {
                Fields f = Fields::object();
                f["event"] = "warning";
                f["for"] = g.tag;
                f["text"] = w;
                out << f.dump() << '\n';
            }
            continue;
        }
        out << "\n" << g.heading << ": " << texts.size() << "\n";
        for (const auto& w : texts) out << "  " << w << "\n";
    }
}

std::string render_svg(Simulation& sim) {
    const BrushWorld& world = sim.world();
    // A level without brushes keeps this 1 by 1 square, so the canvas still has a size.
    double min_x = 0, min_y = 0, max_x = 1, max_y = 1;
    bool any = false;
    for (size_t i = 0; i < world.brush_count(); ++i) {
        const Brush& b = world.brush(static_cast<int>(i));
        // The first brush replaces the default square. Without this step the origin would always
        // lie inside the bounds, and a level far from it would shrink into a corner. Brushes that
        // are not drawn count towards the bounds too.
        if (!any) {
            min_x = b.mins[0], min_y = b.mins[1], max_x = b.maxs[0], max_y = b.maxs[1];
            any = true;
        }
        min_x = std::min<double>(min_x, b.mins[0]);
        min_y = std::min<double>(min_y, b.mins[1]);
        max_x = std::max<double>(max_x, b.maxs[0]);
        max_y = std::max<double>(max_y, b.maxs[1]);
    }
    const Canvas cv(min_x, min_y, max_x, max_y);
    const NavLinks links = sim.nav_links();
    const bool has_movers =
        !sim.movers().travels().empty() || !links.teleporters.empty() || !links.jump_pads.empty();
    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << fixed(cv.width(), 0)
      << "\" height=\"" << fixed(cv.height() + kLegendHeight + (has_movers ? kLegendStep : 0.0), 0)
      << "\" font-family=\"sans-serif\">\n";
    s << "<rect width=\"100%\" height=\"100%\" fill=\"#f4f1ea\"/>\n";

    // Seen from above at a player's height: floors under the feet, then
    // liquids, then what stands in the way; ceilings are left out.
    const float feet = players_feet(sim);
    auto layer = [&](const Brush& b) { return top_down_layer(b, feet); };
    std::vector<int> order;
    // Brushes with layer -1 must go here, since the layer later serves as an index into kFills.
    for (size_t i = 0; i < world.brush_count(); ++i)
        if (layer(world.brush(static_cast<int>(i))) >= 0) order.push_back(static_cast<int>(i));
    // The sort is stable, so brushes of one layer keep the world's order and the same level gives
    // the same picture.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return layer(world.brush(a)) < layer(world.brush(b)); });
    const char* const kFills[] = {"#dcdcd4", "#5aa0e6", "#8a8a8a"};
    s << "<g id=\"brushes\" stroke=\"#555\" stroke-width=\"1\">\n";
    for (int i : order) {
        const Brush& b = world.brush(i);
        std::vector<Flat> flat;
        for (const auto& v : b.vertices) flat.push_back({v[0], v[1]});
        const std::vector<Flat> h = convex_hull(flat);
        // Fewer than three corners enclose no area, so there is no polygon to draw.
        if (h.size() < 3) continue;
        const int l = layer(b);
        // Obstacles with a non-zero owner get a colour of their own; floors and liquids do not
        // show the difference. A floor's outline takes its fill colour, which hides the seams
        // between neighbouring floor brushes.
        const char* fill = l == 2 && b.owner != 0 ? "#b59b6d" : kFills[l];
        s << "<polygon fill=\"" << fill << "\""
          << (l == 0 ? std::string(" stroke=\"") + fill + "\"" : std::string())
          << (l == 1 ? " fill-opacity=\"0.75\"" : "") << " points=\"";
        for (size_t k = 0; k < h.size(); ++k)
            s << (k ? " " : "") << cv.x(h[k].x) << "," << cv.y(h[k].y);
        s << "\"/>\n";
    }
    s << "</g>\n";
    draw_movers(sim, cv, s);

    const PictureData& pic = sim.picture();
    s << "<g id=\"explosions\">\n";
    // The large circle is scaled with the level to show the true reach, while the dot at the
    // centre has a fixed size and stays visible at any scale.
    for (const Point& e : pic.explosions)
        s << "<circle cx=\"" << cv.x(e[0]) << "\" cy=\"" << cv.y(e[1]) << "\" r=\""
          << cv.len(kExplosionReach)
          << "\" fill=\"#ff7f0e\" fill-opacity=\"0.25\" stroke=\"#ff7f0e\"/>\n"
          << "<circle cx=\"" << cv.x(e[0]) << "\" cy=\"" << cv.y(e[1])
          << "\" r=\"3\" fill=\"#ff7f0e\"/>\n";
    s << "</g>\n<g id=\"pulses\" stroke-width=\"1\">\n";
    for (const auto& p : pic.pulses) {
        s << "<line x1=\"" << cv.x(p.from[0]) << "\" y1=\"" << cv.y(p.from[1]) << "\" x2=\""
          << cv.x(p.to[0]) << "\" y2=\"" << cv.y(p.to[1]) << "\" stroke=\"#e6b800\"/>\n";
        if (p.struck)
            s << "<circle cx=\"" << cv.x(p.to[0]) << "\" cy=\"" << cv.y(p.to[1])
              << "\" r=\"2\" fill=\"#c00\"/>\n";
    }
    s << "</g>\n<g id=\"paths\" fill=\"none\">\n";
    std::vector<std::string> names;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> labels_at;
    for (const auto& t : pic.tracks) {
        // An empty track must be skipped before the label code reads its first point. It also
        // takes no place in the colour list.
        if (t.points.empty()) continue;
        std::string colour = "#333";
        if (!t.grenade) {
            // Colours follow the order in which labels first appear, so all tracks with one label
            // share a colour. There are eight, and the ninth label takes the first again: 8 % 8 =
            // 0.
            auto found = std::find(names.begin(), names.end(), t.label);
            if (found == names.end()) found = names.insert(names.end(), t.label);
            colour = kPlayerColours[static_cast<size_t>(found - names.begin()) %
                                    (sizeof kPlayerColours / sizeof *kPlayerColours)];
        }
        s << "<polyline stroke=\"" << colour << "\" stroke-width=\"" << (t.grenade ? "1.5" : "2")
          << "\"" << (t.grenade ? " stroke-dasharray=\"4 3\"" : "") << " points=\"";
        for (size_t k = 0; k < t.points.size(); ++k)
            s << (k ? " " : "") << cv.x(t.points[k][0]) << "," << cv.y(t.points[k][1]);
        s << "\"/>\n";
        for (const Point& b : t.bounces)
            s << "<circle cx=\"" << cv.x(b[0]) << "\" cy=\"" << cv.y(b[1])
              << "\" r=\"3\" fill=\"#fff\" stroke=\"#333\"/>\n";
        // Grenades get no name, and their tracks leave the colour list and the label stacks
        // untouched.
        if (t.grenade) continue;
        // Players who start at one spawn point get their names stacked
        // above it; a name already there is not written again.
        const std::string x = cv.x(t.points[0][0]), y = cv.y(t.points[0][1]);
        // The key is the rounded text of the position, so starts that agree to a tenth of a
        // picture unit share one stack.
        std::vector<std::string>& here = labels_at[{x, y}];
        if (std::find(here.begin(), here.end(), t.label) != here.end()) continue;
        // The first name rises 6, the second 18 and the third 30. The value is negated when
        // written because y grows downward in the picture.
        const double dy = kLabelRise + kLabelStep * static_cast<double>(here.size());
        here.push_back(t.label);
        s << "<text x=\"" << x << "\" y=\"" << y << "\" font-size=\"11\" fill=\"" << colour
          << "\" dx=\"6\" dy=\"" << fixed(-dy, 0) << "\">" << xml_escape(t.label) << "</text>\n";
    }
    s << "</g>\n<g id=\"markers\" font-size=\"10\">\n";
    for (const auto& m : pic.markers) {
        const std::string x = cv.x(m.at[0]), y = cv.y(m.at[1]);
        // The translation by -4 centres the 8 by 8 square on its position. Any kind other than
        // item or creature gets the green ring.
        if (m.kind == "item")
            s << "<rect x=\"" << x << "\" y=\"" << y
              << "\" width=\"8\" height=\"8\" transform=\"translate(-4,-4)\" fill=\"#e67e22\"/>";
        else if (m.kind == "creature")
            s << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"6\" fill=\"#8e44ad\"/>";
        else
            s << "<circle cx=\"" << x << "\" cy=\"" << y
              << "\" r=\"4\" fill=\"none\" stroke=\"#27ae60\" stroke-width=\"2\"/>";
        // Spawn points stay without text; the names of players who start there are already written
        // with the paths.
        if (m.kind != "spawn")
            s << "<text x=\"" << x << "\" y=\"" << y << "\" dx=\"7\" dy=\"12\">"
              << xml_escape(m.label) << "</text>";
        s << "\n";
    }
    s << "</g>\n";
    std::vector<const char*> legend(std::begin(kLegend), std::end(kLegend));
    if (has_movers) legend.push_back(kMoverLegend);
    // The legend starts below the canvas height, in the strip added to the picture's height above.
    // Its texts are written without escaping, so a new line must not contain characters that are
    // special in XML.
    for (size_t i = 0; i < legend.size(); ++i)
        s << "<text x=\"" << fixed(kMargin, 0) << "\" y=\""
          << fixed(cv.height() + kLegendFirst + kLegendStep * static_cast<double>(i), 0)
          << "\" font-size=\"12\" fill=\"#333\">" << legend[i] << "</text>\n";
    s << "</svg>\n";
    return s.str();
}

}  // namespace arena
