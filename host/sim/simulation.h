// arena's simulation: the HostTable over the collision world and the entity
// store, fixed frames with thinks in time order, physics per movetype, touches,
// players and creatures, and everything the event log and the picture need.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host_contract.h"
#include "loader/install_paths.h"
#include "loader/plugin_loader.h"
#include "map/map_parser.h"
#include "movers/nav_query.h"
#include "sim/entity_store.h"
#include "sim/event_log.h"
#include "sim/frame_names.h"
#include "sim/level_keys.h"
#include "sim/messages.h"
#include "world/collision.h"
#include "world/moving_models.h"

namespace arena {

class Movers;

constexpr double kDefaultTick = 0.05;

// Host codes that the plug-ins never store: scripted players and creatures walk.
constexpr int32_t kMovetypeWalk = 3;
// The highest ledge a walker steps onto, and the deepest drop it steps down
// without falling; the bots' navigation mesh is built for the same step.
constexpr float kWalkStep = 18.0f;

using Point = std::array<float, 3>;

struct SpawnPoint {
    Point origin{};
    float yaw = 0;
    int entity = 0;
};

struct PlayerSetup {
    std::string name;
    Point origin{};
    float yaw = 0;
    int spawn_index = 0;  // where the respawn rotation starts
    float armor = 0;
    float armor_absorb = 0;
};

// What a scripted player is told to do; the timeline of a match sets it.
struct PlayerControl {
    bool moving = false;
    float target[2] = {0, 0};
    float speed = 320;
    enum class Face { kNone, kPoint, kEntity } face = Face::kNone;
    Point face_point{};
    int face_entity = -1;
    int shots = 0;  // trigger pulls still to make, each as soon as the weapon allows
    bool told_unarmed = false;
};

// What one weapon in one mode ("quarnel pulse", "quarnel cordite", "midas") did:
// rounds traced from the player (hits: they struck something that takes damage),
// or things thrown (hits: their blast or touch damaged someone else).
struct ModeCount {
    std::string mode;
    int shots = 0;
    int hits = 0;
};

struct PlayerStats {
    std::vector<ModeCount> modes;  // in the order first used
    int kills = 0;
    int deaths = 0;
    int pickups = 0;
    double damage_dealt = 0;
    double damage_taken = 0;
};

// The angles a player was last turned to, and the offset to its target they came from.
struct Aim {
    bool known = false;
    double dx = 0, dy = 0, dz = 0;
    float yaw = 0, pitch = 0;
};

struct Player {
    std::string name;
    int entity = 0;
    int32_t inventory = 0;
    int spawn_index = 0;
    bool alive = true;
    float respawn_at = -1;
    PlayerControl control;
    PlayerStats stats;
    Aim aim;
};

struct Creature {
    int entity = 0;
    float expected_think = -1;  // the time its own think asked for
    float last_act = -1;
    int acts = 0;
};

// Entity index -> track, in index order, as a sorted list: every frame walks it
// whole, and entries come and go only as grenades and players do. Beside it, by
// index, where each entry is, so a look-up (every grenade, every frame) reads one word.
class OpenTracks {
public:
    using value_type = std::pair<int, size_t>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    size_t& operator[](int index) {
        const size_t at = found(index);
        if (at != entries_.size()) return entries_[at].second;
        const size_t place = static_cast<size_t>(
            std::lower_bound(entries_.begin(), entries_.end(), index,
                             [](const value_type& entry, int key) { return entry.first < key; }) -
            entries_.begin());
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place),
                        value_type{index, 0});
        const auto i = static_cast<size_t>(index);
        if (i >= where_.size()) where_.resize(i + 1, 0);
        renumber(place);
        return entries_[place].second;
    }
    iterator find(int index) {
        return entries_.begin() + static_cast<std::ptrdiff_t>(found(index));
    }
    const_iterator find(int index) const {
        return entries_.begin() + static_cast<std::ptrdiff_t>(found(index));
    }
    size_t count(int index) const { return found(index) != entries_.size() ? 1 : 0; }
    size_t erase(int index) {
        const size_t at = found(index);
        if (at == entries_.size()) return 0;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        where_[static_cast<size_t>(index)] = 0;
        renumber(at);
        return 1;
    }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<value_type> entries_;
    std::vector<uint32_t> where_;  // by entity index: its entry's place + 1, or 0
    // Where `index` is, else the size.
    size_t found(int index) const {
        const auto i = static_cast<size_t>(index);
        if (index < 0 || i >= where_.size() || where_[i] == 0) return entries_.size();
        return where_[i] - 1;
    }
    // The entries from `from` on moved by one place.
    void renumber(size_t from) {
        for (size_t at = from; at < entries_.size(); ++at)
            where_[static_cast<size_t>(entries_[at].first)] = static_cast<uint32_t>(at + 1);
    }
};

// What the picture draws, gathered while the match runs.
struct PictureData {
    struct Segment {
        Point from, to;
        bool struck = false;
    };
    struct Track {
        std::string label;
        std::vector<Point> points;
        std::vector<Point> bounces;
        bool grenade = false;
    };
    struct Marker {
        std::string label;
        Point at{};
        std::string kind;  // "item", "spawn", "creature"
    };
    std::vector<Track> tracks;
    std::vector<Segment> pulses;
    std::vector<Point> explosions;
    std::vector<Marker> markers;
    OpenTracks open_tracks;  // entity index -> track, while it lives
};

class Simulation {
public:
    explicit Simulation(EventLog& log, std::string assets_dir = default_assets_dir());
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    HostTable* host() { return &table_; }
    float time() const { return table_.time; }
    EntityStore& store() { return store_; }
    BrushWorld& world() { return world_; }
    const BrushWorld& world() const { return world_; }
    // Brush models that move, and trigger volumes; the movers room drives them.
    MovingModels& models() { return models_; }
    const MovingModels& models() const { return models_; }
    Movers& movers() { return *movers_; }
    const Movers& movers() const { return *movers_; }
    // Doors, lifts, teleporters and jump pads of the loaded level, for navigation.
    NavLinks nav_links() const;
    EventLog& log() { return log_; }
    const PictureData& picture() const { return picture_; }
    PictureData& picture() { return picture_; }  // a long soak trims it as it goes

    void set_tick(double seconds) { tick_ = seconds; }
    double tick() const { return tick_; }
    void set_multiplayer(bool on) { table_.multiplayer = on ? 1.0f : 0.0f; }
    // Which single-player skill the level's spawnflags are read for (0 easy to 2 hard).
    void set_skill(int skill) { skill_ = skill; }
    // Folders holding the view models' frame lists, first first (see FrameNames).
    void set_asset_dirs(std::vector<std::string> dirs) {
        frame_names_.set_dirs(std::move(dirs));
        frame_lists_.clear();  // the lists read so far are forgotten
    }

    // Calls dll_Load of each plug-in; the list must outlive the simulation.
    void attach_plugins(const std::vector<Plugin>& plugins);
    // Worldspawn brushes and those of the classes compilers merge into it
    // become the world, other brush entities their own brushes (as their
    // class says: solid, not solid, trigger, mover); then dll_LoadLevel of each plug-in, then point
    // entities in file order, each handed to its spawn export when a plug-in has one.
    void load_level(const std::vector<MapEntity>& map, const std::string& file);
    // A brush of the level that cannot be built: a warning for each of the
    // first few, a count of the rest when the level is loaded.
    void brush_skipped(const MapError& e);

    const std::vector<SpawnPoint>& spawn_points() const { return spawn_points_; }
    int add_player(const PlayerSetup& setup);
    // Raises `origin` by the least whole units (at most a step) that leave a
    // player's box clear of the brushes; false, untouched, if none does.
    bool lift_clear(float origin[3]) const;
    Player& player(int index) { return players_[static_cast<size_t>(index)]; }
    const std::vector<Player>& players() const { return players_; }
    int player_by_name(const std::string& name) const;
    const std::vector<Creature>& creatures() const { return creatures_; }
    HostEntity& entity_of(const Player& p) { return *store_.at(p.entity); }

    // Called at each frame's time, before the players act.
    std::function<void(float time)> on_frame;
    // Called when a frame is done, before removed entities are freed: a recorder reads the
    // store, the players and the picture here.
    std::function<void(float time)> on_frame_end;

    // One frame: due thinks in time order, then the players, then physics
    // and touches; removed entities are freed last.
    void step();
    void run_until(float end_time);
    // End-of-match checks that become host warnings.
    void finish();

    // Calls a function of a plug-in (or one the host installed) and, once the
    // outermost call returns, settles what it left behind: console text,
    // pending messages, creature holds.
    template <typename F>
    void call(F&& f) {
        ++calls_;
        ++depth_;
        f();
        if (--depth_ == 0) settle();
    }

    // Runs a registered function (select command, give) for a player.
    bool run_command(int player, const std::string& name);

    // Adds an event at the current time, its text led by the kind.
    void emit(std::string kind, std::string text, Fields fields = Fields::object());
    // The same for frequent events: `rest(text, fields)` writes the text after the kind, and
    // the fields, from what it captured, once the event is read.
    template <typename F>
    void emit_lazy(const char* kind, F&& rest) {
        log_.add_lazy(table_.time, kind,
                      [kind, rest = std::forward<F>(rest)](std::string& text, Fields& fields) {
                          text = lead(kind);
                          rest(text, fields);
                      });
    }

    // The log's name of an entity: a player's or creature's name, else classname#index.
    std::string name_of(const Entity* e) const;
    // The same name as the log's own copy, kept once for all the events that name it.
    std::string_view shared_name(const Entity* e);
    // The weapon in the player's hand and its mode (the kind of its current
    // ammunition without "ammo_", empty for a weapon with one mode).
    std::pair<std::string, std::string> weapon_in_hand(const Entity* player) const;
    // The same as views of the plug-in's names, for callers that need no copy.
    static std::pair<std::string_view, std::string_view> weapon_names_in_hand(const Entity* player);
    // What a hurt was dealt with: the weapon that fired the inflictor, else
    // the one in the attacker's hand.
    std::pair<std::string, std::string> weapon_of_hurt(const Entity* attacker,
                                                       const Entity* inflictor) const;

    // Slots of the HostTable, also called directly by tests.
    void console_text(const char* text);
    void precache_model(const char* path);
    void precache_sound(const char* path);
    void register_function(const char* name, HostFunction function);
    void set_origin(Entity* e, float x, float y, float z);
    void set_model(Entity* e, const char* path);
    void trace_line(const float* start, const float* end, int32_t mode, Entity* ignore,
                    TraceResult* result);
    int32_t point_contents(const float* point);
    void remove_entity(Entity* e);
    void set_size(Entity* e, float ax, float ay, float az, float bx, float by, float bz);
    Entity* first_entity() {
        walked_ = true;
        return store_.first();
    }
    Entity* next_entity(Entity* e) { return store_.next(e); }
    Entity* spawn_entity();
    void broadcast_print(const char* text);
    void client_text(Entity* player, const char* text);
    void sound(Entity* e, int32_t channel, const char* path, int32_t volume, float attenuation);
    void write(Entity* e, int32_t destination, WriteKind kind, double value);
    InventoryItem* inventory_find(int32_t inventory, const char* name);
    int32_t inventory_add(int32_t inventory, InventoryItem* item);
    void register_item_icon(const char* classname, const ItemIcon* icon, const char* model);
    int32_t model_frame_name(int32_t model_index, int32_t frame, char* buffer);

    // Host callbacks installed on players and creatures.
    void on_hurt(Entity* self);
    void on_die(Entity* self);
    void creature_act(Entity* self);

    // Sweeps an entity's box as its movement would: what is solid to it stops it.
    TraceHit move_trace(const HostEntity& mover, const float start[3], const float end[3],
                        TraceMemo* memo = nullptr);

    HostFunction function(const std::string& name) const;
    // Every registered function's name, sorted.
    std::vector<std::string> function_names() const;
    const std::vector<InventoryItem*>* inventory(int32_t handle) const;

private:
    // An event's text starts with its kind, padded to a column.
    static std::string lead(const char* kind);
    EventLog& log_;
    FrameNames frame_names_;
    HostTable table_{};
    EntityStore store_;
    BrushWorld world_;
    MovingModels models_;
    std::unique_ptr<Movers> movers_;
    int skill_ = 1;
    EntityGrid grid_;
    std::vector<int> near_;  // trace_box's grid answer, kept to save an allocation per trace
    std::vector<TraceMemo> probes_;     // a few per walker, see probe_memos
    std::vector<uint32_t> probe_sets_;  // per entity index: its walker's memos + 1, or 0
    // Entities a plug-in call was handed (or walked to): their solid may have
    // changed, which moves them between the grid's layers once the call is over.
    std::vector<int> handed_;
    std::vector<char> handed_mark_;  // by index: on handed_
    bool walked_ = false;
    MessageDecoder decoder_;
    const std::vector<Plugin>* plugins_ = nullptr;
    double tick_ = kDefaultTick;
    long frame_ = 0;
    int depth_ = 0;
    uint64_t calls_ = 0;  // plug-in calls (and frame hooks) so far
    // The count of calls when every trigger was last known filed as one: only a
    // plug-in or a hook changes an entity's solid without refiling it.
    uint64_t triggers_filed_at_ = UINT64_MAX;
    std::string console_partial_;

    std::map<std::string, HostFunction> functions_;
    struct Icon {
        const ItemIcon* icon;
        std::string model;
    };
    std::map<std::string, Icon> icons_;
    std::map<int32_t, std::vector<InventoryItem*>> inventories_;
    int32_t next_inventory_ = 1;
    std::vector<std::string> model_paths_;  // model_index - 1 -> path
    // model_index - 1 -> its frame names, once asked for: a view model's animation asks
    // at every frame of it.
    std::vector<const std::vector<std::string>*> frame_lists_;
    std::set<std::string> unlisted_models_;  // frame names asked for, no list found: warned
    std::set<std::string> precached_sounds_, precached_models_;
    std::vector<std::string_view> player_names_;  // by player: the log's copy, once asked for
    std::vector<std::string> used_sounds_, used_models_;  // first-use order
    std::unordered_set<const char*> sounds_seen_;         // the log's shared copies of used_sounds_
    std::unordered_map<const char*, std::string_view> sound_paths_;  // a plug-in's text: its copy

    // Accuracy: who is pulling a trigger now, what the call spawned, and the
    // thrown things still flying with the mode that threw them.
    int firing_player_ = -1;
    std::vector<int> fired_spawns_;
    struct Thrown {
        int player;
        size_t mode;
        bool hit;
    };
    std::map<int, Thrown> thrown_;
    size_t mode_of(Player& p, const std::pair<std::string, std::string>& weapon_and_mode);
    void count_round(const HostEntity* skip, const TraceResult& result);
    void count_thrown(int player);

    std::vector<SpawnPoint> spawn_points_;
    std::vector<Player> players_;
    const std::pair<std::string, std::string>* firing_ = nullptr;  // during a weapon's use
    std::vector<Creature> creatures_;
    PictureData picture_;
    // Slots of entities the plug-ins spawned, ascending; the picture drops those freed since.
    std::vector<int> plugin_spawns_;

    void settle();
    void message_done(ClientMessage&& m);
    bool receives(const HostEntity* he) const;

    // Level.
    void add_brush_entity(const MapEntity& me, const std::string& file, bool world,
                          std::vector<std::string>& patches);
    // Adds the entity's collidable brushes and patches under `owner`, warning
    // about (and skipping) the broken brushes; the places of patches left out
    // go to `patches`.
    size_t brushes_skipped_ = 0;
    size_t patch_brushes_ = 0;  // made of the level's patches so far
    void add_brushes(const MapEntity& me, const std::string& file, int owner,
                     std::vector<std::string>& patches);
    // False when nothing placed, spawned or needs the entity (it stays, unused).
    bool add_point_entity(const MapEntity& me, const Placement& placed);
    std::vector<std::string> spawnable_classes() const;
    void make_creature(HostEntity& he);
    void relink(HostEntity& he);
    inline bool rebox(HostEntity& he);  // relink's first part, for this file's walks
    void file_box(HostEntity& he);
    void relink_all();
    // Files the entity again in the grid layer its solid asks for, at the same box.
    void refile(HostEntity& he);
    void hand(const HostEntity& he) {
        if (he.index == 0 || he.has_brushes) return;  // the grid never holds them
        const auto index = static_cast<size_t>(he.index);
        if (index >= filed_.size()) cover(index);
        if (handed_mark_[index] != 0) return;  // refiling twice changes nothing
        handed_mark_[index] = 1;
        handed_.push_back(he.index);
    }
    // With `walked_too`, every entity if the call walked the list.
    void refile_handed(bool walked_too);
    // Refiles every entity the grid holds.
    void refile_all();
    // By entity index: the grid layer of what the grid holds (its record's grid_layer),
    // else kNotFiled.
    static constexpr uint8_t kNotFiled = 0xFF;
    std::vector<uint8_t> filed_;
    // By entity index, beside filed_: where its solid is, and a solid it had for which
    // its grid layer is right (any, while the grid does not hold it). Checking for a
    // refile reads that one word of the record; only a changed solid asks further.
    struct SolidSeen {
        const int32_t* solid;
        int32_t seen;
    };
    std::vector<SolidSeen> solids_;
    // Makes filed_, solids_ and handed_mark_ reach `index`.
    void cover(size_t index);
    void set_filed(int index, uint8_t layer) {
        const auto i = static_cast<size_t>(index);
        if (i >= filed_.size()) cover(i);
        filed_[i] = layer;
        solids_[i].seen = *solids_[i].solid;
    }
    // Refiles the entity at `index` if its solid asks for another layer than the grid's.
    void refile_changed(size_t index);

    // Frame parts.
    void run_thinks(float end_time);
    void scan_thinks();
    void note_new_think(HostEntity& he);
    void run_think(HostEntity& he);
    void control_player(Player& p, float dt);
    // Turns the player's view and body toward `target` from its eye.
    void aim_at(Player& p, Entity& e, const float target[3]);
    void respawn(Player& p);
    void physics(float dt);
    void move_walker(HostEntity& he, float dt);
    // A raised try's slide: how far from `start` (squared, across) it must end to be
    // kept, and how far its landing goes down. `missed` is set once it cannot.
    struct StepGoal {
        const float* start;
        float beat;
        float drop;
        bool missed = false;
    };
    // The memos passed in are the walker's set (probe_memos) or one of it.
    bool slide_walker(HostEntity& he, float dt, bool on_ground, bool touch, TraceMemo* first,
                      StepGoal* goal = nullptr);
    bool within_reach(const HostEntity& he, const StepGoal& goal, float time_left);
    void step_walker(HostEntity& he, float dt, const float start[3], const float start_velocity[3],
                     TraceMemo* memos);
    void step_down(HostEntity& he, TraceMemo* memo);
    TraceMemo* probe_memos(const HostEntity& he);
    TraceHit brush_trace(const HostEntity& mover, const float start[3], const float end[3],
                         TraceMemo* memo);
    // Whether a moving model's box meets the box of `he` swept from `start` to `end`.
    bool model_near(const HostEntity& he, const float start[3], const float end[3]);
    bool model_in(const float lo[3], const float hi[3]);  // whether a moving model's box meets it
    std::vector<int> models_near_;  // model_near's answer, kept to save an allocation
    void move_flyer(HostEntity& he, float dt);
    void move_tosser(HostEntity& he, float dt, float overbounce);
    void touch_triggers();
    // The layers to ask for triggers in (see unfiled_trigger).
    uint8_t trigger_layers();
    // Runs the touches of the triggers the mover's box meets; `layers` as trigger_layers.
    void touch_from(HostEntity& mover, uint8_t& layers);
    // Whether some live entity is a trigger (solid 1) that the grid still files in
    // another layer.
    bool unfiled_trigger();
    // The grid's answer for the mover's box in `layers`, picked out of what the grid
    // answered for a somewhat larger box around where the mover was, while no box in
    // those layers has changed since.
    const std::vector<int>& touch_candidates(const HostEntity& mover, uint8_t layers);
    const std::vector<int>& ask_near(const HostEntity& mover, uint8_t layers);  // asks the grid
    struct TouchAsked {
        float min[3] = {};  // the larger box
        float max[3] = {};
        uint64_t changes = 0;
        uint8_t layers = 0;  // 0: nothing kept
        struct Near {
            int id;
            float min[3];  // its box in the grid
            float max[3];
        };
        std::vector<Near> near;
        std::vector<int> ids;  // the answer
    };
    std::vector<TouchAsked> touch_asked_;  // by mover index
    void impact(HostEntity& mover, int other_index);
    void sample_picture();

    // Which entities stop a trace (the world always does). Plain data rather than a
    // callable: it is asked for every candidate of millions of traces.
    struct Blockers {
        const HostEntity* skip = nullptr;  // never stops it
        // A moving entity: nothing stops it that it threw or that threw it.
        const Entity* mover = nullptr;
        bool brush_like_only = false;  // line of sight: only solid 4 stops it
        bool stop(const HostEntity& he) const {
            if (&he == skip) return false;
            if (brush_like_only) return he.e.solid == 4;
            if (he.e.solid == 0 || he.e.solid == 1) return false;
            return mover == nullptr || (he.e.owner != mover && mover->owner != &he.e);
        }
    };
    static Blockers mover_blockers(const HostEntity& mover);
    // Traces: `blocks` decides which entities stop the box; only point entities in
    // the grid's `layers` are asked. `mask` (Blocks bits) says what the moving box
    // is, for clip brushes.
    // trace_box's world and moving models, without the point entities.
    TraceHit trace_solids(const float start[3], const float end[3], const float mins[3],
                          const float maxs[3], const Blockers& blocks, uint32_t mask,
                          TraceMemo* memo);
    TraceHit trace_box(const float start[3], const float end[3], const float mins[3],
                       const float maxs[3], const Blockers& blocks, uint8_t layers,
                       uint32_t mask = kBlocksAll, TraceMemo* memo = nullptr);
    // The filter trace_box hands the world and the moving models, made once: it asks
    // the trace's Blockers, set for the length of those calls (they call no plug-in).
    const Blockers* tracing_ = nullptr;
    OwnerFilter accept_ = [this](int owner) {
        if (owner == 0) return true;
        const HostEntity* he = store_.at(owner);
        return he != nullptr && store_.live(owner) && tracing_->stop(*he);
    };
    void damage_event(HostEntity& victim, bool died);
};

// Gravity of the level, in units per second squared, times an entity's own factor.
constexpr float kGravity = 800.0f;

}  // namespace arena
