// An in-process host that keeps the contract to the letter and checks, after
// every call into the plug-in, that the plug-in kept its side:
// - removed entities are freed when the frame ends and their memory poisoned
//   (the host keeps it for later entities, long after), so a later read or
//   write is one the sanitizer reports;
// - items the host accepted are freed by the host at teardown, so a plug-in
//   free shows up as a double free;
// - a spawned entity's `client` record (the grenade's flight record) stays
//   allocated while the entity lives and is released when it goes, or at the
//   latest when the next level starts if the level took the entity;
// - a player has at most one animation driver;
// - an ammunition `count` changes only inside a message to that item;
// - every text handed to the host is terminated and at most 79 characters,
//   and data never becomes a format.
// A broken rule prints what broke and aborts, which the fuzzer records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host_contract.h"

// The host's own frame bookkeeping (movement, overlaps, the walks before a
// frame) reads only what the host allocated; the sanitizers keep watching the
// plug-in and every slot and check that reads its memory, and would only slow
// these loops down. (Functions built differently are never inlined into each
// other, so nothing of the plug-in's is called uninstrumented from here.)
#if defined(__clang__)
#define FUZZ_HOST_OWN_DATA __attribute__((no_sanitize("address", "undefined")))
#else
#define FUZZ_HOST_OWN_DATA
#endif

namespace fuzzing {

// Where host answers come from: the fuzz input, read on demand.
class AnswerSource {
public:
    virtual ~AnswerSource() = default;
    virtual uint32_t next(uint32_t bound) = 0;  // in [0, bound)
    virtual float unit() = 0;                   // in [0, 1]
};

enum class Kind { kWorld, kPlayer, kCreature, kThing, kPlaced, kSpawned };

struct HostEntity {
    Entity e{};  // the contract record first
    int id = 0;
    Kind kind = Kind::kThing;
    bool removed = false;
    ClientRecord* client_record = nullptr;       // host-owned, players and creatures
    std::string netname;                         // backing store for e.netname
    std::string classname;                       // backing store for e.classname
    bool removes_itself_on_die = false;          // creatures that vanish mid-walk
    uintptr_t record_seen = 0;                   // masked: the plug-in's `client` record
    uint64_t thought_in_tick = 0;                // a think runs at most once a frame
    size_t index = 0;                            // place in the host's list
    const InventoryItem* weapon_seen = nullptr;  // current_weapon last found held
    uint64_t weapon_seen_in = 0;                 // ... while items_left_ had this value
};

// An ammunition item's `count` is only readable on items of eight words.
struct ItemInfo {
    ItemMessageFunction message = nullptr;  // the plug-in's own handler
    int32_t inventory = 0;
    bool has_count = false;
    int32_t count = 0;  // last value a message to it left
};

// The host's entities by address, for telling a known entity from a freed or
// foreign one at every slot call: open addressing in a fixed table, so no
// look-up allocates or walks the list.
class EntityIndex {
public:
    void insert(const Entity* e, HostEntity* he);
    void erase(const Entity* e);
    HostEntity* find(const Entity* e) const;

private:
    static constexpr size_t kSlots = 1024;  // far above the entities a level holds
    struct Slot {
        const Entity* key = nullptr;
        HostEntity* value = nullptr;
    };
    FUZZ_HOST_OWN_DATA static size_t home(const Entity* e) {
        return (reinterpret_cast<uintptr_t>(e) >> 4) & (kSlots - 1);
    }
    Slot slots_[kSlots];
    size_t count_ = 0;
};

class FuzzHost {
public:
    // `items_have_count`: the plug-in's items carry the eighth word.
    FuzzHost(AnswerSource& answers, bool items_have_count);
    ~FuzzHost();
    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;

    HostTable table{};
    HostTable* host() { return &table; }

    // Entities the host places itself.
    Entity* add_player(const std::string& netname, int32_t flags, bool with_client);
    Entity* add_creature(int32_t flags, bool with_client, bool removes_itself_on_die);
    Entity* add_thing(const char* classname, int32_t movetype, int32_t solid, float takes_damage);
    Entity* add_placed(const char* classname);  // a level entity for a spawn export
    // Another plug-in's weapon (seven words, no ammunition) put into the hand,
    // as that plug-in's select command would.
    void give_foreign_weapon(Entity* player);

    // The host removes an entity it placed: links to it are cleared, as the
    // contract lets the plug-ins rely on a null `owner`.
    void remove_placed(Entity* e);

    // Every live entity, in list order (removed ones excluded). The reference
    // form fills a buffer of the host's own, valid until the next call.
    std::vector<HostEntity*> live() const;
    const std::vector<HostEntity*>& live_now();
    // Every entity in list order, those removed this frame included.
    const std::vector<HostEntity*>& entities_now() const { return list_; }
    HostEntity* find(const Entity* e) const;  // live or removed this frame
    bool is_live(const Entity* e) const;

    // Calls into the plug-in, each followed by the invariant checks.
    void call_touch(Entity* self, Entity* other);
    void call_use(Entity* player);
    void call_function(HostFunction f, Entity* player);
    int32_t call_message(InventoryItem* item, const char* name, void* data);
    void call_spawn(SpawnFunction f, Entity* e);
    void call_load(DllLoadFunction load, DllLoadLevelFunction load_level);
    // The level ends and the next starts: every entity but the world goes
    // without a word to the plug-in (players with their inventories), then
    // `load_level` runs. Each record of an entity the level took must be
    // freed by then; a second free is the sanitizer's to report.
    void change_level(DllLoadLevelFunction load_level);

    // Moves time on in frames of `tick`: due thinks in time order (time set to
    // each next_think), simple movement and touches, then the frame ends.
    void advance(float seconds, float tick = 0.05f);
    // Ends the frame: removed entities are freed.
    void end_frame();
    // Runs the level on with no new events until nothing the plug-in spawned
    // is still pending, then checks nothing it owns is left behind.
    void drain();

    std::vector<std::pair<std::string, HostFunction>> functions;
    std::vector<InventoryItem*> items_of(const Entity* player) const;
    std::vector<InventoryItem*> all_items() const;
    const std::vector<InventoryItem*>& all_items_now();  // as live_now()

    int spawn_failures = 0;      // the next N host_SpawnEntity yield null
    int inventory_refusals = 0;  // the next N host_InventoryAdd refuse
    size_t entity_limit = 96;    // beyond it host_SpawnEntity yields null

    // Called for every message the plug-in or host sends through an item.
    static int32_t message_trampoline(HostTable* host, InventoryItem* item, const char* name,
                                      void* data);

    static FuzzHost* current();

    [[noreturn]] static void fail(const char* what, const std::string& detail = "");

    // Whether the checks of the plug-in's records can ask the address
    // sanitizer which blocks are live; without it they pass.
    static bool knows_heap();

private:
    friend struct Slots;
    AnswerSource& answers_;
    bool items_have_count_;
    std::vector<HostEntity*> list_;  // walk order; removed stay until frame end
    EntityIndex by_pointer_;
    // Every item the host accepted, in the order it did; an inventory's items
    // are those that name it.
    struct HeldItem {
        InventoryItem* item;
        ItemInfo info;
    };
    std::vector<HeldItem> held_;
    size_t count_items_ = 0;  // those of held_ with a count
    [[noreturn]] static void count_changed(const HeldItem& held, int32_t now);
    HeldItem* held(const InventoryItem* item);
    // Hands each list of the host with its slot to `hand`.
    template <typename Hand>
    void lists(Hand hand);
    std::vector<std::pair<HostEntity*, Entity*>> deaths_;  // victim, attacker
    int next_id_ = 0;
    int32_t next_inventory_ = 1;
    // Models by model_index - 1, each with its run of frame names; plain
    // records, so a new model costs no allocation once the lists have room.
    struct FrameName {
        char text[80];  // zero past `size`
        size_t size;
    };
    struct Model {
        char path[64] = {};
        std::string long_path;  // only for a path that does not fit
        size_t first_frame = 0;
        size_t frame_count = 0;
        static Model named(const char* path, size_t first_frame);
        bool is(const char* other) const;
    };
    std::vector<Model> models_;
    std::vector<FrameName> frame_names_;
    int depth_ = 0;  // calls into the plug-in in progress
    uint64_t tick_ = 0;
    ThinkFunction driver_think_ = nullptr;  // learned from the first linked driver
    // Buffers reused from call to call, so the host allocates little per event.
    std::vector<HostEntity*> live_buffer_;
    std::vector<InventoryItem*> items_buffer_;
    std::vector<const Entity*> driven_buffer_;
    std::vector<HostEntity*> actors_buffer_;
    // Pairs the frames touched lately, with both boxes as they were: a pair
    // that has not moved is touched again only after the longest quiet frame.
    struct RecentTouch {
        int self, other;
        float time;
        uint32_t boxes[12];  // both boxes, bit for bit
        bool has(const uint32_t* other_boxes) const;
    };
    std::vector<RecentTouch> recent_touches_;
    static void boxes_of(const HostEntity* a, const HostEntity* b, uint32_t* out);
    static bool overlaps(const HostEntity* a, const HostEntity* b);
    // Remembers the pair as touched now unless it was, with the same boxes.
    bool touched_lately(const HostEntity* a, const HostEntity* b);
    // The same answer at `now` without remembering anything.
    bool still_touched_lately(const HostEntity* a, const HostEntity* b, float now) const;
    // What one frame of movement changes, kept to undo it.
    struct Motion {
        float origin[3], velocity[3], angles[3], absmin[3], absmax[3];
        FUZZ_HOST_OWN_DATA static Motion of(const Entity& e) {
            Motion m;
            for (int k = 0; k < 3; ++k) {
                m.origin[k] = e.origin[k];
                m.velocity[k] = e.velocity[k];
                m.angles[k] = e.angles[k];
                m.absmin[k] = e.absmin[k];
                m.absmax[k] = e.absmax[k];
            }
            return m;
        }
        FUZZ_HOST_OWN_DATA void restore(Entity& e) const {
            for (int k = 0; k < 3; ++k) {
                e.origin[k] = origin[k];
                e.velocity[k] = velocity[k];
                e.angles[k] = angles[k];
                e.absmin[k] = absmin[k];
                e.absmax[k] = absmax[k];
            }
        }
    };
    // An entity's box as it was when copied.
    struct Box {
        float lo[3], hi[3];
        FUZZ_HOST_OWN_DATA static Box of(const Entity& e) {
            return {{e.absmin[0], e.absmin[1], e.absmin[2]},
                    {e.absmax[0], e.absmax[1], e.absmax[2]}};
        }
        FUZZ_HOST_OWN_DATA bool overlaps(const Box& o) const {
            return lo[0] <= o.hi[0] && o.lo[0] <= hi[0] && lo[1] <= o.hi[1] && o.lo[1] <= hi[1] &&
                   lo[2] <= o.hi[2] && o.lo[2] <= hi[2];
        }
    };
    std::vector<Box> actor_boxes_;
    static void read_boxes(HostEntity* const* actors, size_t count, Box* boxes, Box& around);
    std::vector<HostEntity*> movers_buffer_;
    size_t removed_count_ = 0;  // entities removed since the frame began
    uint64_t items_left_ = 0;   // times items left the host
    // What a frame needs to know before it starts, found in one walk.
    struct Survey {
        bool moving;
        float any_think;     // earliest due
        float plugin_think;  // the plug-in's
        float quiet_until;   // the plug-in's, times that are numbers
    };
    Survey survey() const;
    std::vector<HostEntity*> touchers_buffer_;
    std::vector<HostEntity*> creatures_buffer_;
    std::vector<Motion> motions_buffer_;

    HostEntity* new_entity(Kind kind);
    void enter();
    void leave();
    void check();
    void check_entity_pointer(const Entity* e, const char* slot, bool allow_null = false) const;
    void check_counts(const InventoryItem* except) const;
    void check_records();
    void check_record(HostEntity* he);  // one of the plug-in's entities
    // The held weapon is the host's and the driver link live; learns the
    // driver's think, so the drivers per player can be counted.
    void check_links(HostEntity* p);
    void deliver_deaths();
    void run_thinks(float until);
    void move(float dt);
    // One frame of the host's physics for one entity; true when it landed.
    static bool fall_and_slide(HostEntity* he, float dt);
    // Whether landing calls the entity's touch with the world.
    static bool touches_floor(const HostEntity* he);
    // Runs the frames, up to `end`, in which things only move: no think of
    // the plug-in is due, nothing lands that has a touch, and no pair
    // overlaps that a frame would touch. False if it ran none.
    bool coast(float end, float tick, float plugin_think);
    bool overlap_due(const std::vector<HostEntity*>& touchers,
                     const std::vector<HostEntity*>& actors, float now) const;
    void touch_overlaps();
    void free_entity(HostEntity* he);
    static void die_slot(HostTable* host, Entity* self);
    static void creature_think(HostTable* host, Entity* self);
    static void refresh_bounds(Entity* e);
};

}  // namespace fuzzing
