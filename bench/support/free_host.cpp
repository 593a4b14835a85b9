/*
 * Answers a plug-in's host calls from fixed data and keeps a tally of them, so that two runs of an
 * operation can be compared call for call. The constructor makes its host the current one and puts
 * the slot functions into its table. Those functions carry no context, so they reach their host
 * through one file-wide pointer, and a host must exist whenever a slot runs. Entities come from a
 * pool of fixed size. A removed one that had been spawned goes through the removed list to the
 * free list at the end of the frame, and later spawns take it from there.
 */
#include "free_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "host_slots.h"

namespace bench {

// Indexed by Slot, so the names must stay in the order of the enum; a swapped pair would mislabel
// the differences reported.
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

// Compares in three stages and reports only the first that differs: counts, then order, then
// argument values. Three traces against two give "TraceLine 3 vs 2", with further slots appended
// after a comma.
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
    // Reached with a difference still possible only when counts and order hash agree, so position
    // i stands for the same slot in both sequences and either one can name it.
    if (out.empty() && arguments && other.arguments) {
        for (size_t i = 0; i < sequence.size() && i < other.sequence.size(); ++i) {
            if (sequence[i].values == other.sequence[i].values) continue;
            std::snprintf(line, sizeof line, "call %zu (%s) with other argument values", i + 1,
                          kSlotNames[sequence[i].slot]);
            return line;
        }
    }
    return out;
}

namespace {
FreeHost* g_host = nullptr;
}  // namespace

FreeHost* current_host() { return g_host; }

// Argument values of one call, hashed as they come.
class Values {
public:
    explicit Values(bool on) : on_(on) {}
    Values& operator<<(uint64_t v) {
        // Xor, then multiply: the result depends on the order of the values as well as on the
        // values. When switched off the hash keeps its starting value.
        if (on_) h_ = (h_ ^ v) * 1099511628211ull;
        return *this;
    }
    Values& operator<<(int32_t v) {
        // Through uint32_t first, so a negative number is not sign-extended: -1 enters as
        // 0xFFFFFFFF.
        return *this << static_cast<uint64_t>(static_cast<uint32_t>(v));
    }
    // Hashes the bit pattern, not the number: 0.0f and -0.0f count as different, while a NaN
    // matches a NaN with the same bits.
    Values& operator<<(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return *this << static_cast<uint64_t>(bits);
    }
    Values& operator<<(const void* p) { return *this << reinterpret_cast<uintptr_t>(p); }
    Values& operator<<(const char* text) {
        // Leaves before the text is walked, so an unrecorded call does not pay for its length.
        if (!on_) return *this;
        if (text == nullptr) return *this << uint64_t{0};
        for (const char* c = text; *c != 0; ++c) *this << static_cast<uint64_t>(*c);
        // An end mark that no char converts to. It keeps "ab", "c" apart from "a", "bc", and an
        // empty text apart from a null one, which enters as 0.
        return *this << uint64_t{0x100};
    }
    Values& point(const float* p) { return *this << p[0] << p[1] << p[2]; }
    uint64_t value() const { return h_; }

private:
    bool on_;
    uint64_t h_ = 14695981039346656037ull;
};

// Each slot notes itself in the census, stores what it was given and returns.
struct FreeSlots {
    static void note(Slot s, const Values& v = Values(false)) {
        Census& c = g_host->census;
        ++c.calls[s];
        // The + 1 lets slot 0 leave a trace too: a first ConsolePrint turns 0 into 1. Multiplying
        // before adding makes the order count: with multiplier P, slots 0 then 1 give P + 2, slots
        // 1 then 0 give 2P + 1.
        c.order = c.order * 1099511628211ull + static_cast<uint64_t>(s) + 1;
        if (c.arguments) c.sequence.push_back({s, v.value()});
    }
    static Values values() { return Values(g_host->census.arguments); }
    // The text a printf-style call would print.
    static const char* formatted(const char* format, va_list args) {
        static char text[1024];
        // Formatting is done only when values are recorded; otherwise the bare format is passed on
        // and Values ignores it. The buffer is shared by all calls, so the text must be hashed
        // before the next one, and only its first 1023 characters count.
        if (!g_host->census.arguments || format == nullptr) return format;
        std::vsnprintf(text, sizeof text, format, args);
        return text;
    }
    static void point(const float* p) {
        g_host->last.point[0] = p[0];
        g_host->last.point[1] = p[1];
        g_host->last.point[2] = p[2];
    }

    static void ConsolePrint(const char* format, ...) {
        va_list args;
        va_start(args, format);
        note(kConsolePrint, values() << formatted(format, args));
        va_end(args);
        g_host->last.pointer = format;
    }
    static void PrecacheModel(const char* path) {
        note(kPrecacheModel, values() << path);
        g_host->last.pointer = path;
    }
    static void PrecacheSound(const char* path) {
        note(kPrecacheSound, values() << path);
        g_host->last.pointer = path;
    }
    static void RegisterFunction(const char* name, HostFunction) {
        // Only the name is recorded; the function pointer is neither hashed nor stored.
        note(kRegisterFunction, values() << name);
        g_host->last.pointer = name;
    }
    static void SetOrigin(Entity* e, float x, float y, float z) {
        note(kSetOrigin, values() << e << x << y << z);
        e->origin[0] = x;
        e->origin[1] = y;
        e->origin[2] = z;
    }
    static void SetModel(Entity* e, const char* path) {
        note(kSetModel, values() << e << path);
        e->model = path;
        // The same index for every path, as ModelFrameName answers from one list of names whatever
        // the index.
        e->model_index = 1;
    }
    static void TraceLine(const float* start, const float* end, int32_t mode, Entity* ignore,
                          TraceResult* result) {
        // The address of the result stays out of the values: two callers making the same trace may
        // keep their results in different places.
        note(kTraceLine, values().point(start).point(end) << mode << ignore);
        point(end);
        g_host->last.coord = start[0];
        g_host->last.value = mode;
        g_host->last.pointer = ignore;
        *result = mode == 1 && g_host->separate_sight ? g_host->sight_answer : g_host->trace_answer;
    }
    static int32_t PointContents(const float* p) {
        note(kPointContents, values().point(p));
        point(p);
        return g_host->contents;
    }
    static void RemoveEntity(Entity* e) {
        note(kRemoveEntity, values() << e);
        FreeEntity* fe = FreeHost::of(e);
        // The mark keeps an entity removed twice in a frame from being listed twice, which would
        // put it on the free list twice and give two spawns the same record.
        if (!fe->removed) g_host->removed_.push_back(fe);
        fe->removed = true;
    }
    static void SetSize(Entity* e, float x0, float y0, float z0, float x1, float y1, float z1) {
        note(kSetSize, values() << e << x0 << y0 << z0 << x1 << y1 << z1);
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
        note(kNextEntity, values() << e);
        // Only add_entity sets this link, so a walk never reaches spawned entities, and it still
        // passes list entities that have been removed.
        FreeEntity* next = FreeHost::of(e)->next;
        return next ? &next->e : nullptr;
    }
    static Entity* SpawnEntity() {
        note(kSpawnEntity);
        FreeEntity* fe;
        // Takes the most recently freed record first and draws on the pool only when none is free.
        if (!g_host->free_list_.empty()) {
            fe = g_host->free_list_.back();
            g_host->free_list_.pop_back();
        } else {
            fe = g_host->take();
        }
        // Resets the contract record alone; the host's own fields behind it are kept, apart from
        // the two marks set below.
        fe->e = Entity{};
        fe->e.next_think = -1.0f;
        fe->removed = false;
        fe->spawned = true;
        g_host->last_spawned_ = &fe->e;
        return &fe->e;
    }
    static void BroadcastPrint(const char* text) {
        note(kBroadcastPrint, values() << text);
        g_host->last.pointer = text;
    }
    static void ClientPrint(Entity* player, const char* format, ...) {
        va_list args;
        va_start(args, format);
        note(kClientPrint, values() << player << formatted(format, args));
        va_end(args);
        g_host->last.pointer = format;
        g_host->last.coord = player->origin[0];
    }
    static void Particles(const float* p, const float* direction, int32_t kind, int32_t count) {
        note(kParticles, values().point(p).point(direction) << kind << count);
        point(p);
        g_host->last.coord = direction[0];
        // A sum lets one field depend on both arguments; the number itself means nothing.
        g_host->last.value = kind + count;
    }
    static void Sound(Entity* e, int32_t channel, const char* path, int32_t volume, float att) {
        note(kSound, values() << e << channel << path << volume << att);
        g_host->last.pointer = path;
        g_host->last.value = channel + volume;
        g_host->last.coord = att + e->origin[0];
    }
    static void WriteByte(Entity* e, int32_t destination, int32_t value) {
        note(kWriteByte, values() << e << destination << value);
        g_host->last.value = destination + value;
    }
    static void WriteLong(Entity* e, int32_t destination, int32_t value) {
        note(kWriteLong, values() << e << destination << value);
        g_host->last.value = destination + value;
    }
    static void WriteCoord(Entity* e, int32_t destination, float value) {
        note(kWriteCoord, values() << e << destination << value);
        g_host->last.value = destination;
        g_host->last.coord = value;
    }
    static InventoryItem* InventoryFind(int32_t handle, const char* name) {
        note(kInventoryFind, values() << handle << name);
        // The handle is used as an index without a check, so it must come from add_player or be 0,
        // the entry made by the constructor.
        const Inventory& inv = g_host->inventories_[handle];
        for (int i = 0; i < inv.count; ++i)
            if (std::strcmp(inv.items[i]->name, name) == 0) return inv.items[i];
        return nullptr;
    }
    static int32_t InventoryAdd(int32_t handle, InventoryItem* item) {
        // Each run makes its own item: its name, not its address, says which it is.
        note(kInventoryAdd, values() << handle << (item != nullptr ? item->name : nullptr));
        Inventory& inv = g_host->inventories_[handle];
        // With all eight places taken the item is not stored, so clear_inventory will not release
        // it.
        if (inv.count == kInventorySlots) return 0;
        inv.items[inv.count++] = item;
        return 1;
    }
    static void RegisterItemIcon(const char* classname, const ItemIcon*, const char*) {
        note(kRegisterItemIcon, values() << classname);
        g_host->last.pointer = classname;
    }
    static int32_t ModelFrameName(int32_t model, int32_t frame, char* buffer) {
        note(kModelFrameName, values() << model << frame);
        // The 0 after the last name is what ends a caller's loop over the frames.
        if (frame < 0 || static_cast<std::size_t>(frame) >= g_host->frames_.size()) return 0;
        // Copies the whole fixed-size record, so the caller's buffer must hold
        // kFrameNameBufferSize bytes however short the name is.
        std::memcpy(buffer, g_host->frames_[frame].text, kFrameNameBufferSize);
        return 1;
    }
};

// One record more than asked for, for the world. List entities and spawned ones share the rest: a
// capacity of 10 with 4 players leaves 6 for spawning. Inventory 0 is made here, so players'
// handles start at 1.
FreeHost::FreeHost(std::size_t capacity) : pool_(capacity + 1), inventories_(1) {
    g_host = this;
    HostTable& t = table;
    t.multiplayer = 1.0f;
    t.time = 10.0f;
    t.hit_particle_kind = 1;
    t.touch_particle_kind = 2;
    frame::install_slots<FreeSlots>(t);

    trace_answer.fraction = 1.0f;
    // Room set aside now keeps the host's own lists from allocating during a counted run, up to 64
    // entries each.
    removed_.reserve(64);
    free_list_.reserve(64);
    // Must be the first entity taken, since world() is the first record of the pool.
    Entity* w = add_entity("worldspawn");
    w->solid = 4;
}

FreeHost::~FreeHost() {
    for (std::size_t h = 1; h < inventories_.size(); ++h) clear_inventory(static_cast<int32_t>(h));
    // A host built later may have become the current one; its slots must go on working when this
    // one is destroyed.
    if (g_host == this) g_host = nullptr;
}

FreeEntity* FreeHost::take() {
    // Stops the process instead of growing the pool, because growth would move the records and
    // break every Entity pointer already given out.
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
    // Appends at the tail, so a walk visits entities in the order they were added.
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
    // Read before the new inventory is appended, so the size is its index: 1 for the first player,
    // 2 for the second. Appending can move the inventories, so a reference from inventory() must
    // not be held across this call.
    p->inventory = static_cast<int32_t>(inventories_.size());
    inventories_.emplace_back();
    return p;
}

void FreeHost::end_frame() {
    for (FreeEntity* fe : removed_) {
        fe->removed = false;
        // Only here do spawned entities become available again, so a record removed during a frame
        // is not reused within it. List entities just lose their mark.
        if (fe->spawned) free_list_.push_back(fe);
    }
    removed_.clear();
}

void FreeHost::clear_inventory(int32_t handle) {
    Inventory& inv = inventories_[handle];
    for (int i = 0; i < inv.count; ++i) {
        // The name goes first, as it is reached through the item.
        frame::release(inv.items[i]->name);
        frame::release(inv.items[i]);
    }
    // Drops the released pointers, so clearing twice does no harm and the handle can be filled
    // again.
    inv = Inventory{};
}

void FreeHost::set_frames(const std::vector<std::string>& names) {
    // Replaces the earlier list and zeroes each record; a name too long for its buffer is cut and
    // still terminated.
    frames_.assign(names.size(), FrameName{});
    for (std::size_t i = 0; i < names.size(); ++i)
        std::snprintf(frames_[i].text, kFrameNameBufferSize, "%s", names[i].c_str());
}

}  // namespace bench
