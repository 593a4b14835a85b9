/*
 * Plays the game host for a plug-in: it supplies the function table, owns entities and accepted
 * items, moves time, and aborts when a rule of the contract is broken. Slots holds the table's
 * functions, which reach the one current FuzzHost through g_current. Calls into the plug-in run
 * between enter and leave, and the outermost leave checks the state and delivers waiting death
 * messages. advance makes frames of thinks, movement, touches and end_frame, or lets coast pass
 * through frames that need no plug-in call. Removed entities are only flagged until end_frame
 * frees them.
 */
#include "fuzz_host.h"

#include "test_table.h"

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_HOST_KNOWS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The test is
// nested because a compiler without __has_feature could not parse its use in the same condition.
#define FUZZ_HOST_KNOWS_HEAP 1
#endif
#endif
#ifdef FUZZ_HOST_KNOWS_HEAP
// The sanitizer runtime's own answer: is `p` a live heap block? (Declared
// here because not every compiler ships the header that declares it.)
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" void __asan_poison_memory_region(const volatile void* p, size_t size);
extern "C" void __asan_unpoison_memory_region(const volatile void* p, size_t size);
#endif

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace fuzzing {

namespace {

// Set by the constructor and cleared by the destructor only if it still names that host, so a
// newer host is not cut off when an older one goes.
FuzzHost* g_current = nullptr;

// Texts to players and the console fit the 80-character buffer.
constexpr size_t kMaxText = 79;
// Coordinates and speeds stay in a range a real level has, so nothing the
// plug-in derives from them overflows a float-to-int conversion.
constexpr float kWorldExtent = 8192.0f;
constexpr float kMaxSpeed = 4000.0f;
constexpr float kGravity = 800.0f;
constexpr size_t kListRoom = 256;
// While nothing moves, a frame lasts until the next think of the plug-in is
// due, up to this long: shorter frames would only repeat the last one's
// touches. Touches of entities that overlap still come once a frame.
constexpr float kLongestQuietFrame = 1.0f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Movetypes 6 and 10 fall; players and creatures fall whatever their movetype.
FUZZ_HOST_OWN_DATA bool falls(const HostEntity* he) {
    const int32_t m = he->e.movetype;
    return m == 6 || m == 10 || he->kind == Kind::kPlayer || he->kind == Kind::kCreature;
}

// Moved by the host's physics, and not lying still: on the floor when it
// falls, anywhere otherwise.
FUZZ_HOST_OWN_DATA inline bool in_motion(const HostEntity* he) {
    const Entity& e = he->e;
    const bool faller = falls(he);
    // Movetypes 5 and 9 fly without gravity. Anything else that does not fall is left where it is,
    // even if its velocity is not zero.
    if (!faller && e.movetype != 5 && e.movetype != 9) return false;
    const bool still = e.velocity[0] == 0.0f && e.velocity[1] == 0.0f && e.velocity[2] == 0.0f;
    // The exact comparison with 0 works because fall_and_slide sets a landed entity to exactly
    // that height. A faller at rest at height 12 is in motion; at height 0 it lies still.
    return !still || (faller && e.origin[2] != 0.0f);
}

// The host remembers a plug-in's record without keeping it reachable, so a
// record the plug-in forgets is still a leak the leak checker reports.
constexpr uintptr_t kMask = static_cast<uintptr_t>(0xA5A5A5A5A5A5A5A5ull);
// XOR with a fixed pattern undoes itself, so unmask(mask(p)) is p again.
FUZZ_HOST_OWN_DATA uintptr_t mask(const void* p) { return reinterpret_cast<uintptr_t>(p) ^ kMask; }
FUZZ_HOST_OWN_DATA const void* unmask(uintptr_t v) {
    return reinterpret_cast<const void*>(v ^ kMask);
}

// Whether a block is a live heap allocation is known only under the address
// sanitizer; elsewhere (unit tests of this host) the record checks pass.
#ifdef FUZZ_HOST_KNOWS_HEAP
FUZZ_HOST_OWN_DATA bool allocated(const void* p) { return __sanitizer_get_ownership(p) != 0; }
FUZZ_HOST_OWN_DATA bool released(const void* p) { return !allocated(p); }
#else
// In this build allocated and released both answer true for the same pointer, so neither may be
// read as the negation of the other.
FUZZ_HOST_OWN_DATA bool allocated(const void*) { return true; }
FUZZ_HOST_OWN_DATA bool released(const void*) { return true; }
#endif

// Entities live in blocks the host keeps from input to input, so an entity
// costs no allocation. A freed one is poisoned, so the plug-in touching it is
// still reported, and its place is taken again only after kQuietSlots other
// entities have gone: a pointer kept to a freed entity finds poison that long.
class EntityStore {
public:
    static EntityStore& get() {
        static EntityStore* store = new EntityStore;  // never destroyed: the blocks stay reachable
        return *store;
    }
    // Hands out the slot that has waited longest, and adds a block first while no more than
    // kQuietSlots wait. Starting empty, each take adds 512 slots and uses one, so with nothing
    // given back the first 33 takes all grow the store.
    HostEntity* take() {
        if (count_ <= kQuietSlots) grow();
        void* slot = ring_[first_];
        first_ = (first_ + 1) % ring_.size();
        --count_;
        // The constructor writes into the slot, so the poison has to come off first.
        set_poison(slot, false);
        return new (slot) HostEntity;
    }
    // The order matters: the destructor still reads the entity, so poisoning comes after it. The
    // slot then joins the end of the queue, wrapping round: with a ring of 1024, first_ at 1000
    // and 100 waiting, it goes to position 76.
    void give(HostEntity* he) {
        he->~HostEntity();
        set_poison(he, true);
        ring_[(first_ + count_) % ring_.size()] = he;
        ++count_;
    }

private:
    static constexpr size_t kQuietSlots = 16384;
    static constexpr size_t kBlockSlots = 512;
    static void set_poison(void* slot, bool poisoned) {
#ifdef FUZZ_HOST_KNOWS_HEAP
        if (poisoned)
            __asan_poison_memory_region(slot, sizeof(HostEntity));
        else
            __asan_unpoison_memory_region(slot, sizeof(HostEntity));
#else
        (void)slot;
        (void)poisoned;
#endif
    }
    // A new block's slots queue behind the freed ones; the ring has room for
    // every slot, so giving one back never allocates.
    void grow() {
        // Raw storage: no HostEntity is constructed until take places one in a slot.
        auto* block = static_cast<HostEntity*>(::operator new(kBlockSlots * sizeof(HostEntity)));
        std::vector<HostEntity*> ring;
        ring.reserve(ring_.size() + kBlockSlots);
        // Copies the queue out in waiting order, so a wrapped ring becomes a straight one starting
        // at 0. With an empty ring count_ is 0 and the modulo by zero is not reached.
        for (size_t i = 0; i < count_; ++i) ring.push_back(ring_[(first_ + i) % ring_.size()]);
        for (size_t i = 0; i < kBlockSlots; ++i) {
            set_poison(block + i, true);
            ring.push_back(block + i);
        }
        // count_ is taken before the resize, which only adds null places. Those are room for slots
        // in use at present, to be filled as give returns them.
        count_ = ring.size();
        ring.resize(ring.capacity());
        ring_.swap(ring);
        first_ = 0;
    }
    std::vector<HostEntity*> ring_;  // slots not in use, oldest first, from first_ on
    size_t first_ = 0;
    size_t count_ = 0;
};

// Not-a-number becomes 0, since it is the one value unequal to itself; infinities end at the
// limit. With a limit of 8192, 9000 gives 8192 and -9000 gives -8192.
FUZZ_HOST_OWN_DATA float clamp(float v, float limit) {
    if (!(v == v)) return 0.0f;
    const float low = v < limit ? v : limit;  // std::min(limit, v)
    return low < -limit ? -limit : low;       // std::max(-limit, low)
}

// Reads at most 80 characters, so an unterminated text is not followed further. A text of 79
// passes with its terminator in the last place looked at; one of 80 fails.
void check_text(const char* text, const char* slot) {
    if (text == nullptr) FuzzHost::fail("null text", slot);
    for (size_t i = 0; i <= kMaxText; ++i)
        if (text[i] == '\0') return;
    FuzzHost::fail("text longer than 79 characters or unterminated", slot);
}

// The text as the host would print it, in a buffer of its own.
const char* vformat(const char* format, va_list args) {
    // Shared by all calls, so a result holds only until the next one. Longer output is cut to 1023
    // characters, still far beyond the limit that check_text applies.
    static char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

}  // namespace

// Linear probing from the home slot; kSlots must be a power of two for the mask to wrap. Keeping
// the table at most half full guarantees an empty slot, which is what ends the search in find.
// Keys are not checked for duplicates.
FUZZ_HOST_OWN_DATA void EntityIndex::insert(const Entity* e, HostEntity* he) {
    if (count_ + 1 > kSlots / 2) FuzzHost::fail("the host's entity index is full");
    size_t i = home(e);
    while (slots_[i].key != nullptr) i = (i + 1) & (kSlots - 1);
    slots_[i] = {e, he};
    ++count_;
}

// Compares addresses and reads nothing through e, so a pointer to a freed entity can be looked up.
// Null meets an empty slot, or passes over keys that cannot equal it, and gives null.
FUZZ_HOST_OWN_DATA HostEntity* EntityIndex::find(const Entity* e) const {
    for (size_t i = home(e); slots_[i].key != nullptr; i = (i + 1) & (kSlots - 1))
        if (slots_[i].key == e) return slots_[i].value;
    return nullptr;
}

// A key that is absent leaves the table unchanged. Simply emptying the slot would break the probe
// run and hide the keys stored behind it.
FUZZ_HOST_OWN_DATA void EntityIndex::erase(const Entity* e) {
    size_t i = home(e);
    while (slots_[i].key != e) {
        if (slots_[i].key == nullptr) return;
        i = (i + 1) & (kSlots - 1);
    }
    // Backward shift: later entries of the run move into the hole unless their
    // home lies after it, so every key stays reachable from its home slot.
    for (size_t j = (i + 1) & (kSlots - 1); slots_[j].key != nullptr; j = (j + 1) & (kSlots - 1)) {
        const size_t h = home(slots_[j].key);
        // The second form covers a run that wraps past the end. With the hole at 3 and an entry at
        // 5, home 4 stays, while homes 2 and 3 move. In a table of 8 with the hole at 6 and an
        // entry at 1, homes 7, 0 and 1 stay and 5 moves.
        const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = {};
    --count_;
}

// A path that fits with its terminator is kept inside the Model; a longer one goes to long_path. A
// non-empty long_path is how the comparison later knows which of the two to read.
FuzzHost::Model FuzzHost::Model::named(const char* path, size_t first_frame) {
    Model m;
    const size_t length = std::strlen(path);
    if (length < sizeof m.path)
        std::memcpy(m.path, path, length + 1);
    else
        m.long_path = path;
    m.first_frame = first_frame;
    return m;
}

bool FuzzHost::Model::is(const char* other) const {
    return std::strcmp(long_path.empty() ? path : long_path.c_str(), other) == 0;
}

FuzzHost* FuzzHost::current() { return g_current; }

#ifdef FUZZ_HOST_KNOWS_HEAP
bool FuzzHost::knows_heap() { return true; }
#else
bool FuzzHost::knows_heap() { return false; }
#endif

// Does not return, and callers rely on that: after a failed check they go on as if the rule held.
// The abort is what makes the fuzzer record the input.
void FuzzHost::fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\n*** fuzz host: contract broken: %s%s%s\n", what,
                 detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// The C slots reach the host through the one current instance.
struct Slots {
    static FuzzHost& h() { return *g_current; }

    // Compares pointers, not text, so a constant that happens to read like a player's name passes.
    // Removed entities still in the list are compared too.
    FUZZ_HOST_OWN_DATA static void format_is_constant(const char* format, const char* slot) {
        if (format == nullptr) FuzzHost::fail("null format", slot);
        const std::vector<HostEntity*>& list = h().list_;
        HostEntity* const* const all = list.data();
        const size_t count = list.size();
        for (size_t i = 0; i < count; ++i)
            if (all[i]->e.netname != nullptr && format == all[i]->e.netname)
                FuzzHost::fail("a player's name used as a format", slot);
    }

    // The text as the host would show it must fit the plug-ins' buffer.
    static void check_formatted(const char* slot, const char* format, va_list args) {
        // Checked before formatting: a name with conversions in it would make vsnprintf fetch
        // arguments that were not passed.
        format_is_constant(format, slot);
        check_text(vformat(format, args), slot);
    }

    static void ConsolePrint(const char* format, ...) {
        va_list args;
        va_start(args, format);
        check_formatted("host_ConsolePrint", format, args);
        va_end(args);
    }
    static void PrecacheModel(const char* path) { (void)std::strlen(path); }
    static void PrecacheSound(const char* path) { (void)std::strlen(path); }
    // When the name is already registered its function is replaced, so loading the plug-in again
    // does not add a second entry for the fuzzer to pick.
    static void RegisterFunction(const char* name, HostFunction function) {
        if (name == nullptr || function == nullptr)
            FuzzHost::fail("null registration", "host_RegisterFunction");
        auto& fs = h().functions;
        for (auto& [n, f] : fs)
            if (n == name) {
                f = function;
                return;
            }
        fs.emplace_back(name, function);
    }
    // Accepts an entity already flagged as removed, since it stays in the index until the frame
    // ends; the slots that use check_entity_pointer share this.
    static void SetOrigin(Entity* e, float x, float y, float z) {
        h().check_entity_pointer(e, "host_SetOrigin");
        e->origin[0] = clamp(x, kWorldExtent);
        e->origin[1] = clamp(y, kWorldExtent);
        e->origin[2] = clamp(z, kWorldExtent);
        FuzzHost::refresh_bounds(e);
    }
    // Model indices start at 1 and 0 means no model. The first use of a path draws its frame names
    // from the answer source; later uses find the same model and draw nothing. The entity keeps
    // the caller's pointer, not a copy of the path.
    static void SetModel(Entity* e, const char* path) {
        FuzzHost& host = h();
        host.check_entity_pointer(e, "host_SetModel");
        int32_t index = 0;
        if (path != nullptr) {
            std::vector<FuzzHost::Model>& models = host.models_;
            auto it = std::find_if(models.begin(), models.end(),
                                   [path](const FuzzHost::Model& m) { return m.is(path); });
            if (it == models.end()) {
                // All models share frame_names_, so a model records where its own names begin. The
                // size has to be read before any of them is added.
                models.push_back(FuzzHost::Model::named(path, host.frame_names_.size()));
                // push_back may have moved the vector, which would leave the earlier iterator
                // invalid.
                it = models.end() - 1;
                // Frame names of the new model, chosen by the input.
                static const char* const kPrefixes[] = {"ready",  "shoot", "gshoot", "gready",
                                                        "change", "Shoot", "shootx", "READY"};
                static const char* const kSuffixes[] = {"10000", "a2", nullptr, "", "99999999999"};
                it->frame_count = host.answers_.next(24);
                for (size_t i = 0; i < it->frame_count; ++i) {
                    FuzzHost::FrameName name{};
                    // Does not check for room: FrameName::text must hold the longest prefix
                    // together with the longest suffix or the fill. Anyone lengthening a table has
                    // to keep that true.
                    const auto append = [&name](const char* text, size_t length) {
                        std::memcpy(name.text + name.size, text, length);
                        name.size += length;
                    };
                    const char* prefix = kPrefixes[host.answers_.next(8)];
                    append(prefix, std::strlen(prefix));
                    // Of the eight styles, 2 fills the buffer, 0, 1, 3 and 4 index the suffix
                    // table, and 5 to 7 append a number from 0 to 11. The null in the suffix table
                    // stands at 2, which is not looked up.
                    const uint32_t style = host.answers_.next(8);
                    if (style == 2) {
                        static const char kFill[] =
                            "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";
                        append(kFill, sizeof kFill - 1);  // fills the buffer
                    } else if (style < 5) {
                        append(kSuffixes[style], std::strlen(kSuffixes[style]));
                    } else {
                        char number[4];
                        const auto [end, error] =
                            std::to_chars(number, number + sizeof number, host.answers_.next(12));
                        (void)error;
                        append(number, static_cast<size_t>(end - number));
                    }
                    host.frame_names_.push_back(name);
                }
            }
            index = static_cast<int32_t>(it - models.begin()) + 1;
        }
        e->model = path;
        e->model_index = index;
    }
    static void TraceLine(const float* start, const float* end, int32_t mode, Entity* ignore,
                          TraceResult* result) {
        FuzzHost& host = h();
        host.check_entity_pointer(ignore, "host_TraceLine", true);
        if (mode != 0 && mode != 1) FuzzHost::fail("trace mode other than 0 and 1");
        std::memset(result, 0, sizeof *result);
        // 0 leaves the line clear, 1 strikes the world, and 2 or 3 try a live entity. If that
        // entity is the ignored one, or is not solid 4 in mode 1, the line stays clear and no
        // other is drawn.
        const uint32_t pick = host.answers_.next(4);
        float fraction = 1.0f;
        Entity* hit = nullptr;
        if (pick == 1) {
            fraction = host.answers_.unit();
            hit = &host.list_.front()->e;  // level geometry is the world
        } else if (pick >= 2) {
            const std::vector<HostEntity*>& candidates = host.live_now();
            HostEntity* he =
                candidates[host.answers_.next(static_cast<uint32_t>(candidates.size()))];
            if (&he->e != ignore && (mode == 0 || he->e.solid == 4)) {
                fraction = host.answers_.unit();
                hit = &he->e;
            }
        }
        // Every struck line names a real entity; a clear one names none.
        if (fraction >= 1.0f) {
            // A drawn fraction of 1 also counts as a clear line, so the entity chosen for it is
            // dropped.
            fraction = 1.0f;
            hit = nullptr;
        } else if (hit == nullptr) {
            hit = &host.list_.front()->e;
        }
        // The end point lies at that share of the line: from 0 to 100 with a fraction of 0.25 it
        // is 25.
        result->fraction = fraction;
        for (int i = 0; i < 3; ++i)
            result->end_position[i] =
                clamp(start[i] + (end[i] - start[i]) * fraction, kWorldExtent);
        result->hit_entity = hit;
    }
    static int32_t PointContents(const float* point) {
        (void)point[2];
        static const int32_t kContents[] = {-1, -1, -2, -3, -4, -5};
        return kContents[h().answers_.next(6)];
    }
    // Only flags the entity, so pointers to it stay readable for the rest of the frame.
    // removed_count_ has to match the flags, because live_now and end_frame skip their work when
    // it is 0.
    static void RemoveEntity(Entity* e) {
        FuzzHost& host = h();
        host.check_entity_pointer(e, "host_RemoveEntity");
        HostEntity* he = host.find(e);
        if (he->kind == Kind::kWorld) FuzzHost::fail("the world removed");
        if (he->removed) FuzzHost::fail("an entity removed twice", std::to_string(he->id));
        he->removed = true;
        ++host.removed_count_;
    }
    static void SetSize(Entity* e, float ax, float ay, float az, float bx, float by, float bz) {
        h().check_entity_pointer(e, "host_SetSize");
        const float lo[3] = {ax, ay, az};
        const float hi[3] = {bx, by, bz};
        for (int i = 0; i < 3; ++i) {
            e->mins[i] = clamp(lo[i], kWorldExtent);
            e->maxs[i] = clamp(hi[i], kWorldExtent);
        }
        FuzzHost::refresh_bounds(e);
    }
    static Entity* FirstEntity() { return &h().list_.front()->e; }
    // The position comes from index, which new_entity and end_frame keep equal to the place in
    // list_; a stale one would skip or repeat entities.
    static Entity* NextEntity(Entity* e) {
        FuzzHost& host = h();
        host.check_entity_pointer(e, "host_NextEntity");
        // Removed entities stay in the list until the frame ends.
        const size_t next = host.find(e)->index + 1;
        return next < host.list_.size() ? &host.list_[next]->e : nullptr;
    }
    // Returns null while injected failures last or when the list is full. Entities removed in this
    // frame still count against the limit. A success may move the list's storage, so loops that
    // call the plug-in read it again.
    static Entity* SpawnEntity() {
        FuzzHost& host = h();
        if (host.spawn_failures > 0) {
            --host.spawn_failures;
            return nullptr;
        }
        if (host.list_.size() >= host.entity_limit) return nullptr;
        return &host.new_entity(Kind::kSpawned)->e;
    }
    static void BroadcastPrint(const char* text) { check_text(text, "host_BroadcastPrint"); }
    static void ClientPrint(Entity* player, const char* format, ...) {
        h().check_entity_pointer(player, "host_ClientPrint");
        va_list args;
        va_start(args, format);
        check_formatted("host_ClientPrint", format, args);
        va_end(args);
    }
    static void Particles(const float* point, const float* direction, int32_t, int32_t) {
        (void)(point[2] + direction[2]);
    }
    static void Sound(Entity* e, int32_t, const char* path, int32_t, float) {
        h().check_entity_pointer(e, "host_Sound");
        (void)std::strlen(path);
    }
    static void write(Entity* e, int32_t destination, const char* slot) {
        h().check_entity_pointer(e, slot);
        if (destination < 0 || destination > 2) FuzzHost::fail("unknown destination", slot);
    }
    static void WriteByte(Entity* e, int32_t d, int32_t) { write(e, d, "host_WriteByte"); }
    static void WriteLong(Entity* e, int32_t d, int32_t) { write(e, d, "host_WriteLong"); }
    static void WriteCoord(Entity* e, int32_t d, float) { write(e, d, "host_WriteCoord"); }
    static InventoryItem* InventoryFind(int32_t inventory, const char* name) {
        FuzzHost& host = h();
        (void)std::strlen(name);
        for (const FuzzHost::HeldItem& held : host.held_)
            if (held.info.inventory == inventory && held.item->name != nullptr &&
                std::strcmp(held.item->name, name) == 0)
                return held.item;
        return nullptr;
    }
    // Returns 1 when the host takes the item over and 0 when it refuses. After a refusal the host
    // keeps no pointer to the item.
    static int32_t InventoryAdd(int32_t inventory, InventoryItem* item) {
        FuzzHost& host = h();
        if (item == nullptr) FuzzHost::fail("null item", "host_InventoryAdd");
        if (host.held(item) != nullptr) FuzzHost::fail("an item added twice");
        if (item->name == nullptr) FuzzHost::fail("an item without a name");
        // The host later passes both to std::free, which accepts only blocks from the C heap.
        if (!allocated(item) || !allocated(item->name))
            FuzzHost::fail("an item or its name is not a heap block");
        if (host.inventory_refusals > 0) {
            --host.inventory_refusals;
            return 0;
        }
        ItemInfo info;
        // The plug-in's own handler is saved here because the field in the item is overwritten
        // with the trampoline further down.
        info.message = item->message;
        info.inventory = inventory;
        info.has_count = host.items_have_count_ && std::strncmp(item->name, "ammo_", 5) == 0;
        if (info.has_count) {
            // Only an item known to have the longer layout may be read as a QuarnelItem; in a
            // plain one the count would lie past the end.
            info.count = reinterpret_cast<QuarnelItem*>(item)->count;
            ++host.count_items_;
        }
        host.held_.push_back({item, info});
        // Every message to the item now passes the host, so a count change
        // outside one is seen.
        if (item->message != nullptr) item->message = FuzzHost::message_trampoline;
        return 1;
    }
    static void RegisterItemIcon(const char* classname, const ItemIcon* icon, const char* model) {
        (void)std::strlen(classname);
        (void)std::strlen(model);
        if (icon->width != kItemIconSide || icon->height != kItemIconSide)
            FuzzHost::fail("icon of the wrong size");
        (void)icon->pixels[sizeof icon->pixels - 1];
    }
    static int32_t ModelFrameName(int32_t model_index, int32_t frame, char* buffer) {
        FuzzHost& host = h();
        if (model_index < 1 || static_cast<size_t>(model_index) > host.models_.size()) return 0;
        const FuzzHost::Model& model = host.models_[static_cast<size_t>(model_index) - 1];
        if (frame < 0 || static_cast<size_t>(frame) >= model.frame_count) return 0;
        const FuzzHost::FrameName& name =
            host.frame_names_[model.first_frame + static_cast<size_t>(frame)];
        // A name as long as the buffer arrives without its terminator; the
        // rest of the buffer is zero, as the name's record is past its end.
        std::memcpy(buffer, name.text, kFrameNameBufferSize);
        return 1;
    }
};

namespace {

// Storage of the host's lists between inputs, per element type and slot.
template <typename T>
std::vector<T>& spare(int slot) {
    // One set of spare lists for each element type, alive between hosts. Two lists of the same
    // type need different slots, or the second swap would take back what the first had just
    // stored.
    static std::vector<T> spares[6];
    return spares[slot];
}

template <typename T>
void borrow(std::vector<T>& list, int slot) {
    // The swap brings in the storage kept from the last host; the reserve matters only for a list
    // that has not yet reached that room.
    list.swap(spare<T>(slot));
    list.clear();
    if (list.capacity() < kListRoom) list.reserve(kListRoom);
}

template <typename T>
void give_back(std::vector<T>& list, int slot) {
    // Cleared before the swap, so the elements are destroyed now while the capacity is kept.
    list.clear();
    list.swap(spare<T>(slot));
}

}  // namespace

template <typename Hand>
void FuzzHost::lists(Hand hand) {
    // The single table of slots, used for both borrowing and giving back so the two cannot
    // disagree. The lists of HostEntity pointers take slots 0 to 5; each other list has an element
    // type of its own and can use 0. One more list of HostEntity pointers would need a larger
    // array in spare.
    hand(list_, 0);
    hand(live_buffer_, 1);
    hand(actors_buffer_, 2);
    hand(touchers_buffer_, 3);
    hand(creatures_buffer_, 4);
    hand(motions_buffer_, 0);
    hand(movers_buffer_, 5);
    hand(actor_boxes_, 0);
    hand(driven_buffer_, 0);
    hand(recent_touches_, 0);
    hand(held_, 0);
    hand(items_buffer_, 0);
    hand(functions, 0);
    hand(models_, 0);
    hand(frame_names_, 0);
}

FuzzHost::FuzzHost(AnswerSource& answers, bool items_have_count)
    : answers_(answers), items_have_count_(items_have_count) {
    g_current = this;
    table = testing_host::make_table<Slots>();
    // The lists start with the room the last input's host left them, so a
    // run of inputs allocates them about once.
    lists([](auto& list, int slot) { borrow(list, slot); });

    // Has to follow the borrowing, which clears the lists, and precede every other entity:
    // list_.front() is taken to be the world throughout.
    HostEntity* world = new_entity(Kind::kWorld);
    world->classname = "worldspawn";
    // Points into the host's own string, so it must be set again whenever that string is assigned.
    world->e.classname = world->classname.c_str();
    world->e.solid = 4;
}

// Entities go first, because free_entity searches held_ and releases the items of players and
// creatures. The loop after it frees items whose inventory number belonged to no such entity.
FuzzHost::~FuzzHost() {
    for (HostEntity* he : list_) free_entity(he);
    // The host owns every item it accepted, and with it the item's name.
    for (const HeldItem& held : held_) {
        std::free(held.item->name);
        std::free(held.item);
    }
    lists([](auto& list, int slot) { give_back(list, slot); });
    if (g_current == this) g_current = nullptr;
}

HostEntity* FuzzHost::new_entity(Kind kind) {
    HostEntity* he = EntityStore::get().take();
    he->id = next_id_++;
    he->kind = kind;
    he->e.classname = "";
    he->e.gravity = 1.0f;
    // A negative time means that no think is scheduled; run_thinks and survey both skip it.
    he->e.next_think = -1.0f;
    he->index = list_.size();
    list_.push_back(he);
    by_pointer_.insert(&he->e, he);
    return he;
}

// Takes the entity out of the index but not out of list_; each caller must drop it there. Items
// are matched by inventory number, so they go with their player. client_record is the host's own
// allocation, while a record the plug-in hung on a spawned entity is not freed here.
void FuzzHost::free_entity(HostEntity* he) {
    by_pointer_.erase(&he->e);
    // The parties of the last damage are the host's to forget.
    if (table.damage_attacker == &he->e) table.damage_attacker = nullptr;
    if (table.damage_inflictor == &he->e) table.damage_inflictor = nullptr;
    if (he->kind == Kind::kPlayer || he->kind == Kind::kCreature) {
        // Makes every remembered weapon_seen out of date, so check_links looks the weapons up
        // again.
        ++items_left_;
        const int32_t inventory = he->e.inventory;
        held_.erase(std::remove_if(held_.begin(), held_.end(),
                                   [this, inventory](const HeldItem& held) {
                                       // The predicate frees as it goes. std::remove_if applies it
                                       // exactly once to each element, so no item is freed twice
                                       // or counted down twice.
                                       if (held.info.inventory != inventory) return false;
                                       if (held.info.has_count) --count_items_;
                                       std::free(held.item->name);
                                       std::free(held.item);
                                       return true;
                                   }),
                    held_.end());
    }
    delete he->client_record;
    EntityStore::get().give(he);
}

FUZZ_HOST_OWN_DATA void FuzzHost::refresh_bounds(Entity* e) {
    for (int i = 0; i < 3; ++i) {
        e->absmin[i] = e->origin[i] + e->mins[i];
        e->absmax[i] = e->origin[i] + e->maxs[i];
    }
}

Entity* FuzzHost::add_player(const std::string& netname, int32_t flags, bool with_client) {
    HostEntity* he = new_entity(Kind::kPlayer);
    Entity& e = he->e;
    he->classname = "player";
    he->netname = netname;
    e.classname = he->classname.c_str();
    e.netname = he->netname.c_str();
    e.flags = flags;
    e.health = 100.0f;
    e.takes_damage = 2.0f;
    e.solid = 3;
    // A fresh number for each player or creature, so no two of them share items.
    e.inventory = next_inventory_++;
    if (with_client) {
        he->client_record = new ClientRecord{};
        e.client = he->client_record;
    }
    // Gives a box 32 wide and 56 high around the origin, from 24 below it to 32 above.
    e.mins[0] = e.mins[1] = -16.0f;
    e.mins[2] = -24.0f;
    e.maxs[0] = e.maxs[1] = 16.0f;
    e.maxs[2] = 32.0f;
    e.die = die_slot;
    refresh_bounds(&e);
    return &e;
}

// Built as a player and then altered, so it shares the box, the die slot and an inventory number.
// The name pointer becomes null, which also takes it out of the format check.
Entity* FuzzHost::add_creature(int32_t flags, bool with_client, bool removes_itself_on_die) {
    Entity* e = add_player("", flags, with_client);
    HostEntity* he = find(e);
    he->kind = Kind::kCreature;
    he->classname = "monster_dog";
    he->netname.clear();
    // Assigning the string may have moved its characters, so the pointer is taken again.
    e->classname = he->classname.c_str();
    e->netname = nullptr;
    he->removes_itself_on_die = removes_itself_on_die;
    e->think = creature_think;
    e->next_think = table.time + 0.1f;
    return e;
}

Entity* FuzzHost::add_thing(const char* classname, int32_t movetype, int32_t solid,
                            float takes_damage) {
    HostEntity* he = new_entity(Kind::kThing);
    he->classname = classname;
    he->e.classname = he->classname.c_str();
    he->e.movetype = movetype;
    he->e.solid = solid;
    he->e.takes_damage = takes_damage;
    he->e.health = 50.0f;
    for (int i = 0; i < 3; ++i) {
        he->e.mins[i] = -32.0f;
        he->e.maxs[i] = 32.0f;
    }
    refresh_bounds(&he->e);
    return &he->e;
}

Entity* FuzzHost::add_placed(const char* classname) {
    HostEntity* he = new_entity(Kind::kPlaced);
    he->classname = classname;
    he->e.classname = he->classname.c_str();
    return &he->e;
}

namespace {
void foreign_fire(void*, HostTable*, Entity*) {}
int32_t foreign_message(HostTable*, InventoryItem*, const char*, void*) { return 0; }
}  // namespace

// Goes past InventoryAdd, so neither refusals nor the trampoline apply and the item keeps its own
// handler. It still enters held_ under the player's inventory and is freed with the player, which
// is why it comes from calloc and malloc.
void FuzzHost::give_foreign_weapon(Entity* player) {
    if (!is_live(player)) return;
    auto* item = static_cast<InventoryItem*>(std::calloc(1, sizeof(InventoryItem)));
    const char name[] = "weapon_other";
    item->name = static_cast<char*>(std::malloc(sizeof name));
    std::memcpy(item->name, name, sizeof name);
    item->use = foreign_fire;
    item->message = foreign_message;
    ItemInfo info;
    info.message = foreign_message;
    info.inventory = player->inventory;
    held_.push_back({item, info});
    player->current_weapon = item;
}

// Removal by the host rather than the plug-in, so null, repeated or unsuitable entities are
// ignored instead of failing.
void FuzzHost::remove_placed(Entity* e) {
    HostEntity* he = find(e);
    if (he == nullptr || he->removed || he->kind == Kind::kWorld || he->kind == Kind::kSpawned)
        return;
    he->removed = true;
    ++removed_count_;
    // Spawned entities that outlive their owner must see null, not a pointer to a block freed at
    // the end of the frame. check would otherwise fail on an owner it does not know.
    for (HostEntity* other : list_)
        if (other->e.owner == e) other->e.owner = nullptr;
    if (table.damage_attacker == e) table.damage_attacker = nullptr;
    if (table.damage_inflictor == e) table.damage_inflictor = nullptr;
}

std::vector<HostEntity*> FuzzHost::live() const {
    std::vector<HostEntity*> out;
    for (HostEntity* he : list_)
        if (!he->removed) out.push_back(he);
    return out;
}

// With nothing removed this is list_ itself, otherwise a shared buffer filled anew. Either way the
// reference holds only until the next call or the next change to the list.
FUZZ_HOST_OWN_DATA const std::vector<HostEntity*>& FuzzHost::live_now() {
    if (removed_count_ == 0) return list_;
    live_buffer_.resize(list_.size());
    HostEntity* const* const all = list_.data();
    HostEntity** const live = live_buffer_.data();
    const size_t count = list_.size();
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (!all[i]->removed) live[kept++] = all[i];
    live_buffer_.resize(kept);
    return live_buffer_;
}

const std::vector<InventoryItem*>& FuzzHost::all_items_now() {
    items_buffer_.clear();
    for (const HeldItem& h : held_) items_buffer_.push_back(h.item);
    return items_buffer_;
}

FUZZ_HOST_OWN_DATA HostEntity* FuzzHost::find(const Entity* e) const { return by_pointer_.find(e); }

// False for null and for freed entities, found out by address alone, so event code may pass on any
// pointer it has kept.
FUZZ_HOST_OWN_DATA bool FuzzHost::is_live(const Entity* e) const {
    const HostEntity* he = find(e);
    return he != nullptr && !he->removed;
}

FUZZ_HOST_OWN_DATA void FuzzHost::check_entity_pointer(const Entity* e, const char* slot,
                                                       bool allow_null) const {
    if (e == nullptr) {
        if (!allow_null) fail("null entity", slot);
        return;
    }
    if (find(e) == nullptr) fail("an entity the host does not know (freed or foreign)", slot);
}

std::vector<InventoryItem*> FuzzHost::items_of(const Entity* player) const {
    std::vector<InventoryItem*> out;
    for (const HeldItem& held : held_)
        if (held.info.inventory == player->inventory) out.push_back(held.item);
    return out;
}

std::vector<InventoryItem*> FuzzHost::all_items() const {
    std::vector<InventoryItem*> out;
    for (const HeldItem& held : held_) out.push_back(held.item);
    return out;
}

// The result points into held_ and goes stale as soon as an item is added or an entity with items
// is freed.
FUZZ_HOST_OWN_DATA FuzzHost::HeldItem* FuzzHost::held(const InventoryItem* item) {
    HeldItem* const all = held_.data();
    const size_t count = held_.size();
    for (size_t i = 0; i < count; ++i)
        if (all[i].item == item) return &all[i];
    return nullptr;
}

void FuzzHost::enter() { ++depth_; }

void FuzzHost::leave() {
    // Calls can nest, since a death message is itself a call. State is judged only when the
    // outermost one ends, because in the middle of a call the plug-in may be half way through a
    // change.
    if (--depth_ == 0) {
        check();
        deliver_deaths();
    }
}

namespace {
// A plug-in that frees an item the host holds is still reported when the
// host frees it, so this read needs no sanitizer check of its own.
FUZZ_HOST_OWN_DATA int32_t count_of(const InventoryItem* item) {
    return reinterpret_cast<const QuarnelItem*>(item)->count;
}
}  // namespace

// except names the item whose handler has just run, the only one allowed a new count at that
// moment.
FUZZ_HOST_OWN_DATA void FuzzHost::check_counts(const InventoryItem* except) const {
    if (count_items_ == 0) return;
    const HeldItem* const all = held_.data();
    const size_t count = held_.size();
    for (size_t i = 0; i < count; ++i) {
        const HeldItem& h = all[i];
        if (!h.info.has_count || h.item == except) continue;
        const int32_t now = count_of(h.item);
        if (now != h.info.count) count_changed(h, now);
    }
}

void FuzzHost::count_changed(const HeldItem& held, int32_t now) {
    fail("ammunition count changed outside a message to its item",
         std::string(held.item->name) + ": " + std::to_string(held.info.count) + " -> " +
             std::to_string(now));
}

// For a live entity the record must be allocated, and its address is remembered. Once the entity
// is removed, the remembered record must have been released. A live entity whose client has gone
// back to null keeps the old address, so that record is still checked at removal.
FUZZ_HOST_OWN_DATA void FuzzHost::check_record(HostEntity* he) {
    if (!he->removed && he->e.client != nullptr) {
        if (!allocated(he->e.client))
            fail("an entity's record released while the entity lives", std::to_string(he->id));
        he->record_seen = mask(he->e.client);
    } else if (he->removed && he->record_seen != 0) {
        if (!released(unmask(he->record_seen)))
            fail("an entity went without releasing its record", std::to_string(he->id));
        // Cleared so the check is made once; the freed address may later be given to another
        // block.
        he->record_seen = 0;
    }
}

FUZZ_HOST_OWN_DATA void FuzzHost::check_records() {
    HostEntity* const* const all = list_.data();
    const size_t count = list_.size();
    for (size_t i = 0; i < count; ++i)
        if (all[i]->kind == Kind::kSpawned) check_record(all[i]);
}

FUZZ_HOST_OWN_DATA void FuzzHost::check_links(HostEntity* p) {
    const Entity& e = p->e;
    // An item once found stays held until an item leaves the host.
    if (e.current_weapon != nullptr &&
        (e.current_weapon != p->weapon_seen || p->weapon_seen_in != items_left_)) {
        if (held(e.current_weapon) == nullptr)
            fail("current_weapon is not an item the host holds", std::to_string(p->id));
        p->weapon_seen = e.current_weapon;
        p->weapon_seen_in = items_left_;
    }
    if (e.anim_driver == nullptr) return;
    // Looked up by address before anything is read through it, so a link to a freed entity is
    // reported rather than followed.
    const HostEntity* linked = find(e.anim_driver);
    if (linked == nullptr || linked->removed)
        fail("anim_driver links a removed entity", std::to_string(p->id));
    // The host learns which think drives animations from a linked driver, and check uses it to
    // find drivers that are no longer linked.
    if (linked->e.think != nullptr) driver_think_ = linked->e.think;
}

// Runs after each outermost call. The first walk checks records and links and may learn the
// driver's think; the second, which needs it, counts drivers for each owner. Merging the walks
// would miss drivers listed before the one that reveals the think.
FUZZ_HOST_OWN_DATA void FuzzHost::check() {
    check_counts(nullptr);
    check_entity_pointer(table.damage_attacker, "damage_attacker", true);
    check_entity_pointer(table.damage_inflictor, "damage_inflictor", true);
    // One walk for the records and the links.
    HostEntity* const* const all = list_.data();
    const size_t count = list_.size();
    size_t owned = 0;  // live entities of the plug-in's with an owner
    for (size_t i = 0; i < count; ++i) {
        HostEntity* he = all[i];
        if (he->kind == Kind::kSpawned) {
            check_record(he);
            if (!he->removed && he->e.owner != nullptr) ++owned;
        }
        if (!he->removed) check_links(he);
    }
    // Drivers are counted once a driver's think is known.
    if (driver_think_ == nullptr || owned == 0) return;
    // At most one driver per player: the linked one, or any entity of the
    // player's that still runs the driver's think.
    driven_buffer_.resize(owned);
    // The second walk accepts only entities that the first one counted in owned, so the buffer
    // cannot overflow.
    const Entity** const driven = driven_buffer_.data();
    size_t drivers = 0;
    for (size_t i = 0; i < count; ++i) {
        const HostEntity* d = all[i];
        if (d->removed || d->kind != Kind::kSpawned || d->e.owner == nullptr) continue;
        const HostEntity* owner = find(d->e.owner);
        if (owner == nullptr) fail("an owner the host does not know", std::to_string(d->id));
        // An owned entity that neither runs the driver's think nor is linked by its owner is
        // something else, such as a projectile, and is not counted.
        if (d->e.think != driver_think_ && owner->e.anim_driver != &d->e) continue;
        for (size_t k = 0; k < drivers; ++k)
            if (driven[k] == d->e.owner) fail("a player with more than one animation driver");
        driven[drivers++] = d->e.owner;
    }
}

// Stands in for the handler of each item accepted through InventoryAdd, whether the host or the
// plug-in sends the message. Counts are compared before the handler and, except for this item,
// after it; then the new count is stored. If a message takes 30 to 40, 40 is stored, and a later
// direct write of 50 fails as 40 -> 50.
int32_t FuzzHost::message_trampoline(HostTable* host, InventoryItem* item, const char* name,
                                     void* data) {
    FuzzHost& h = *g_current;
    const HeldItem* before = h.held(item);
    if (before == nullptr) fail("a message through an item the host does not hold");
    // Copied out, because the handler may add items and so move the storage that before points
    // into.
    const ItemMessageFunction handler = before->info.message;
    h.check_counts(nullptr);
    const int32_t answer = handler(host, item, name, data);
    h.check_counts(item);
    // Found again: the handler may have handed the host more items.
    HeldItem* after = h.held(item);
    if (after != nullptr && after->info.has_count)
        after->info.count = reinterpret_cast<QuarnelItem*>(item)->count;
    return answer;
}

// Called by the plug-in in the middle of its own work. Depending on its flag, a creature is
// removed at once, so the caller can find its target gone on return; otherwise the death is
// queued. A victim already queued is not queued again.
void FuzzHost::die_slot(HostTable* host, Entity* self) {
    FuzzHost& h = *g_current;
    (void)host;
    h.check_entity_pointer(self, "die");
    HostEntity* he = h.find(self);
    if (he->removed) return;
    if (he->removes_itself_on_die) {
        h.remove_placed(self);
        return;
    }
    // The death message waits until the plug-in's call is over: one call at a time.
    for (const auto& [victim, attacker] : h.deaths_)
        if (victim == he) return;
    // The attacker may be gone by delivery and is therefore tested with is_live there.
    h.deaths_.emplace_back(he, h.table.damage_attacker);
}

void FuzzHost::creature_think(HostTable* host, Entity* self) {
    self->think = creature_think;
    self->next_think = host->time + 0.1f;
}

void FuzzHost::deliver_deaths() {
    while (!deaths_.empty()) {
        auto [victim, attacker] = deaths_.front();
        // Taken off the queue before the message goes out: the leave of that message calls this
        // function again, and would deliver the same death twice.
        deaths_.erase(deaths_.begin());
        if (victim->removed) continue;
        // Revived even when nobody is told of the death, so the fuzzer can go on using the player.
        victim->e.health = 100.0f;
        if (attacker == nullptr || !is_live(attacker) || attacker->current_weapon == nullptr)
            continue;
        DeathPair pair{attacker, &victim->e};
        call_message(attacker->current_weapon, attacker == &victim->e ? "suicide_msg" : "death_msg",
                     &pair);
    }
}

// Anything not live or without a touch is ignored without entering the plug-in.
void FuzzHost::call_touch(Entity* self, Entity* other) {
    if (!is_live(self) || !is_live(other) || self->touch == nullptr) return;
    enter();
    self->touch(&table, self, other);
    leave();
}

void FuzzHost::call_use(Entity* player) {
    if (!is_live(player) || player->current_weapon == nullptr) return;
    InventoryItem* item = player->current_weapon;
    // Tested before the item is read, so a pointer to an item the host no longer holds is not
    // followed.
    if (held(item) == nullptr || item->use == nullptr) return;
    enter();
    item->use(nullptr, &table, player);
    leave();
}

void FuzzHost::call_function(HostFunction f, Entity* player) {
    if (!is_live(player)) return;
    enter();
    f(&table, player);
    leave();
}

int32_t FuzzHost::call_message(InventoryItem* item, const char* name, void* data) {
    if (held(item) == nullptr || item->message == nullptr) return 0;
    enter();
    const int32_t answer = item->message(&table, item, name, data);
    leave();
    return answer;
}

void FuzzHost::call_spawn(SpawnFunction f, Entity* e) {
    if (!is_live(e)) return;
    enter();
    f(&table, e);
    leave();
}

void FuzzHost::call_load(DllLoadFunction load, DllLoadLevelFunction load_level) {
    enter();
    if (load(&table) != kInterfaceVersion) fail("dll_Load answered another version");
    load_level(&table);
    leave();
}

// Ends a level the abrupt way: everything but the world is freed without the plug-in removing it.
// Records still attached to spawned entities are noted first, and the plug-in must have released
// them by the time its level start returns.
void FuzzHost::change_level(DllLoadLevelFunction load_level) {
    end_frame();
    std::vector<uintptr_t> records;
    for (HostEntity* he : list_)
        if (he->kind == Kind::kSpawned && he->e.client != nullptr)
            records.push_back(mask(he->e.client));
    // Starts at 1 to keep the world, whose index is 0 and stays right after the resize.
    for (size_t i = 1; i < list_.size(); ++i) free_entity(list_[i]);
    list_.resize(1);
    removed_count_ = 0;
    // Queued deaths point to entities just freed, so they must go before leave would deliver them.
    deaths_.clear();
    enter();
    load_level(&table);
    leave();
    for (uintptr_t record : records)
        if (!released(unmask(record)))
            fail(
                "a record whose entity went with its level is still allocated after the next "
                "level start");
}

// Runs everything due by until, earliest first, with equal times in list order. The list is
// searched again after each think, because a think may spawn, remove or reschedule. tick_ lets an
// entity think once per frame, so one that re-arms itself for the present cannot loop forever.
void FuzzHost::run_thinks(float until) {
    ++tick_;
    for (;;) {
        HostEntity* due = nullptr;
        for (HostEntity* he : list_) {
            const Entity& e = he->e;
            if (he->removed || e.think == nullptr || e.next_think < 0.0f || e.next_think > until ||
                he->thought_in_tick == tick_)
                continue;
            if (due == nullptr || e.next_think < due->e.next_think) due = he;
        }
        if (due == nullptr) break;
        due->thought_in_tick = tick_;
        // Each think sees its own due time, and time does not go back. For a frame from 1.00 to
        // 1.05, thinks at 1.02 and 1.04 run at those times; one overdue from 0.90 runs at 1.00.
        if (due->e.next_think > table.time) table.time = due->e.next_think;
        ThinkFunction think = due->e.think;
        // A think runs once per scheduling; the callback re-arms itself.
        due->e.next_think = -1.0f;
        if (think == creature_think) {
            think(&table, &due->e);  // the host's own: nothing of the plug-in's to check
            continue;
        }
        enter();
        think(&table, &due->e);
        leave();
    }
}

// Moves one entity for dt seconds and returns whether it hit the floor. With dt = 0.05 and normal
// gravity, one at rest at height 1 reaches a speed of -40 and a height of -1, so it is put at 0; a
// bouncer leaves again at 20. A gravity of 0 counts as 1.
FUZZ_HOST_OWN_DATA bool FuzzHost::fall_and_slide(HostEntity* he, float dt) {
    Entity& e = he->e;
    if (falls(he)) e.velocity[2] -= kGravity * (e.gravity == 0.0f ? 1.0f : e.gravity) * dt;
    for (int k = 0; k < 3; ++k) {
        // Clamped before it is used for the position, which also turns a not-a-number written by
        // the plug-in into 0.
        e.velocity[k] = clamp(e.velocity[k], kMaxSpeed);
        e.origin[k] = clamp(e.origin[k] + e.velocity[k] * dt, kWorldExtent);
        // fmod gives back any angle within a turn exactly.
        const float angle = clamp(e.angles[k] + e.avelocity[k] * dt, 1e6f);
        e.angles[k] = angle < 360.0f && angle > -360.0f ? angle : fmodf(angle, 360.0f);
    }
    refresh_bounds(&e);
    // A floor at height 0: bouncers bounce, everything else stops on it.
    if (!(e.origin[2] < 0.0f && e.velocity[2] < 0.0f)) return false;
    e.origin[2] = 0.0f;
    if (e.movetype == 10) {
        e.velocity[2] = -e.velocity[2] * 0.5f;
    } else {
        e.velocity[0] = e.velocity[1] = e.velocity[2] = 0.0f;
    }
    refresh_bounds(&e);
    return true;
}

// Players, creatures and things land without a call, so their falls can be handled inside coast.
FUZZ_HOST_OWN_DATA bool FuzzHost::touches_floor(const HostEntity* he) {
    return (he->kind == Kind::kSpawned || he->kind == Kind::kPlaced) && he->e.touch != nullptr;
}

FUZZ_HOST_OWN_DATA void FuzzHost::move(float dt) {
    Entity* world = &list_.front()->e;
    // The list may grow while the plug-in is called: it is read again after each call.
    HostEntity* const* all = list_.data();
    size_t count = list_.size();
    for (size_t i = 0; i < count; ++i) {
        HostEntity* he = all[i];
        // What lies still on the floor stays there: no fall, no touch of the floor.
        if (he->removed || !in_motion(he)) continue;
        if (!fall_and_slide(he, dt) || !touches_floor(he)) continue;
        // A removal during the call only sets a flag, so positions do not shift under the walk. An
        // entity spawned by it joins at the end and still moves in this frame.
        call_touch(&he->e, world);
        all = list_.data();
        count = list_.size();
    }
}

// Stores both boxes as bit patterns, first a's lower and upper corners, then b's. Comparing bits
// finds any change at all and lets a not-a-number equal itself, which a float comparison would
// not.
FUZZ_HOST_OWN_DATA void FuzzHost::boxes_of(const HostEntity* a, const HostEntity* b,
                                           uint32_t* out) {
    for (int k = 0; k < 3; ++k) {
        out[k] = std::bit_cast<uint32_t>(a->e.absmin[k]);
        out[3 + k] = std::bit_cast<uint32_t>(a->e.absmax[k]);
        out[6 + k] = std::bit_cast<uint32_t>(b->e.absmin[k]);
        out[9 + k] = std::bit_cast<uint32_t>(b->e.absmax[k]);
    }
}

FUZZ_HOST_OWN_DATA bool FuzzHost::RecentTouch::has(const uint32_t* other_boxes) const {
    for (int k = 0; k < 12; ++k)
        if (boxes[k] != other_boxes[k]) return false;
    return true;
}

FUZZ_HOST_OWN_DATA bool FuzzHost::overlaps(const HostEntity* a, const HostEntity* b) {
    return Box::of(a->e).overlaps(Box::of(b->e));
}

// True when this pair was touched with exactly these boxes and the entry has not yet expired, so
// the touch is left out. Otherwise the present boxes are stored, on the expectation that the
// caller touches now. A repeat does not renew the time: a still pair touched at 2.0 is touched
// again at 3.0.
FUZZ_HOST_OWN_DATA bool FuzzHost::touched_lately(const HostEntity* a, const HostEntity* b) {
    RecentTouch now_touch{a->id, b->id, table.time, {}};
    boxes_of(a, b, now_touch.boxes);
    RecentTouch* const touches = recent_touches_.data();
    const size_t count = recent_touches_.size();
    for (size_t i = 0; i < count; ++i) {
        RecentTouch& t = touches[i];
        if (t.self != a->id || t.other != b->id) continue;
        if (t.has(now_touch.boxes)) return true;
        t = now_touch;
        return false;
    }
    recent_touches_.push_back(now_touch);
    return false;
}

// The same question for coast, without recording anything. It tests the age itself, since old
// entries are otherwise dropped only at the start of touch_overlaps. The two have to agree, or
// coast would pass over a touch that a full frame makes.
FUZZ_HOST_OWN_DATA bool FuzzHost::still_touched_lately(const HostEntity* a, const HostEntity* b,
                                                       float now) const {
    uint32_t boxes[12];
    boxes_of(a, b, boxes);
    const RecentTouch* const touches = recent_touches_.data();
    const size_t count = recent_touches_.size();
    for (size_t i = 0; i < count; ++i) {
        const RecentTouch& t = touches[i];
        if (t.self == a->id && t.other == b->id)
            return now - t.time < kLongestQuietFrame && t.has(boxes);
    }
    return false;
}

FUZZ_HOST_OWN_DATA void FuzzHost::touch_overlaps() {
    // Entries older than the longest quiet frame are done with.
    const float now = table.time;
    {
        RecentTouch* const touches = recent_touches_.data();
        const size_t count = recent_touches_.size();
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i)
            if (now - touches[i].time < kLongestQuietFrame) touches[kept++] = touches[i];
        recent_touches_.resize(kept);
    }
    std::vector<HostEntity*>& actors = actors_buffer_;
    {
        // Filled in place: a call into the vector per element costs more than the walk.
        HostEntity* const* const all = list_.data();
        const size_t count = list_.size();
        // Sized for the worst case and cut down afterwards. The plug-in can spawn only entities of
        // kind kSpawned, so this list of actors stays complete through the touches below.
        actors.resize(count);
        HostEntity** const out = actors.data();
        size_t n = 0;
        for (size_t i = 0; i < count; ++i)
            if (all[i]->kind == Kind::kPlayer || all[i]->kind == Kind::kCreature) out[n++] = all[i];
        actors.resize(n);
    }
    if (actors.empty()) return;
    // The actors' boxes and the box around them all, read again after every
    // touch since the plug-in may move anything.
    HostEntity* const* const actor = actors.data();
    const size_t actor_count = actors.size();
    actor_boxes_.resize(actor_count);
    Box* const boxes = actor_boxes_.data();
    Box around{};
    read_boxes(actor, actor_count, boxes, around);
    HostEntity* const* all = list_.data();
    size_t count = list_.size();
    for (size_t i = 0; i < count; ++i) {
        HostEntity* a = all[i];
        if (a->removed || a->e.touch == nullptr || a->e.solid == 0) continue;
        // A box apart from the one around every actor overlaps none of them.
        Box own = Box::of(a->e);
        if (!own.overlaps(around)) continue;
        for (size_t j = 0; j < actor_count; ++j) {
            HostEntity* b = actor[j];
            // touched_lately stands last because it records the pair; asked earlier, it would note
            // touches that do not take place.
            if (a == b || b->removed || !own.overlaps(boxes[j]) || touched_lately(a, b)) continue;
            call_touch(&a->e, &b->e);
            all = list_.data();
            count = list_.size();
            // The touch may have removed its own entity or cleared its handler, and then no
            // further actor may be tried with it.
            if (a->removed || a->e.touch == nullptr) break;
            read_boxes(actor, actor_count, boxes, around);
            own = Box::of(a->e);
        }
    }
}

// The surrounding box starts inside out, from plus to minus infinity, so the first actor sets
// every side. With no actors it stays that way.
FUZZ_HOST_OWN_DATA void FuzzHost::read_boxes(HostEntity* const* actors, size_t count, Box* boxes,
                                             Box& around) {
    around = {{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};
    for (size_t i = 0; i < count; ++i) {
        boxes[i] = Box::of(actors[i]->e);
        for (int k = 0; k < 3; ++k) {
            if (boxes[i].lo[k] < around.lo[k]) around.lo[k] = boxes[i].lo[k];
            if (boxes[i].hi[k] > around.hi[k]) around.hi[k] = boxes[i].hi[k];
        }
    }
}

// One walk for what advance needs to choose a frame: whether anything moves, and the earliest
// think of any kind, of the plug-in, and of the plug-in with a real number as its time. Creature
// thinks count only for any_think, as the host can run them itself.
FUZZ_HOST_OWN_DATA FuzzHost::Survey FuzzHost::survey() const {
    Survey s{false, kInfinity, kInfinity, kInfinity};
    HostEntity* const* const all = list_.data();
    const size_t count = list_.size();
    for (size_t i = 0; i < count; ++i) {
        const HostEntity* he = all[i];
        if (he->removed) continue;
        const Entity& e = he->e;
        if (!s.moving && in_motion(he)) s.moving = true;
        if (e.think == nullptr || e.next_think < 0.0f) continue;
        // A time that is not a number is due in any frame; the quiet frame's
        // end passes over it, as std::min would.
        const float due = e.next_think == e.next_think ? e.next_think : -kInfinity;
        if (due < s.any_think) s.any_think = due;
        if (e.think == creature_think) continue;
        if (due < s.plugin_think) s.plugin_think = due;
        if (e.next_think < s.quiet_until) s.quiet_until = e.next_think;
    }
    return s;
}

// Within a frame, thinks come first, then movement, touches and the freeing of removed entities.
// Thinks can therefore launch something that moves at once, and nothing is freed while a later
// stage could still meet it.
void FuzzHost::advance(float seconds, float tick) {
    const float end = table.time + seconds;
    while (table.time < end) {
        float step = std::min(tick, end - table.time);
        const Survey now = survey();
        if (!now.moving) {
            const float quiet_until =
                std::min({now.quiet_until, end, table.time + kLongestQuietFrame});
            // With nothing moving, the frame is stretched to the next plug-in think, the end, or
            // one second, whichever comes first. At time 2.0 with a think due at 2.7 the step is
            // 0.7. It is not made shorter than a normal step, so an overdue think cannot stop
            // time.
            step = std::max(step, quiet_until - table.time);
        } else if (now.plugin_think > table.time + step && coast(end, tick, now.plugin_think)) {
            // coast has already moved time, so the next frame is chosen from a new survey.
            continue;
        }
        const float until = table.time + step;
        if (now.any_think <= until)
            run_thinks(until);
        else
            ++tick_;  // nothing is due: the walk would find nothing
        // run_thinks leaves the time at the last think that ran; the rest of the frame happens at
        // its end.
        table.time = until;
        move(step);
        touch_overlaps();
        end_frame();
    }
}

// Runs frames in which nothing of the plug-in would be called, without building a full frame for
// each. Returns true if at least one passed. A frame that turns out to need a call is undone and
// left to advance, so both paths must compute movement, thinks and touches alike.
FUZZ_HOST_OWN_DATA bool FuzzHost::coast(float end, float tick, float plugin_think) {
    // Removed entities go at the end of a full frame.
    if (removed_count_ != 0) return false;
    // Nothing but the plug-in changes what thinks, touches or moves, so these
    // lists hold for every frame that does not call it.
    std::vector<HostEntity*>& movers = movers_buffer_;
    std::vector<HostEntity*>& actors = actors_buffer_;
    std::vector<HostEntity*>& touchers = touchers_buffer_;
    std::vector<HostEntity*>& creatures = creatures_buffer_;
    {
        HostEntity* const* const all = list_.data();
        const size_t count = list_.size();
        movers.resize(count);
        actors.resize(count);
        touchers.resize(count);
        creatures.resize(count);
        HostEntity** const out[4] = {movers.data(), actors.data(), touchers.data(),
                                     creatures.data()};
        size_t n[4] = {};
        for (size_t i = 0; i < count; ++i) {
            HostEntity* he = all[i];
            if (in_motion(he)) out[0][n[0]++] = he;
            if (he->kind == Kind::kPlayer || he->kind == Kind::kCreature) out[1][n[1]++] = he;
            if (he->e.touch != nullptr && he->e.solid != 0) out[2][n[2]++] = he;
            if (he->e.think == creature_think && he->e.next_think >= 0.0f) out[3][n[3]++] = he;
        }
        movers.resize(n[0]);
        actors.resize(n[1]);
        touchers.resize(n[2]);
        creatures.resize(n[3]);
    }
    // Without actors nothing can be overlapped, and an empty list lets overlap_due return at once.
    if (actors.empty()) touchers.clear();
    HostEntity** const mover = movers.data();
    size_t mover_count = movers.size();
    HostEntity* const* const creature = creatures.data();
    const size_t creature_count = creatures.size();
    motions_buffer_.resize(mover_count);
    Motion* const before = motions_buffer_.data();
    bool coasted = false;
    while (table.time < end) {
        // The same frame as advance makes: its length, then thinks, movement
        // and touches; it stops short of any frame that would call the plug-in.
        const float left = end - table.time;
        const float step = left < tick ? left : tick;  // std::min(tick, left)
        const float until = table.time + step;
        // The frame in which the plug-in's next think falls belongs to advance.
        if (plugin_think <= until) break;
        size_t kept = 0;
        // What has come to rest is dropped for good, since only a plug-in call could set it moving
        // again.
        for (size_t i = 0; i < mover_count; ++i)
            if (in_motion(mover[i])) mover[kept++] = mover[i];
        mover_count = kept;
        // With all at rest, advance can take long quiet frames instead.
        if (mover_count == 0) break;
        bool calls = false;
        for (size_t i = 0; i < mover_count; ++i) {
            // Saved before the move so the frame can be taken back. All movers are moved even
            // after one needs a call, because the overlap test needs every final position and the
            // undo restores the whole list.
            before[i] = Motion::of(mover[i]->e);
            if (fall_and_slide(mover[i], step) && touches_floor(mover[i])) calls = true;
        }
        calls = calls || overlap_due(touchers, actors, until);
        if (calls) {
            // Time and tick_ are untouched at this point, so putting the motion back undoes the
            // frame completely. advance then surveys, finds that coast can go no further, and
            // plays the same frame with its calls.
            for (size_t i = 0; i < mover_count; ++i) before[i].restore(mover[i]->e);
            break;
        }
        // The host's own creatures think as run_thinks would have them.
        for (size_t i = 0; i < creature_count; ++i) {
            Entity& e = creature[i]->e;
            if (e.next_think > until) continue;
            // The result of run_thinks followed by creature_think: the think happens at its due
            // time, or now if overdue. In a frame from 1.00 to 1.05, one due at 1.02 is next due
            // at 1.12.
            const float now = table.time < e.next_think ? e.next_think : table.time;
            e.next_think = now + 0.1f;
        }
        // Counted here as in a full frame, so thought_in_tick keeps its meaning afterwards.
        ++tick_;
        table.time = until;
        coasted = true;
    }
    return coasted;
}

// Answers whether touch_overlaps would call the plug-in for these positions at time now. Its
// conditions mirror that function and must change with it; removed entities need no test, as coast
// does not start while any are listed.
FUZZ_HOST_OWN_DATA bool FuzzHost::overlap_due(const std::vector<HostEntity*>& touchers,
                                              const std::vector<HostEntity*>& actors,
                                              float now) const {
    HostEntity* const* const toucher = touchers.data();
    HostEntity* const* const actor = actors.data();
    const size_t toucher_count = touchers.size();
    const size_t actor_count = actors.size();
    if (toucher_count == 0) return false;
    // Only a toucher within the box around every actor can overlap one.
    Box around = {{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};
    for (size_t j = 0; j < actor_count; ++j) {
        const Box b = Box::of(actor[j]->e);
        for (int k = 0; k < 3; ++k) {
            if (b.lo[k] < around.lo[k]) around.lo[k] = b.lo[k];
            if (b.hi[k] > around.hi[k]) around.hi[k] = b.hi[k];
        }
    }
    for (size_t i = 0; i < toucher_count; ++i) {
        const HostEntity* a = toucher[i];
        const Box own = Box::of(a->e);
        if (!own.overlaps(around)) continue;
        for (size_t j = 0; j < actor_count; ++j) {
            const HostEntity* b = actor[j];
            if (a != b && own.overlaps(Box::of(b->e)) && !still_touched_lately(a, b, now))
                return true;
        }
    }
    return false;
}

void FuzzHost::end_frame() {
    // Has to come before the freeing: a host removal happens outside any plug-in call, and this is
    // the last moment at which the remembered record can be checked against its entity.
    check_records();
    if (removed_count_ == 0) return;
    removed_count_ = 0;
    size_t kept = 0;
    for (size_t i = 0; i < list_.size(); ++i) {
        HostEntity* he = list_[i];
        if (he->removed) {
            free_entity(he);
        } else {
            // Survivors move forward in order and learn their new place, on which NextEntity
            // depends. kept does not pass i, so no entry is overwritten before it has been read.
            he->index = kept;
            list_[kept++] = he;
        }
    }
    list_.resize(kept);
}

// Gives the plug-in up to 200 steps of 0.05 s, 10 s in all, to finish what it spawned. An entity
// is pending while it has a record or a scheduled think. Only a record still attached at the end
// is a failure; one without a record may stay.
void FuzzHost::drain() {
    spawn_failures = 0;
    inventory_refusals = 0;
    auto pending = [this] {
        for (HostEntity* he : list_)
            if (!he->removed && he->kind == Kind::kSpawned &&
                (he->e.client != nullptr || (he->e.think != nullptr && he->e.next_think >= 0.0f)))
                return true;
        return false;
    };
    for (int frame = 0; frame < 200 && pending(); ++frame) advance(0.05f);
    end_frame();
    for (HostEntity* he : list_)
        if (he->kind == Kind::kSpawned && he->e.client != nullptr)
            fail("an entity with a record is still there 10 s after the last event",
                 std::to_string(he->id));
}

}  // namespace fuzzing
