// A host whose slots cost almost nothing: each stores its arguments into a few
// fields and returns. Benchmarks run a plug-in operation and its floor (a
// hand-written loop making the same host calls) against it, so the ratio of
// the two is what the plug-in's own work adds to the least the contract forces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_contract.h"

namespace bench {

// Slots in table order; the census counts calls per slot.
enum Slot {
    kConsolePrint,
    kPrecacheModel,
    kPrecacheSound,
    kRegisterFunction,
    kSetOrigin,
    kSetModel,
    kTraceLine,
    kPointContents,
    kRemoveEntity,
    kSetSize,
    kFirstEntity,
    kNextEntity,
    kSpawnEntity,
    kBroadcastPrint,
    kClientPrint,
    kParticles,
    kSound,
    kWriteByte,
    kWriteLong,
    kWriteCoord,
    kInventoryFind,
    kInventoryAdd,
    kRegisterItemIcon,
    kModelFrameName,
    kSlotCount
};
extern const char* const kSlotNames[kSlotCount];

// The host calls made by one run of an operation: how many of each kind, and
// a hash of their order; with `arguments` on, also every call's argument
// values (floats bit for bit, texts by content, entities by address).
struct Census {
    uint64_t calls[kSlotCount] = {};
    uint64_t order = 0;
    bool arguments = false;
    struct Call {
        Slot slot;
        uint64_t values;
    };
    std::vector<Call> sequence;  // with `arguments`: one per call, in order
    uint64_t total() const;
    // "" when equal, else the slots whose counts differ (or "order"); when
    // both carry arguments, also the first call whose values differ.
    std::string difference(const Census& other) const;
};

// The host keeps its own fields after the contract record.
struct FreeEntity {
    Entity e{};
    FreeEntity* next = nullptr;  // entity list
    bool removed = false;
    bool spawned = false;  // came from host_SpawnEntity; recycled by end_frame
    ClientRecord client{};
};

constexpr int kInventorySlots = 8;
struct Inventory {
    InventoryItem* items[kInventorySlots] = {};
    int count = 0;
};

class FreeHost {
public:
    explicit FreeHost(std::size_t capacity);
    ~FreeHost();
    FreeHost(const FreeHost&) = delete;
    FreeHost& operator=(const FreeHost&) = delete;

    HostTable table{};
    HostTable* host() { return &table; }

    // Entities in the list (host_FirstEntity order). The world is the first.
    Entity* world() { return &pool_[0].e; }
    Entity* add_entity(const char* classname);
    // flags 8, a client record, an inventory of its own, 100 health.
    Entity* add_player(const char* netname);
    std::size_t entity_count() const { return linked_; }
    ClientRecord* client_of(Entity* e) { return static_cast<ClientRecord*>(e->client); }
    static FreeEntity* of(Entity* e) { return reinterpret_cast<FreeEntity*>(e); }

    // The entity host_SpawnEntity handed out last, or null.
    Entity* last_spawned() const { return last_spawned_; }
    // Returns entities removed since the last call to the spawn pool and clears
    // the removed mark of list entities: the host's end of frame.
    void end_frame();

    // Scripted answers.
    TraceResult trace_answer{};  // every trace gets this (fraction 1: a miss)
    // With separate_sight, line-of-sight traces (mode 1) get sight_answer instead.
    bool separate_sight = false;
    TraceResult sight_answer{};
    int32_t contents = -1;
    // host_ModelFrameName answers these names, for every model index.
    void set_frames(const std::vector<std::string>& names);

    // Inventories by handle; items the plug-in handed over stay owned here.
    Inventory& inventory(int32_t handle) { return inventories_[handle]; }
    // Releases the items (and names) of one inventory and empties it.
    void clear_inventory(int32_t handle);

    Census census{};
    void clear_census() { census = Census{}; }

    // What the slots stored; read so nothing is optimised away.
    struct Last {
        const void* pointer = nullptr;
        int32_t value = 0;
        float coord = 0.0f;
        float point[3] = {};
    } last;

private:
    friend struct FreeSlots;
    std::vector<FreeEntity> pool_;  // fixed: pointers into it stay valid
    std::size_t used_ = 0;
    std::size_t linked_ = 0;
    FreeEntity* tail_ = nullptr;
    Entity* last_spawned_ = nullptr;
    std::vector<FreeEntity*> free_list_;
    std::vector<FreeEntity*> removed_;
    std::vector<Inventory> inventories_;
    struct FrameName {
        char text[kFrameNameBufferSize];
    };
    std::vector<FrameName> frames_;
    FreeEntity* take();
};

// The single host the slots write into (the plug-ins' slots carry no context).
FreeHost* current_host();

}  // namespace bench
