// A HostTable whose slots record every call in order and answer from a script,
// so a test reads "given these host answers, the plug-in made exactly these calls".
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host_contract.h"

namespace testing_host {

// One argument of a recorded call, kept both typed and as text.
struct Arg {
    enum Kind { kInt, kFloat, kString, kNull, kEntity, kPointer } kind = kInt;
    int64_t i = 0;
    double f = 0.0;
    std::string s;
    const void* p = nullptr;
};

struct Call {
    std::string slot;
    std::vector<Arg> args;
    // "host_Sound(e2, 1, "x.wav", 255, 1)": entities as e<id>, floats with %g.
    std::string text;
};

// An entity as this host keeps it: the contract record first, then host fields.
struct HostEntity {
    Entity e{};
    int id = 0;
    bool removed = false;
    ClientRecord client_record{};
};

class RecordingHost {
public:
    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    HostTable table{};
    HostTable* host() { return &table; }

    std::vector<Call> calls;
    std::vector<Call> calls_named(const std::string& slot) const;
    std::vector<std::string> texts_of(const std::string& slot) const;  // calls' text
    void clear_calls() { calls.clear(); }

    // Entities. The world (entity 0) exists from the start.
    Entity* world() { return &entities_.front()->e; }
    Entity* add_entity(const char* classname = "");
    // A player: flags 8, a client record, its own inventory, 100 health.
    Entity* add_player(const char* netname = "player");
    int id_of(const Entity* e) const;
    // "e<id>", the way an entity stands in a call's text.
    std::string text_of(const Entity* e) const;
    bool is_removed(const Entity* e) const;
    ClientRecord* client_of(Entity* e) { return static_cast<ClientRecord*>(e->client); }
    // Live (not removed) entities spawned through host_SpawnEntity.
    std::vector<Entity*> spawned() const;
    // Frees the memory of entities removed during the frame.
    void end_frame();

    // Runs due thinks in time order until `until`, setting time to each next_think.
    void run_thinks_until(float until);

    // Scripted answers.
    std::deque<TraceResult> trace_answers;  // used in order; then trace_fn; then a miss
    std::function<void(const float*, const float*, int32_t, Entity*, TraceResult*)> trace_fn;
    std::function<int32_t(const float*)> contents_fn;  // default: -1 (empty)
    int spawn_failures = 0;  // the next N host_SpawnEntity calls yield null
    bool inventory_refuses = false;
    std::map<std::string, std::vector<std::string>> model_frames;  // path -> frame names
    // Makes host_ModelFrameName fill the whole buffer without a terminator.
    bool frame_names_unterminated = false;

    // Inventories (by handle) and what the host was handed.
    std::map<int32_t, std::vector<InventoryItem*>> inventories;
    InventoryItem* find_item(const Entity* player, const char* name);
    std::map<std::string, HostFunction> functions;
    struct Icon {
        std::string classname;
        const ItemIcon* icon;
        std::string model;
    };
    std::vector<Icon> icons;
    std::map<int32_t, std::string> model_paths;  // model_index -> path

    // A trace result that struck `hit` at `end` after `fraction` of the line.
    static TraceResult hit(Entity* hit, const float end[3], float fraction = 0.5f);
    static TraceResult miss(const float end[3]);

    static RecordingHost* current();

private:
    friend struct Slots;
    std::vector<std::unique_ptr<HostEntity>> entities_;
    std::vector<std::unique_ptr<HostEntity>> graveyard_;
    int next_id_ = 0;
    int next_inventory_ = 1;
    int32_t next_model_index_ = 1;
    HostEntity* new_entity();
    HostEntity* find(const Entity* e) const;
    void record(const std::string& slot, std::vector<Arg> args);
    Arg entity_arg(const Entity* e) const;
};

Arg int_arg(int64_t v);
Arg float_arg(double v);
Arg string_arg(const char* s);

}  // namespace testing_host
