// The replay page's data against the log of the same run: what the page would
// draw at an event's moment is what the event says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "replay/gzip_text.h"
#include "replay/track_codec.h"
#include "sim/run_command.h"

namespace {

using nlohmann::json;

TEST(ReplayCodec, SeriesSurviveTheRoundTrip) {
    // The last case jumps between the ends of the 32-bit range. INT32_MIN minus INT32_MAX is
    // -4294967295, which no int32_t holds, so the codec has to carry such a delta without losing
    // it.
    const std::vector<std::vector<int32_t>> cases = {
        {},
        {0},
        {7},
        {-7},
        {5, 5, 5, 5, 5, 5, 5, 5},     // one delta, then a long run of none
        {0, 16, 32, 48, 64, 80, 96},  // constant speed
        {3, -3, 3, -3, 3},            // no run to fold
        {0, 1, 2, 2, 2, 2, 9, 9},     // runs of different deltas back to back
        {INT32_MAX, INT32_MIN, 0, INT32_MIN, INT32_MAX},
    };
    for (const auto& values : cases) {
        const std::string text = arena::encode_series(values);
        EXPECT_EQ(arena::decode_series(text), values) << text;
        EXPECT_EQ(text.find_first_not_of(std::string(arena::kCodecAlphabet) + "~"),
                  std::string::npos);
    }
}

TEST(ReplayCodec, TheWrittenFormIsTheDocumentedOne) {
    // Deltas 0 5 5 5 0: zig-zag 0 10 10 10 0; "K~C" is 10 and two more of it.
    EXPECT_EQ(arena::encode_series({0, 5, 10, 15, 15}), "AK~CA");
    // 1000 = zig-zag 2000 = 16 + 30*32 + 1*1024: digits 16+32, 30+32, 1.
    EXPECT_EQ(arena::encode_series({1000}), std::string("w") + "-" + "B");
    // "!" is no digit of the alphabet. "w" is digit 48, which has the 32 bit set and so promises
    // another digit, but the text ends there. Both must throw instead of giving back a shortened
    // series.
    EXPECT_THROW(arena::decode_series("A!"), std::invalid_argument);
    EXPECT_THROW(arena::decode_series("w"), std::invalid_argument);
}

TEST(ReplayCodec, GzipAndBase64ReadBack) {
    // The short texts vary the packed length, so that base64 meets different remainders. The long
    // one shrinks to a small part of its size, so unpacking cannot rely on the input length to
    // size its output.
    const std::vector<std::string> cases = {
        "", "a", "ab", "abc", "abcd", std::string(100000, 'x') + "\n{\"time\":1}\n"};
    for (const std::string& text : cases) {
        const std::string packed = arena::base64(arena::gzip_text(text));
        EXPECT_EQ(packed.size() % 4, 0u);
        EXPECT_EQ(arena::gunzip_text(arena::from_base64(packed)), text);
    }
    // Two bytes fill three digits, and "=" pads the group to four.
    EXPECT_EQ(arena::base64("ab"), "YWI=");
    EXPECT_THROW(arena::gunzip_text("not gzip"), std::runtime_error);
}

struct DemoRun {
    std::vector<json> events;
    json recording;
    std::string page;
};

// The demo match, with its JSON Lines and its page.
const DemoRun& demo_run() {
    // A function-local static, so the match runs once per process, on the first call. Later
    // callers get the same const result, which lets tests compare the page and the log knowing
    // that both came from one run.
    static const DemoRun run = [] {
        DemoRun r;
        // Each test is its own process under ctest -j: one page file each.
        const std::string page =
            testing::TempDir() + "replay_demo-" + std::to_string(::getpid()) + ".html";
        std::ostringstream out, err;
        const int status = arena::run_match(
            {std::string(WEAPONS_SOURCE_DIR) + "/assets/demo.json", "--json", "--html", page}, out,
            err);
        EXPECT_EQ(status, 0) << err.str();
        std::istringstream lines(out.str());
        // Each line of standard output must be a JSON object of its own. Any other text printed
        // there makes parse throw.
        for (std::string line; std::getline(lines, line);) r.events.push_back(json::parse(line));
        std::ifstream in(page, std::ios::binary);
        r.page.assign(std::istreambuf_iterator<char>(in), {});
        // The page is in memory by now, so the file can go before any test looks at it.
        std::remove(page.c_str());
        return r;
    }();
    return run;
}

// Gives the text from the tag with this id up to the next "</script>", or an empty string when the
// id is absent. The id must be the tag's last attribute, because the search expects ">" right
// after its closing quote.
std::string block(const std::string& page, const std::string& id) {
    const std::string open = "id=\"" + id + "\">";
    const size_t from = page.find(open);
    if (from == std::string::npos) return {};
    const size_t start = from + open.size();
    return page.substr(start, page.find("</script>", start) - start);
}

// One recorded thing, with a series of whole numbers per channel. Samples are numbered over the
// whole match, while each series starts at the track's own first sample: with first = 20 and five
// values it covers samples 20 to 24, and sample 22 is read at index 2.
struct Track {
    std::string name, kind;
    int first = 0;
    std::map<std::string, std::vector<int32_t>> ch;
    bool alive(int s) const {
        return s >= first && s < first + static_cast<int>(ch.at("x").size());
    }
    // Has no range check on the sample: call it only for one at which alive() holds, since an
    // earlier sample would turn into a huge index.
    int32_t at(const std::string& c, int s) const {
        return ch.at(c)[static_cast<size_t>(s - first)];
    }
};

std::vector<Track> tracks_of(const json& rec) {
    std::vector<Track> out;
    for (const auto& t : rec["tracks"]) {
        Track tr{t["name"], t["kind"], t["first"], {}};
        for (const char* c : {"x", "y", "z", "yaw", "health", "armor", "weapon", "shown"}) {
            tr.ch[c] = arena::decode_series(t[c].get<std::string>());
            // alive() measures the track by "x" alone, so the other channels must be just as long
            // for at() to stay in range. This is EXPECT because ASSERT cannot be used in a
            // function that returns a value.
            EXPECT_EQ(tr.ch[c].size(), t["count"].get<size_t>()) << tr.name << " " << c;
        }
        out.push_back(std::move(tr));
    }
    return out;
}

// Names can recur across tracks, so the sample decides which one is meant; if several match, the
// last wins. The pointer leads into the caller's vector and holds only while that vector is
// unchanged. Null means nothing of that name was recorded at that sample.
const Track* live(const std::vector<Track>& tracks, const std::string& name, int s) {
    const Track* found = nullptr;
    for (const auto& t : tracks)
        if (t.name == name && t.alive(s)) found = &t;
    return found;
}

TEST(ReplayPage, EmbedsTheSameJsonLinesAsTheRun) {
    const DemoRun& run = demo_run();
    ASSERT_FALSE(run.page.empty());
    // Unpacks in the reverse order of packing: base64 first, then gzip.
    std::istringstream log(arena::gunzip_text(arena::from_base64(block(run.page, "replay-log"))));
    std::vector<json> embedded;
    for (std::string line; std::getline(log, line);)
        if (!line.empty()) embedded.push_back(json::parse(line));
    // Compares parsed values, so spacing and key order do not matter, but the number and order of
    // events do.
    EXPECT_EQ(embedded, run.events);
    // Nothing is fetched: no address a browser would load.
    for (const char* fetch : {"src=\"http", "href=\"http", "<link", "fetch("})
        EXPECT_EQ(run.page.find(fetch), std::string::npos) << fetch;
}

TEST(ReplayPage, TracksAgreeWithTheLogAtEachEventsMoment) {
    const DemoRun& run = demo_run();
    const json rec = json::parse(block(run.page, "replay-recording"));
    const double tick = rec["tick"];
    const std::vector<Track> tracks = tracks_of(rec);
    // Sample 0 is the start and each frame adds one: a tick of 0.05 over 60 seconds gives 1201.
    // Rounding absorbs a quotient that lands just beside a whole number.
    ASSERT_EQ(rec["samples"].get<int>(), 1 + static_cast<int>(std::lround(60 / tick)));
    // An event inside a frame shows in the sample at the frame's end.
    auto sample = [&](const json& e) {
        // With a tick of 0.05, an event at 1.02 gives 20.4 and so sample 21. One at 1.0 belongs to
        // sample 20, and the small subtraction keeps it there if the division comes out a hair
        // above 20.
        return static_cast<int>(std::ceil(e["time"].get<double>() / tick - 1e-6));
    };
    // Positions are recorded as whole units, so rounding alone can move them by up to half a unit.
    auto near = [](int32_t recorded, double logged) { return std::fabs(recorded - logged) <= 0.5; };
    int enters = 0, damages = 0, pickups = 0, backs = 0;
    for (const json& e : run.events) {
        const std::string kind = e.value("event", "");
        if (kind == "enter" || kind == "respawn") {
            // Entering is logged before the first frame moves anyone.
            const Track* t = live(tracks, e["player"], sample(e));
            ASSERT_NE(t, nullptr) << e.dump();
            // A respawn only has to have a live track at its sample; its position is not compared.
            if (kind == "respawn") continue;
            EXPECT_TRUE(near(t->at("x", sample(e)), e["at"][0])) << e.dump();
            EXPECT_TRUE(near(t->at("y", sample(e)), e["at"][1])) << e.dump();
            ++enters;
        } else if (kind == "damage") {
            // The last damage of a frame is what the frame ends with.
            const Track* t = live(tracks, e["victim"], sample(e));
            if (t == nullptr || t->kind != "player") continue;
            // With a tick of 0.05, hits at 1.01 and 1.03 both fall in sample 21, which can show
            // only the health left by the second. The first is therefore skipped, and so are
            // deadly hits.
            bool last = true;
            for (const json& later : run.events)
                if (later.value("event", "") == "damage" && later["victim"] == e["victim"] &&
                    sample(later) == sample(e) && later["time"] > e["time"])
                    last = false;
            if (!last || e["died"].get<bool>()) continue;
            // Health and armor are recorded in hundredths, so 87.5 is stored as 8750. Rounding
            // costs at most 0.005, and the tolerance leaves a little over for floating point.
            EXPECT_NEAR(t->at("health", sample(e)) / 100.0, e["health_after"].get<double>(), 0.006)
                << e.dump();
            EXPECT_NEAR(t->at("armor", sample(e)) / 100.0, e["armor_after"].get<double>(), 0.006)
                << e.dump();
            ++damages;
        } else if (kind == "pickup" || kind == "item") {
            const Track* t = live(tracks, e["item"], sample(e));
            ASSERT_NE(t, nullptr) << e.dump();
            EXPECT_EQ(t->kind, "item");
            if (kind == "item") {
                // Taken again in the frame it came back, it is never seen.
                bool taken = false;
                for (const json& p : run.events)
                    if (p.value("event", "") == "pickup" && p["item"] == e["item"] &&
                        sample(p) == sample(e))
                        taken = true;
                EXPECT_EQ(t->at("shown", sample(e)), taken ? 0 : 1) << e.dump();
                // Still hidden one sample earlier, which pins the return to this very sample.
                EXPECT_EQ(t->at("shown", sample(e) - 1), 0) << e.dump();
                EXPECT_TRUE(near(t->at("x", sample(e)), e["at"][0])) << e.dump();
                ++backs;
            } else {
                ++pickups;
            }
        }
    }
    // These counts keep the test from passing because the loop found nothing to check. Respawns
    // are not among the enters, as they leave the branch before the counter.
    EXPECT_EQ(enters, 4);
    EXPECT_GT(damages, 10);
    EXPECT_GT(pickups, 5);
    EXPECT_GT(backs, 5);
}

TEST(ReplayPage, GrenadesFlyFromTheirLaunchToTheirExplosion) {
    const DemoRun& run = demo_run();
    const json rec = json::parse(block(run.page, "replay-recording"));
    const double tick = rec["tick"];
    const std::vector<Track> tracks = tracks_of(rec);
    // Points into tracks, which must stay unchanged while these are used.
    std::vector<const Track*> grenades;
    for (const auto& t : tracks)
        if (t.kind == "grenade") grenades.push_back(&t);
    // Each explosion in the log lies within a frame's flight of where a grenade's track ends.
    int explosions = 0;
    for (const json& e : run.events) {
        if (e.value("message", "") != "explosion") continue;
        ++explosions;
        const int s = static_cast<int>(std::ceil(e["time"].get<double>() / tick - 1e-6));
        bool found = false;
        for (const Track* g : grenades) {
            // The last sample the track covers: first = 40 with 11 values ends at 50. The
            // explosion's own sample or the one before it is accepted, as the grenade may be gone
            // by the end of the frame in which it bursts.
            const int last = g->first + static_cast<int>(g->ch.at("x").size()) - 1;
            if (last != s && last != s - 1) continue;
            const double miss = std::hypot(g->at("x", last) - e["at"][0].get<double>(),
                                           g->at("y", last) - e["at"][1].get<double>());
            // The length of the last recorded step stands for one frame's flight. A track of a
            // single sample has no step, which leaves just the fixed allowance of 2 units below.
            const double flight = last > g->first
                                      ? std::hypot(g->at("x", last) - g->at("x", last - 1),
                                                   g->at("y", last) - g->at("y", last - 1))
                                      : 0.0;
            // A last step of 20 units allows a miss of 32. Distances are horizontal; height is not
            // compared.
            found = found || miss <= 1.5 * flight + 2.0;
        }
        EXPECT_TRUE(found) << e.dump();
    }
    EXPECT_GT(explosions, 3);
    EXPECT_GT(rec["bounces"]["count"].get<int>(), 0);
    // Pulse rounds: one series per column, as long as the count says.
    const json& pulses = rec["pulses"];
    EXPECT_GT(pulses["count"].get<size_t>(), 20u);
    // Index i across all the columns describes one round, so a column of another length would mix
    // up rounds.
    for (const char* c : {"sample", "from_x", "from_y", "from_z", "to_x", "to_y", "to_z", "struck"})
        EXPECT_EQ(arena::decode_series(pulses[c]).size(), pulses["count"].get<size_t>()) << c;
}

}  // namespace
