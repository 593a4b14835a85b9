#include "free_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "host_slots.h"

namespace bench {

const char* const kSlotNames[kSlotCount] = {
    "ConsolePrint",  "PrecacheModel", "PrecacheSound",    "RegisterFunction", "SetOrigin",
    "SetModel",      "TraceLine",     "PointContents",    "RemoveEntity",     "SetSize",
    "FirstEntity",   "NextEntity",    "SpawnEntity",      "BroadcastPrint",   "ClientPrint",
    "Particles",     "Sound",         "WriteByte",        "WriteLong",        "WriteCoord",
    "InventoryFind", "InventoryAdd",  "RegisterItemIcon", "ModelFrameName",
};

uint64_t Census::total() const {
    uint64_t n = 0;
    for (uint64_t c : calls) n += c;
    return n;
}

std::string Census::difference(const Census& other) const {
    std::string out;
    char line[96];
    for (int s = 0; s < kSlotCount; ++s) {
        if (calls[s] == other.calls[s]) continue;
        std::snprintf(line, sizeof line, "%s%s %llu vs %llu", out.empty() ? "" : ", ",
                      kSlotNames[s], static_cast<unsigned long long>(calls[s]),
                      static_cast<unsigned long long>(other.calls[s]));
        out += line;
    }
    if (out.empty() && order != other.order) out = "same counts in another order";
    return out;
}

namespace {
FreeHost* g_host = nullptr;
}  // namespace

FreeHost* current_host() { return g_host; }

// Each slot notes itself in the census, stores what it was given and returns.
struct FreeSlots {
    static void note(Slot s) {
        Census& c = g_host->census;
        ++c.calls[s];
        c.order = c.order * 1099511628211ull + static_cast<uint64_t>(s) + 1;
    }
    static void point(const float* p) {
        g_host->last.point[0] = p[0];
        g_host->last.point[1] = p[1];
        g_host->last.point[2] = p[2];
    }

    static void ConsolePrint(const char* format, ...) {
        note(kConsolePrint);
        g_host->last.pointer = format;
    }
    static void PrecacheModel(const char* path) {
        note(kPrecacheModel);
        g_host->last.pointer = path;
    }
    static void PrecacheSound(const char* path) {
        note(kPrecacheSound);
        g_host->last.pointer = path;
    }
    static void RegisterFunction(const char* name, HostFunction) {
        note(kRegisterFunction);
        g_host->last.pointer = name;
    }
    static void SetOrigin(Entity* e, float x, float y, float z) {
        note(kSetOrigin);
        e->origin[0] = x;
        e->origin[1] = y;
        e->origin[2] = z;
    }
    static void SetModel(Entity* e, const char* path) {
        note(kSetModel);
        e->model = path;
        e->model_index = 1;
    }
    static void TraceLine(const float* start, const float* end, int32_t mode, Entity* ignore,
                          TraceResult* result) {
        note(kTraceLine);
        point(end);
        g_host->last.coord = start[0];
        g_host->last.value = mode;
        g_host->last.pointer = ignore;
        *result = g_host->trace_answer;
    }
    static int32_t PointContents(const float* p) {
        note(kPointContents);
        point(p);
        return g_host->contents;
    }
    static void RemoveEntity(Entity* e) {
        note(kRemoveEntity);
        FreeEntity* fe = FreeHost::of(e);
        if (!fe->removed) g_host->removed_.push_back(fe);
        fe->removed = true;
    }
    static void SetSize(Entity* e, float x0, float y0, float z0, float x1, float y1, float z1) {
        note(kSetSize);
        e->mins[0] = x0;
        e->mins[1] = y0;
        e->mins[2] = z0;
        e->maxs[0] = x1;
        e->maxs[1] = y1;
        e->maxs[2] = z1;
    }
    static Entity* FirstEntity() {
        note(kFirstEntity);
        return g_host->linked_ ? g_host->world() : nullptr;
    }
    static Entity* NextEntity(Entity* e) {
        note(kNextEntity);
        FreeEntity* next = FreeHost::of(e)->next;
        return next ? &next->e : nullptr;
    }
    static Entity* SpawnEntity() {
        note(kSpawnEntity);
        FreeEntity* fe;
        if (!g_host->free_list_.empty()) {
            fe = g_host->free_list_.back();
            g_host->free_list_.pop_back();
        } else {
            fe = g_host->take();
        }
        fe->e = Entity{};
        fe->e.next_think = -1.0f;
        fe->removed = false;
        fe->spawned = true;
        g_host->last_spawned_ = &fe->e;
        return &fe->e;
    }
    static void BroadcastPrint(const char* text) {
        note(kBroadcastPrint);
        g_host->last.pointer = text;
    }
    static void ClientPrint(Entity* player, const char* format, ...) {
        note(kClientPrint);
        g_host->last.pointer = format;
        g_host->last.coord = player->origin[0];
    }
    static void Particles(const float* p, const float* direction, int32_t kind, int32_t count) {
        note(kParticles);
        point(p);
        g_host->last.coord = direction[0];
        g_host->last.value = kind + count;
    }
    static void Sound(Entity* e, int32_t channel, const char* path, int32_t volume, float att) {
        note(kSound);
        g_host->last.pointer = path;
        g_host->last.value = channel + volume;
        g_host->last.coord = att + e->origin[0];
    }
    static void WriteByte(Entity*, int32_t destination, int32_t value) {
        note(kWriteByte);
        g_host->last.value = destination + value;
    }
    static void WriteLong(Entity*, int32_t destination, int32_t value) {
        note(kWriteLong);
        g_host->last.value = destination + value;
    }
    static void WriteCoord(Entity*, int32_t destination, float value) {
        note(kWriteCoord);
        g_host->last.value = destination;
        g_host->last.coord = value;
    }
    static InventoryItem* InventoryFind(int32_t handle, const char* name) {
        note(kInventoryFind);
        const Inventory& inv = g_host->inventories_[handle];
        for (int i = 0; i < inv.count; ++i)
            if (std::strcmp(inv.items[i]->name, name) == 0) return inv.items[i];
        return nullptr;
    }
    static int32_t InventoryAdd(int32_t handle, InventoryItem* item) {
        note(kInventoryAdd);
        Inventory& inv = g_host->inventories_[handle];
        if (inv.count == kInventorySlots) return 0;
        inv.items[inv.count++] = item;
        return 1;
    }
    static void RegisterItemIcon(const char* classname, const ItemIcon*, const char*) {
        note(kRegisterItemIcon);
        g_host->last.pointer = classname;
    }
    static int32_t ModelFrameName(int32_t, int32_t frame, char* buffer) {
        note(kModelFrameName);
        if (frame < 0 || static_cast<std::size_t>(frame) >= g_host->frames_.size()) return 0;
        std::memcpy(buffer, g_host->frames_[frame].text, kFrameNameBufferSize);
        return 1;
    }
};

FreeHost::FreeHost(std::size_t capacity) : pool_(capacity + 1), inventories_(1) {
    g_host = this;
    HostTable& t = table;
    t.multiplayer = 1.0f;
    t.time = 10.0f;
    t.hit_particle_kind = 1;
    t.touch_particle_kind = 2;
    frame::install_slots<FreeSlots>(t);

    trace_answer.fraction = 1.0f;
    removed_.reserve(64);
    free_list_.reserve(64);
    Entity* w = add_entity("worldspawn");
    w->solid = 4;
}

FreeHost::~FreeHost() {
    for (std::size_t h = 1; h < inventories_.size(); ++h) clear_inventory(static_cast<int32_t>(h));
    if (g_host == this) g_host = nullptr;
}

FreeEntity* FreeHost::take() {
    if (used_ == pool_.size()) {
        std::fprintf(stderr, "free host: more than %zu entities\n", pool_.size());
        std::abort();
    }
    return &pool_[used_++];
}

Entity* FreeHost::add_entity(const char* classname) {
    FreeEntity* fe = take();
    fe->e.classname = classname;
    fe->e.next_think = -1.0f;
    if (tail_) tail_->next = fe;
    tail_ = fe;
    ++linked_;
    return &fe->e;
}

Entity* FreeHost::add_player(const char* netname) {
    Entity* p = add_entity("player");
    p->netname = netname;
    p->flags = 8;
    p->health = 100.0f;
    p->takes_damage = 2.0f;
    p->solid = 3;
    p->client = &of(p)->client;
    p->inventory = static_cast<int32_t>(inventories_.size());
    inventories_.emplace_back();
    return p;
}

void FreeHost::end_frame() {
    for (FreeEntity* fe : removed_) {
        fe->removed = false;
        if (fe->spawned) free_list_.push_back(fe);
    }
    removed_.clear();
}

void FreeHost::clear_inventory(int32_t handle) {
    Inventory& inv = inventories_[handle];
    for (int i = 0; i < inv.count; ++i) {
        frame::release(inv.items[i]->name);
        frame::release(inv.items[i]);
    }
    inv = Inventory{};
}

void FreeHost::set_frames(const std::vector<std::string>& names) {
    frames_.assign(names.size(), FrameName{});
    for (std::size_t i = 0; i < names.size(); ++i)
        std::snprintf(frames_[i].text, kFrameNameBufferSize, "%s", names[i].c_str());
}

}  // namespace bench
