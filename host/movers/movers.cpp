/*
 * Turns the level's func_door, func_plat, func_button, func_train and trigger brush entities into
 * working movers and trigger volumes. Brush entities are taken one by one, then level_loaded()
 * resolves names between them, links doors and lays out their opening fields. After that the
 * simulation drives two calls: advance() runs timers and pushes movers along, and touch_volumes()
 * finds who stands in a trigger or field. Both lead into use() and fire_targets(), which can call
 * each other through target names, so one touch can set off a whole chain. Movers and triggers
 * stay in their vectors after removal, and the two index maps tell which are still in play.
 */
#include "movers/movers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "sim/simulation.h"
#include "world/materials.h"

namespace arena {

namespace {

// Mover entities carry host callbacks, which get no context but the table.
Movers* g_movers = nullptr;

constexpr int32_t kSolidTrigger = 1;
constexpr int32_t kSolidBrush = 4;
constexpr int32_t kMovetypePush = 7;
constexpr int32_t kPlayerFlag = 8;
// The mask holds the player bit as well (0x2028 = 0x2000 + 0x20 + 0x8), so a test for it passes
// for players and creatures alike. Where only players count, kPlayerFlag is tested instead.
constexpr int32_t kLivingFlags = 0x2028;  // players and both kinds of creature
constexpr int32_t kOnGround = 0x200;
// How far below its feet a thing on the ground is traced to see whether it stands on a given
// mover. push_move() also widens its search box by this much, or it would miss riders.
constexpr float kGroundProbe = 2.0f;

// Classic defaults of the keys.
constexpr int kDoorStartOpen = 1;
constexpr int kDoorDontLink = 4;
constexpr int kDoorToggle = 32;
constexpr float kDoorSpeed = 100, kDoorWait = 3, kDoorLip = 8, kDoorDmg = 2;
constexpr float kDoorFieldMargin[3] = {60, 60, 8};
constexpr float kFieldRepeat = 1;  // a field or touch opens a door at most once a second
constexpr float kPlatSpeed = 150, kPlatWait = 3, kPlatDmg = 1;
constexpr float kPlatHeightLess = 8;  // without "height" a plat travels its height less this
constexpr float kPlatFieldInset = 25, kPlatFieldAbove = 8;
constexpr float kPlatHold = 1;  // someone on a raised plat keeps it up this much longer
constexpr float kButtonSpeed = 40, kButtonWait = 1, kButtonLip = 4;
constexpr float kTrainSpeed = 100, kTrainDmg = 2, kTrainHurtRepeat = 0.5f, kTrainStart = 0.1f;
constexpr float kMultipleWait = 0.2f;
constexpr float kHurtDmg = 5, kHurtRepeat = 1;
constexpr float kPushSpeed = 1000;
constexpr int kPushOnce = 1;
constexpr float kTeleportSpeed = 300;
constexpr float kFloorNormal = 0.7f;
constexpr float kLandingStep = 0.05f, kLandingLimit = 5.0f;
constexpr size_t kTrainPathLimit = 256;
// Counts links nested inside one another through immediate firing. A link with a delay starts
// again from run_pending() at depth zero.
constexpr int kFiringDepthLimit = 64;
// The limit applies to each axis. set_offset() and go() must clamp alike: if a destination lay
// beyond what set_offset() allows, the mover would never reach it.
constexpr float kMaxOffset = 131072;

const char* const kMoverClasses[] = {"func_door", "func_plat", "func_button", "func_train"};
const char* const kTriggerClasses[] = {"trigger_once", "trigger_multiple", "trigger_teleport",
                                       "trigger_push", "trigger_hurt"};

void host_mover_touch(HostTable*, Entity* self, Entity* other);
void host_mover_hurt(HostTable*, Entity* self);
void host_mover_die(HostTable*, Entity* self);

// Boxes that merely touch count as overlapping. Door linking needs this: a door ending at x = 64
// and its neighbour starting at x = 64 share only a face.
bool overlap(const float a0[3], const float a1[3], const float b0[3], const float b1[3]) {
    for (int k = 0; k < 3; ++k)
        if (a0[k] > b1[k] || a1[k] < b0[k]) return false;
    return true;
}

// Direction from the classic angle keys: -1 up, -2 down, else a heading. Kept
// to a millionth so two maths libraries give the same bits.
void move_direction(const std::string* angles, const std::string* angle, float dir[3]) {
    // "angles" wins when both keys are present, and with neither the direction is +x. Only pitch
    // and yaw are read, and a number that cannot be read counts as 0.
    double pitch = 0, yaw = 0;
    if (angles != nullptr) {
        std::istringstream in(*angles);
        in >> pitch >> yaw;
    } else if (angle != nullptr) {
        yaw = std::strtod(angle->c_str(), nullptr);
    }
    if (pitch == 0 && yaw == -1) {
        dir[0] = dir[1] = 0, dir[2] = 1;
        return;
    }
    if (pitch == 0 && yaw == -2) {
        dir[0] = dir[1] = 0, dir[2] = -1;
        return;
    }
    const double p = pitch * 3.14159265358979323846 / 180.0;
    const double y = yaw * 3.14159265358979323846 / 180.0;
    // A positive pitch points down, hence the minus sign. The rounding also removes tiny
    // leftovers: the cosine of a 90 degree yaw comes out near 6e-17 and becomes 0, so the mover
    // does not drift sideways.
    const double v[3] = {std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), -std::sin(p)};
    for (int k = 0; k < 3; ++k) dir[k] = static_cast<float>(std::round(v[k] * 1e6) / 1e6);
}

// Along `dir`, the size of the box less `lip`, as classic doors and buttons travel.
void travel(const float dir[3], const float mins[3], const float maxs[3], float lip, float out[3]) {
    // The size is the box's extent projected on the direction. A box 64 by 8 by 128 sent along +x
    // with a lip of 8 gives (56, 0, 0), and sent down it gives (0, 0, -120). A negative lip makes
    // the travel longer than the box.
    float size = 0;
    for (int k = 0; k < 3; ++k) size += std::fabs(dir[k]) * (maxs[k] - mins[k]);
    for (int k = 0; k < 3; ++k) out[k] = dir[k] * (size - lip);
}

void host_mover_touch(HostTable*, Entity* self, Entity* other) {
    // The casts hold only while the Entity is the first member of its HostEntity, since the
    // callback gets a pointer to the inner part. The same goes for the two callbacks below.
    if (g_movers == nullptr || self == nullptr || other == nullptr) return;
    g_movers->touched(*reinterpret_cast<HostEntity*>(self), *reinterpret_cast<HostEntity*>(other));
}
void host_mover_hurt(HostTable*, Entity* self) {
    if (g_movers != nullptr && self != nullptr)
        g_movers->hurt(*reinterpret_cast<HostEntity*>(self));
}
void host_mover_die(HostTable*, Entity* self) {
    if (g_movers != nullptr && self != nullptr)
        g_movers->killed(*reinterpret_cast<HostEntity*>(self));
}

}  // namespace

// The callbacks reach the instance constructed last.
Movers::Movers(Simulation& sim) : sim_(sim) { g_movers = this; }

Movers::~Movers() {
    // If a newer instance has taken over the callbacks, destroying this one must not cut them off.
    if (g_movers == this) g_movers = nullptr;
}

// The index must be one the store knows, because the result is dereferenced unchecked. The entity
// may no longer be live, so callers holding an index from earlier test its state.
HostEntity& Movers::entity(int index) const { return *sim_.store().at(index); }

const std::string* Movers::key(int e, const std::string& name) const {
    return sim_.store().info(entity(e)).key(name);
}

// The fallback serves a missing, empty or non-finite value. Text that does not start with a number
// gives 0, not the fallback, and "64 units" gives 64.
float Movers::number(int e, const std::string& name, float fallback) const {
    const std::string* v = key(e, name);
    if (v == nullptr || v->empty()) return fallback;
    const float f = std::strtof(v->c_str(), nullptr);
    return std::isfinite(f) ? f : fallback;
}

// A mover with zero speed would never arrive and one with negative speed would run away from its
// goal, so both take the fallback, which must itself be positive.
float Movers::speed(int e, float fallback) const {
    const float v = number(e, "speed", fallback);
    return v > 0 ? v : fallback;
}

// Matches come in the store's visiting order, and callers that need a single entity take the
// first. Names compare exactly. An empty name matches nothing, so an empty "target" cannot set off
// every entity with an empty "targetname".
std::vector<int> Movers::named(const std::string& targetname) const {
    std::vector<int> out;
    if (targetname.empty()) return out;
    sim_.store().for_each_live([&](HostEntity& he) {
        if (he.kind != EntityKind::kLevel) return;
        const std::string* t = sim_.store().info(he).key("targetname");
        if (t != nullptr && *t == targetname) out.push_back(he.index);
    });
    return out;
}

// Null means the entity is no mover or has been removed. The pointer goes into movers_, so it
// stays good only as long as no further brush entity is taken.
Movers::Mover* Movers::mover(int e) {
    auto found = mover_of_.find(e);
    return found == mover_of_.end() ? nullptr : &movers_[found->second];
}

// ---------------------------------------------------------------------------
// Level

bool Movers::take_brush_entity(const MapEntity& me, const std::string& file) {
    // False means the class is not handled here and nothing was spawned, so the entity is still
    // the caller's to deal with. True means it was spawned, even if none of its brushes could be
    // built.
    const std::string* cls = me.find("classname");
    if (cls == nullptr) return false;
    const bool is_mover = std::find(std::begin(kMoverClasses), std::end(kMoverClasses), *cls) !=
                          std::end(kMoverClasses);
    const bool is_trigger = std::find(std::begin(kTriggerClasses), std::end(kTriggerClasses),
                                      *cls) != std::end(kTriggerClasses);
    if (!is_mover && !is_trigger) return false;

    EntityStore& store = sim_.store();
    HostEntity& he = store.spawn(EntityKind::kLevel, sim_.time());
    store.set_classname(he, *cls);
    store.info(he).keys = me.keys;
    // push_move() and touch_volumes() skip anything with this mark, so brush entities are neither
    // carried by movers nor able to set off triggers.
    he.has_brushes = 1;
    MovingModels& models = sim_.models();
    for (const MapBrush& b : me.brushes) {
        // As for any brush entity: what only guides the compiler is not built,
        // and a brush with no volume is skipped with a word.
        if (material_of(b).role != BrushRole::kCollide) continue;
        try {
            models.add(he.index, brush_from_faces(b, he.index, file));
        } catch (const MapError& e) {
            sim_.brush_skipped(e);
        }
    }
    Entity& e = he.e;
    // With no brush built there is no box to work with. The entity still exists and can be found
    // by name, but it becomes neither mover nor trigger. The bounds are in level coordinates, as
    // drawn in the map.
    if (!models.rest_bounds(he.index, e.mins, e.maxs)) return true;
    std::memcpy(e.absmin, e.mins, sizeof e.mins);
    std::memcpy(e.absmax, e.maxs, sizeof e.maxs);
    const int id = he.index;
    float dir[3];
    move_direction(me.find("angles"), me.find("angle"), dir);

    if (is_trigger) {
        e.solid = kSolidTrigger;
        Trigger t;
        t.entity = id;
        if (*cls == "trigger_once") t.kind = TriggerKind::kOnce;
        if (*cls == "trigger_multiple") {
            t.kind = TriggerKind::kMultiple;
            t.wait = number(id, "wait", kMultipleWait);
        }
        if (*cls == "trigger_teleport") t.kind = TriggerKind::kTeleport;
        if (*cls == "trigger_hurt") {
            t.kind = TriggerKind::kHurt;
            t.dmg = number(id, "dmg", kHurtDmg);
        }
        if (*cls == "trigger_push") {
            t.kind = TriggerKind::kPush;
            // This reads the plain number, not speed(), so zero and negative values are kept. An
            // "angle" of -1 with the default speed gives a push of (0, 0, 1000). level_loaded()
            // may replace the push if the trigger has a target.
            t.speed = number(id, "speed", kPushSpeed);
            for (int k = 0; k < 3; ++k) t.push[k] = dir[k] * t.speed;
        }
        // The size before the push is the index of the element about to be added. The order of
        // these two lines matters, as it does for movers below.
        trigger_of_[id] = triggers_.size();
        triggers_.push_back(t);
        return true;
    }

    e.solid = kSolidBrush;
    e.movetype = kMovetypePush;
    e.touch = host_mover_touch;
    Mover m;
    m.entity = id;
    m.spawnflags = static_cast<int>(number(id, "spawnflags", 0));
    if (*cls == "func_door" || *cls == "func_button") {
        const bool door = *cls == "func_door";
        m.kind = door ? Kind::kDoor : Kind::kButton;
        m.speed = speed(id, door ? kDoorSpeed : kButtonSpeed);
        m.wait = number(id, "wait", door ? kDoorWait : kButtonWait);
        m.dmg = number(id, "dmg", door ? kDoorDmg : 0);
        travel(dir, e.mins, e.maxs, number(id, "lip", door ? kDoorLip : kButtonLip), m.pos2);
        // pos1 is where a door rests and pos2 where it goes when set off. A door that starts open
        // swaps them: with a travel of 56 along x it rests at offset 56 and moves to 0, where the
        // map drew it. The rest of the code then needs no special case except for its wording.
        if (door && (m.spawnflags & kDoorStartOpen) != 0) {
            std::memcpy(m.pos1, m.pos2, sizeof m.pos1);
            std::memset(m.pos2, 0, sizeof m.pos2);
        }
        m.max_health = number(id, "health", 0);
        // A door or button with health is set off by being shot down to zero. killed() then shuts
        // damage off and arrived() turns it on again once the mover is back at rest.
        if (m.max_health > 0) {
            e.health = m.max_health;
            e.takes_damage = 1.0f;
            he.last_health = e.health;
            e.hurt = host_mover_hurt;
            e.die = host_mover_die;
        }
    } else if (*cls == "func_plat") {
        m.kind = Kind::kPlat;
        m.speed = speed(id, kPlatSpeed);
        // Wait and damage of a plat are fixed: its "wait" and "dmg" keys are not read.
        m.wait = kPlatWait;
        m.dmg = kPlatDmg;
        // The map draws a plat raised, so pos2 is the drawn place and pos1 lies this far below it.
        // A plat whose box is 128 high travels 120 without the key.
        const float height = number(id, "height", e.maxs[2] - e.mins[2] - kPlatHeightLess);
        // Over the plat, from below its lowest top to just above its highest.
        m.field = true;
        for (int k = 0; k < 2; ++k) {
            m.field_min[k] = e.mins[k] + kPlatFieldInset;
            m.field_max[k] = e.maxs[k] - kPlatFieldInset;
            // A plat narrower than twice the inset would get an inverted field that nothing could
            // touch. Its field shrinks to the middle line instead, which still works because
            // overlap() counts contact.
            if (m.field_min[k] >= m.field_max[k])
                m.field_min[k] = m.field_max[k] = (e.mins[k] + e.maxs[k]) * 0.5f;
        }
        m.field_max[2] = e.maxs[2] + kPlatFieldAbove;
        // For a top at 128 and a height of 120 the field runs from 8, the top when lowered, to
        // 136. It is fixed in level coordinates and does not travel with the plat, so it catches
        // players at both ends.
        m.field_min[2] = m.field_max[2] - (height + kPlatFieldAbove);
        // At rest below; one something must trigger waits at the top for it.
        m.pos1[2] = -height;
        if (key(id, "targetname") != nullptr) m.state = State::kTop;
    } else {
        // A train has no place of its own yet: its corners may come later in the map, so
        // level_loaded() puts it on the path.
        m.kind = Kind::kTrain;
        m.speed = speed(id, kTrainSpeed);
        m.dmg = number(id, "dmg", kTrainDmg);
    }
    // Placing the mover now gives it the box at its resting place, which level_loaded() uses to
    // link doors and size their fields.
    set_offset(he, m.state == State::kBottom ? m.pos1 : m.pos2);
    mover_of_[id] = movers_.size();
    movers_.push_back(m);
    return true;
}

void Movers::set_offset(HostEntity& he, const float wanted[3]) {
    Entity& e = he.e;
    // A lip or a path corner far out of any level sends a mover no farther than this.
    float offset[3];
    // A mover's origin is its offset from where the map drew it, not a point in the level. Origin,
    // absolute box and collision model must change together, or traces and overlap tests would
    // disagree about where the mover is.
    for (int k = 0; k < 3; ++k) offset[k] = std::clamp(wanted[k], -kMaxOffset, kMaxOffset);
    std::memcpy(e.origin, offset, sizeof e.origin);
    for (int k = 0; k < 3; ++k) {
        e.absmin[k] = e.origin[k] + e.mins[k];
        e.absmax[k] = e.origin[k] + e.maxs[k];
    }
    sim_.models().move(he.index, offset);
}

void Movers::level_loaded() {
    // Run this once, after all entities are spawned: a name used before its entity exists would be
    // warned about and left unresolved, and a second run would list the relays twice.
    sim_.models().build();
    EventLog& log = sim_.log();
    auto warn_target = [&](int id, const char* which) {
        const std::string* t = key(id, which);
        if (t != nullptr && !t->empty() && named(*t).empty())
            log.warn(sim_.name_of(&entity(id).e) + ": " + which + " \"" + *t + "\" names no entity",
                     WarningFor::kLevel);
    };
    sim_.store().for_each_live([&](HostEntity& he) {
        if (he.kind != EntityKind::kLevel) return;
        if (sim_.store().info(he).classname == "trigger_relay") relays_.push_back(he.index);
    });

    // Doors whose boxes touch open together, unless one of them says not to.
    for (size_t i = 0; i < movers_.size(); ++i) {
        Mover& a = movers_[i];
        if (a.kind != Kind::kDoor) continue;
        // A group is named by the entity index of one of its doors, the master. Each door starts
        // as its own master, and one that refuses linking stays so.
        if (a.group < 0) a.group = a.entity;
        if ((a.spawnflags & kDoorDontLink) != 0) continue;
        for (size_t j = i + 1; j < movers_.size(); ++j) {
            Mover& b = movers_[j];
            if (b.kind != Kind::kDoor || (b.spawnflags & kDoorDontLink) != 0) continue;
            const Entity &ea = entity(a.entity).e, &eb = entity(b.entity).e;
            if (!overlap(ea.absmin, ea.absmax, eb.absmin, eb.absmax)) continue;
            const int from = b.group, to = a.group;
            if (from == to) continue;
            if (from < 0) {
                b.group = to;
            } else {
                // Renaming the whole group keeps doors joined earlier together. Take doors 10, 11
                // and 12, where 12 stands between the others and touches both. The first pass puts
                // 12 in group 10. Then 11 meets 12, and both 10 and 12 move to group 11, whose
                // master is door 11.
                for (Mover& c : movers_)
                    if (c.group == from) c.group = to;
            }
        }
    }
    for (Mover& m : movers_) {
        // Only the master carries the field, so a group opens as one and keeps one repeat timer.
        if (m.kind != Kind::kDoor || m.group != m.entity) continue;
        bool opens_itself = true;
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        bool first = true;
        for (const Mover& d : movers_) {
            if (d.kind != Kind::kDoor || d.group != m.group) continue;
            // A single named or shootable door makes the whole group wait for its trigger or shot.
            if (key(d.entity, "targetname") != nullptr || d.max_health > 0) opens_itself = false;
            const Entity& e = entity(d.entity).e;
            for (int k = 0; k < 3; ++k) {
                // The first door sets the box outright. Starting from the zeros would stretch it
                // to the level's origin.
                lo[k] = first ? e.absmin[k] : std::min(lo[k], e.absmin[k]);
                hi[k] = first ? e.absmax[k] : std::max(hi[k], e.absmax[k]);
            }
            first = false;
        }
        if (!opens_itself) continue;
        m.field = true;
        for (int k = 0; k < 3; ++k) {
            // The field reaches 60 units out on each side but only 8 up and down: a group spanning
            // x from 0 to 128 gets a field from -60 to 188. It stays put while the doors move.
            m.field_min[k] = lo[k] - kDoorFieldMargin[k];
            m.field_max[k] = hi[k] + kDoorFieldMargin[k];
        }
    }

    for (Mover& m : movers_) {
        warn_target(m.entity, "target");
        warn_target(m.entity, "killtarget");
        if (m.kind != Kind::kTrain) continue;
        const std::string* first = key(m.entity, "target");
        const std::vector<int> corners = first != nullptr ? named(*first) : std::vector<int>{};
        if (corners.empty()) {
            // A target that names nothing has been reported by warn_target() already, so only a
            // missing key needs its own warning.
            if (first == nullptr)
                log.warn(sim_.name_of(&entity(m.entity).e) + " has no target: it stays put",
                         WarningFor::kLevel);
            continue;
        }
        m.corner = corners.front();
        HostEntity& he = entity(m.entity);
        float at[3];
        // A train's lowest corner, not its centre, goes to the path corner. With mins at x = 100
        // and the corner at x = 500 the offset is 400. train_next() uses the same rule.
        for (int k = 0; k < 3; ++k) at[k] = entity(m.corner).e.origin[k] - he.e.mins[k];
        set_offset(he, at);
        // A train without a name starts by itself through the timer in advance(). A named one
        // stands at its first corner until use() starts it.
        if (key(m.entity, "targetname") == nullptr) m.act_at = sim_.time() + kTrainStart;
    }
    for (Trigger& t : triggers_) {
        warn_target(t.entity, "target");
        warn_target(t.entity, "killtarget");
        const std::string* target = key(t.entity, "target");
        const std::vector<int> found = target != nullptr ? named(*target) : std::vector<int>{};
        if (t.kind == TriggerKind::kTeleport) {
            if (!found.empty())
                t.destination = found.front();
            else if (target == nullptr)
                log.warn(sim_.name_of(&entity(t.entity).e) + " has no destination (no target)",
                         WarningFor::kLevel);
        }
        if (t.kind == TriggerKind::kPush && !found.empty()) {
            // A jump pad aimed at a point: the launch that reaches it at the top of its arc.
            const Entity& pad = entity(t.entity).e;
            const float* to = entity(found.front()).e.origin;
            const float from[3] = {(pad.absmin[0] + pad.absmax[0]) * 0.5f,
                                   (pad.absmin[1] + pad.absmax[1]) * 0.5f, pad.absmin[2]};
            const float height = to[2] - from[2];
            // The rise gives the flight time, and gravity times that gives the upward speed. If
            // gravity were 800, a target 100 up and 200 away would take sqrt(100 / 400) = 0.5
            // seconds, needing 400 up and 400 sideways. A target level with the pad or below it
            // has no such arc, so the push from the angle keys stays.
            if (height > 0) {
                const float flight = std::sqrt(height / (0.5f * kGravity));
                t.push[0] = (to[0] - from[0]) / flight;
                t.push[1] = (to[1] - from[1]) / flight;
                t.push[2] = flight * kGravity;
            }
        }
    }
    for (int r : relays_) {
        warn_target(r, "target");
        warn_target(r, "killtarget");
    }
}

// ---------------------------------------------------------------------------
// Firing

void Movers::fire_targets(int source, int activator) {
    // Without a delay the whole chain runs inside this call, so movers and triggers may have been
    // removed by the time it returns. Callers that go on using one check again.
    const float delay = number(source, "delay", 0);
    if (delay > 0)
        pending_.push_back({sim_.time() + delay, source, activator});
    else
        fire_now(source, activator);
}

void Movers::fire_now(int source, int activator) {
    HostEntity& src = entity(source);
    if (src.state != SlotState::kLive) return;
    // A trigger that names itself, or a ring of them, would fire for ever.
    if (firing_ >= kFiringDepthLimit) {
        sim_.log().warn(sim_.name_of(&src.e) +
                            ": its targets fire it again; the chain stops after " +
                            std::to_string(kFiringDepthLimit) + " links",
                        WarningFor::kLevel);
        return;
    }
    // The depth goes up only past the limit check and comes down after the chain, so it returns to
    // zero once the outermost firing ends.
    ++firing_;
    fire_chain(src, activator);
    --firing_;
}

void Movers::fire_chain(HostEntity& src, int activator) {
    const int source = src.index;
    // The name is taken before anything is removed, since a killtarget may name the source itself.
    // An activator of -1 stands for nobody, in which case no message is shown.
    const std::string by = sim_.name_of(&src.e);
    HostEntity* act = activator >= 0 ? sim_.store().at(activator) : nullptr;
    if (const std::string* message = key(source, "message");
        message != nullptr && act != nullptr && (act->e.flags & kPlayerFlag) != 0)
        sim_.client_text(&act->e, message->c_str());
    if (const std::string* kill = key(source, "killtarget")) {
        // named() hands back its own list, so removing entities while walking it does no harm.
        // Each event is sent before the removal, while the victim can still be described.
        for (int victim : named(*kill)) {
            HostEntity& v = entity(victim);
            sim_.emit("trigger", by + " removes " + sim_.name_of(&v.e) + " (killtarget)",
                      Fields{{"source", by}, {"removed", sim_.name_of(&v.e)}});
            remove(victim);
        }
    }
    if (const std::string* target = key(source, "target"))
        for (int t : named(*target)) use(t, activator, "triggered by " + by);
}

void Movers::remove(int id) {
    // The entries in movers_ and triggers_ stay behind on purpose: erasing them would shift the
    // indexes in both maps and break references held by callers up the stack. Loops over the
    // vectors must therefore look the entity up in its map before acting on it.
    mover_of_.erase(id);
    trigger_of_.erase(id);
    sim_.models().remove(id);
    sim_.remove_entity(&entity(id).e);
}

void Movers::run_pending() {
    // Firing may queue more; those wait for their own time.
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->at <= sim_.time()) {
            due.push_back(*it);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // The due entries have already left pending_, so a firing that appends to it cannot invalidate
    // an iterator in use.
    for (const Pending& p : due) fire_now(p.source, p.activator);
}

void Movers::use(int id, int activator, const std::string& why) {
    HostEntity& he = entity(id);
    if (he.state != SlotState::kLive) return;
    if (Mover* m = mover(id)) {
        switch (m->kind) {
            case Kind::kDoor:
                door_fire(*m, activator, why);
                break;
            case Kind::kButton:
                // A button already going in or held in ignores further presses, while one on its
                // way back can be pressed again. The activator is stored because the targets fire
                // only when the button arrives.
                if (m->state == State::kBottom || m->state == State::kDown) {
                    m->activator = activator;
                    go(*m, m->pos2, State::kUp, "is pressed (" + why + ")");
                }
                break;
            case Kind::kPlat:
                if (m->state == State::kTop) go(*m, m->pos1, State::kDown, "lowers (" + why + ")");
                break;
            case Kind::kTrain:
                // The flag lets a train be started only once. Without a corner it has nowhere to
                // go and stays unstarted.
                if (!m->started && m->corner >= 0) {
                    m->started = true;
                    train_next(*m, why);
                }
                break;
        }
        return;
    }
    auto trig = trigger_of_.find(id);
    if (trig != trigger_of_.end()) {
        Trigger& t = triggers_[trig->second];
        // Only these two kinds pass a firing on. Teleporters, pushes and hurt volumes ignore being
        // triggered by name. The rearm time is not looked at here, only when something touches the
        // trigger.
        if (t.kind == TriggerKind::kOnce || t.kind == TriggerKind::kMultiple) {
            sim_.emit("trigger", sim_.name_of(&he.e) + " fires (" + why + ")",
                      Fields{{"trigger", sim_.name_of(&he.e)}, {"cause", why}});
            fire_targets(id, activator);
        }
        return;
    }
    if (std::find(relays_.begin(), relays_.end(), id) != relays_.end()) {
        sim_.emit("trigger", sim_.name_of(&he.e) + " fires (" + why + ")",
                  Fields{{"trigger", sim_.name_of(&he.e)}, {"cause", why}});
        fire_targets(id, activator);
    }
}

// A door that starts open closes when it is set off, and opens again after its wait.
std::string Movers::door_word(const Mover& m, bool away_from_rest) const {
    const bool start_open = (m.spawnflags & kDoorStartOpen) != 0;
    // For an ordinary door, leaving rest reads "opens" and returning "closes". For one that starts
    // open, both are reversed.
    return away_from_rest != start_open ? "opens" : "closes";
}

void Movers::door_fire(Mover& m, int activator, const std::string& why) {
    Mover& master = *mover(m.group >= 0 ? m.group : m.entity);
    const bool toggle = (master.spawnflags & kDoorToggle) != 0;
    // The master's state and flags decide for the whole group, so linked doors get the same order
    // even if one of them lags behind.
    const bool open = master.state == State::kUp || master.state == State::kTop;
    for (Mover& d : movers_) {
        if (d.kind != Kind::kDoor || d.group != master.group) continue;
        if (mover_of_.count(d.entity) == 0) continue;
        if (toggle && open) {
            if (d.state == State::kUp || d.state == State::kTop)
                go(d, d.pos1, State::kDown, door_word(d, false) + " (" + why + ")");
        } else {
            door_go_up(d, activator, why);
        }
    }
}

void Movers::door_go_up(Mover& m, int activator, const std::string& why) {
    if (m.state == State::kUp) return;
    if (m.state == State::kTop) {
        // Setting off an open door restarts its wait: with a wait of 3, a door touched at 10 and
        // again at 11 closes at 14, not 13. Toggle doors and those with a negative wait have no
        // timer and stay open.
        if (m.wait >= 0 && (m.spawnflags & kDoorToggle) == 0) m.act_at = sim_.time() + m.wait;
        return;
    }
    // A closing door turns round from where it is, as motion is measured from the current offset.
    // Its targets fire each time it sets out, but not when an open door is merely held.
    go(m, m.pos2, State::kUp, door_word(m, true) + " (" + why + ")");
    fire_targets(m.entity, activator);
}

void Movers::go(Mover& m, const float dest[3], State state, const std::string& text) {
    for (int k = 0; k < 3; ++k) m.dest[k] = std::clamp(dest[k], -kMaxOffset, kMaxOffset);
    m.state = state;
    m.moving = true;
    // A new order cancels any waiting timer, which would otherwise send the mover back in the
    // middle of its travel.
    m.act_at = -1;
    HostEntity& he = entity(m.entity);
    const std::string name = sim_.name_of(&he.e);
    float to[3];
    // The destination is an offset, so the centre of the box as drawn is added to give a point in
    // the level: a box from 0 to 64 sent to 56 reports 88.
    for (int k = 0; k < 3; ++k) to[k] = dest[k] + (he.e.mins[k] + he.e.maxs[k]) * 0.5f;
    sim_.emit("mover", name + " " + text,
              Fields{{"mover", name}, {"action", text}, {"centre_to", json_point(to)}});
}

void Movers::arrived(Mover& m) {
    m.moving = false;
    HostEntity& he = entity(m.entity);
    const float now = sim_.time();
    // Back at rest, a shootable mover gets full health and can be shot again, which undoes what
    // killed() did. No timer is needed here.
    if (m.state == State::kDown) {
        m.state = State::kBottom;
        if (m.max_health > 0) {
            he.e.health = m.max_health;
            he.e.takes_damage = 1.0f;
            he.last_health = he.e.health;
        }
        return;
    }
    if (m.state != State::kUp) return;
    m.state = State::kTop;
    switch (m.kind) {
        case Kind::kDoor:
            if (m.wait >= 0 && (m.spawnflags & kDoorToggle) == 0) m.act_at = now + m.wait;
            break;
        case Kind::kPlat:
            m.act_at = now + m.wait;
            break;
        case Kind::kButton:
            fire_targets(m.entity, m.activator);
            if (m.wait >= 0) m.act_at = now + m.wait;
            break;
        case Kind::kTrain: {
            // The wait belongs to the corner just reached, not to the train. With 0 the train
            // leaves on the next advance(), and with a negative value no timer is set and it stays
            // there.
            const float wait = number(m.corner, "wait", 0);
            if (wait >= 0) m.act_at = now + wait;
            break;
        }
    }
}

void Movers::train_next(Mover& m, const std::string& why) {
    // The path is a chain of names: each corner's target names the next, and a corner without one
    // is the end. The train's own target only gave the first corner.
    const std::string* next = key(m.corner, "target");
    const std::vector<int> corners = next != nullptr ? named(*next) : std::vector<int>{};
    if (corners.empty()) return;
    // A corner that leads to itself ends the path: the train would arrive
    // there again every frame.
    if (corners.front() == m.corner) {
        sim_.log().warn(sim_.name_of(&entity(m.corner).e) + " targets itself: " +
                            sim_.name_of(&entity(m.entity).e) + " stops there",
                        WarningFor::kLevel);
        return;
    }
    m.corner = corners.front();
    HostEntity& he = entity(m.entity);
    float dest[3];
    for (int k = 0; k < 3; ++k) dest[k] = entity(m.corner).e.origin[k] - he.e.mins[k];
    go(m, dest, State::kUp, "moves to " + sim_.name_of(&entity(m.corner).e) + " (" + why + ")");
}

// ---------------------------------------------------------------------------
// Moving

void Movers::advance(float dt) {
    // Delayed firings go first, so a mover they set off already moves in this same step.
    run_pending();
    const float now = sim_.time();
    for (size_t i = 0; i < movers_.size(); ++i) {
        Mover& m = movers_[i];
        if (mover_of_.count(m.entity) == 0) continue;
        if (m.act_at >= 0 && now >= m.act_at) {
            // A negative time means no timer. It is cleared before acting because the action may
            // set a new one.
            m.act_at = -1;
            switch (m.kind) {
                case Kind::kDoor:
                    if (m.state == State::kTop)
                        go(m, m.pos1, State::kDown, door_word(m, false) + " (after its wait)");
                    break;
                case Kind::kPlat:
                    if (m.state == State::kTop)
                        go(m, m.pos1, State::kDown, "lowers (after its wait)");
                    break;
                case Kind::kButton:
                    if (m.state == State::kTop)
                        go(m, m.pos1, State::kDown, "comes back (after its wait)");
                    break;
                case Kind::kTrain:
                    m.started = true;
                    // A train goes to kUp for each leg and to kTop at each corner, so any other
                    // state here means its first departure.
                    train_next(m, m.state == State::kTop ? "after its wait" : "starts");
                    break;
            }
        }
        if (!m.moving) continue;
        HostEntity& he = entity(m.entity);
        float rest[3], dist2 = 0;
        for (int k = 0; k < 3; ++k) {
            rest[k] = m.dest[k] - he.e.origin[k];
            dist2 += rest[k] * rest[k];
        }
        const float dist = std::sqrt(dist2);
        const float step = m.speed * dt;
        // The last step covers just what is left. At speed 100 and a dt of 0.05 a step is 5, so a
        // travel of 56 takes eleven full steps and a twelfth of 1. When the mover does not arrive,
        // the distance is greater than the step, so the division below cannot be by zero. dt
        // itself must be positive.
        const bool arrives = dist <= step;
        float delta[3];
        for (int k = 0; k < 3; ++k) delta[k] = arrives ? rest[k] : rest[k] * (step / dist);
        for (int k = 0; k < 3; ++k) he.e.velocity[k] = delta[k] / dt;
        // On a block the mover has been put back and blocked() may have turned it round, so
        // neither arrival nor its effects may follow.
        if (!push_move(m, delta)) continue;
        if (arrives) {
            std::memset(he.e.velocity, 0, sizeof he.e.velocity);
            // Adding up steps leaves rounding errors, so the final place is set exactly.
            set_offset(he, m.dest);
            arrived(m);
        }
    }
}

bool Movers::push_move(Mover& m, const float delta[3]) {
    if (delta[0] == 0.0f && delta[1] == 0.0f && delta[2] == 0.0f) return true;
    HostEntity& me = entity(m.entity);
    MovingModels& models = sim_.models();
    float lo[3], hi[3], old[3], next[3];
    for (int k = 0; k < 3; ++k) {
        // The search box covers the step, the ground probe and one unit more: for a step of 5
        // along an axis it grows by 8 on both sides.
        const float reach = std::fabs(delta[k]) + kGroundProbe + 1;
        lo[k] = me.e.absmin[k] - reach;
        hi[k] = me.e.absmax[k] + reach;
        old[k] = me.e.origin[k];
        next[k] = old[k] + delta[k];
    }
    struct Moved {
        HostEntity* he;
        bool rider;
        float from[3];
    };
    std::vector<Moved> near;
    // Riders must be found before the mover moves, because the probe looks for it under their feet
    // where it stands now. The world, brush entities and things with other solid values are left
    // alone.
    sim_.store().for_each_live([&](HostEntity& he) {
        if (he.index == 0 || he.has_brushes) return;
        if (he.e.solid != 2 && he.e.solid != 3) return;
        if (!overlap(he.e.absmin, he.e.absmax, lo, hi)) return;
        bool rider = false;
        if ((he.e.flags & kOnGround) != 0) {
            const float below[3] = {he.e.origin[0], he.e.origin[1], he.e.origin[2] - kGroundProbe};
            TraceHit h;
            models.trace(
                he.e.origin, below, he.e.mins, he.e.maxs,
                [&](int owner) { return owner == me.index; }, h);
            rider = h.owner == me.index;
        }
        // The starting place is kept so that a blocked move can be undone.
        near.push_back({&he, rider, {he.e.origin[0], he.e.origin[1], he.e.origin[2]}});
    });
    set_offset(me, next);
    HostEntity* blocker = nullptr;
    std::vector<Moved*> moved;
    for (Moved& c : near) {
        Entity& e = c.he->e;
        // Riders are carried even when the mover sinks away from under them. Others are pushed
        // only if the mover's new place cuts into them.
        if (!c.rider && !models.overlaps(me.index, e.origin, e.mins, e.maxs)) continue;
        moved.push_back(&c);
        float to[3];
        for (int k = 0; k < 3; ++k) to[k] = e.origin[k] + delta[k];
        // The mover itself is out of the way while what it carries follows it.
        me.e.solid = 0;
        const TraceHit hit = sim_.move_trace(*c.he, e.origin, to);
        me.e.solid = kSolidBrush;
        // The thing goes as far as there is room, which may be less than the full step. If it
        // starts stuck it is not moved at all.
        if (!hit.all_solid) sim_.set_origin(&e, hit.end[0], hit.end[1], hit.end[2]);
        const bool point = std::memcmp(e.mins, e.maxs, sizeof e.mins) == 0;
        // Anything still inside the mover has no room left and stops it. A thing with no size is
        // never a blocker.
        if (!point && models.overlaps(me.index, e.origin, e.mins, e.maxs)) {
            blocker = c.he;
            break;
        }
    }
    if (blocker == nullptr) return true;
    // The step is all or nothing: whatever was carried or pushed goes back, the blocker too, and
    // then the mover. Only then does blocked() run, so damage callbacks see a settled scene.
    for (Moved* c : moved) sim_.set_origin(&c->he->e, c->from[0], c->from[1], c->from[2]);
    set_offset(me, old);
    std::memset(me.e.velocity, 0, sizeof me.e.velocity);
    blocked(m, *blocker);
    return false;
}

void Movers::blocked(Mover& m, HostEntity& by) {
    HostEntity& me = entity(m.entity);
    const std::string who = sim_.name_of(&by.e);
    const float now = sim_.time();
    switch (m.kind) {
        case Kind::kDoor:
        case Kind::kPlat:
            if (m.dmg > 0) damage(by, me, m.dmg);
            // A door that never comes back keeps pressing.
            if (m.kind == Kind::kDoor && m.wait < 0) break;
            // The damage may have run callbacks that removed this mover, so it is looked up again
            // before it is sent anywhere.
            if (mover_of_.count(m.entity) == 0) break;
            if (m.state == State::kDown)
                go(m, m.pos2, State::kUp, "goes back (blocked by " + who + ")");
            else
                go(m, m.pos1, State::kDown, "goes back (blocked by " + who + ")");
            break;
        case Kind::kTrain:
            // A train never turns back but tries again on each step, so its damage is limited to
            // once every half second. A blocked button just waits, without hurting.
            if (now >= m.hurt_again && m.dmg > 0) {
                m.hurt_again = now + kTrainHurtRepeat;
                damage(by, me, m.dmg);
            }
            break;
        case Kind::kButton:
            break;
    }
}

void Movers::damage(HostEntity& victim, HostEntity& by, float points) {
    Entity& e = victim.e;
    if (e.takes_damage == 0.0f || victim.state != SlotState::kLive) return;
    HostTable* table = sim_.host();
    // The attacker is set before the callbacks run, because killed() reads it to find who set the
    // mover off.
    table->damage_attacker = &by.e;
    table->damage_inflictor = &by.e;
    e.health -= points;
    // Health stops at exactly 0: with 3 left and 5 points of damage the victim has 0, and die is
    // called instead of hurt.
    if (e.health < 0) e.health = 0;
    if (e.health > 0) {
        if (e.hurt != nullptr) sim_.call([&] { e.hurt(table, &e); });
    } else if (e.die != nullptr) {
        sim_.call([&] { e.die(table, &e); });
    }
}

// ---------------------------------------------------------------------------
// Callbacks

void Movers::touched(HostEntity& self, HostEntity& other) {
    Mover* m = mover(self.index);
    if (m == nullptr || (other.e.flags & kLivingFlags) == 0 || other.e.health <= 0) return;
    const std::string why = "touched by " + sim_.name_of(&other.e);
    // Only living players press a button by touch, and one with health has to be shot.
    if (m->kind == Kind::kButton && (other.e.flags & kPlayerFlag) != 0 && m->max_health <= 0) {
        use(m->entity, other.index, why);
    } else if (m->kind == Kind::kDoor) {
        Mover* master = mover(m->group);
        // A group without a field is opened by name or by shooting, not by touch. The repeat time
        // is shared with field_touch(), or a toggle door would turn round again and again while
        // someone leans on it.
        if (master == nullptr || !master->field || sim_.time() < master->field_again) return;
        master->field_again = sim_.time() + kFieldRepeat;
        door_fire(*m, other.index, why);
    }
}

void Movers::picked_up(HostEntity& item, HostEntity& by) {
    if (item.kind == EntityKind::kLevel && key(item.index, "target") != nullptr)
        fire_targets(item.index, by.index);
}

void Movers::hurt(HostEntity& self) { sim_.on_hurt(&self.e); }

void Movers::killed(HostEntity& self) {
    sim_.on_hurt(&self.e);
    Mover* m = mover(self.index);
    if (m == nullptr) return;
    // The mover is not destroyed: it gets its health back and is then used. Damage stays off until
    // arrived() finds it at rest, so more shots on the way do nothing.
    self.e.health = m->max_health;
    self.e.takes_damage = 0.0f;
    self.last_health = self.e.health;
    Entity* attacker = sim_.host()->damage_attacker;
    const HostEntity* by = sim_.store().find(attacker);
    // The attacker may not be an entity of the store, and then the activator is -1, nobody.
    use(m->entity, by != nullptr ? by->index : -1, "shot by " + sim_.name_of(attacker));
}

// ---------------------------------------------------------------------------
// Volumes

void Movers::touch_volumes() {
    if (triggers_.empty() && movers_.empty()) return;
    // Who is inside each trigger is gathered afresh and replaces the old sets only at the end, so
    // every touch in this pass is compared with the pass before.
    std::map<int, std::set<int>> now_inside;
    MovingModels& models = sim_.models();
    sim_.store().for_each_live([&](HostEntity& he) {
        if (he.index == 0 || he.has_brushes) return;
        if (he.e.solid != 2 && he.e.solid != 3) return;
        models.query(he.e.absmin, he.e.absmax, near_);
        const std::vector<int> owners = near_;
        for (int owner : owners) {
            auto found = trigger_of_.find(owner);
            if (found == trigger_of_.end()) continue;
            // An earlier trigger in this loop may have removed the entity or made it non-solid. It
            // then takes no part in further triggers or fields.
            if (he.state != SlotState::kLive || he.e.solid == 0) return;
            // The query gives only candidates from the box at the start. Testing the current
            // origin leaves out triggers that a teleport has just taken the entity away from.
            if (!models.overlaps(owner, he.e.origin, he.e.mins, he.e.maxs)) continue;
            Trigger& t = triggers_[found->second];
            now_inside[owner].insert(he.index);
            trigger_touch(t, he, t.inside.count(he.index) == 0);
        }
        for (Mover& m : movers_)
            if (m.field && mover_of_.count(m.entity) != 0 &&
                overlap(he.e.absmin, he.e.absmax, m.field_min, m.field_max))
                field_touch(m, he);
    });
    // A trigger nobody is in gets an empty set, so someone who leaves and comes back counts as
    // entering again.
    for (Trigger& t : triggers_) t.inside = now_inside[t.entity];
}

void Movers::trigger_touch(Trigger& t, HostEntity& other, bool entered) {
    // A trigger may be removed while others are still being handled in the same pass.
    if (trigger_of_.count(t.entity) == 0) return;
    HostEntity& self = entity(t.entity);
    Entity& e = other.e;
    const std::string name = sim_.name_of(&self.e);
    const std::string who = sim_.name_of(&e);
    const float now = sim_.time();
    const bool living = (e.flags & kLivingFlags) != 0 && e.health > 0;
    switch (t.kind) {
        case TriggerKind::kOnce:
        case TriggerKind::kMultiple:
            if ((e.flags & kPlayerFlag) == 0 || e.health <= 0 || now < t.rearm_at) return;
            // The wait starts before the firing, so the trigger is already unarmed while its
            // targets act.
            t.rearm_at = now + t.wait;
            use(t.entity, other.index, "touched by " + who);
            // The trigger's own killtarget may have named it, in which case it is gone already and
            // must not be removed twice.
            if (t.kind == TriggerKind::kOnce && trigger_of_.count(t.entity) != 0) remove(t.entity);
            return;
        case TriggerKind::kTeleport: {
            if (!living || t.destination < 0) return;
            HostEntity& dest = entity(t.destination);
            if (dest.state != SlotState::kLive) return;
            const float yaw = dest.e.angles[1];
            sim_.set_origin(&e, dest.e.origin[0], dest.e.origin[1], dest.e.origin[2]);
            e.angles[0] = e.angles[2] = 0;
            e.angles[1] = e.view_angles[1] = yaw;
            // The entity leaves along the destination's yaw at a fixed speed whatever its speed
            // before: a yaw of 90 gives (0, 300, 0). The rounding is there for the same reason as
            // in move_direction().
            const double r = yaw * 3.14159265358979323846 / 180.0;
            e.velocity[0] =
                static_cast<float>(std::round(std::cos(r) * 1e6) / 1e6) * kTeleportSpeed;
            e.velocity[1] =
                static_cast<float>(std::round(std::sin(r) * 1e6) / 1e6) * kTeleportSpeed;
            e.velocity[2] = 0;
            e.flags &= ~kOnGround;
            sim_.emit("teleport",
                      who + " teleports to " + format_point(e.origin) + " (" + name + ")",
                      Fields{{"entity", who}, {"to", json_point(e.origin)}, {"by", name}});
            return;
        }
        case TriggerKind::kPush:
            // The push replaces the velocity and does not add to it, so staying inside does not
            // build up speed. It works on things that are not alive too. The event is sent only on
            // entering, or it would repeat on every pass.
            std::memcpy(e.velocity, t.push, sizeof e.velocity);
            e.flags &= ~kOnGround;
            if (entered)
                sim_.emit("push", who + " is pushed by " + name + " " + format_point(t.push),
                          Fields{{"entity", who}, {"by", name}, {"velocity", json_point(t.push)}});
            if ((static_cast<int>(number(t.entity, "spawnflags", 0)) & kPushOnce) != 0)
                remove(t.entity);
            return;
        case TriggerKind::kHurt:
            if (e.takes_damage == 0.0f || now < t.rearm_at) return;
            // The repeat time belongs to the trigger, not to the victim.
            t.rearm_at = now + kHurtRepeat;
            damage(other, self, t.dmg);
            return;
    }
}

void Movers::field_touch(Mover& m, HostEntity& other) {
    const Entity& e = other.e;
    const float now = sim_.time();
    const std::string why = "touched by " + sim_.name_of(&e);
    if (m.kind == Kind::kDoor) {
        if ((e.flags & kLivingFlags) == 0 || e.health <= 0 || now < m.field_again) return;
        m.field_again = now + kFieldRepeat;
        door_fire(m, other.index, why);
    } else if (m.kind == Kind::kPlat) {
        if ((e.flags & kPlayerFlag) == 0 || e.health <= 0) return;
        if (m.state == State::kBottom)
            go(m, m.pos2, State::kUp, "rises (" + why + ")");
        else if (m.state == State::kTop && m.act_at >= 0)
            m.act_at = std::max(m.act_at, now + kPlatHold);
    }
}

// ---------------------------------------------------------------------------
// What others read

float Movers::landing(const Trigger& t, float at[3]) const {
    // The flight is followed as a single point from just above the middle of the pad's bottom, in
    // fixed steps. Gravity is applied before each move. The world and live solid brush entities
    // stop it, where they stand now, while triggers do not.
    const Entity& pad = entity(t.entity).e;
    float p[3] = {(pad.absmin[0] + pad.absmax[0]) * 0.5f, (pad.absmin[1] + pad.absmax[1]) * 0.5f,
                  pad.absmin[2] + 1};
    float v[3] = {t.push[0], t.push[1], t.push[2]};
    const float zero[3] = {0, 0, 0};
    auto solid = [this](int owner) {
        if (owner == 0) return true;
        const HostEntity* he = sim_.store().at(owner);
        return he != nullptr && he->state == SlotState::kLive && he->e.solid == kSolidBrush;
    };
    for (float time = 0; time < kLandingLimit; time += kLandingStep) {
        v[2] -= kGravity * kLandingStep;
        const float q[3] = {p[0] + v[0] * kLandingStep, p[1] + v[1] * kLandingStep,
                            p[2] + v[2] * kLandingStep};
        TraceHit hit = sim_.world().trace(p, q, zero, zero, solid);
        sim_.models().trace(p, q, zero, zero, solid, hit);
        std::memcpy(p, hit.end, sizeof p);
        if (hit.fraction < 1.0f) {
            if (hit.normal[2] > kFloorNormal) {
                std::memcpy(at, p, sizeof p);
                // The time is that of the step's start, so a landing in the first step returns 0.
                // Callers must test for negative, not for zero. After five seconds without a floor
                // the result is -1 and the point is the last one reached.
                return time;
            }
            // A wall: slide down it as a player would.
            v[0] = v[1] = 0;
        }
    }
    std::memcpy(at, p, sizeof p);
    return -1;
}

NavLinks Movers::nav_links() const {
    // This needs level_loaded() to have run, since door groups, teleport destinations and aimed
    // pushes are settled there.
    NavLinks links;
    auto box = [](const Entity& e, const float offset[3]) {
        NavBox b;
        for (int k = 0; k < 3; ++k) {
            b.min[k] = e.mins[k] + offset[k];
            b.max[k] = e.maxs[k] + offset[k];
        }
        return b;
    };
    for (const Mover& m : movers_) {
        if (mover_of_.count(m.entity) == 0) continue;
        const HostEntity& he = entity(m.entity);
        const std::string name = sim_.name_of(&he.e);
        if (m.kind == Kind::kDoor) {
            // Only the master has the field, so each door of a group reports the master's.
            const Mover& master = movers_[mover_of_.at(m.group)];
            const std::string* tn = key(m.entity, "targetname");
            links.doors.push_back({m.entity, name, box(he.e, m.pos1), box(he.e, m.pos2),
                                   master.field, m.max_health > 0, tn != nullptr ? *tn : ""});
        } else if (m.kind == Kind::kPlat) {
            links.lifts.push_back({m.entity, name, box(he.e, m.pos1), box(he.e, m.pos2)});
        }
    }
    for (const Trigger& t : triggers_) {
        if (trigger_of_.count(t.entity) == 0) continue;
        const HostEntity& he = entity(t.entity);
        const float zero[3] = {0, 0, 0};
        if (t.kind == TriggerKind::kTeleport && t.destination >= 0) {
            const Entity& d = entity(t.destination).e;
            links.teleporters.push_back({t.entity,
                                         sim_.name_of(&he.e),
                                         box(he.e, zero),
                                         {d.origin[0], d.origin[1], d.origin[2]},
                                         d.angles[1]});
        } else if (t.kind == TriggerKind::kPush) {
            NavJumpPad pad{t.entity,
                           sim_.name_of(&he.e),
                           box(he.e, zero),
                           {t.push[0], t.push[1], t.push[2]},
                           {},
                           false};
            // The landing point is filled in either way, and this flag tells whether it is really
            // a floor.
            pad.lands = landing(t, pad.landing.data()) >= 0;
            links.jump_pads.push_back(pad);
        }
    }
    return links;
}

std::vector<Movers::Travel> Movers::travels() const {
    std::vector<Travel> out;
    for (const Mover& m : movers_) {
        const HostEntity& he = entity(m.entity);
        Travel t;
        t.label = sim_.name_of(&he.e);
        std::memcpy(t.rest_min, he.e.mins, sizeof t.rest_min);
        std::memcpy(t.rest_max, he.e.maxs, sizeof t.rest_max);
        if (m.kind == Kind::kTrain) {
            int corner = m.corner;
            std::set<int> seen;
            // A path may loop, so the walk ends at the first corner seen before: from A to B to C
            // and back to B it gives A, B and C. It also ends where a corner leads nowhere, and
            // after 255 stops at most.
            while (corner >= 0 && seen.insert(corner).second && seen.size() < kTrainPathLimit) {
                const float* o = entity(corner).e.origin;
                t.stops.push_back({o[0] - he.e.mins[0], o[1] - he.e.mins[1], o[2] - he.e.mins[2]});
                const std::string* next = key(corner, "target");
                const std::vector<int> n = next != nullptr ? named(*next) : std::vector<int>{};
                corner = n.empty() ? -1 : n.front();
            }
        } else {
            // Stops are offsets to be added to the rest box, here the resting place first. A
            // train's stops above follow the same rule, starting from the corner it stands at or
            // is heading for.
            t.stops.push_back({m.pos1[0], m.pos1[1], m.pos1[2]});
            t.stops.push_back({m.pos2[0], m.pos2[1], m.pos2[2]});
        }
        out.push_back(t);
    }
    return out;
}

}  // namespace arena
