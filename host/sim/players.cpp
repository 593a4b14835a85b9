// Scripted players and the level's creatures: their records, what the host
// does when they are hurt or die, and how the timeline's orders move them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>

#include "sim/aim_angles.h"
#include "sim/host_table.h"
#include "sim/simulation.h"

namespace arena {

namespace {

constexpr float kPlayerHealth = 100.0f;
// 32 units wide and 56 tall, with the origin 24 above the bottom; lift_clear tests placements with
// this same box.
constexpr float kPlayerMins[3] = {-16, -16, -24};
constexpr float kPlayerMaxs[3] = {16, 16, 32};
constexpr float kCreatureHealth = 100.0f;
constexpr float kCreatureMins[3] = {-16, -16, -24};
constexpr float kCreatureMaxs[3] = {16, 16, 40};
constexpr float kRespawnDelay = 3.0f;
constexpr float kCreatureActInterval = 0.1f;
constexpr float kCreatureTurn = 15.0f;
// A creature's acts are logged every five seconds, and always when one comes late.
constexpr int kCreatureLogEvery = 50;
// Added to the origin's height, which puts the eyes 40 units above the bottom of a player's box.
constexpr float kEyeHeight = 16.0f;
constexpr float kArrived = 1.0f;
// This bit and the creature's are both in the mask damage_event tests before it reads armour, so
// both kinds of record need a client.
constexpr int32_t kPlayerFlag = 8;
constexpr int32_t kCreatureFlag = 0x20;
// Editors put a spawn point 24 units above the floor, where the player's box
// lies exactly on it, and a box counts as inside what it touches: a placement
// is lifted clear, by at most a step.
constexpr float kPlacementLift = 18.0f;

}  // namespace

// Points the view at the target from the eyes, not the origin. The body takes the yaw alone and
// stays upright, while the view also takes the pitch. A target exactly at the eyes gives no
// direction, and the old angles stay.
void Simulation::aim_at(Player& p, Entity& e, const float target[3]) {
    const double dx = static_cast<double>(target[0]) - e.origin[0];
    const double dy = static_cast<double>(target[1]) - e.origin[1];
    const double dz = static_cast<double>(target[2]) - (e.origin[2] + kEyeHeight);
    if (dx == 0.0 && dy == 0.0 && dz == 0.0) return;
    // Players stand still facing one another for many frames: the same offsets give
    // the same angles.
    Aim& aim = p.aim;
    // The offsets are compared exactly, so the smallest move of either side works the angles out
    // anew; known keeps the first call from trusting offsets that were never set.
    if (!aim.known || aim.dx != dx || aim.dy != dy || aim.dz != dz) {
        const AimAngles angles = aim_angles(dx, dy, dz);
        aim.yaw = angles.yaw;
        aim.pitch = angles.pitch;
        aim.dx = dx;
        aim.dy = dy;
        aim.dz = dz;
        aim.known = true;
    }
    const float yaw = aim.yaw;
    const float pitch = aim.pitch;
    e.view_angles[0] = pitch;
    e.view_angles[1] = yaw;
    e.view_angles[2] = 0;
    e.angles[0] = 0;
    e.angles[1] = yaw;
    e.angles[2] = 0;
}

// Tries the player's box at the given height, then one unit higher at a time up to 18, with a
// sweep of no length that only tells whether the box starts inside a brush. The origin is written
// on success alone; on false the caller still has the height it passed in.
bool Simulation::lift_clear(float origin[3]) const {
    for (float lift = 0.0f; lift <= kPlacementLift; lift += 1.0f) {
        const float at[3] = {origin[0], origin[1], origin[2] + lift};
        if (!world_.trace(at, at, kPlayerMins, kPlayerMaxs, {}, kBlocksPlayer).start_solid) {
            origin[2] = at[2];
            return true;
        }
    }
    return false;
}

// Fills the record, links it at its lifted place and only then adds the Player that points back to
// it. What it returns is the entity's index, not the number player_by_name gives.
int Simulation::add_player(const PlayerSetup& setup) {
    HostEntity& he = store_.spawn(EntityKind::kPlayer, table_.time);
    store_.set_classname(he, "player");
    store_.set_netname(he, setup.name);
    Entity& e = he.e;
    // The number this player will have once pushed below; the two must agree, so no other player
    // may be added between here and the push_back.
    he.player = static_cast<int>(players_.size());
    e.flags = kPlayerFlag;
    e.client = &he.client;
    e.inventory = next_inventory_++;
    inventories_[e.inventory] = {};
    e.solid = 3;
    e.movetype = kMovetypeWalk;
    std::memcpy(e.mins, kPlayerMins, sizeof e.mins);
    std::memcpy(e.maxs, kPlayerMaxs, sizeof e.maxs);
    e.health = kPlayerHealth;
    e.takes_damage = 1.0f;
    e.hurt = host_hurt;
    e.die = host_die;
    e.model = "player";
    std::memcpy(e.origin, setup.origin.data(), sizeof e.origin);
    // A start with no room is only reported: the player still enters, at the origin the setup
    // gave.
    if (!lift_clear(e.origin))
        log_.warn(
            setup.name + " enters inside a brush at " + format_point(e.origin) + " and cannot move",
            WarningFor::kLevel);
    e.angles[1] = e.view_angles[1] = setup.yaw;
    he.client.armor = setup.armor;
    he.client.armor_absorb = setup.armor_absorb;
    // damage_event works out a hit as the difference from these two, so they must match the record
    // before the first damage arrives.
    he.last_health = e.health;
    he.last_armor = he.client.armor;
    relink(he);

    Player p;
    p.name = setup.name;
    p.entity = he.index;
    p.inventory = e.inventory;
    p.spawn_index = setup.spawn_index;
    players_.push_back(p);
    // The track's index is taken before the push, so it names the entry about to be added;
    // sample_picture then appends this player's points to it.
    picture_.open_tracks[he.index] = picture_.tracks.size();
    picture_.tracks.push_back(
        {setup.name, {Point{e.origin[0], e.origin[1], e.origin[2]}}, {}, false});
    emit("enter",
         setup.name + " enters at " + format_point(e.origin) + " with armour " +
             format_number(setup.armor) + " (absorbs " + format_number(setup.armor_absorb) + ")",
         Fields{{"player", setup.name},
                {"at", json_point(e.origin)},
                {"armor", json_number(setup.armor)},
                {"armor_absorb", json_number(setup.armor_absorb)}});
    return p.entity;
}

// Gives the index into players_, or -1 when the name is unknown. The comparison is exact, case
// included, and the first of two equal names wins.
int Simulation::player_by_name(const std::string& name) const {
    for (size_t i = 0; i < players_.size(); ++i)
        if (players_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Turns an entity that is already in the store into a creature. The level's keys may set its
// netname and health; without them it goes by its classname and gets the default health.
void Simulation::make_creature(HostEntity& he) {
    he.kind = EntityKind::kCreature;
    Entity& e = he.e;
    const EntityInfo& info = store_.info(he);
    const std::string* netname = info.key("netname");
    store_.set_netname(he, netname != nullptr ? *netname : info.classname);
    e.flags = kCreatureFlag;
    e.client = &he.client;
    const std::string* health = info.key("health");
    e.health = health != nullptr ? std::strtof(health->c_str(), nullptr) : kCreatureHealth;
    e.takes_damage = 1.0f;
    e.solid = 3;
    e.movetype = kMovetypeWalk;
    std::memcpy(e.mins, kCreatureMins, sizeof e.mins);
    std::memcpy(e.maxs, kCreatureMaxs, sizeof e.maxs);
    e.hurt = host_hurt;
    e.die = host_die;
    e.think = host_creature_think;
    e.next_think = table_.time + kCreatureActInterval;
    he.last_health = e.health;
    // A last act of -1 means it has not acted yet, which keeps creature_act from calling the first
    // act late.
    creatures_.push_back({he.index, e.next_think, -1, 0});
    picture_.markers.push_back(
        {store_.info(he).netname, {e.origin[0], e.origin[1], e.origin[2]}, "creature"});
    relink(he);
}

// Stands in for a creature's behaviour: each act turns it a little and sets the time of the next,
// so a gap in the log shows when thinking was held up. An entity that is not in creatures_ is left
// alone.
void Simulation::creature_act(Entity* self) {
    HostEntity* he = store_.find(self);
    if (he == nullptr) return;
    Creature* c = nullptr;
    for (Creature& each : creatures_)
        if (each.entity == he->index) c = &each;
    if (c == nullptr) return;
    const float now = table_.time;
    // With an interval of 0.1 s, an act counts as late when more than 0.15 s have passed since the
    // last one.
    const bool late = c->last_act >= 0 && now - c->last_act > kCreatureActInterval * 1.5f;
    ++c->acts;
    if (c->acts == 1 || c->acts % kCreatureLogEvery == 0 || late) {
        std::string text = name_of(self) + " acts (act " + std::to_string(c->acts);
        if (late) text += ", " + format_number(now - c->last_act) + " s after the last";
        emit("creature", text + ")",
             Fields{{"creature", name_of(self)},
                    {"act", c->acts},
                    {"since_last", json_number(c->last_act < 0 ? 0 : now - c->last_act)}});
    }
    c->last_act = now;
    // The remainder keeps the yaw from growing without end: 350 + 15 = 365 becomes 5.
    self->angles[1] = std::fmod(self->angles[1] + kCreatureTurn, 360.0f);
    // Counted from now and not from the time that was planned, so a late act shifts the following
    // ones instead of bunching them up.
    self->next_think = now + kCreatureActInterval;
    c->expected_think = self->next_think;
}

// Records one hit after the victim's health has changed: the amount is the difference between the
// health kept from the last event and the health now. It logs the hit, credits a thrown weapon's
// mode and adds to both players' totals. on_hurt and on_die both come through here.
void Simulation::damage_event(HostEntity& victim, bool died) {
    Entity& e = victim.e;
    const float before = victim.last_health;
    const float after = e.health;
    // The client is read as a ClientRecord only behind this test; a victim that fails it is logged
    // with armour 0.
    const bool armoured = (e.flags & 0x2028) != 0 && e.client != nullptr;
    const float armor_before = victim.last_armor;
    const float armor_after = armoured ? static_cast<ClientRecord*>(e.client)->armor : 0.0f;
    // Stored at once, so that the next event measures from here and no damage is counted twice.
    victim.last_health = after;
    victim.last_armor = armor_after;
    Entity* attacker = table_.damage_attacker;
    Entity* inflictor = table_.damage_inflictor;
    // The names as they are now, the log's shared copies; the text and fields are made
    // from them when read.
    struct Damage {
        std::string_view victim, attacker, inflictor, weapon, mode;
        double distance = 0;
        float before, after, armor_before, armor_after;
        bool died;
    };
    const auto [weapon, mode] = weapon_of_hurt(attacker, inflictor);
    // Filled by position, so the order must follow the fields of Damage; the lone 0 is the
    // distance, summed up below.
    Damage d{shared_name(&e),
             shared_name(attacker),
             shared_name(inflictor),
             log_.shared(weapon),
             log_.shared(mode),
             0,
             before,
             after,
             armor_before,
             armor_after,
             died};
    if (attacker != nullptr)
        for (int i = 0; i < 3; ++i) {
            const double gap = static_cast<double>(e.origin[i]) - attacker->origin[i];
            // Squares are summed here and the root is left to the log entry: gaps of 3, 4 and 0
            // give 25 here and a distance of 5 there.
            d.distance += gap * gap;
        }
    const bool by_other = inflictor != nullptr && inflictor != attacker;
    // The numbers are captured by value because the entity may have changed, or left its slot, by
    // the time the text is read.
    emit_lazy("damage", [d, by_other](std::string& text, Fields& fields) {
        const std::string victim(d.victim), attacker(d.attacker), inflictor(d.inflictor);
        text += victim + ": health " + format_number(d.before) + " -> " + format_number(d.after);
        if (d.armor_before != d.armor_after)
            text +=
                ", armour " + format_number(d.armor_before) + " -> " + format_number(d.armor_after);
        text += " (by " + attacker + (by_other ? "'s " + inflictor : "") + ")";
        fields =
            Fields{{"victim", victim},
                   {"attacker", attacker},
                   {"inflictor", inflictor},
                   {"weapon", d.weapon.empty() ? Fields(nullptr) : Fields(std::string(d.weapon))},
                   {"mode", d.mode.empty() ? Fields(nullptr) : Fields(std::string(d.mode))},
                   {"distance", json_number(std::sqrt(d.distance))},
                   {"health_before", json_number(d.before)},
                   {"health_after", json_number(d.after)},
                   {"armor_before", json_number(d.armor_before)},
                   {"armor_after", json_number(d.armor_after)},
                   {"died", d.died}};
    });
    // A thrown thing hits when it first damages someone other than its thrower.
    if (const HostEntity* by_what = store_.find(inflictor); by_what != nullptr && after < before)
        if (auto t = thrown_.find(by_what->index); t != thrown_.end() && !t->second.hit) {
            Player& thrower = players_[static_cast<size_t>(t->second.player)];
            // A thrower caught by his own throw does not use up its one hit; a later victim can
            // still count.
            if (thrower.entity != victim.index) {
                t->second.hit = true;
                ++thrower.stats.modes[t->second.mode].hits;
            }
        }
    // A rise in health counts as 0. Damage beyond death counts in full: from 30 to -50 is 80
    // taken.
    const double taken = std::max(0.0, static_cast<double>(before) - after);
    if (victim.player >= 0)
        players_[static_cast<size_t>(victim.player)].stats.damage_taken += taken;
    // Damage to oneself is left out of the dealt total, though it was added to the taken one. The
    // victim need not be a player, so hurting a creature counts here.
    if (const HostEntity* a = store_.find(attacker); a != nullptr && a->player >= 0 && a != &victim)
        players_[static_cast<size_t>(a->player)].stats.damage_dealt += taken;
}

void Simulation::on_hurt(Entity* self) {
    if (HostEntity* he = store_.find(self)) damage_event(*he, false);
}

// The damage is recorded before the checks for a victim already dead, so hits on a corpse still
// reach the log and the totals, but death, kill and message happen once per life.
void Simulation::on_die(Entity* self) {
    HostEntity* he = store_.find(self);
    if (he == nullptr) return;
    damage_event(*he, true);
    Player* p = he->player >= 0 ? &players_[static_cast<size_t>(he->player)] : nullptr;
    if (p != nullptr && !p->alive) return;  // a corpse hit again
    // Creatures have no alive flag; takes_damage, cleared below at the first death, serves as one.
    if (he->kind == EntityKind::kCreature && self->takes_damage == 0.0f) return;

    Entity* attacker = table_.damage_attacker;
    const HostEntity* killer = store_.find(attacker);
    self->takes_damage = 0.0f;
    // touch_triggers asks only movers with solid 2 or 3, so a dead player picks nothing up until
    // respawn sets it back.
    self->solid = 0;
    if (p != nullptr) {
        p->alive = false;
        p->respawn_at = table_.time + kRespawnDelay;
        // Orders end with the life: a walk, a target to face or shots still owed do not carry over
        // to the respawn.
        p->control = PlayerControl{};
        ++p->stats.deaths;
    } else {
        self->think = nullptr;
        self->next_think = -1.0f;
    }
    // Kills count only between two different players; a dead creature or a suicide adds none.
    if (killer != nullptr && killer->player >= 0 && attacker != self && p != nullptr)
        ++players_[static_cast<size_t>(killer->player)].stats.kills;
    const bool suicide = attacker == self;
    emit("death",
         name_of(self) + (suicide ? " killed himself" : " was killed by " + name_of(attacker)),
         Fields{{"victim", name_of(self)},
                {"attacker", name_of(attacker)},
                {"suicide", suicide},
                {"at", json_point(self->origin)}});

    // The killer's weapon composes the text and broadcasts it itself.
    InventoryItem* weapon = attacker != nullptr ? attacker->current_weapon : nullptr;
    if (weapon != nullptr && weapon->message != nullptr) {
        // The pair and the name live on this stack frame, so they are good only until the message
        // call returns.
        DeathPair pair{attacker, self};
        char name[16];
        std::strcpy(name, suicide ? "suicide_msg" : "death_msg");
        hand(*he);
        if (killer != nullptr) hand(*killer);
        call([&] { weapon->message(&table_, weapon, name, &pair); });
    }
}

// Puts a dead player back into play: picks a place, restores what on_die took away, and starts a
// new track.
void Simulation::respawn(Player& p) {
    HostEntity& he = entity_of(p);
    Entity& e = he.e;
    // The rotation's spawn point, or the next one with room: one inside a brush
    // would hold the player there for the rest of the match.
    SpawnPoint sp;
    float at[3] = {0, 0, 0};
    const size_t count = spawn_points_.size();
    for (size_t k = 0; k < count; ++k) {
        // The rotation moves on by one with each death: with 4 points, spawn index 1 and 2 deaths
        // the search starts at 3, then tries 0, 1 and 2. With no points the loop does not run, so
        // there is no division by zero, and the player appears at 0, 0, 0.
        const SpawnPoint& next =
            spawn_points_[(static_cast<size_t>(p.spawn_index + p.stats.deaths) + k) % count];
        float lifted[3] = {next.origin[0], next.origin[1], next.origin[2]};
        const bool clear = lift_clear(lifted);
        // The first point is kept even when it is blocked, as the fallback if none has room; a
        // later one replaces it only when clear.
        if (k == 0 || clear) {
            sp = next;
            std::memcpy(at, lifted, sizeof at);
        }
        if (clear) break;
    }
    p.alive = true;
    p.respawn_at = -1;
    e.health = kPlayerHealth;
    e.takes_damage = 1.0f;
    e.solid = 3;
    std::memset(e.velocity, 0, sizeof e.velocity);
    std::memset(e.avelocity, 0, sizeof e.avelocity);
    e.angles[0] = e.angles[2] = 0;
    e.angles[1] = e.view_angles[1] = sp.yaw;
    e.view_angles[0] = e.view_angles[2] = 0;
    // Without this the first hit of the new life would be measured from the health the player died
    // with.
    he.last_health = e.health;
    set_origin(&e, at[0], at[1], at[2]);
    // The open track now names a new entry, so each life has a line of its own; the finished one
    // stays in tracks.
    picture_.open_tracks[he.index] = picture_.tracks.size();
    picture_.tracks.push_back({p.name, {Point{at[0], at[1], at[2]}}, {}, false});
    emit("respawn", p.name + " respawns at " + format_point(e.origin),
         Fields{{"player", p.name}, {"at", json_point(e.origin)}});
}

namespace {

// "quarnel pulse": the weapon's name without its "weapon_", and its mode, read
// in pieces so that a mode already counted is found without making its name.
struct ModeName {
    // Views into the caller's strings: a ModeName must not outlive the names it was made from.
    std::string_view weapon, mode;

    ModeName(std::string_view weapon_name, std::string_view mode_name)
        : weapon(weapon_name.empty() ? "no weapon" : weapon_name), mode(mode_name) {
        if (weapon.starts_with("weapon_")) weapon.remove_prefix(7);
    }
    bool names(const std::string& text) const {
        if (mode.empty()) return text == weapon;
        // The lengths are compared first, which also keeps the look at the space within the text.
        // For "quarnel pulse" that is 7 + 1 + 5 = 13 letters.
        return text.size() == weapon.size() + 1 + mode.size() && text.starts_with(weapon) &&
               text[weapon.size()] == ' ' && text.ends_with(mode);
    }
    std::string text() const {
        std::string t(weapon);
        if (!mode.empty()) t.append(" ").append(mode);
        return t;
    }
};

// Finds the mode's entry or appends one with zero counts. Entries are only added at the end, so an
// index stays good, as thrown_ relies on; a reference may not survive the next push_back.
size_t mode_index(std::vector<ModeCount>& modes, const ModeName& name) {
    for (size_t i = 0; i < modes.size(); ++i)
        if (name.names(modes[i].mode)) return i;
    modes.push_back({name.text(), 0, 0});
    return modes.size() - 1;
}

}  // namespace

size_t Simulation::mode_of(Player& p, const std::pair<std::string, std::string>& weapon_and_mode) {
    return mode_index(p.stats.modes, ModeName(weapon_and_mode.first, weapon_and_mode.second));
}

// Counts one traced round as a shot for the weapon and mode in the shooter's hand, and as a hit if
// it struck something that takes damage. Rounds that lead back to no player are not counted.
void Simulation::count_round(const HostEntity* skip, const TraceResult& result) {
    // A round leaves the player, or something of the player's (the midas's touch).
    const HostEntity* shooter = skip;
    if (shooter != nullptr && shooter->kind == EntityKind::kPlugin)
        shooter = store_.find(shooter->e.owner);
    if (shooter == nullptr || shooter->kind != EntityKind::kPlayer || shooter->player < 0) return;
    Player& p = players_[static_cast<size_t>(shooter->player)];
    const auto [weapon, mode] = weapon_names_in_hand(&shooter->e);
    ModeCount& m = p.stats.modes[mode_index(p.stats.modes, ModeName(weapon, mode))];
    ++m.shots;
    const Entity* hit = result.fraction != 1.0f ? result.hit_entity : nullptr;
    // The dead have takes_damage 0, so a round into a corpse is a shot but no hit.
    if (hit != nullptr && hit->takes_damage != 0.0f) ++m.hits;
}

// Runs after the weapon's use call and goes through what that call spawned. Each throw is counted
// as a shot now and entered in thrown_, where damage_event later finds it and marks the hit.
void Simulation::count_thrown(int player) {
    // What a trigger pull spawned and set moving under gravity is thrown.
    Player& p = players_[static_cast<size_t>(player)];
    const Entity* self = &entity_of(p).e;
    for (int index : fired_spawns_) {
        const HostEntity* he = store_.at(index);
        if (he == nullptr || he->state != SlotState::kLive || he->e.owner != self) continue;
        if (he->e.movetype != kMoveToss && he->e.movetype != kMoveBounce) continue;
        const EntityInfo& info = store_.info(*he);
        // The names come from the spawned entity's own record, so a weapon switched during the
        // call does not change which mode is credited.
        const size_t mode = mode_of(p, {info.fired_weapon, info.fired_mode});
        ++p.stats.modes[mode].shots;
        // Overwrites any entry an earlier throw left under the same index, so a reused slot starts
        // with no hit.
        thrown_[index] = Thrown{player, mode, false};
    }
    fired_spawns_.clear();
}

// Carries out one frame of a player's orders: facing first, then walking, then firing, so that a
// shot leaves along this frame's aim. The dead only wait for their respawn time.
void Simulation::control_player(Player& p, float dt) {
    HostEntity& he = entity_of(p);
    Entity& e = he.e;
    PlayerControl& c = p.control;
    if (!p.alive) {
        if (table_.time >= p.respawn_at) respawn(p);
        return;
    }
    if (c.face == PlayerControl::Face::kPoint) {
        aim_at(p, e, c.face_point.data());
    } else if (c.face == PlayerControl::Face::kEntity) {
        const HostEntity* t = store_.at(c.face_entity);
        if (t != nullptr && t->state == SlotState::kLive) {
            float centre[3];
            for (int i = 0; i < 3; ++i) centre[i] = (t->e.absmin[i] + t->e.absmax[i]) * 0.5f;
            aim_at(p, e, centre);
        }
    }
    // The walking speed the host steers toward; physics blends it in on the ground.
    float wish[2] = {0, 0};
    if (c.moving) {
        const float dx = c.target[0] - e.origin[0];
        const float dy = c.target[1] - e.origin[1];
        const float dist = std::sqrt(dx * dx + dy * dy);
        // Stopping within a unit also keeps the division by dist below away from zero.
        if (dist < kArrived) {
            c.moving = false;
        } else {
            // Capped so that one frame does not overshoot: with 5 units left and a frame of 0.05 s
            // the wish is at most 100 units per second.
            const float speed = std::min(c.speed, dist / dt);
            wish[0] = dx / dist * speed;
            wish[1] = dy / dist * speed;
        }
    }
    // Written on every frame the player is alive, zero when there is nowhere to go; that zero is
    // what lets move_walker's friction bring him to a stop.
    std::memcpy(he.wish, wish, sizeof wish);
    if (c.shots > 0) {
        InventoryItem* weapon = e.current_weapon;
        if (weapon == nullptr || weapon->use == nullptr) {
            if (!c.told_unarmed)
                emit("fire", p.name + " pulls the trigger with no weapon in hand",
                     Fields{{"player", p.name}, {"weapon", nullptr}});
            c.told_unarmed = true;
            // Shots without a usable weapon are dropped, not saved for the next one picked up, and
            // the log is told once.
            c.shots = 0;
        } else if (table_.time >= he.client.attack_finished) {
            --c.shots;
            // Copied before the call, because using the weapon may change what is in hand or its
            // mode.
            const std::pair<std::string, std::string> firing = weapon_in_hand(&e);
            emit_lazy("fire",
                      [player = log_.shared(p.name),
                       name = log_.shared(weapon->name ? weapon->name : "?"),
                       mode = log_.shared(firing.second)](std::string& text, Fields& fields) {
                          text += player;
                          text += " fires the ";
                          text += name;
                          fields = Fields{
                              {"player", std::string(player)},
                              {"weapon", std::string(name)},
                              {"mode", mode.empty() ? Fields(nullptr) : Fields(std::string(mode))}};
                      });
            hand(he);
            // firing_ points at a local and is set only around the call; it must be cleared before
            // this block ends.
            firing_ = &firing;
            firing_player_ = he.player;
            call([&] { weapon->use(nullptr, &table_, &e); });
            firing_ = nullptr;
            firing_player_ = -1;
            count_thrown(he.player);
        }
    }
}

}  // namespace arena
