// Movement per movetype, collisions with both sides' touch, and players
// overlapping triggers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "movers/movers.h"
#include "sim/simulation.h"

namespace arena {

namespace {

constexpr int32_t kOnGround = 0x200;
constexpr float kFloorNormal = 0.7f;  // steeper than this is a wall
constexpr float kBounceRest = 60.0f;  // a bouncing entity slower than this stays on a floor
constexpr float kBounceOverbounce = 1.5f;
constexpr float kSlideOverbounce = 1.0f;
constexpr float kStopEpsilon = 0.1f;
constexpr float kWalkFriction = 10.0f;  // per second: how fast a walker's speed follows its wish
constexpr float kGroundProbe = 2.0f;
constexpr int kSlideBumps = 4;
constexpr float kStepGain = 1.0f;  // squared units: a raised move must get this much further
// How far around a mover's box the grid is asked for triggers, so that the answer
// serves the frames it takes to walk out of it: about two frames of a running player.
constexpr float kTouchMargin = 32.0f;
// And ahead of a fast mover (a bolt, a grenade), by its velocity over this many
// seconds, up to so many units.
constexpr float kTouchLead = 0.06f;
constexpr float kTouchLeadMost = 256.0f;

// Which of a walker's kept traces (probe_memos).
enum ProbeKind : int { kFloorProbe, kFirstSlide, kRise, kRaisedSlide, kLand, kProbeKinds };

float gravity_of(const Entity& e) { return kGravity * (e.gravity == 0.0f ? 1.0f : e.gravity); }

bool is_zero(const float v[3]) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// Finite, with no -0: a sweep's end computed from it as start + 0 * fraction is itself.
bool plain_point(const float p[3]) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || (p[i] == 0.0f && std::signbit(p[i]))) return false;
    return true;
}

void clip_velocity(float v[3], const float normal[3], float overbounce) {
    const float backoff = (v[0] * normal[0] + v[1] * normal[1] + v[2] * normal[2]) * overbounce;
    for (int i = 0; i < 3; ++i) {
        v[i] -= normal[i] * backoff;
        if (v[i] > -kStopEpsilon && v[i] < kStopEpsilon) v[i] = 0.0f;
    }
}

void turn(Entity& e, float dt) {
    for (int i = 0; i < 3; ++i) e.angles[i] += e.avelocity[i] * dt;
}

// Touching counts, as in the grid.
bool boxes_meet(const float a_min[3], const float a_max[3], const float b_min[3],
                const float b_max[3]) {
    for (int k = 0; k < 3; ++k)
        if (a_min[k] > b_max[k] || b_min[k] > a_max[k]) return false;
    return true;
}

bool overlaps(const Entity& a, const Entity& b) {
    return boxes_meet(a.absmin, a.absmax, b.absmin, b.absmax);
}

bool has_nan(const float v[3]) { return v[0] != v[0] || v[1] != v[1] || v[2] != v[2]; }

// Which clip brushes stop the mover: hull-based servers give players,
// creatures and other boxes their hulls, which hold clip brushes, and a
// point-sized mover (a grenade) the bare one, which does not.
uint32_t clip_mask_of(const HostEntity& mover) {
    if (mover.kind == EntityKind::kPlayer) return kBlocksPlayer;
    if (mover.kind == EntityKind::kCreature) return kBlocksCreature;
    for (int i = 0; i < 3; ++i)
        if (mover.e.mins[i] != 0.0f || mover.e.maxs[i] != 0.0f) return kBlocksBox;
    return kBlocksPoint;
}

}  // namespace

// What stops a mover: nothing it threw, or that threw it.
Simulation::Blockers Simulation::mover_blockers(const HostEntity& mover) {
    Blockers blocks;
    blocks.skip = &mover;
    blocks.mover = &mover.e;
    return blocks;
}

TraceHit Simulation::move_trace(const HostEntity& mover, const float start[3], const float end[3],
                                TraceMemo* memo) {
    return trace_box(start, end, mover.e.mins, mover.e.maxs, mover_blockers(mover),
                     EntityGrid::kBlocking | EntityGrid::kBrushLike, clip_mask_of(mover), memo);
}

// move_trace's sweep of the brushes alone, with the filter it gives them.
TraceHit Simulation::brush_trace(const HostEntity& mover, const float start[3], const float end[3],
                                 TraceMemo* memo) {
    const Blockers blocks = mover_blockers(mover);
    tracing_ = &blocks;
    const TraceHit hit =
        world_.trace(start, end, mover.e.mins, mover.e.maxs, accept_, clip_mask_of(mover), memo);
    tracing_ = nullptr;
    return hit;
}

// A walker's traces that are often asked again with the same inputs: the floor
// probe after its move, asked again from the same place at the start of its
// next frame, and the first sweeps of a walker held against a wall, the same
// each frame until it turns. Walkers are few among thousands of items, so memos
// are handed out as walkers first ask; a slot another entity reuses keeps them,
// which is sound: an answer is read back only for the same inputs and world.
TraceMemo* Simulation::probe_memos(const HostEntity& he) {
    const auto index = static_cast<size_t>(he.index);
    if (index >= probe_sets_.size()) probe_sets_.resize(index + 1, 0);
    uint32_t& set = probe_sets_[index];
    if (set == 0) {
        probes_.resize(probes_.size() + kProbeKinds);
        set = static_cast<uint32_t>(probes_.size() / kProbeKinds);
    }
    return &probes_[(set - 1) * kProbeKinds];
}

void Simulation::impact(HostEntity& mover, int other_index) {
    HostEntity* other = store_.at(other_index < 0 ? 0 : other_index);
    if (other == nullptr) return;
    hand(mover);
    hand(*other);
    if (mover.e.touch != nullptr && mover.state == SlotState::kLive)
        call([&] { mover.e.touch(&table_, &mover.e, &other->e); });
    if (other->e.touch != nullptr && other->state == SlotState::kLive && other->index != 0)
        call([&] { other->e.touch(&table_, &other->e, &mover.e); });
}

void Simulation::move_walker(HostEntity& he, float dt) {
    Entity& e = he.e;
    // Only walkers ask for memos, one at a time: the set stays where it is until this move ends.
    TraceMemo* const memos = probe_memos(he);
    const uint64_t calls_at_probe = calls_;
    const float below[3] = {e.origin[0], e.origin[1], e.origin[2] - kGroundProbe};
    const TraceHit ground = move_trace(he, e.origin, below, memos + kFloorProbe);
    const bool on_ground = ground.fraction < 1.0f && ground.normal[2] > kFloorNormal;
    if (on_ground) {
        e.flags |= kOnGround;
        if (e.velocity[2] < 0.0f) e.velocity[2] = 0.0f;
        const float keep = std::fmax(0.0f, 1.0f - kWalkFriction * dt);
        for (int i = 0; i < 2; ++i)
            e.velocity[i] = he.wish[i] + (e.velocity[i] - he.wish[i]) * keep;
    } else {
        e.flags &= ~kOnGround;
        e.velocity[2] -= gravity_of(e) * dt;
    }
    turn(e, dt);
    float start[3];
    float start_velocity[3];
    std::memcpy(start, e.origin, sizeof start);
    std::memcpy(start_velocity, e.velocity, sizeof start_velocity);
    const bool blocked = slide_walker(he, dt, on_ground, true, memos + kFirstSlide);
    if (he.state != SlotState::kLive) return;
    if (on_ground && blocked) step_walker(he, dt, start, start_velocity, memos);
    // A walker knocked (or walking) upward leaves the ground: it does not stick to it.
    // One that ends where it started, while no plug-in ran, would probe the floor its
    // first probe found again and stay.
    if (on_ground && start_velocity[2] <= 0.0f &&
        (calls_ != calls_at_probe || std::memcmp(start, e.origin, sizeof start) != 0))
        step_down(he, memos + kFloorProbe);
    relink(he);
}

// One frame's move along what it strikes; true when a wall (anything too steep
// to stand on) stopped part of it. On the ground a steep slope counts as a wall:
// walking into it never lifts the walker.
bool Simulation::slide_walker(HostEntity& he, float dt, bool on_ground, bool touch,
                              TraceMemo* first, StepGoal* goal) {
    Entity& e = he.e;
    bool blocked = false;
    float time_left = dt;
    for (int bump = 0; bump < kSlideBumps && time_left > 0.0f && !is_zero(e.velocity); ++bump) {
        float end[3];
        for (int i = 0; i < 3; ++i) end[i] = e.origin[i] + e.velocity[i] * time_left;
        // A sweep of no length meets nothing it does not start in, and ends where it
        // starts either way: the move is over. Only a -0 or a value that is not finite
        // would come back changed from its end.
        if (std::memcmp(end, e.origin, sizeof end) == 0 && plain_point(e.origin)) break;
        const TraceHit hit = move_trace(he, e.origin, end, bump == 0 ? first : nullptr);
        if (hit.all_solid) break;
        if (hit.fraction > 0.0f) std::memcpy(e.origin, hit.end, sizeof e.origin);
        if (hit.fraction == 1.0f) break;
        if (touch) {
            relink(he);
            impact(he, hit.owner);
            if (he.state != SlotState::kLive) return blocked;
        }
        float normal[3] = {hit.normal[0], hit.normal[1], hit.normal[2]};
        if (normal[2] <= kFloorNormal) {
            blocked = true;
            const float flat = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1]);
            if (on_ground && normal[2] > 0.0f && flat > 0.0f) {
                normal[0] /= flat;
                normal[1] /= flat;
                normal[2] = 0.0f;
            }
        }
        clip_velocity(e.velocity, normal, kSlideOverbounce);
        time_left *= 1.0f - hit.fraction;
        if (goal != nullptr && bump + 1 < kSlideBumps && time_left > 0.0f && !is_zero(e.velocity) &&
            !within_reach(he, *goal, time_left)) {
            goal->missed = true;
            return blocked;
        }
    }
    return blocked;
}

// A walker that a wall stopped tries the same move from one step higher and
// then settles onto what is under it; it keeps that only if it stands on a floor
// and got further than the plain move. The raised try touches nothing: the
// plain move already gave the touches for what stopped it.
void Simulation::step_walker(HostEntity& he, float dt, const float start[3],
                             const float start_velocity[3], TraceMemo* memos) {
    Entity& e = he.e;
    float plain[3];
    float plain_velocity[3];
    std::memcpy(plain, e.origin, sizeof plain);
    std::memcpy(plain_velocity, e.velocity, sizeof plain_velocity);

    const float up[3] = {start[0], start[1], start[2] + kWalkStep};
    const TraceHit rise = move_trace(he, start, up, memos + kRise);
    if (rise.all_solid || rise.start_solid) return;
    std::memcpy(e.origin, rise.end, sizeof e.origin);
    std::memcpy(e.velocity, start_velocity, sizeof e.velocity);
    const auto keep_plain = [&] {
        std::memcpy(e.origin, plain, sizeof e.origin);
        std::memcpy(e.velocity, plain_velocity, sizeof e.velocity);
    };
    const auto gone = [&](const float p[3]) {
        const float dx = p[0] - start[0];
        const float dy = p[1] - start[1];
        return dx * dx + dy * dy;
    };
    StepGoal goal{start, gone(plain) + kStepGain, rise.end[2] - start[2]};
    slide_walker(he, dt, true, false, memos + kRaisedSlide, &goal);
    if (goal.missed) {
        keep_plain();
        return;
    }
    const float down[3] = {e.origin[0], e.origin[1], e.origin[2] - (rise.end[2] - start[2])};
    // The landing goes straight down, so it ends at the raised slide's x and y, bit for
    // bit: unless that is further than the plain move, the landing is not kept. A moving
    // model's hit is found in its own frame and moved back, which can round: near one,
    // the landing is swept.
    if (!(gone(e.origin) > goal.beat) && !model_near(he, e.origin, down)) {
        keep_plain();
        return;
    }
    const TraceHit land = move_trace(he, e.origin, down, memos + kLand);
    if (!land.all_solid && land.fraction < 1.0f && land.normal[2] > kFloorNormal &&
        gone(land.end) > goal.beat) {
        std::memcpy(e.origin, land.end, sizeof e.origin);
        if (e.velocity[2] > 0.0f) e.velocity[2] = 0.0f;
        return;
    }
    keep_plain();
}

// Whether the rest of a raised slide could still end far enough across to be kept.
// Each sweep ends between its start and start + velocity * time left, a clip never
// speeds the walker up, and the fractions taken add up to at most the time left;
// the allowances cover the floats' rounding. Only a moving model's hit, moved back
// from its own frame, can end outside: near one, the slide goes on.
bool Simulation::within_reach(const HostEntity& he, const StepGoal& goal, float time_left) {
    const float* p = he.e.origin;
    const float* v = he.e.velocity;
    const double speed =
        std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                  static_cast<double>(v[2]) * v[2]);
    const double moves = speed * time_left;
    double largest = 1.0;
    for (int i = 0; i < 3; ++i)
        largest = std::max({largest, std::fabs(static_cast<double>(p[i])) + moves,
                            std::fabs(static_cast<double>(goal.start[i]))});
    const double ulp = largest * 0x1p-23;
    const double reach = moves * (1 + 1e-5) + 16 * ulp;
    const double dx = static_cast<double>(p[0]) - goal.start[0];
    const double dy = static_cast<double>(p[1]) - goal.start[1];
    const double most = std::sqrt(dx * dx + dy * dy) + reach;
    if (!(most * most * (1 + 1e-5) + 16 * ulp < goal.beat)) return true;
    // Every sweep left, and the landing, stays inside this box.
    const double slack = reach + 1 + 16 * ulp;
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = static_cast<float>(p[k] - slack + he.e.mins[k] - (k == 2 ? goal.drop : 0.0f));
        hi[k] = static_cast<float>(p[k] + slack + he.e.maxs[k]);
    }
    return model_in(lo, hi);
}

bool Simulation::model_in(const float lo[3], const float hi[3]) {
    models_.query(lo, hi, models_near_);
    return !models_near_.empty();
}

bool Simulation::model_near(const HostEntity& he, const float start[3], const float end[3]) {
    // The box the models' trace asks its index for.
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(start[k], end[k]) + he.e.mins[k];
        hi[k] = std::max(start[k], end[k]) + he.e.maxs[k];
    }
    return model_in(lo, hi);
}

// A walker that was on the ground and walks off a drop no deeper than a step
// goes down with it instead of falling.
void Simulation::step_down(HostEntity& he, TraceMemo* memo) {
    Entity& e = he.e;
    const float probe[3] = {e.origin[0], e.origin[1], e.origin[2] - kGroundProbe};
    // Models and boxes only shorten what the brushes answer: when the brushes alone
    // meet something within the probe, the walker stays, whatever else is there.
    const TraceHit floor = brush_trace(he, e.origin, probe, memo);
    if (floor.fraction < 1.0f || floor.start_solid) return;
    const TraceHit near = move_trace(he, e.origin, probe, memo);
    if (near.fraction < 1.0f || near.start_solid) return;
    const float deep[3] = {e.origin[0], e.origin[1], e.origin[2] - kWalkStep};
    const TraceHit land = move_trace(he, e.origin, deep);
    if (land.all_solid || land.fraction == 1.0f || land.normal[2] <= kFloorNormal) return;
    std::memcpy(e.origin, land.end, sizeof e.origin);
}

void Simulation::move_flyer(HostEntity& he, float dt) {
    Entity& e = he.e;
    turn(e, dt);
    if (is_zero(e.velocity)) return;
    float end[3];
    for (int i = 0; i < 3; ++i) end[i] = e.origin[i] + e.velocity[i] * dt;
    const TraceHit hit = move_trace(he, e.origin, end);
    if (hit.all_solid) return;
    std::memcpy(e.origin, hit.end, sizeof e.origin);
    relink(he);
    if (hit.fraction == 1.0f) return;
    impact(he, hit.owner);
    if (he.state == SlotState::kLive) clip_velocity(e.velocity, hit.normal, kSlideOverbounce);
}

void Simulation::move_tosser(HostEntity& he, float dt, float overbounce) {
    Entity& e = he.e;
    if ((e.flags & kOnGround) != 0) {
        if (is_zero(e.velocity)) return;
        e.flags &= ~kOnGround;
    }
    e.velocity[2] -= gravity_of(e) * dt;
    turn(e, dt);
    float end[3];
    for (int i = 0; i < 3; ++i) end[i] = e.origin[i] + e.velocity[i] * dt;
    const TraceHit hit = move_trace(he, e.origin, end);
    if (hit.all_solid) {
        // Stuck inside something: it rests where it is.
        std::memset(e.velocity, 0, sizeof e.velocity);
        e.flags |= kOnGround;
        return;
    }
    std::memcpy(e.origin, hit.end, sizeof e.origin);
    relink(he);
    if (hit.fraction == 1.0f) return;
    impact(he, hit.owner);
    if (he.state != SlotState::kLive) return;
    clip_velocity(e.velocity, hit.normal, overbounce);
    auto track = picture_.open_tracks.find(he.index);
    if (track != picture_.open_tracks.end())
        picture_.tracks[track->second].bounces.push_back({e.origin[0], e.origin[1], e.origin[2]});
    if (hit.normal[2] > kFloorNormal && (e.velocity[2] < kBounceRest || e.movetype != 10)) {
        e.flags |= kOnGround;
        std::memset(e.velocity, 0, sizeof e.velocity);
        std::memset(e.avelocity, 0, sizeof e.avelocity);
    }
}

void Simulation::physics(float dt) {
    store_.for_each_live([&](HostEntity& he) {
        // The movetype first: most entities do not move, and the host's fields are in
        // another cache line of the record.
        const int32_t movetype = he.e.movetype;
        if (movetype != kMovetypeWalk && movetype != 5 && movetype != 6 && movetype != 9 &&
            movetype != 10)
            return;
        if (he.index == 0 || he.has_brushes) return;
        switch (movetype) {
            case kMovetypeWalk:
                move_walker(he, dt);
                break;
            case 5:
            case 9:
                move_flyer(he, dt);
                break;
            case 6:
                move_tosser(he, dt, kSlideOverbounce);
                break;
            case 10:
                move_tosser(he, dt, kBounceOverbounce);
                break;
            default:
                break;
        }
    });
}

uint8_t Simulation::trigger_layers() {
    // Only triggers are touched, and the grid files them in the passive layer; but a
    // plug-in may have made something a trigger that the grid has not refiled yet:
    // then every layer is asked, as before, and the test in touch_from picks the same ones.
    return unfiled_trigger() ? EntityGrid::kAllLayers : uint8_t{EntityGrid::kPassive};
}

void Simulation::touch_triggers() {
    uint8_t layers = trigger_layers();
    store_.for_each_live([&](HostEntity& mover) {
        if (mover.e.solid == 2 || mover.e.solid == 3) touch_from(mover, layers);
    });
}

void Simulation::touch_from(HostEntity& mover, uint8_t& layers) {
    if (mover.index == 0 || mover.has_brushes) return;
    // Only this mover's own touches run until the loop ends: the answer stays put.
    for (int id : touch_candidates(mover, layers)) {
        HostEntity* t = store_.at(id);
        if (t == nullptr || t == &mover || t->state != SlotState::kLive) continue;
        if (t->e.solid != 1 || t->e.touch == nullptr || !overlaps(t->e, mover.e)) continue;
        hand(*t);
        hand(mover);
        call([&] { t->e.touch(&table_, &t->e, &mover.e); });
        if (t->e.solid != 1 || t->state != SlotState::kLive) {
            const char* what = t->e.netname != nullptr ? t->e.netname : "";
            emit(
                "pickup", name_of(&mover.e) + " takes " + name_of(&t->e) + " (" + what + ")",
                Fields{{"player", name_of(&mover.e)}, {"item", name_of(&t->e)}, {"netname", what}});
            if (mover.player >= 0) ++players_[static_cast<size_t>(mover.player)].stats.pickups;
            movers_->picked_up(*t, mover);
        }
        layers = trigger_layers();
        if (mover.state != SlotState::kLive || mover.e.solid == 0) return;
    }
}

const std::vector<int>& Simulation::touch_candidates(const HostEntity& mover, uint8_t layers) {
    const auto index = static_cast<size_t>(mover.index);
    if (index >= touch_asked_.size()) touch_asked_.resize(index + 1);
    TouchAsked& asked = touch_asked_[index];
    const float* lo = mover.e.absmin;
    const float* hi = mover.e.absmax;
    bool kept = asked.layers == layers && asked.changes == grid_.changes(layers);
    for (int k = 0; k < 3 && kept; ++k) kept = asked.min[k] <= lo[k] && hi[k] <= asked.max[k];
    if (!kept) return ask_near(mover, layers);
    asked.ids.clear();
    for (const TouchAsked::Near& n : asked.near)
        if (boxes_meet(n.min, n.max, lo, hi)) asked.ids.push_back(n.id);
    return asked.ids;
}

const std::vector<int>& Simulation::ask_near(const HostEntity& mover, uint8_t layers) {
    TouchAsked& asked = touch_asked_[static_cast<size_t>(mover.index)];
    const float* lo = mover.e.absmin;
    const float* hi = mover.e.absmax;
    // Every box the grid holds that meets the mover's box meets the larger one, and the
    // grid finds it there, as it finds every box it holds that meets the box asked for,
    // unless the box has no number for a side (it is filed by the first cell then):
    // with such a box about, the grid is asked for the mover's own box.
    asked.layers = 0;
    asked.near.clear();
    if (has_nan(lo) || has_nan(hi)) {
        grid_.query(lo, hi, asked.ids, layers);
        return asked.ids;
    }
    // The larger box reaches where the mover heads, a little over a frame ahead.
    for (int k = 0; k < 3; ++k) {
        float ahead = mover.e.velocity[k] * kTouchLead;
        if (!(std::fabs(ahead) <= kTouchLeadMost)) ahead = 0.0f;
        asked.min[k] = lo[k] - kTouchMargin + std::min(ahead, 0.0f);
        asked.max[k] = hi[k] + kTouchMargin + std::max(ahead, 0.0f);
    }
    grid_.query(asked.min, asked.max, asked.ids, layers);
    for (const int id : asked.ids) {
        const HostEntity& he = *store_.at(id);
        if (has_nan(he.grid_min) || has_nan(he.grid_max)) {
            asked.near.clear();
            grid_.query(lo, hi, asked.ids, layers);
            return asked.ids;
        }
        TouchAsked::Near n{id, {}, {}};
        std::memcpy(n.min, he.grid_min, sizeof n.min);
        std::memcpy(n.max, he.grid_max, sizeof n.max);
        asked.near.push_back(n);
    }
    asked.changes = grid_.changes(layers);
    asked.layers = layers;
    asked.ids.clear();
    for (const TouchAsked::Near& n : asked.near)
        if (boxes_meet(n.min, n.max, lo, hi)) asked.ids.push_back(n.id);
    return asked.ids;
}

bool Simulation::unfiled_trigger() {
    if (triggers_filed_at_ == calls_) return false;
    const bool found = store_.any_live([](const HostEntity& he) {
        return he.e.solid == 1 && he.grid_layer != 0 && he.grid_layer != EntityGrid::kPassive;
    });
    if (!found) triggers_filed_at_ = calls_;
    return found;
}

void Simulation::sample_picture() {
    // New grenades get a track; then every open track, in index order as the
    // entities come, takes its point. Most entities have no track: no look-up for them.
    // Only what a plug-in spawned can be a grenade: the walk reads those records alone,
    // and forgets the slots that no longer hold one.
    size_t kept = 0;
    for (const int index : plugin_spawns_) {
        HostEntity& he = *store_.at(index);
        if (he.state != SlotState::kLive || he.kind != EntityKind::kPlugin) continue;
        plugin_spawns_[kept++] = index;
        if (he.e.movetype != 10) continue;
        if (picture_.open_tracks.count(he.index) != 0) continue;
        picture_.open_tracks[he.index] = picture_.tracks.size();
        picture_.tracks.push_back({name_of(&he.e), {}, {}, true});
    }
    plugin_spawns_.resize(kept);
    for (const auto& [index, track] : picture_.open_tracks) {
        const HostEntity* he = store_.at(index);
        if (he == nullptr || he->state != SlotState::kLive) continue;
        auto& points = picture_.tracks[track].points;
        const Point now{he->e.origin[0], he->e.origin[1], he->e.origin[2]};
        if (points.empty() ||
            std::fabs(points.back()[0] - now[0]) + std::fabs(points.back()[1] - now[1]) > 1.0f)
            points.push_back(now);
    }
}

}  // namespace arena
