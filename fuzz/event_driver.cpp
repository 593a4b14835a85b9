/*
 * Decodes one fuzz input into a run of at most 400 host events and plays them against the linked
 * plug-in. run_input hands one FuzzedDataProvider both to the event loop and to InputAnswers, so
 * event choices and the host's own answers consume the same bytes in turn. It checks the plug-in's
 * version and definitions, loads it through a FuzzHost, plays events until the bytes end, then
 * switches injected failures off and lets the host drain. The helpers choose entities, items and
 * constants, and write positions and player state straight into the entities.
 */
#include "event_driver.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "alloc.h"
#include "fuzz_host.h"
#include "random.h"

extern "C" int32_t dll_Version(void);
extern "C" const char* const* dll_Query(void);
extern "C" int32_t dll_Load(HostTable* host);
extern "C" void dll_LoadLevel(HostTable* host);

namespace fuzzing {

namespace {

// Holds the provider by reference, so the provider must outlive the host that asks. Once the bytes
// are used up, FuzzedDataProvider returns the lowest value of a range, so late questions are still
// answered, with 0.
class InputAnswers : public AnswerSource {
public:
    explicit InputAnswers(FuzzedDataProvider& data) : data_(data) {}
    uint32_t next(uint32_t bound) override {
        // With a bound of 0, bound - 1 would wrap to the largest uint32_t, so that case is
        // answered first. A bound of 24 gives 0 to 23.
        return bound == 0 ? 0 : data_.ConsumeIntegralInRange<uint32_t>(0, bound - 1);
    }
    float unit() override { return data_.ConsumeProbability<float>(); }

private:
    FuzzedDataProvider& data_;
};

// The order is the input encoding: the loop reads a number from 0 to kEventCount - 1 and casts it,
// so 1 means kAddPlayer. Moving or inserting a value changes what stored inputs do, and
// kEventCount has to stay last.
enum Event {
    kSpawnItem,
    kAddPlayer,
    kAddCreature,
    kAddThing,
    kPlace,
    kPlayerState,
    kTouch,
    kAdvance,
    kFire,
    kFunction,
    kMessage,
    kRemove,
    kMultiplayer,
    kSpawnFailures,
    kInventoryRefusals,
    kAllocationFailures,
    kEndFrame,
    kLoadLevel,
    kChangeLevel,
    kForeignWeapon,
    kEventCount
};

// Enough events to reach deep states, few enough that one input stays quick.
constexpr int kMaxEvents = 400;
// Shared by items, players, creatures and things. A level change sets the tally back to 0;
// removing an entity does not lower it.
constexpr size_t kMaxEntitiesAdded = 48;

// Beside plain names stand near misses, such as a trailing space, a trailing newline, one letter
// too many or a bare prefix, which a loose name comparison would accept.
const char* const kMessageNames[] = {"give_ammo", "take_ammo",   "use_ammo", "rating",
                                     "death_msg", "suicide_msg", "ammo",     "give_ammo ",
                                     "",          "GIVE_AMMOX",  "rating\n", "death"};

const char* const kNetnames[] = {
    "player",
    "%s%s%s%n",
    "%x %p",
    "",
    "Quarnel's 100% friend",
    "a name long enough to push any death text far past the eighty-character buffer",
};

// Both numbers go into the entity unchanged. In this host a solid of 0 keeps an entity out of
// overlap touches, and 4 is what a mode 1 trace accepts.
struct ThingKind {
    const char* classname;
    int32_t movetype;
    int32_t solid;
};
const ThingKind kThings[] = {
    {"func_door", 7, 4},        {"trigger_once", 0, 1}, {"TRIGGER_ONCE", 0, 1},
    {"trigger_multiple", 0, 1}, {"func_wall", 0, 4},    {"info_null", 0, 0},
};

const float kDelays[] = {0.01f, 0.05f, 0.06f, 0.1f, 0.3f, 0.7f, 1.0f, 2.5f, 10.0f, 21.0f, 31.0f};
// Offsets from another entity. A player reaches 16 sideways and a thing 32, so their boxes meet on
// a horizontal axis up to about 48 apart; the list has values on both sides of that.
const float kCoordinates[] = {0.0f, 1.0f, -1.0f, 10.0f, 20.0f, 32.0f, 48.0f, 79.0f, 80.0f, 600.0f};
const float kAngles[] = {0.0f, 90.0f, -90.0f, 180.0f, 270.0f, 45.0f, 359.9f, -1.0f};

// Returns a copy. An empty list gives T{}, which is null for pointers, and reads no input.
template <typename T>
T pick(FuzzedDataProvider& in, const std::vector<T>& from) {
    if (from.empty()) return T{};
    return from[in.ConsumeIntegralInRange<size_t>(0, from.size() - 1)];
}

template <typename T, size_t N>
const T& pick(FuzzedDataProvider& in, const T (&from)[N]) {
    return from[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

// Which of the live entities an event picks from.
enum class Among { kAll, kPlaced, kActors, kTouchable };

// Removed entities stay listed until the frame ends, so they are ruled out before the kind is
// looked at. kPlaced leaves out the world and whatever the plug-in spawned, the same set that
// remove_placed refuses; kAll includes the world.
FUZZ_HOST_OWN_DATA inline bool is_among(const HostEntity* he, Among among) {
    if (he->removed) return false;
    switch (among) {
        case Among::kPlaced:
            return he->kind != Kind::kWorld && he->kind != Kind::kSpawned;
        case Among::kActors:
            return he->kind == Kind::kPlayer || he->kind == Kind::kCreature;
        case Among::kTouchable:
            return he->e.touch != nullptr;
        case Among::kAll:
            break;
    }
    return true;
}

FUZZ_HOST_OWN_DATA size_t count_among(HostEntity* const* all, size_t count, Among among) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) n += is_among(all[i], among) ? 1 : 0;
    return n;
}

// Second pass of a choice: count_among gives the number of matches, the input picks one below it,
// and this walks to it. n drops only on a match, so n = 2 returns the third. Both passes need the
// same list and the same filter.
FUZZ_HOST_OWN_DATA Entity* nth_among(HostEntity* const* all, size_t count, Among among, size_t n) {
    for (size_t i = 0; i < count; ++i)
        if (is_among(all[i], among) && n-- == 0) return &all[i]->e;
    return nullptr;
}

// One of the live entities of a kind, in list order, chosen by the input;
// null when there is none (and then no byte is read).
Entity* pick(FuzzedDataProvider& in, const FuzzHost& host, Among among) {
    const std::vector<HostEntity*>& all = host.entities_now();
    const size_t n = count_among(all.data(), all.size(), among);
    if (n == 0) return nullptr;
    return nth_among(all.data(), all.size(), among, in.ConsumeIntegralInRange<size_t>(0, n - 1));
}

// One name in eight is raw input of up to 16 bytes; the others come from the table with letters
// raised one by one. The cast to unsigned char keeps toupper defined for negative char values.
std::string message_name(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) return in.ConsumeRandomLengthString(16);
    std::string name = pick(in, kMessageNames);
    // Names compare ignoring case: any letter may arrive in capitals.
    if (in.ConsumeBool())
        for (char& c : name)
            if (in.ConsumeBool())
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Accepts null, so the result of a pick can be passed on directly. The entity picked as neighbour
// may be e itself, which then shifts from where it stood.
void place(FuzzedDataProvider& in, FuzzHost& host, Entity* e) {
    if (e == nullptr) return;
    // Near another entity, so boxes overlap and pickups happen.
    Entity* near = pick(in, host, Among::kAll);
    for (int i = 0; i < 3; ++i) {
        const float base = near != nullptr ? near->origin[i] : 0.0f;
        e->origin[i] = base + pick(in, kCoordinates) * (in.ConsumeBool() ? 1.0f : -1.0f);
        e->view_angles[i] = i == 2 ? 0.0f : pick(in, kAngles);
        e->angles[i] = e->view_angles[i];
        e->velocity[i] = static_cast<float>(in.ConsumeIntegralInRange(-400, 400));
    }
    // absmin and absmax are derived and must follow every change of origin, since overlap tests
    // read only them. A player at x = 20 with sides at -16 and 16 covers 4 to 36.
    for (int i = 0; i < 3; ++i) {
        e->absmin[i] = e->origin[i] + e->mins[i];
        e->absmax[i] = e->origin[i] + e->maxs[i];
    }
}

// Players and creatures added without a client record are left unchanged, and no input is read for
// them.
void player_state(FuzzedDataProvider& in, FuzzHost& host, Entity* p) {
    if (p == nullptr || p->client == nullptr) return;
    auto* c = static_cast<ClientRecord*>(p->client);
    c->armor = static_cast<float>(in.ConsumeIntegralInRange(0, 200)) * 0.5f;
    c->armor_absorb = in.ConsumeProbability<float>();
    c->damage_flags = in.ConsumeIntegralInRange(0, 3);
    c->item_flags = in.ConsumeIntegralInRange(0, 0xFFFF);
    // Both deadlines land within two seconds before or after the present, so expired, current and
    // exactly equal times all occur.
    c->protect_until = host.table.time + static_cast<float>(in.ConsumeIntegralInRange(-2, 2));
    c->rocket_jump_until = host.table.time + static_cast<float>(in.ConsumeIntegralInRange(-2, 2));
    p->health = static_cast<float>(in.ConsumeIntegralInRange(-5, 200)) * 0.25f;
    // -0.0f equals 0 in a float comparison but has different bits, so a test on the bits and one
    // on the value can disagree here.
    p->takes_damage = in.ConsumeBool() ? 2.0f : (in.ConsumeBool() ? -0.0f : 0.0f);
    // The record is the host's: a host may leave any range in it.
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
        c->anim_first = in.ConsumeIntegralInRange(-2, 12);
        c->anim_last = in.ConsumeIntegralInRange(-2, 12);
    }
}

void send_message(FuzzedDataProvider& in, FuzzHost& host) {
    InventoryItem* item = pick(in, host.all_items_now());
    if (item == nullptr) return;
    const bool null_name = in.ConsumeIntegralInRange(0, 15) == 0;
    const std::string name = message_name(in);
    // One stack buffer serves both kinds of data, so the pointer handed to the item is good for
    // this call only.
    union {
        int32_t value;
        DeathPair pair;
    } data{};
    void* pointer = nullptr;
    // A death message always carries a DeathPair (or nothing); other names
    // get either kind, since every handler reads at most the pair's size.
    const bool death =
        strcasecmp(name.c_str(), "death_msg") == 0 || strcasecmp(name.c_str(), "suicide_msg") == 0;
    int kind = in.ConsumeIntegralInRange(0, 2);
    // An integer would be read by a death handler as entity pointers, so that kind is turned into
    // a pair.
    if (death && kind == 1) kind = 2;
    switch (kind) {
        case 1:
            data.value = in.ConsumeIntegralInRange(-100000, 100000);
            pointer = &data;
            break;
        case 2: {
            data.pair.attacker = in.ConsumeBool() ? pick(in, host, Among::kAll) : nullptr;
            data.pair.victim = in.ConsumeBool() ? pick(in, host, Among::kAll) : nullptr;
            pointer = &data;
            break;
        }
        default:
            break;
    }
    host.call_message(item, null_name ? nullptr : name.c_str(), pointer);
}

void run_function(FuzzedDataProvider& in, FuzzHost& host) {
    if (host.functions.empty()) return;
    // The vector form of pick returns by value; binding it to a const reference keeps the copy
    // alive to the end of the function.
    const auto& entry = pick(in, host.functions);
    host.call_function(entry.second, pick(in, host, Among::kActors));
}

}  // namespace

// Random state, allocation failures and module state outlast a call within the process, so they
// are set back before the host is built and the plug-in is entered. Otherwise an input could
// behave differently depending on what ran before it.
int run_input(const Target& target, const uint8_t* bytes, size_t size) {
    FuzzedDataProvider in(bytes, size);
    InputAnswers answers(in);
    frame::set_random_state(1);
    frame::fail_allocations(0, 0);
    if (target.reset_module != nullptr) target.reset_module();

    FuzzHost host(answers, target.items_have_count);
    if (dll_Version() != kInterfaceVersion) FuzzHost::fail("dll_Version answered another version");
    // Editor definitions: key, value pairs ended by a null where a key would be.
    const char* const* definitions = dll_Query();
    size_t n = 0;
    // Keys sit at even positions and values after them. The limit stops a list without its closing
    // null: key position 200 is still accepted, 202 fails.
    for (; definitions[n] != nullptr; n += 2) {
        if (n > 200 || definitions[n + 1] == nullptr)
            FuzzHost::fail("editor definitions without their terminator or a value");
        (void)std::strlen(definitions[n]);
        (void)std::strlen(definitions[n + 1]);
    }
    host.call_load(dll_Load, dll_LoadLevel);
    // Some inputs end as a level does on a server, with whatever still flies
    // taken by the host; the others run the level out.
    const bool ends_with_level_change = in.ConsumeBool();

    size_t added = 0;
    // Without the check for remaining bytes, an exhausted provider would keep answering 0 and the
    // loop would go on choosing kSpawnItem.
    for (int event_count = 0; event_count < kMaxEvents && in.remaining_bytes() > 0; ++event_count) {
        const auto event = static_cast<Event>(in.ConsumeIntegralInRange<int>(0, kEventCount - 1));
        const bool room = added < kMaxEntitiesAdded;
        switch (event) {
            case kSpawnItem: {
                // Testing spawn_count here also keeps spawn_count - 1 from wrapping below.
                if (!room || target.spawn_count == 0) break;
                ++added;
                const SpawnExport& s =
                    target.spawns[in.ConsumeIntegralInRange<size_t>(0, target.spawn_count - 1)];
                Entity* e = host.add_placed(s.classname);
                // Placed before the spawn function runs, so the plug-in sees the entity at its
                // chosen position.
                place(in, host, e);
                host.call_spawn(s.spawn, e);
                break;
            }
            case kAddPlayer: {
                if (!room) break;
                ++added;
                // The value 8 is listed twice, so two draws in six give it.
                static const int32_t kFlags[] = {8, 8, 0x2008, 0x2000, 0x28, 0x208};
                const std::string name =
                    in.ConsumeBool() ? pick(in, kNetnames) : in.ConsumeRandomLengthString(90);
                place(
                    in, host,
                    host.add_player(name, pick(in, kFlags), in.ConsumeIntegralInRange(0, 7) != 0));
                break;
            }
            case kAddCreature: {
                if (!room) break;
                ++added;
                static const int32_t kFlags[] = {0x20, 0x2000, 0x2020, 0};
                const int32_t flags = pick(in, kFlags);
                const bool with_client = in.ConsumeIntegralInRange(0, 3) != 0;
                place(in, host, host.add_creature(flags, with_client, in.ConsumeBool()));
                break;
            }
            case kAddThing: {
                if (!room) break;
                ++added;
                const ThingKind& t = pick(in, kThings);
                place(in, host,
                      host.add_thing(t.classname, t.movetype, t.solid,
                                     in.ConsumeBool() ? 1.0f : 0.0f));
                break;
            }
            case kPlace:
                place(in, host, pick(in, host, Among::kPlaced));
                break;
            case kPlayerState:
                player_state(in, host, pick(in, host, Among::kActors));
                break;
            case kTouch: {
                Entity* self = pick(in, host, Among::kTouchable);
                // Either pick may be null; call_touch turns that away, as the other call functions
                // do for their entity.
                host.call_touch(self, pick(in, host, Among::kAll));
                break;
            }
            case kAdvance:
                host.advance(pick(in, kDelays));
                break;
            case kFire:
                host.call_use(pick(in, host, Among::kActors));
                break;
            case kFunction:
                run_function(in, host);
                break;
            case kMessage:
                send_message(in, host);
                break;
            case kRemove:
                host.remove_placed(pick(in, host, Among::kPlaced));
                break;
            case kMultiplayer: {
                static const float kValues[] = {0.0f, -0.0f, 1.0f, 0.5f};
                host.table.multiplayer = pick(in, kValues);
                break;
            }
            case kSpawnFailures:
                host.spawn_failures = in.ConsumeIntegralInRange(0, 3);
                break;
            case kInventoryRefusals:
                host.inventory_refusals = in.ConsumeIntegralInRange(0, 3);
                break;
            case kAllocationFailures: {
                static const long kCounts[] = {0, 1, 2, -1};
                frame::fail_allocations(in.ConsumeIntegralInRange(0, 4), pick(in, kCounts));
                break;
            }
            case kEndFrame:
                host.end_frame();
                break;
            case kLoadLevel:
                // Loaded and started again on the same level: what flies keeps flying.
                host.call_load(dll_Load, dll_LoadLevel);
                break;
            case kChangeLevel:
                host.change_level(dll_LoadLevel);
                // The host has freed everything but the world, so there is room for new entities
                // again.
                added = 0;
                break;
            case kForeignWeapon:
                host.give_foreign_weapon(pick(in, host, Among::kActors));
                break;
            case kEventCount:
                break;
        }
    }
    // Allocations work again before the closing level change and the drain, which demand that the
    // plug-in releases its records. The host's own refusals are cleared inside drain.
    frame::fail_allocations(0, 0);
    if (ends_with_level_change) host.change_level(dll_LoadLevel);
    host.drain();
    return 0;
}

}  // namespace fuzzing

// The sanitizer keeps freed blocks out of reuse for a while so a late access is
// caught; one input frees far less than this, and the default (256 MB) only
// makes every fuzzer that much bigger.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::run_input(fuzzing::kTarget, data, size);
}
