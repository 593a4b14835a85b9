/*
 * Samples a running simulation after each frame into compact integer tracks for the replay page.
 * The constructor takes a first sample and then hooks itself to the end of the frame. Each sample
 * matches live entities to their open tracks, starts new tracks, appends one value per channel and
 * closes tracks whose entity is gone. Pulses and grenade bounces are copied from the simulation's
 * picture data, with counters that remember how far it has been read, so each is recorded once
 * with its sample number.
 */
#include "replay/recorder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "sim/simulation.h"

namespace arena {

namespace {

// A height within this many units of the last one kept is kept as it was.
constexpr int32_t kHeightDeadBand = 1;

int32_t whole(float v) { return static_cast<int32_t>(std::lround(v)); }

// fmod keeps the sign, so -90 becomes 270. Rounding comes last, so 359.7 gives 360 rather than 0.
int32_t degrees(float yaw) {
    const float d = std::fmod(yaw, 360.0f);
    return whole(d < 0 ? d + 360.0f : d);
}

// Which entities the page draws, and as what; empty for the rest.
const char* kind_of(const HostEntity& he) {
    switch (he.kind) {
        case EntityKind::kPlayer:
            return "player";
        case EntityKind::kCreature:
            return "creature";
        case EntityKind::kLevel:
            if (he.has_brushes != 0) return "mover";
            return he.e.model != nullptr || he.e.solid != 0 ? "item" : "";
        case EntityKind::kPlugin:
            if (he.e.movetype == kMoveBounce) return "grenade";
            if (he.has_brushes != 0) return "mover";
            return he.e.movetype != 0 ? "entity" : "";
        case EntityKind::kWorld:
            break;
    }
    return "";
}

}  // namespace

// An earlier frame-end hook is kept and runs first. The new hook holds this, so the recorder must
// stay at its address and outlive the last frame.
ReplayRecorder::ReplayRecorder(Simulation& sim) : sim_(sim) {
    rec_.tick = sim.tick();
    sample();
    auto before = std::move(sim.on_frame_end);
    sim.on_frame_end = [this, before = std::move(before)](float time) {
        if (before) before(time);
        sample();
    };
}

// Gives equal texts the same index, and -1 for none. Strings are only ever appended, so an index
// already stored in a track stays valid.
int32_t ReplayRecorder::string_index(const char* text) {
    if (text == nullptr) return -1;
    for (size_t i = 0; i < rec_.strings.size(); ++i)
        if (rec_.strings[i] == text) return static_cast<int32_t>(i);
    rec_.strings.emplace_back(text);
    return static_cast<int32_t>(rec_.strings.size() - 1);
}

void ReplayRecorder::sample() {
    const int now = rec_.samples++;
    // Marks all open tracks as closed; the pass over live entities reopens those it meets, and the
    // sweep after it drops the rest. An entity that returns later therefore gets a new track,
    // which keeps each track free of gaps.
    for (auto& [index, track] : open_) rec_.tracks[track].open = false;
    sim_.store().for_each_live([&](HostEntity& he) {
        std::string kind = kind_of(he);
        auto found = open_.find(he.index);
        if (found != open_.end()) {
            const ReplayTrack& t = rec_.tracks[found->second];
            // A slot used again is another entity; an item taken stays what it was.
            if (kind.empty() && t.spawn_time == he.spawn_time) kind = t.kind;
            // The same index with another spawn time or kind is treated as no match, so a new
            // track takes the place of the old one.
            if (t.spawn_time != he.spawn_time || t.kind != kind) found = open_.end();
        }
        if (kind.empty()) return;
        if (found == open_.end()) {
            ReplayTrack t;
            t.entity = he.index;
            t.spawn_time = he.spawn_time;
            t.name = sim_.name_of(&he.e);
            t.kind = kind;
            t.first = now;
            rec_.tracks.push_back(std::move(t));
            found = open_.insert_or_assign(he.index, rec_.tracks.size() - 1).first;
        }
        // Looked up afresh because the push_back above may have moved the tracks in memory.
        ReplayTrack& t = rec_.tracks[found->second];
        t.open = true;
        const Entity& e = he.e;
        const bool player = he.kind == EntityKind::kPlayer;
        const float yaw = player ? e.view_angles[1] : e.angles[1];
        bool shown = e.model != nullptr && e.model[0] != '\0';
        if (player) shown = sim_.player(he.player).alive;
        if (he.kind == EntityKind::kCreature || he.has_brushes != 0) shown = true;
        // A walker's height wobbles by a fraction each frame; nothing drawn from above needs it.
        int32_t z = whole(e.origin[2]);
        // Compares with the last height stored, not the last one measured, so a slow climb is not
        // lost: 10, 11, 12 is stored as 10, 10, 12.
        if (!t.values[ReplayTrack::kZ].empty() &&
            std::abs(z - t.values[ReplayTrack::kZ].back()) <= kHeightDeadBand)
            z = t.values[ReplayTrack::kZ].back();
        const bool faces = player || he.kind == EntityKind::kCreature;
        // Channels that do not apply get a constant, 0 or -1 for the weapon, so every channel
        // grows by one value per sample.
        const int32_t values[ReplayTrack::kChannels] = {
            whole(e.origin[0]),
            whole(e.origin[1]),
            z,
            faces ? degrees(yaw) : 0,
            whole(e.health * kHealthScale),
            player ? whole(he.client.armor * kHealthScale) : 0,
            player && e.current_weapon != nullptr ? string_index(e.current_weapon->name) : -1,
            shown ? 1 : 0,
        };
        for (int c = 0; c < ReplayTrack::kChannels; ++c) t.values[c].push_back(values[c]);
    });
    for (auto it = open_.begin(); it != open_.end();)
        it = rec_.tracks[it->second].open ? std::next(it) : open_.erase(it);

    const PictureData& pic = sim_.picture();
    for (; pulses_seen_ < pic.pulses.size(); ++pulses_seen_) {
        const auto& p = pic.pulses[pulses_seen_];
        rec_.pulses.insert(rec_.pulses.end(),
                           {now, whole(p.from[0]), whole(p.from[1]), whole(p.from[2]),
                            whole(p.to[0]), whole(p.to[1]), whole(p.to[2]), p.struck ? 1 : 0});
    }
    // A grenade that bounced and burst in one frame has left the open paths already,
    // so a path is read once more after it closes.
    std::set<size_t> open_paths;
    for (const auto& [entity, path] : pic.open_tracks)
        if (pic.tracks[path].grenade) open_paths.insert(path);
    // emplace leaves an existing counter alone, so a path already being read goes on from its last
    // bounce.
    for (size_t path : open_paths) bounces_seen_.emplace(path, 0);
    for (auto it = bounces_seen_.begin(); it != bounces_seen_.end();) {
        const auto& bounces = pic.tracks[it->first].bounces;
        for (; it->second < bounces.size(); ++it->second) {
            const Point& b = bounces[it->second];
            rec_.bounces.insert(rec_.bounces.end(), {now, whole(b[0]), whole(b[1]), whole(b[2])});
        }
        // Erased only after the loop above has read the path, which gives a closed path its final
        // reading.
        it = open_paths.count(it->first) != 0 ? std::next(it) : bounces_seen_.erase(it);
    }
}

}  // namespace arena
