// Movers and triggers: doors, platforms, buttons and trains that move as brush
// models, carry what stands on them and push what they meet; trigger volumes
// that fire targets, teleport, push and hurt. The room sits beside the
// simulation and uses only its public face; the simulation calls it at four
// points: a brush entity to take, the level loaded, the movers' part of a
// frame before physics, and the trigger volumes after it.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "map/map_parser.h"
#include "movers/nav_query.h"

namespace arena {

class Simulation;
struct HostEntity;

class Movers {
public:
    explicit Movers(Simulation& sim);
    ~Movers();
    Movers(const Movers&) = delete;
    Movers& operator=(const Movers&) = delete;

    // True when the class is one of ours; its brushes then become a model.
    bool take_brush_entity(const MapEntity& me, const std::string& file);
    // Links doors, places trains, finds targets and destinations, computes
    // jump pad landings; warns about what names nothing.
    void level_loaded();
    // Timers due by now, then each moving mover's step of `dt` seconds.
    void advance(float dt);
    // Entities inside trigger volumes and door or platform fields.
    void touch_volumes();

    // A level item was taken: it fires its targets, with the taker as activator.
    void picked_up(HostEntity& item, HostEntity& by);

    // Callbacks installed on mover entities.
    void touched(HostEntity& self, HostEntity& other);
    void hurt(HostEntity& self);
    void killed(HostEntity& self);

    // What navigation may know: see nav_query.h.
    NavLinks nav_links() const;
    // Movers at rest and their travel, for the picture.
    struct Travel {
        std::string label;
        float rest_min[3], rest_max[3];
        std::vector<std::array<float, 3>> stops;  // offsets it travels to, in order
    };
    std::vector<Travel> travels() const;

private:
    enum class Kind { kDoor, kPlat, kButton, kTrain };
    enum class State { kBottom, kUp, kTop, kDown };
    struct Mover {
        Kind kind = Kind::kDoor;
        int entity = 0;
        float pos1[3] = {0, 0, 0};  // offsets: at rest, and moved
        float pos2[3] = {0, 0, 0};
        float dest[3] = {0, 0, 0};
        bool moving = false;
        State state = State::kBottom;
        float speed = 0, wait = 0, dmg = 0, max_health = 0;
        int spawnflags = 0;
        float act_at = -1;  // when it next acts of itself
        float hurt_again = 0;
        int group = -1;  // linked doors share the lowest index of their group
        bool field = false;
        float field_min[3] = {0, 0, 0}, field_max[3] = {0, 0, 0};
        float field_again = 0;
        int corner = -1;  // a train's path_corner it is heading for or waits at
        bool started = false;
        int activator = -1;  // who set a button off, for the targets it fires
    };
    enum class TriggerKind { kOnce, kMultiple, kTeleport, kPush, kHurt };
    struct Trigger {
        TriggerKind kind = TriggerKind::kMultiple;
        int entity = 0;
        float wait = 0, rearm_at = 0, dmg = 0, speed = 0;
        float push[3] = {0, 0, 0};
        int destination = -1;
        std::set<int> inside;  // who was in it at the last look
    };
    struct Pending {
        float at;
        int source;
        int activator;
    };

    Simulation& sim_;
    std::vector<Mover> movers_;
    std::vector<Trigger> triggers_;
    std::map<int, size_t> mover_of_, trigger_of_;  // entity -> index
    std::vector<int> relays_;
    std::vector<Pending> pending_;
    std::vector<int> near_;
    int firing_ = 0;  // targets being fired inside targets being fired

    Mover* mover(int entity);
    HostEntity& entity(int index) const;
    const std::string* key(int entity, const std::string& name) const;
    float number(int entity, const std::string& name, float fallback) const;  // finite or fallback
    float speed(int entity, float fallback) const;  // positive or fallback
    std::vector<int> named(const std::string& targetname) const;

    // Firing and using.
    void fire_targets(int source, int activator);  // after the source's delay
    void fire_now(int source, int activator);
    void fire_chain(HostEntity& src, int activator);
    void remove(int entity);
    void use(int entity, int activator, const std::string& why);
    void run_pending();
    void door_fire(Mover& m, int activator, const std::string& why);
    void door_go_up(Mover& m, int activator, const std::string& why);
    std::string door_word(const Mover& m, bool away_from_rest) const;
    void go(Mover& m, const float dest[3], State state, const std::string& text);
    void arrived(Mover& m);
    void train_next(Mover& m, const std::string& why);

    // Moving and pushing.
    bool push_move(Mover& m, const float delta[3]);
    void set_offset(HostEntity& he, const float offset[3]);
    void blocked(Mover& m, HostEntity& by);
    void damage(HostEntity& victim, HostEntity& by, float points);

    // Volumes.
    void trigger_touch(Trigger& t, HostEntity& other, bool entered);
    void field_touch(Mover& m, HostEntity& other);
    float landing(const Trigger& t, float at[3]) const;
    std::string rest_point(const float v[3]) const;
};

}  // namespace arena
