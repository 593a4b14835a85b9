/*
 * Builds the replay page as one HTML string and writes it to a file. The recording, with the
 * level's outlines and the encoded tracks, becomes a JSON object, while the events, summary and
 * warnings become compressed JSON Lines. Both are put into marks of a built-in template together
 * with the style and the script modules. The recorder supplies the samples and also the
 * simulation, which is still read here for the brushes, spawn points and log, so it must be alive
 * when the page is rendered.
 */
#include "replay/page_writer.h"

#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "replay/gzip_text.h"
#include "replay/page_files.h"
#include "replay/track_codec.h"
#include "sim/report.h"
#include "sim/simulation.h"
#include "world/flat_hull.h"

namespace arena {

namespace {

constexpr const char* kTemplate = "page.html";
constexpr const char* kStyle = "style.css";
constexpr const char* kFormat = "arena-replay 1";

// A missing name means the program was built with the wrong set of page files, not that the user
// erred, hence a logic_error.
const char* file_text(const char* name) {
    for (size_t i = 0; i < kPageFileCount; ++i)
        if (std::strcmp(kPageFiles[i].name, name) == 0) return kPageFiles[i].text;
    throw std::logic_error(std::string("the page lacks ") + name);
}

// Inside a script element nothing may close it: '<' only ever stands in a
// JSON string, where \u003c reads back the same.
std::string script_safe(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

const char* contents_name(int32_t contents) {
    switch (contents) {
        case kWater:
            return "water";
        case kSlime:
            return "slime";
        case kLava:
            return "lava";
        default:
            return "solid";
    }
}

// Seen from above, a trigger volume is drawn as an outline over the rest.
constexpr int kTriggerLayer = 3;

// Describes the level from above: each brush is flattened to the convex outline of its vertices,
// with its height range and drawing layer kept beside it. The bounds are smallest x, smallest y,
// largest x, largest y, and stay a unit square when nothing is drawn, so the page never gets an
// empty area.
Fields level_fields(Simulation& sim) {
    const float feet = players_feet(sim);
    Fields brushes = Fields::array();
    double bounds[4] = {0, 0, 1, 1};
    bool any = false;
    auto add = [&](const Brush& b, int layer) {
        // A negative layer marks a brush that is not drawn; it does not widen the bounds either.
        if (layer < 0) return;
        std::vector<FlatPoint> flat;
        for (const auto& v : b.vertices) flat.push_back({v[0], v[1]});
        const std::vector<FlatPoint> h = convex_hull(flat);
        // Fewer than three corners enclose no area, so there is nothing to draw.
        if (h.size() < 3) return;
        Fields points = Fields::array();
        for (const FlatPoint& p : h) {
            points.push_back(json_number(p.x));
            points.push_back(json_number(p.y));
            // The first point replaces the starting square. Without this, a level lying wholly at
            // x above 1000 would still have bounds reaching back to 0.
            if (!any) bounds[0] = bounds[2] = p.x, bounds[1] = bounds[3] = p.y, any = true;
            bounds[0] = std::min(bounds[0], p.x), bounds[1] = std::min(bounds[1], p.y);
            bounds[2] = std::max(bounds[2], p.x), bounds[3] = std::max(bounds[3], p.y);
        }
        brushes.push_back(Fields{{"layer", layer},
                                 {"contents", contents_name(b.contents)},
                                 {"bottom", json_number(b.mins[2])},
                                 {"top", json_number(b.maxs[2])},
                                 {"owner", b.owner},
                                 {"points", std::move(points)}});
    };
    const BrushWorld& world = sim.world();
    for (size_t i = 0; i < world.brush_count(); ++i) {
        const Brush& b = world.brush(static_cast<int>(i));
        add(b, top_down_layer(b, feet));
    }
    // Movers keep their brushes where the level put them; the page moves them by the
    // entity's origin, which is their offset from there.
    sim.store().for_each_live([&](HostEntity& he) {
        const BrushWorld* model = sim.models().brushes(he.index);
        if (model == nullptr) return;
        for (size_t i = 0; i < model->brush_count(); ++i) {
            // A copy, because the owner is set to the entity's index here; the page needs it to
            // tell which brushes move with which entity.
            Brush b = model->brush(static_cast<int>(i));
            b.owner = he.index;
            add(b, he.e.solid == kSolidTrigger ? kTriggerLayer : top_down_layer(b, feet));
        }
    });
    Fields spawns = Fields::array();
    for (const SpawnPoint& sp : sim.spawn_points())
        spawns.push_back(Fields::array({json_number(sp.origin[0]), json_number(sp.origin[1]),
                                        json_number(sp.origin[2]), json_number(sp.yaw)}));
    return Fields{{"bounds", Fields::array({bounds[0], bounds[1], bounds[2], bounds[3]})},
                  {"feet", json_number(feet)},
                  {"brushes", std::move(brushes)},
                  {"spawns", std::move(spawns)}};
}

// The order must match the one in which the recorder appends a pulse's numbers, since the flat
// list carries no names. The same holds for the bounces below.
const std::vector<std::string> kPulseColumns = {"sample", "from_x", "from_y", "from_z",
                                                "to_x",   "to_y",   "to_z",   "struck"};
const std::vector<std::string> kBounceColumns = {"sample", "x", "y", "z"};

// Rows of a flat list as one series per column.
Fields columns(const std::vector<int32_t>& flat, const std::vector<std::string>& names) {
    // With the bounce columns, the flat list 5, 1, 2, 3, 6, 4, 5, 6 has a count of 2, sample 5, 6
    // and x 1, 4. The list must hold whole rows. Values of one column tend to be close to each
    // other, unlike neighbours in a row.
    Fields out = Fields::object();
    const size_t width = names.size();
    out["count"] = flat.size() / width;
    for (size_t c = 0; c < width; ++c) {
        std::vector<int32_t> column;
        for (size_t i = c; i < flat.size(); i += width) column.push_back(flat[i]);
        out[names[c]] = encode_series(column);
    }
    return out;
}

// The channel names stand in the order of the values the recorder stores; changing one side alone
// would mislabel the tracks. Each channel of a track has the same length, so the first one gives
// the count, and value k belongs to sample first + k.
std::string recording_json(ReplayRecorder& recorder) {
    const ReplayRecording& rec = recorder.recording();
    static const char* const kChannelNames[ReplayTrack::kChannels] = {
        "x", "y", "z", "yaw", "health", "armor", "weapon", "shown"};
    Fields tracks = Fields::array();
    for (const ReplayTrack& t : rec.tracks) {
        Fields f{{"entity", t.entity},
                 {"name", t.name},
                 {"kind", t.kind},
                 {"first", t.first},
                 {"count", t.values[0].size()}};
        for (int c = 0; c < ReplayTrack::kChannels; ++c)
            f[kChannelNames[c]] = encode_series(t.values[c]);
        tracks.push_back(std::move(f));
    }
    Fields data{{"format", kFormat},
                {"tick", rec.tick},
                {"samples", rec.samples},
                {"health_scale", kHealthScale},
                {"explosion_reach", kExplosionReach},
                {"level", level_fields(recorder.sim())},
                {"strings", rec.strings},
                {"tracks", std::move(tracks)},
                {"pulses", columns(rec.pulses, kPulseColumns)},
                {"bounces", columns(rec.bounces, kBounceColumns)}};
    return data.dump();
}

// Reads the events kept in the log, not what was streamed, so the page has them even when the run
// printed no event lines.
std::string json_lines(Simulation& sim) {
    std::ostringstream out;
    for (const Event& e : sim.log().events()) out << EventLog::json_line(e) << '\n';
    write_summary(sim, out, true);
    write_warnings(sim.log(), out, true);
    return out.str();
}

// Each module stays a module: the page's loader turns them into blob URLs,
// its imports first, and imports main.js.
std::string module_scripts() {
    std::string out;
    for (size_t i = 0; i < kPageFileCount; ++i) {
        const std::string name = kPageFiles[i].name;
        // The length is tested first because size() - 3 is unsigned and would wrap round for a
        // shorter name.
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".js") != 0) continue;
        out += "<script type=\"text/plain\" data-module=\"" + name + "\">\n";
        out += kPageFiles[i].text;
        out += "</script>\n";
    }
    return out;
}

// Replaces only the first occurrence. A mark that is absent throws, so a changed template cannot
// quietly lose its data.
void fill(std::string& page, const std::string& mark, const std::string& text) {
    const size_t at = page.find(mark);
    if (at == std::string::npos) throw std::logic_error("the page template lacks " + mark);
    page.replace(at, mark.size(), text);
}

}  // namespace

std::string render_replay_page(ReplayRecorder& recorder) {
    Simulation& sim = recorder.sim();
    std::string page = file_text(kTemplate);
    // Last mark first: what goes in lies after every mark still to fill.
    fill(page, "{{modules}}", module_scripts());
    // The recording goes in as plain JSON and needs the escape; the log below is base64, whose
    // digits include no '<'.
    fill(page, "{{recording}}", script_safe(recording_json(recorder)));
    // A long match logs megabytes of lines much alike; gzip keeps the page small.
    fill(page, "{{log}}", base64(gzip_text(json_lines(sim))));
    fill(page, "{{style}}", file_text(kStyle));
    fill(page, "{{title}}", xml_escape("arena replay"));
    return page;
}

// The stream's state is looked at once, after the writing, which covers a path that would not open
// as well as a failed write. Exceptions from rendering pass through to the caller.
bool write_replay_page(ReplayRecorder& recorder, const std::string& path,
                       const std::string& command, std::ostream& err) {
    std::ofstream out(path, std::ios::binary);
    out << render_replay_page(recorder);
    if (out) return true;
    err << command << ": cannot write " << path << "\n";
    return false;
}

}  // namespace arena
