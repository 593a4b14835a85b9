/*
 * Steers the bots: build_mesh turns the loaded level into a walkable mesh, add gives a player
 * state that lasts between frames, and think then decides once per frame for the bots in the order
 * they were added. think first gathers the grenades, then takes a living bot from what it holds
 * and sees to a weapon, a goal and a path, and writes movement, facing and shots into its
 * PlayerControl. Fleeing a grenade comes before fighting, and fighting before items and roaming.
 * The bots share the mesh, the rating cache and scratch lists, but draw chance from separate
 * generators. build_mesh has to come before think, since paths are asked of the mesh it fills.
 */
#include "nav/bots.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace arena::nav {

// One pointer per thread, null at first. The mesh is handed LentRandom::draw as a bare function,
// which has no object of its own to carry a generator.
thread_local HostRandom* LentRandom::current_ = nullptr;

// The mesh's ledges are the ones the host's walkers climb.
static_assert(kAgentStep == kWalkStep);

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kEye = 16.0f;  // above the origin, where the host aims from
constexpr float kRunSpeed = 320.0f;
// Horizontal distance only; the path follower checks height separately, so passing under a corner
// does not count as reaching it.
constexpr float kCornerReached = 12.0f;
constexpr float kStuckWindow = 2.0f;  // replan when it moved less than kStuckMove in this long
constexpr float kStuckMove = 24.0f;
constexpr float kGoalRetry = 10.0f;  // an item it could not reach is left alone this long
constexpr float kRoamGiveUp = 15.0f;
// A probability, not a distance: the chance that an idle bot walks to an item rather than to a
// random place.
constexpr float kRoamToItem = 0.5f;
constexpr float kReplanChase = 0.5f;
constexpr float kForgetEnemy = 3.0f;
constexpr float kGrenadeFear = 220.0f;  // around a live grenade
constexpr float kSelectPause = 0.5f;
constexpr float kTogglePause = 2.0f;
constexpr float kSightRange = 2500.0f;
constexpr long kLookEvery = 2;       // frames between looks (staggered over the bots)
constexpr float kNearHear = 256.0f;  // seen behind its back this close
// Ranges of the weapons as a bot uses them.
constexpr float kTouchRange = 60.0f;
// Preferred fighting distance, and also the range assumed for choosing a weapon while nobody is in
// view. A fight holds between 0.6 and 1.4 times the preferred distance, here 210 to 490.
constexpr float kPulseBest = 350.0f;
constexpr float kPulseReach = 1800.0f;
constexpr float kCorditeFrom = 700.0f;  // lobbed beyond this
constexpr float kCorditeSafe = 260.0f;  // never closer: its own blast
constexpr float kDownhill = 64.0f;      // a target this much lower is lobbed at
constexpr float kCorditeBest = 650.0f;
constexpr float kOtherBest = 200.0f;
// Quarnel throw (as the plug-in launches it): speeds along the aim and its up
// axis, the launch offset, gravity and fuse.
constexpr float kThrowForward = 925.0f;
constexpr float kThrowUp = 165.0f;
constexpr float kThrowAhead = 10.0f;
constexpr float kFuse = 2.4f;
// Wanting ammunition.
constexpr int kPulseLow = 400;
constexpr int kCorditeLow = 15;

constexpr const char* kQuarnel = "weapon_quarnel";
constexpr const char* kMidas = "weapon_midas";
constexpr const char* kPulse = "ammo_pulse";
constexpr const char* kCordite = "ammo_cordite";

float dist2(const Point& a, const Point& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

float dist3(const Point& a, const Point& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Point origin_of(const Entity& e) { return {e.origin[0], e.origin[1], e.origin[2]}; }
Point feet_of(const Entity& e) {
    return {e.origin[0], e.origin[1], e.origin[2] - kFeetBelowOrigin};
}
Point centre_of(const Entity& e) {
    return {(e.absmin[0] + e.absmax[0]) * 0.5f, (e.absmin[1] + e.absmax[1]) * 0.5f,
            (e.absmin[2] + e.absmax[2]) * 0.5f};
}

// Searching backwards from position 0 can match only at the very start, so the rest of the string
// is not scanned.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Turns "weapon_midas" into "select_midas". The prefix is cut by length without a check, so the
// name must start with "weapon_"; the weapons list in think_one admits no others.
std::string select_command(const std::string& classname) {
    return "select_" + classname.substr(std::strlen("weapon_"));
}

// Reads the count through the quarnel item's layout with no check of the type, so callers match
// the item by name first. For the two ammunition items it is the amount held; for the quarnel
// itself 1 means pulse mode and anything else is taken as cordite.
int32_t quarnel_count(const InventoryItem* item) {
    return reinterpret_cast<const QuarnelItem*>(item)->count;
}

// Pitch (up positive, radians) that lands a thrown grenade at `target` from a
// player at `origin`; false when out of reach within the fuse.
bool lob_pitch(const Point& origin, const Point& target, float& pitch) {
    const float dx = dist2(origin, target);
    bool found = false;
    float best = 0;
    // Tries whole degrees and keeps the one whose flight passes closest to the target's height
    // when it has covered the horizontal distance.
    for (int deg = -30; deg <= 70; ++deg) {
        const float th = static_cast<float>(deg) * kPi / 180.0f;
        const float c = std::cos(th), s = std::sin(th);
        // The throw has a part along the aim and a part along the aim's up axis, so both turn with
        // the pitch. At 0 degrees this gives 925 forward and 165 up; a target 935 away is then
        // reached in (935 - 10) / 925 = 1 second.
        const float vh = kThrowForward * c - kThrowUp * s;
        const float vz = kThrowForward * s + kThrowUp * c;
        const float start_h = kThrowAhead * c, start_z = origin[2] + kThrowAhead * s + kThrowAhead;
        // Guards the division below. With the present speeds vh stays positive up to about 80
        // degrees, so this matters only if the speeds or the scanned angles change.
        if (vh <= 0) continue;
        const float t = (dx - start_h) / vh;
        // A negative time means the target is nearer than the launch point; a time beyond the fuse
        // means the grenade goes off on the way.
        if (t < 0 || t > kFuse) continue;
        const float z = start_z + vz * t - 0.5f * kGravity * t * t;
        const float miss = std::fabs(z - target[2]);
        if (!found || miss < best) {
            found = true;
            best = miss;
            pitch = th;
        }
    }
    // A pass within 48 units above or below the target is good enough. On false, pitch may already
    // hold the best angle tried; it keeps the caller's value only if no angle was usable at all.
    return found && best < 48.0f;
}

}  // namespace

// What one bot remembers between frames. The header only declares the type, so code that needs its
// size or its destructor has to stay in this source file.
struct BotDriver::Bot {
    int player = 0;
    BotSettings settings;
    HostRandom rng;
    BotRecord record;
    enum class Goal { kNone, kItem, kRoam, kChase, kFight, kFlee } goal = Goal::kNone;
    // Entity index, meaningful only while the goal is kItem.
    int goal_item = -1;
    Point goal_at{};
    float goal_since = 0;
    std::vector<Corner> path;
    // Index of the corner being walked to; equal to path.size() once the path is used up.
    size_t corner = 0;
    // Time of the last plan, kept so a chase is not planned anew each frame.
    float planned_at = -1;
    std::map<int, float> item_retry;  // entity -> time it may be tried again
    // Being stuck: where it was at the start of the window.
    Point window_from{};
    float window_start = 0;
    // The enemy in view.
    int enemy = -1;
    // Start of the present sighting. The reaction delay before the first shot counts from here.
    float seen_since = 0;
    // Far enough in the past that the first sighting counts as a new one.
    float last_seen = -100;
    Point enemy_at{};
    // Aim error in radians, held between draws so the aim is off steadily instead of jittering
    // each frame.
    float aim_yaw_error = 0, aim_pitch_error = 0, aim_drawn = -100;
    float strafe = 1, strafe_until = 0;
    float last_select = -100, last_toggle = -100;
    bool was_alive = false;
    // Carries the result of a look over the frames in which this bot does not look; -1 for nobody.
    int sees = -1;  // whom the last look found
};

BotDriver::BotDriver(Simulation& sim, uint64_t seed) : sim_(sim), seed_(seed) {}
// Defined here because destroying bots_ needs the complete Bot type.
BotDriver::~BotDriver() = default;

bool BotDriver::build_mesh() {
    EntityStore& store = sim_.store();
    // Brush entities that are open space to a walker: triggers (touch
    // volumes) and doors, which open as a player comes.
    const OwnerFilter keep = [&store](int owner) {
        // Owner 0 is the world itself, which always belongs to the mesh.
        if (owner == 0) return true;
        const HostEntity* he = store.at(owner);
        if (he == nullptr) return false;
        const std::string& c = store.info(*he).classname;
        return !starts_with(c, "trigger_") && !starts_with(c, "func_door");
    };
    // Teleporters and jump pads: from the middle of the floor of their volume.
    std::vector<Jump> jumps;
    const NavLinks links = sim_.nav_links();
    auto floor_of = [](const NavBox& box) {
        return Point{(box.min[0] + box.max[0]) * 0.5f, (box.min[1] + box.max[1]) * 0.5f,
                     box.min[2]};
    };
    // The destination is a player's origin, while the mesh works with feet, so it is lowered by
    // the origin's height above them.
    for (const NavTeleporter& t : links.teleporters)
        jumps.push_back({floor_of(t.source),
                         {t.destination[0], t.destination[1], t.destination[2] - kFeetBelowOrigin},
                         kAreaTeleport});
    // A pad whose flight found no floor has no landing point to link to, so it is left out.
    for (const NavJumpPad& p : links.jump_pads)
        if (p.lands)
            jumps.push_back({floor_of(p.source), p.landing, kAreaJumpPad});  // feet already
    // Warnings are logged whether or not the build succeeded, so a failed build still tells why.
    const bool ok = mesh_.build(sim_.world(), keep, jumps);
    for (const std::string& w : mesh_.warnings())
        sim_.log().warn("navigation: " + w, WarningFor::kLevel);
    if (ok) {
        const NavStats& s = mesh_.stats();
        sim_.emit("nav",
                  "navigation mesh: " + std::to_string(s.polygons) + " polygons from " +
                      std::to_string(s.brushes) + " brushes, " + std::to_string(s.drops) +
                      " ledge drops, " + std::to_string(s.jumps) + " teleporters and jump pads",
                  Fields{{"polygons", s.polygons},
                         {"brushes", s.brushes},
                         {"drops", s.drops},
                         {"jumps", s.jumps}});
        const auto& spawns = sim_.spawn_points();
        for (size_t i = 0; i < spawns.size(); ++i) {
            const Point feet = {spawns[i].origin[0], spawns[i].origin[1],
                                spawns[i].origin[2] - kFeetBelowOrigin};
            Point on{};
            // The separate height test keeps a point on another storey from passing for the floor
            // under the spawn point.
            if (!mesh_.nearest(feet, kAgentRadius * 2, on) ||
                std::fabs(on[2] - feet[2]) > kAgentHeight)
                sim_.log().warn("navigation: spawn point " + std::to_string(i) + " at " +
                                    format_point(spawns[i].origin.data()) +
                                    " is off the navigation mesh",
                                WarningFor::kLevel);
        }
    }
    return ok;
}

// Looks for room for one more player at the spawn point and then in widening rings, and writes
// origin only on success. At most 1 + 4 * 8 = 33 places are tried.
bool BotDriver::free_place(int spawn, Point& origin) const {
    const auto& spawns = sim_.spawn_points();
    if (spawns.empty()) return false;
    // Numbers past the end wrap round: with 4 spawn points, spawn 5 uses the one at index 1.
    const SpawnPoint& sp = spawns[static_cast<size_t>(spawn) % spawns.size()];
    const float mins[3] = {-kAgentRadius, -kAgentRadius, -kFeetBelowOrigin};
    const float maxs[3] = {kAgentRadius, kAgentRadius, kAgentHeight - kFeetBelowOrigin};
    auto clear_of_players = [&](const Point& o) {
        for (const Player& p : sim_.players()) {
            // entity_of is not const, hence the cast; the entity is only read here.
            const Entity& e = const_cast<Simulation&>(sim_).entity_of(p).e;
            // Two players overlap only if they are close on all three axes, so enough distance on
            // any one of them makes the place free.
            if (std::fabs(e.origin[0] - o[0]) < 2 * kAgentRadius + 1 &&
                std::fabs(e.origin[1] - o[1]) < 2 * kAgentRadius + 1 &&
                std::fabs(e.origin[2] - o[2]) < kAgentHeight)
                return false;
        }
        return true;
    };
    // The spawn point itself (lifted off a floor it lies on), then rings
    // around it, each place reached from there in a straight line.
    Point base = sp.origin;
    sim_.lift_clear(base.data());
    constexpr int kRings = 4, kDirections = 8;
    for (int ring = 0; ring <= kRings; ++ring) {
        for (int d = 0; d < (ring == 0 ? 1 : kDirections); ++d) {
            const float a = static_cast<float>(d) * 2.0f * kPi / kDirections;
            // The step between rings is wider than the spacing asked for above, so one ring out
            // along an axis already clears a player standing on the spawn point.
            const float r = static_cast<float>(ring) * (2 * kAgentRadius + 8);
            const Point o = {base[0] + r * std::cos(a), base[1] + r * std::sin(a), base[2]};
            if (!clear_of_players(o)) continue;
            const TraceHit hit = const_cast<Simulation&>(sim_).world().trace(
                base.data(), o.data(), mins, maxs, {}, kBlocksPlayer);
            // Sweeping the player's box from the base keeps a place behind a wall from being
            // chosen. For ring 0 the sweep has no length, and start_solid is what rejects a
            // blocked spawn point.
            if (hit.fraction < 1.0f || hit.start_solid) continue;
            origin = o;
            return true;
        }
    }
    return false;
}

void BotDriver::add(int player, const BotSettings& settings) {
    Bot b;
    b.player = player;
    b.settings = settings;
    // Each bot its own stream, so one bot more leaves the others' draws alone.
    b.rng = HostRandom(seed_ * 0x100000001B3ull + static_cast<uint64_t>(player) + 1);
    b.record.player = player;
    b.record.skill = settings.skill;
    bots_.push_back(std::move(b));
}

std::vector<BotRecord> BotDriver::records() const {
    std::vector<BotRecord> out;
    for (const Bot& b : bots_) out.push_back(b.record);
    return out;
}

// Asks the item's plug-in for its rating once and keeps the answer under the item's address, so a
// rating that changed later would not be noticed. An item without a message function, or one that
// leaves value alone, rates 0.
int BotDriver::rating(const InventoryItem* item) {
    auto it = ratings_.find(item);
    if (it != ratings_.end()) return it->second;
    int value = 0;
    if (item->message != nullptr) {
        // A writable copy, since a string literal could not be passed as a plain char pointer.
        // "rating" and its terminator take 7 of the 8 bytes.
        char name[8];
        std::strcpy(name, "rating");
        InventoryItem* mutable_item = const_cast<InventoryItem*>(item);
        sim_.call([&] { mutable_item->message(sim_.host(), mutable_item, name, &value); });
    }
    ratings_[item] = value;
    return value;
}

// Traces a line with no thickness, stopped by the world and by solid brush entities. Other
// entities, players among them, do not block the view.
bool BotDriver::visible(const float from[3], const float to[3]) const {
    static const float kZero[3] = {0, 0, 0};
    EntityStore& store = sim_.store();
    const TraceHit hit = sim_.world().trace(
        from, to, kZero, kZero,
        [&store](int owner) {
            if (owner == 0) return true;
            const HostEntity* he = store.at(owner);
            return he != nullptr && he->e.solid == kSolidBrush;
        },
        kBlocksPoint);
    return hit.fraction >= 1.0f;
}

void BotDriver::think(float time) {
    grenades_.clear();
    // Gathered once, before any bot decides, so the entities are not walked again for each bot. A
    // grenade is recognised as a plug-in entity that moves by bouncing.
    sim_.store().for_each_live([&](HostEntity& g) {
        if (g.kind == EntityKind::kPlugin && g.e.movetype == kMoveBounce)
            grenades_.push_back(origin_of(g.e));
    });
    for (Bot& b : bots_) think_one(b, time);
    // Advanced only after the last bot, because the staggering of looks needs the same number for
    // them all within a frame.
    ++frame_;
}

void BotDriver::think_one(Bot& b, float now) {
    Player& p = sim_.player(b.player);
    // A dead bot's control is left as it stands; clearing was_alive makes the next living frame
    // start from a clean plan.
    if (!p.alive) {
        b.was_alive = false;
        return;
    }
    HostEntity& he = sim_.entity_of(p);
    Entity& e = he.e;
    PlayerControl& c = p.control;
    const Point me = origin_of(e);
    const Point feet = feet_of(e);
    if (!b.was_alive) {
        // A fresh life: nothing planned, nothing seen.
        b.was_alive = true;
        b.goal = Bot::Goal::kNone;
        b.path.clear();
        b.enemy = -1;
        b.window_from = feet;
        b.window_start = now;
    }

    // What it holds.
    const std::vector<InventoryItem*>* inv = sim_.inventory(e.inventory);
    auto allowed = [&](const std::string& cls) {
        const auto& w = b.settings.weapons;
        return w.empty() || std::find(w.begin(), w.end(), cls) != w.end();
    };
    const InventoryItem* held_quarnel = nullptr;
    std::vector<const InventoryItem*> weapons;
    int pulse = 0, cordite = 0;
    if (inv != nullptr) {
        for (const InventoryItem* item : *inv) {
            if (item == nullptr || item->name == nullptr) continue;
            const std::string name = item->name;
            if (name == kPulse) pulse = quarnel_count(item);
            if (name == kCordite) cordite = quarnel_count(item);
            // The ammunition counts are read before this filter, so they do not depend on which
            // weapons the settings allow.
            if (!starts_with(name, "weapon_") || item->use == nullptr || !allowed(name)) continue;
            if (name == kQuarnel) held_quarnel = item;
            weapons.push_back(item);
        }
    }

    // Whom it sees: the nearest living player in view with nothing solid between.
    const float eye[3] = {me[0], me[1], me[2] + kEye};
    const float yaw = e.view_angles[1] * kPi / 180.0f;
    int seen = -1;
    float seen_dist = kSightRange;
    Point seen_at{};
    // With kLookEvery at 2, players 0 and 2 look in even frames and players 1 and 3 in odd ones,
    // which spreads the cost of the traces.
    if ((frame_ + static_cast<long>(b.player)) % kLookEvery == 0) {
        // Nearest first, so the first one in sight ends the look.
        std::vector<std::pair<float, int>>& near = candidates_;
        near.clear();
        for (size_t i = 0; i < sim_.players().size(); ++i) {
            const Player& other = sim_.players()[i];
            if (static_cast<int>(i) == b.player || !other.alive) continue;
            const Point oc = centre_of(sim_.entity_of(other).e);
            const float d = dist3(me, oc);
            if (d >= kSightRange) continue;
            const float dx = oc[0] - me[0], dy = oc[1] - me[1];
            // Roughly the cosine of the angle between the view and the other player; -0.2 is about
            // 102 degrees to either side. The lower limit of 1 avoids dividing by zero when two
            // centres coincide.
            const float facing = (dx * std::cos(yaw) + dy * std::sin(yaw)) / std::max(d, 1.0f);
            if (facing < -0.2f && d > kNearHear) continue;
            near.push_back({d, static_cast<int>(i)});
        }
        // Equal distances fall back to the lower player number, so the order is the same in each
        // replay.
        std::sort(near.begin(), near.end());
        for (const auto& [d, i] : near) {
            const Point oc = centre_of(sim_.entity_of(sim_.players()[static_cast<size_t>(i)]).e);
            if (!visible(eye, oc.data())) continue;
            seen = i;
            seen_dist = d;
            seen_at = oc;
            break;
        }
        b.sees = seen;
    } else if (b.sees >= 0 && sim_.players()[static_cast<size_t>(b.sees)].alive) {
        // Between looks it keeps its eye on whom it saw.
        seen = b.sees;
        // The position is read afresh although sight is not checked again, so the bot tracks a
        // moving enemy between looks.
        seen_at = centre_of(sim_.entity_of(sim_.players()[static_cast<size_t>(seen)]).e);
        seen_dist = dist3(me, seen_at);
    }
    // In seconds: 0.6 at skill 0, 0.35 at 0.5 and 0.1 at 1.
    const float reaction = 0.1f + 0.5f * (1.0f - b.settings.skill);
    if (seen >= 0) {
        // Losing the same enemy for up to a second, behind a pillar say, does not start the
        // reaction delay over.
        if (seen != b.enemy || now - b.last_seen > 1.0f) b.seen_since = now;
        b.enemy = seen;
        b.last_seen = now;
        b.enemy_at = seen_at;
    } else if (b.enemy >= 0 && now - b.last_seen > kForgetEnemy) {
        b.enemy = -1;
    }
    // True only for an enemy in view now. One remembered in b.enemy is chased further down, but
    // not fired at.
    const bool fighting = seen >= 0;

    // The weapon for this distance, by the items' own ratings; the quarnel's mode by range.
    const float range = fighting ? seen_dist : kPulseBest;
    // Positive when the target is lower than the bot.
    const float below = fighting ? me[2] - seen_at[2] : 0.0f;
    const InventoryItem* want = nullptr;
    int want_rating = -1;
    for (const InventoryItem* w : weapons) {
        // Without ammunition of either kind the quarnel is no choice, however high it rates.
        if (w == held_quarnel && pulse <= 0 && cordite <= 0) continue;
        int r = rating(w);
        // Among equals the midas is for touch range only.
        if (std::strcmp(w->name, kMidas) == 0) r += range <= kTouchRange ? 1 : -1;
        // The strict comparison leaves a tie to the item that comes first in the inventory.
        // Starting from -1 lets a weapon rated 0 win, but a midas rated 0 drops to -1 beyond touch
        // range and is not picked, even if it is the only weapon.
        if (r > want_rating) {
            want_rating = r;
            want = w;
        }
    }
    bool want_cordite = false;
    if (want != nullptr && want == held_quarnel) {
        const bool lob = range >= kCorditeFrom || (below > kDownhill && range > kCorditeSafe);
        // With both kinds held, an enemy 500 away on the level gets pulse, and one 500 away but
        // 100 lower gets cordite. Without pulse, cordite is wanted at any range.
        want_cordite = cordite > 0 && (pulse <= 0 || (fighting && lob));
        if (range < kCorditeSafe && pulse > 0) want_cordite = false;
    }
    const InventoryItem* current = e.current_weapon;
    // The pause keeps the command from being repeated each frame while the change has not yet
    // taken effect.
    if (want != nullptr && current != want && now - b.last_select >= kSelectPause) {
        b.last_select = now;
        ++b.record.selects;
        sim_.run_command(b.player, select_command(want->name));
    } else if (want != nullptr && current == want && want == held_quarnel &&
               (quarnel_count(want) != 1) != want_cordite && now - b.last_toggle >= kTogglePause &&
               now - b.last_select >= kSelectPause) {
        // The quarnel's mode changes by selecting it again.
        b.last_toggle = b.last_select = now;
        ++b.record.selects;
        sim_.run_command(b.player, select_command(want->name));
    }
    // Read again because the command just run may have changed the weapon in hand; the mode,
    // distance and firing checks below go by this value.
    current = e.current_weapon;
    const bool in_cordite =
        current != nullptr && current == held_quarnel && quarnel_count(current) != 1;

    // Where to go.
    Point grenade{};
    bool near_grenade = false;
    for (const Point& at : grenades_)
        if (!near_grenade && dist3(at, me) < kGrenadeFear) {
            // The first grenade in the list that is close enough is the one fled from, not
            // necessarily the nearest.
            near_grenade = true;
            grenade = at;
        }
    // Sets the goal and searches a path to it from the feet. The goal is set even when no path is
    // found; the path is then empty and the caller decides what to try next.
    auto plan = [&](Bot::Goal goal, const Point& to) {
        b.goal = goal;
        b.goal_at = to;
        b.planned_at = now;
        b.corner = 0;
        if (!mesh_.path(feet, to, b.path)) {
            b.path.clear();
            return false;
        }
        return true;
    };
    // This choice governs movement only. A bot that flees while an enemy is in view still aims and
    // fires below.
    if (near_grenade) {
        float ax = me[0] - grenade[0], ay = me[1] - grenade[1];
        // The lower limit avoids dividing by zero when the grenade is right at the bot's own
        // position.
        const float len = std::max(1.0f, std::sqrt(ax * ax + ay * ay));
        ax /= len;
        ay /= len;
        const Point away =
            mesh_.slide(feet, {feet[0] + ax * kGrenadeFear, feet[1] + ay * kGrenadeFear, feet[2]});
        b.goal = Bot::Goal::kFlee;
        // Fleeing and strafing use a path of one corner that is made anew each frame, so nothing
        // of it needs to be planned ahead.
        b.path = {{away, false}};
        b.corner = 0;
    } else if (fighting) {
        const float best = current == nullptr                        ? kOtherBest
                           : std::strcmp(current->name, kMidas) == 0 ? kTouchRange * 0.5f
                           : current == held_quarnel && in_cordite   ? kCorditeBest
                           : current == held_quarnel                 ? kPulseBest
                                                                     : kOtherBest;
        // Beyond 1.4 times the preferred distance the bot closes in by a planned path: over 490
        // for pulse, over 910 for cordite. The plan is renewed at most every half second, since
        // the enemy keeps moving.
        if (seen_dist > best * 1.4f) {
            if (b.goal != Bot::Goal::kChase || now - b.planned_at > kReplanChase)
                plan(Bot::Goal::kChase, {seen_at[0], seen_at[1], seen_at[2] - kFeetBelowOrigin});
        } else {
            if (now >= b.strafe_until) {
                b.strafe = b.rng.chance(0.5f) ? 1.0f : -1.0f;
                b.strafe_until = now + b.rng.range(0.6f, 1.4f);
            }
            float dx = seen_at[0] - me[0], dy = seen_at[1] - me[1];
            const float len = std::max(1.0f, std::sqrt(dx * dx + dy * dy));
            dx /= len;
            dy /= len;
            // (-dy, dx) is the direction to the enemy turned a quarter, so the step circles it.
            // With the enemy straight along x and strafe at 1 the step is (0, 96); when too close,
            // the block below makes it (-128, 96).
            float mx = -dy * b.strafe * 96.0f, my = dx * b.strafe * 96.0f;
            if (seen_dist < best * 0.6f) {
                mx -= dx * 128.0f;
                my -= dy * 128.0f;
            }
            const Point to = mesh_.slide(feet, {feet[0] + mx, feet[1] + my, feet[2]});
            b.goal = Bot::Goal::kFight;
            b.path = {{to, false}};
            b.corner = 0;
        }
    } else {
        // A goal meant to last that still has corners to walk. The single steps of fighting and
        // fleeing do not count, so losing sight of the enemy leads to a new decision.
        const bool settled = (b.goal == Bot::Goal::kItem || b.goal == Bot::Goal::kRoam ||
                              b.goal == Bot::Goal::kChase) &&
                             !b.path.empty() && b.corner < b.path.size();
        // An item it wants, nearest first, unless it is on its way to one.
        bool item_still_there = false;
        if (b.goal == Bot::Goal::kItem) {
            // The item may have been taken since the path was planned. Its slot can then be empty,
            // or hold an entity that can no longer be touched.
            const HostEntity* it = sim_.store().at(b.goal_item);
            item_still_there = it != nullptr && it->state == SlotState::kLive &&
                               it->e.solid == kSolidTrigger && it->e.touch != nullptr;
        }
        const bool roam_tired = b.goal == Bot::Goal::kRoam && now - b.goal_since > kRoamGiveUp;
        // A chase goes on out of sight until its path ends or the enemy is forgotten, which resets
        // b.enemy above.
        const bool chase_done = b.goal == Bot::Goal::kChase && b.enemy < 0;
        if (!settled || (b.goal == Bot::Goal::kItem && !item_still_there) || roam_tired ||
            chase_done || b.goal == Bot::Goal::kFight || b.goal == Bot::Goal::kFlee) {
            // The nearest wanted item by straight distance, then by path.
            std::vector<std::pair<float, int>> wanted;
            sim_.store().for_each_live([&](HostEntity& it) {
                if (it.kind != EntityKind::kLevel || it.e.solid != kSolidTrigger ||
                    it.e.touch == nullptr || it.has_brushes)
                    return;
                const std::string& cls = sim_.store().info(it).classname;
                bool want_it = false;
                if (starts_with(cls, "weapon_")) {
                    bool have = false;
                    for (const InventoryItem* w : weapons) have = have || cls == w->name;
                    want_it = !have && allowed(cls);
                } else if (cls == kPulse) {
                    want_it = pulse < kPulseLow;
                } else if (cls == kCordite) {
                    want_it = cordite < kCorditeLow;
                }
                auto retry = b.item_retry.find(it.index);
                if (retry != b.item_retry.end() && now < retry->second) want_it = false;
                if (want_it) wanted.push_back({dist3(origin_of(it.e), me), it.index});
            });
            std::sort(wanted.begin(), wanted.end());
            bool planned = false;
            // The nearest item with any path wins, even if a farther one had a shorter walk. Those
            // without a path are put aside for kGoalRetry seconds, so the same failing searches do
            // not run each frame.
            for (const auto& [d, index] : wanted) {
                const Entity& it = sim_.store().at(index)->e;
                if (plan(Bot::Goal::kItem, {it.origin[0], it.origin[1], it.origin[2]})) {
                    b.goal_item = index;
                    b.goal_since = now;
                    planned = true;
                    break;
                }
                b.item_retry[index] = now + kGoalRetry;
            }
            // Nothing to fetch, so go where the enemy was last seen. A chase that has just ended
            // is excluded, or the bot would set out for the same spot again. If the spot cannot be
            // reached, the enemy is forgotten at once.
            if (!planned && b.enemy >= 0 && b.goal != Bot::Goal::kChase) {
                planned = plan(Bot::Goal::kChase,
                               {b.enemy_at[0], b.enemy_at[1], b.enemy_at[2] - kFeetBelowOrigin});
                if (!planned) b.enemy = -1;
            }
            // settled was worked out before the searches, so a roam that has merely gone on too
            // long is carried on with when there was nothing else to try.
            if (!planned && !settled) {
                // Idle: half the time by an item it may top up from, else anywhere it can reach.
                Point to{};
                bool picked = false;
                if (b.rng.chance(kRoamToItem)) {
                    std::vector<int> items;
                    sim_.store().for_each_live([&](HostEntity& it) {
                        if (it.kind == EntityKind::kLevel && it.e.solid == kSolidTrigger &&
                            it.e.touch != nullptr && !it.has_brushes)
                            items.push_back(it.index);
                    });
                    if (!items.empty()) {
                        const size_t k =
                            static_cast<size_t>(b.rng.unit() * static_cast<float>(items.size()));
                        // The limit keeps the index valid should rounding bring the product up to
                        // the size. With 4 items a draw of 0.6 gives 2.4 and so index 2.
                        const Entity& it = sim_.store().at(items[std::min(k, items.size() - 1)])->e;
                        to = {it.origin[0], it.origin[1], it.origin[2]};
                        picked = true;
                    }
                }
                if (!picked) {
                    // Must stay alive through the call below, so that the mesh draws from this
                    // bot's own generator.
                    LentRandom lend(b.rng);
                    picked = mesh_.random_reachable(feet, &LentRandom::draw, to);
                }
                if (picked) {
                    // The result can be ignored: without a path the bot stands still this frame,
                    // its goal is reset below, and it chooses again on the next.
                    plan(Bot::Goal::kRoam, to);
                    b.goal_since = now;
                }
            }
        }
    }

    // Following the path.
    while (b.corner < b.path.size() && dist2(feet, b.path[b.corner].at) < kCornerReached &&
           std::fabs(feet[2] - b.path[b.corner].at[2]) < kAgentHeight)
        ++b.corner;
    const bool travelling = b.corner < b.path.size();
    if (travelling) {
        const Point& to = b.path[b.corner].at;
        c.moving = true;
        // Only x and y are given; height comes from the ground the player walks on.
        c.target[0] = to[0];
        c.target[1] = to[1];
        c.speed = kRunSpeed;
    } else {
        c.moving = false;
        // kChase is deliberately not reset here, as the choice above uses it to tell that the last
        // known place has already been visited.
        if (b.goal == Bot::Goal::kRoam || b.goal == Bot::Goal::kItem) b.goal = Bot::Goal::kNone;
    }

    // Stuck: a window in which it meant to travel and hardly moved.
    if (now - b.window_start >= kStuckWindow) {
        const bool meant =
            travelling && (b.goal == Bot::Goal::kItem || b.goal == Bot::Goal::kRoam ||
                           b.goal == Bot::Goal::kChase);
        // Compares the two ends of the window, so running in a small circle counts as stuck as
        // well. At 320 units a second a free run would cover about 640 in that time.
        if (meant && dist3(feet, b.window_from) < kStuckMove) {
            b.record.stuck_seconds += now - b.window_start;
            ++b.record.replans;
            // Without this the same nearest item would be chosen again on the next frame.
            if (b.goal == Bot::Goal::kItem) b.item_retry[b.goal_item] = now + kGoalRetry;
            b.goal = Bot::Goal::kNone;
            // An empty path makes the bot unsettled, which forces a new choice next frame.
            b.path.clear();
        }
        // The window starts over whether or not the bot was stuck, so each stretch of time is
        // judged once.
        b.window_from = feet;
        b.window_start = now;
    }

    // Aim and fire.
    if (fighting) {
        if (now - b.aim_drawn > 0.4f) {
            // In degrees to either side: 6.5 at skill 0, 3.5 at 0.5 and 0.5 at 1. The error up and
            // down is half as large.
            const float spread = (1.0f - b.settings.skill) * 6.0f + 0.5f;
            b.aim_yaw_error = b.rng.range(-spread, spread) * kPi / 180.0f;
            b.aim_pitch_error = b.rng.range(-spread, spread) * 0.5f * kPi / 180.0f;
            b.aim_drawn = now;
        }
        float dx = seen_at[0] - eye[0], dy = seen_at[1] - eye[1];
        const float flat = std::max(1.0f, std::sqrt(dx * dx + dy * dy));
        float pitch = std::atan2(seen_at[2] - eye[2], flat);
        bool can_hit = true;
        // Replaces the straight pitch with the one for a thrown arc. When no arc comes near enough
        // the bot still faces the enemy but holds its fire.
        if (in_cordite) can_hit = lob_pitch(me, seen_at, pitch);
        const float aim_yaw = std::atan2(dy, dx) + b.aim_yaw_error;
        pitch += b.aim_pitch_error;
        c.face = PlayerControl::Face::kPoint;
        // A point 100 units from the eye along the aim, errors included; its distance does not
        // matter, only its direction.
        c.face_point = {eye[0] + std::cos(aim_yaw) * std::cos(pitch) * 100.0f,
                        eye[1] + std::sin(aim_yaw) * std::cos(pitch) * 100.0f,
                        eye[2] + std::sin(pitch) * 100.0f};
        const bool midas = current != nullptr && std::strcmp(current->name, kMidas) == 0;
        const bool reach = midas ? seen_dist <= kTouchRange * 1.5f
                           : current == held_quarnel && !in_cordite ? seen_dist <= kPulseReach
                           : in_cordite                             ? seen_dist >= kCorditeSafe
                                                                    : seen_dist <= kOtherBest * 2;
        // Fires only with the wanted weapon already in hand, after the reaction delay and when no
        // earlier shot order is still standing. The range limits above are 90 for the midas, 1800
        // for pulse, at least 260 for cordite and 400 for the rest.
        if (current != nullptr && current == want && can_hit && reach &&
            now - b.seen_since >= reaction && c.shots == 0)
            c.shots = 1;
    } else if (travelling) {
        const Point& to = b.path[b.corner].at;
        c.face = PlayerControl::Face::kPoint;
        // Taking the bot's own eye height keeps the view level while it looks along its path.
        c.face_point = {to[0], to[1], me[2] + kEye};
        // Drops an order left from a fight, so that no shot is fired after the enemy is out of
        // view.
        c.shots = 0;
    } else {
        c.shots = 0;
    }
    (void)dist2;
}

}  // namespace arena::nav
