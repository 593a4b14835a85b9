// The host's entities: the contract record first, host fields after it, at
// addresses that never move. Removed entities stay readable and walkable until
// the frame ends; their slots are reused only in a later frame.
#pragma once

#include <cstdint>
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
struct HostEntity {
    Entity e;
    int32_t index;
    SlotState state;
    EntityKind kind;
    float spawn_time;
    int32_t player;     // index into the match's players, or -1
    float last_health;  // as last logged, so damage shows before and after
    float last_armor;
    int32_t has_brushes;  // a brush entity: its brushes live in the world
    float wish[2];        // a walker's steered horizontal speed
    ClientRecord client;
    int32_t in_grid;  // the entity grid holds it, with the box below
    float grid_min[3];
    float grid_max[3];
    int32_t grid_layer;  // the grid layer it is filed in, 0 if none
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
    Entity* next(const Entity* e) const;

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
    // The slots as plain arrays, for a walk that spawns and removes nothing meanwhile:
    // `live` lists the live slots' indices in order.
    struct Slots {
        const int32_t* live;
        int live_count;
        HostEntity* const* record;
        float* seen_next_think;
    };
    Slots slots() {
        return {live_.data(), static_cast<int>(live_.size()), slots_.data(),
                seen_next_think_.data()};
    }
    bool live(int index) const { return states_[static_cast<size_t>(index)] == SlotState::kLive; }
    // What the last scan of thinks saw in the slot's next_think, to catch thinks set in
    // the past; kept beside the records, so a scan reads one line of each.
    float& seen_next_think(int index) { return seen_next_think_[static_cast<size_t>(index)]; }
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
        for (size_t i = 0; i < slots_.size(); ++i)
            if (states_[i] == SlotState::kLive) f(*slots_[i]);
    }
    // Whether f(const HostEntity&) holds for some live entity; stops at the first.
    template <typename F>
    bool any_live(F&& f) const {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (states_[i] == SlotState::kLive && f(*slots_[i])) return true;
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
    // without reading them, and what the scan of thinks last saw.
    std::vector<SlotState> states_;
    std::vector<float> seen_next_think_;
    // The live slots' indices, ascending: the think walk reads no free or removed slot.
    std::vector<int32_t> live_;
    size_t first_free_ = 0;  // no free slot below it
    int removed_ = 0;        // slots to free at the end of the frame
    void set_state(HostEntity& he, SlotState state);
    void reset(HostEntity& he, int index);
};

}  // namespace arena
