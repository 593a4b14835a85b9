// The host's entities: the contract record first, host fields after it, at
// addresses that never move. Removed entities stay readable and walkable until
// the frame ends; their slots are reused only in a later frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host_contract.h"

namespace arena {

enum class EntityKind : int32_t { kWorld, kLevel, kPlayer, kCreature, kPlugin };
enum class SlotState : int32_t { kFree, kLive, kRemoved };

// Standard layout, so an Entity* handed out is also the HostEntity* it starts.
// Each record starts a cache line, and what the frame's walks over every entity
// read beside the contract record shares the line after its end.
struct alignas(64) HostEntity {
    Entity e;
    int32_t index;
    SlotState state;
    int32_t has_brushes;  // a brush entity: its brushes live in the world
    int32_t in_grid;      // the entity grid holds it, with the box below
    int32_t grid_layer;   // the grid layer it is filed in, 0 if none
    float grid_min[3];
    float grid_max[3];
    EntityKind kind;
    float spawn_time;
    int32_t player;     // index into the match's players, or -1
    float last_health;  // as last logged, so damage shows before and after
    float last_armor;
    float wish[2];  // a walker's steered horizontal speed
    ClientRecord client;
};
static_assert(std::is_standard_layout_v<HostEntity>, "Entity* must convert to HostEntity*");

// What the host keeps beside the record: the texts its string fields point to
// and the level keys.
struct EntityInfo {
    std::string classname;
    std::string netname;
    std::vector<std::pair<std::string, std::string>> keys;
    // For what a plug-in spawned while a player fired: that weapon and its mode,
    // so a grenade's damage counts for the throw, whatever is in hand later.
    std::string fired_weapon;
    std::string fired_mode;
    const std::string* key(const std::string& name) const;
};

class EntityStore {
public:
    EntityStore();

    // Slot 0 is the world; it always exists.
    HostEntity& world() { return *slots_[0]; }

    // A zeroed live entity with the host's defaults (no next think), in the
    // lowest free slot, else a new one at the end.
    HostEntity& spawn(EntityKind kind, float time);
    // Marks for removal; the slot is freed by end_frame().
    void remove(HostEntity& he);
    // Frees removed slots; returns how many.
    int end_frame();

    // The walk: every slot that is live or removed in this frame, by index.
    Entity* first() const;
    Entity* next(const Entity* e) const {
        // A walk hands back what it was last given: its index is known without reading
        // the record.
        size_t i;
        if (e == walked_to_ && e != nullptr) {
            i = walked_index_;
        } else {
            const HostEntity* he = find(e);
            if (he == nullptr) return nullptr;
            i = static_cast<size_t>(he->index);
        }
        // At the end the walk holds null: a later step from any entity reads its index.
        const Step& step = steps_[i];
        walked_to_ = step.e;
        walked_index_ = step.index;
        return step.e;
    }

    // The host record behind a contract pointer, or null if it is not ours.
    HostEntity* find(const Entity* e) const {
        if (e == nullptr) return nullptr;
        // The record is the first member, so the host record starts at the same address;
        // the index is trusted only once the slot confirms it.
        const auto* he = reinterpret_cast<const HostEntity*>(e);
        HostEntity* slot = at(he->index);
        return slot == he ? slot : nullptr;
    }
    HostEntity* at(int index) const {
        if (index < 0 || index >= size()) return nullptr;
        return slots_[static_cast<size_t>(index)];
    }
    bool live(int index) const { return states_[static_cast<size_t>(index)] == SlotState::kLive; }

    // The think walks. What the last look at a slot's thinks saw in its next_think, to
    // catch thinks set in the past.
    float& seen_next_think(int index) { return seen_next_think_[static_cast<size_t>(index)]; }
    // Calls look(HostEntity&) for every live slot, by index, that is not held at the
    // next_think it has now; when it answers true, the slot is held at that next_think,
    // which it has seen and which this frame's thinks do not reach: the walks pass it
    // by, reading one word of its record, until a plug-in writes another value. So
    // what a held slot was seen with changes only in a look (which holds again or lets
    // go) or after a look let go of it. Nothing may spawn or be removed meanwhile.
    template <typename F>
    void look_at_thinks(F&& look) {
        Watch* w = watch_.data();
        Watch* const end = w + watch_.size();
        auto visit = [&look](Watch& at) {
            const uint32_t bits = next_think_bits(*at.he);
            if (bits != at.held) at.held = look(*at.he) ? bits : kNotHeld;
        };
        // Eight at a time: the loop's own count is a good part of so short a visit.
        for (; end - w >= 8; w += 8) {
            visit(w[0]);
            visit(w[1]);
            visit(w[2]);
            visit(w[3]);
            visit(w[4]);
            visit(w[5]);
            visit(w[6]);
            visit(w[7]);
        }
        for (; w != end; ++w) visit(*w);
    }
    // Lets go of the holds whose next_think `end_time` reaches (a new frame's end).
    void reach_thinks(float end_time);
    EntityInfo& info(const HostEntity& he) { return *info_[static_cast<size_t>(he.index)]; }
    const EntityInfo& info(const HostEntity& he) const {
        return *info_[static_cast<size_t>(he.index)];
    }
    int size() const { return static_cast<int>(slots_.size()); }

    // Sets classname / netname from host-owned text.
    void set_classname(HostEntity& he, const std::string& text);
    void set_netname(HostEntity& he, const std::string& text);

    // Calls f(HostEntity&) for every live entity in index order; entities
    // spawned meanwhile at higher indices are visited too.
    template <typename F>
    void for_each_live(F&& f) {
        // The live list, not every slot; a spawn or removal during f moves the list, and
        // the walk goes on from the first live index above the one it was at.
        for (size_t k = 0; k < watch_.size(); ++k) {
            HostEntity& he = *watch_[k].he;
            const uint64_t changes = live_changes_;
            f(he);
            if (live_changes_ != changes)
                k = static_cast<size_t>(std::upper_bound(live_.begin(), live_.end(), he.index) -
                                        live_.begin()) -
                    1;  // wraps to the list's start before the ++k
        }
    }
    // Whether f(const HostEntity&) holds for some live entity; stops at the first.
    template <typename F>
    bool any_live(F&& f) const {
        for (const Watch& w : watch_)
            if (f(*w.he)) return true;
        return false;
    }

private:
    // Records are made in blocks, so neighbours in the walk are neighbours in memory
    // and a walk streams through them; a block never moves.
    static constexpr size_t kBlock = 64;
    std::vector<std::unique_ptr<HostEntity[]>> blocks_;
    std::vector<HostEntity*> slots_;
    std::vector<std::unique_ptr<EntityInfo>> info_;  // stable: records point into it
    // Beside the slots, by index: each record's state, so walks skip the free ones
    // without reading them, and what the think walks last saw.
    std::vector<SlotState> states_;
    std::vector<float> seen_next_think_;
    // The live slots in index order, with their holds: the bits of the held
    // next_think, or a value no 32-bit word has. `live_` has their indices.
    static constexpr uint64_t kNotHeld = uint64_t{1} << 32;
    static constexpr uint64_t kSignBit = uint64_t{1} << 31;
    struct Watch {
        HostEntity* he;
        uint64_t held;
    };
    std::vector<Watch> watch_;
    std::vector<int32_t> live_;
    uint64_t live_changes_ = 0;  // counts the changes to the live list
    static uint32_t next_think_bits(const HostEntity& he) {
        uint32_t bits;
        std::memcpy(&bits, &he.e.next_think, sizeof bits);
        return bits;
    }
    // By index: the walk's next slot after it (the first above it that is not free),
    // or null past the last. Kept as slots come and go, so a step reads one entry.
    struct Step {
        Entity* e;
        size_t index;
    };
    std::vector<Step> steps_;
    // Points the slots below `index`, down to the first one that is not free, past it.
    void restep(size_t index);
    // The record a walk was last handed, and its index.
    mutable Entity* walked_to_ = nullptr;
    mutable size_t walked_index_ = 0;
    size_t first_free_ = 0;         // no free slot below it
    std::vector<int32_t> removed_;  // slots to free at the end of the frame
    void set_state(HostEntity& he, SlotState state);
    void reset(HostEntity& he, int index);
};

}  // namespace arena
