// The fuzz host's checks fire on the faults they exist for, and stay quiet on
// what the contract allows. Each "plug-in" here is a host function that
// breaks (or keeps) one rule through the HostTable, as a plug-in would.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"

namespace {

using fuzzing::FuzzHost;

class NoAnswers : public fuzzing::AnswerSource {
public:
    uint32_t next(uint32_t) override { return 0; }
    float unit() override { return 0.0f; }
};

int32_t count_handler(HostTable*, InventoryItem* item, const char*, void* data) {
    if (data != nullptr) reinterpret_cast<QuarnelItem*>(item)->count += *static_cast<int*>(data);
    return 1;
}

QuarnelItem* new_ammo() {
    auto* item = static_cast<QuarnelItem*>(std::calloc(1, sizeof(QuarnelItem)));
    item->item.name = static_cast<char*>(std::malloc(sizeof "ammo_pulse"));
    std::memcpy(item->item.name, "ammo_pulse", sizeof "ammo_pulse");
    item->item.message = count_handler;
    return item;
}

void no_think(HostTable*, Entity*) {}

// A host that answers nothing, with one player in it.
struct Scene {
    explicit Scene(bool items_have_count = true, const char* netname = "player")
        : host(answers, items_have_count), player(host.add_player(netname, 8, true)) {}
    NoAnswers answers;
    FuzzHost host;
    Entity* player;
};

// What the "plug-ins" below share between calls.
Entity* g_kept = nullptr;

struct Fault {
    const char* name;
    HostFunction first;   // sets the scene
    HostFunction second;  // breaks the rule, after the frame has ended
    const char* reported;
};

const Fault kFaults[] = {
    {"a broadcast of 80 characters", nullptr,
     [](HostTable* h, Entity*) { h->host_BroadcastPrint(std::string(80, 'x').c_str()); },
     "longer than 79"},
    {"a client print whose result is too long", nullptr,
     [](HostTable* h, Entity* p) {
         h->host_ClientPrint(p, "%s%s%s", p->netname, p->netname, p->netname);
     },
     "longer than 79"},
    {"a player's name as the format", nullptr,
     [](HostTable* h, Entity* p) { h->host_ClientPrint(p, p->netname); },
     "a player's name used as a format"},
    {"a count changed outside a message",
     [](HostTable* h, Entity* p) { h->host_InventoryAdd(p->inventory, &new_ammo()->item); },
     [](HostTable* h, Entity* p) {
         ++reinterpret_cast<QuarnelItem*>(h->host_InventoryFind(p->inventory, "ammo_pulse"))->count;
     },
     "ammunition count changed outside a message"},
    {"an entity used after its frame",
     [](HostTable* h, Entity*) {
         g_kept = h->host_SpawnEntity();
         h->host_RemoveEntity(g_kept);
     },
     [](HostTable* h, Entity*) { h->host_SetOrigin(g_kept, 1, 2, 3); },
     "an entity the host does not know"},
    {"an entity removed twice", nullptr,
     [](HostTable* h, Entity*) {
         Entity* e = h->host_SpawnEntity();
         h->host_RemoveEntity(e);
         h->host_RemoveEntity(e);
     },
     "an entity removed twice"},
    {"a second animation driver",
     [](HostTable* h, Entity* p) {
         Entity* d = h->host_SpawnEntity();
         d->owner = p;
         d->think = no_think;
         p->anim_driver = d;
     },
     [](HostTable* h, Entity* p) {
         Entity* d = h->host_SpawnEntity();
         d->owner = p;
         d->think = no_think;
         p->anim_driver = d;
     },
     "more than one animation driver"},
    {"a driver link left to a removed driver", nullptr,
     [](HostTable* h, Entity* p) {
         Entity* d = h->host_SpawnEntity();
         d->owner = p;
         p->anim_driver = d;
         h->host_RemoveEntity(d);
     },
     "anim_driver links a removed entity"},
    {"an item handed over twice",
     [](HostTable* h, Entity* p) { h->host_InventoryAdd(p->inventory, &new_ammo()->item); },
     [](HostTable* h, Entity* p) {
         h->host_InventoryAdd(p->inventory, h->host_InventoryFind(p->inventory, "ammo_pulse"));
     },
     "an item added twice"},
};

class FuzzHostFault : public ::testing::TestWithParam<Fault> {};

TEST_P(FuzzHostFault, IsReported) {
    const Fault& f = GetParam();
    EXPECT_DEATH(
        {
            Scene s(true, "%s%s%s%s%s%s%s%s%s%s%s%s%s%s");
            if (f.first != nullptr) s.host.call_function(f.first, s.player);
            s.host.end_frame();
            s.host.call_function(f.second, s.player);
        },
        f.reported);
}

INSTANTIATE_TEST_SUITE_P(Rules, FuzzHostFault, ::testing::ValuesIn(kFaults), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

// The contract's allowances must not be reported.
TEST(FuzzHost, KeepsWhatTheContractAllows) {
    Scene s;
    s.host.call_function(
        [](HostTable* h, Entity* p) {
            h->host_InventoryAdd(p->inventory, &new_ammo()->item);
            h->host_BroadcastPrint(std::string(79, 'x').c_str());
            // A removed entity stays readable and in the walk until the frame ends.
            Entity* e = h->host_SpawnEntity();
            h->host_RemoveEntity(e);
            EXPECT_EQ(h->host_NextEntity(e), nullptr);
            g_kept = e;
        },
        s.player);
    // A message may change its own item's count.
    InventoryItem* ammo = s.host.items_of(s.player).front();
    int amount = 5;
    EXPECT_EQ(s.host.call_message(ammo, "give_ammo", &amount), 1);
    EXPECT_EQ(reinterpret_cast<QuarnelItem*>(ammo)->count, 5);
    s.host.end_frame();
    EXPECT_EQ(s.host.find(g_kept), nullptr);
}

// Removing a player clears the links to it, so its entities see a null owner.
TEST(FuzzHost, HostRemovalClearsOwnerLinks) {
    Scene s(false);
    s.host.call_function(
        [](HostTable* h, Entity* p) {
            g_kept = h->host_SpawnEntity();
            g_kept->owner = p;
            h->damage_attacker = p;
        },
        s.player);
    s.host.remove_placed(s.player);
    EXPECT_EQ(g_kept->owner, nullptr);
    EXPECT_EQ(s.host.table.damage_attacker, nullptr);
}

TEST(FuzzHost, GrenadeRecordMustLiveAsLongAsItsEntity) {
    if (!FuzzHost::knows_heap()) GTEST_SKIP() << "needs the address sanitizer's view of the heap";
    auto run = [](HostFunction second) {
        Scene s;
        s.host.call_function(
            [](HostTable* h, Entity*) {
                g_kept = h->host_SpawnEntity();
                g_kept->client = std::malloc(64);
            },
            s.player);
        s.host.call_function(second, s.player);
    };
    EXPECT_DEATH(run([](HostTable*, Entity*) { std::free(g_kept->client); }),
                 "record released while the entity lives");
    EXPECT_DEATH(run([](HostTable* h, Entity*) { h->host_RemoveEntity(g_kept); }),
                 "went without releasing its record");
}

// The host keeps its entities' memory for later ones; a removed entity's
// memory is still out of bounds to the plug-in once its frame has ended.
TEST(FuzzHost, ARemovedEntityWrittenAfterItsFrameIsReported) {
    if (!FuzzHost::knows_heap()) GTEST_SKIP() << "needs the address sanitizer's view of the heap";
    EXPECT_DEATH(
        {
            Scene s;
            s.host.call_function(
                [](HostTable* h, Entity*) {
                    g_kept = h->host_SpawnEntity();
                    h->host_RemoveEntity(g_kept);
                },
                s.player);
            s.host.end_frame();
            // Entities made since then take other memory.
            for (int i = 0; i < 64; ++i)
                s.host.call_function([](HostTable* h, Entity*) { h->host_SpawnEntity(); },
                                     s.player);
            s.host.call_function([](HostTable*, Entity*) { g_kept->origin[0] = 1.0f; }, s.player);
        },
        "AddressSanitizer");
}

// A level change takes the entity; the record must be gone once the next
// level has started, and not before the entity went.
TEST(FuzzHost, RecordOfAnEntityTheLevelTookMustBeFreedByTheNextLevelStart) {
    if (!FuzzHost::knows_heap()) GTEST_SKIP() << "needs the address sanitizer's view of the heap";
    static void* record = nullptr;
    auto run = [](DllLoadLevelFunction load_level) {
        Scene s;
        s.host.call_function(
            [](HostTable* h, Entity*) {
                g_kept = h->host_SpawnEntity();
                g_kept->client = record = std::malloc(64);
            },
            s.player);
        s.host.change_level(load_level);
    };
    EXPECT_DEATH(run([](HostTable*) {}), "still allocated after the next level start");
    run([](HostTable* h) {
        // The new level holds the world alone.
        EXPECT_EQ(h->host_NextEntity(h->host_FirstEntity()), nullptr);
        std::free(record);
    });
}

}  // namespace

namespace {

// The index finds every entity still in it whatever the order of inserts and
// erases, also when their home slots collide and runs wrap past the end.
TEST(EntityIndex, FindsWhatRemainsAfterErasesInAnyOrder) {
    // Addresses 16 KB apart share a home slot; the last ones start at the end
    // of the table so their run wraps.
    // (The index hashes an address by its bits above the lowest four, modulo 1024 slots.)
    static Entity pool[4 * 1024];
    std::vector<const Entity*> keys;
    const auto at = [](uintptr_t offset) {
        return reinterpret_cast<const Entity*>(reinterpret_cast<uintptr_t>(&pool[0]) + offset);
    };
    const uintptr_t base_slot = (reinterpret_cast<uintptr_t>(&pool[0]) >> 4) & 1023;
    const uintptr_t to_last = ((1023 - base_slot) << 4);  // lands on the table's last slot
    for (uintptr_t k = 0; k < 4; ++k) keys.push_back(at(to_last + k * 16 * 1024));
    for (uintptr_t k = 0; k < 3; ++k) keys.push_back(at(to_last + 16 + k * 16 * 1024));
    for (uintptr_t k = 0; k < 3; ++k) keys.push_back(at(16 * k));

    const std::vector<std::vector<size_t>> erase_orders = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 4, 0, 7}, {2, 5, 9, 0, 6}, {}};
    for (const auto& order : erase_orders) {
        fuzzing::EntityIndex index;
        auto* value = reinterpret_cast<fuzzing::HostEntity*>(1);
        for (const Entity* k : keys) index.insert(k, value);
        std::vector<bool> gone(keys.size(), false);
        for (size_t i : order) {
            index.erase(keys[i]);
            gone[i] = true;
            for (size_t j = 0; j < keys.size(); ++j)
                EXPECT_EQ(index.find(keys[j]), gone[j] ? nullptr : value) << "key " << j;
        }
    }
}

}  // namespace

namespace {

int g_touches = 0;
float g_thought_at = -1.0f;

// While nothing moves the host lets frames run long: thinks still come at
// their times, and an entity overlapping a player is touched at least once a
// second; while the player falls it is touched every frame.
TEST(FuzzHost, LongQuietFramesKeepThinkTimesAndTouchOverlaps) {
    Scene s;
    g_touches = 0;
    g_thought_at = -1.0f;
    s.host.call_function(
        [](HostTable* h, Entity*) {
            Entity* pad = h->host_SpawnEntity();
            pad->solid = 1;
            pad->touch = [](HostTable*, Entity*, Entity*) { ++g_touches; };
            h->host_SetSize(pad, -200, -200, -200, 200, 200, 200);
            Entity* clock = h->host_SpawnEntity();
            clock->think = [](HostTable* host, Entity*) { g_thought_at = host->time; };
            clock->next_think = h->time + 2.5f;
        },
        s.player);
    const float start = s.host.table.time;
    s.host.advance(10.0f);
    EXPECT_EQ(g_thought_at, start + 2.5f);
    EXPECT_GE(g_touches, 8);  // about once a second, not once a frame
    EXPECT_LE(g_touches, 14);

    g_touches = 0;
    s.player->origin[2] = 100.0f;  // falls for half a second
    s.host.advance(0.5f);
    EXPECT_GE(g_touches, 9);
}

}  // namespace

namespace {

struct Landing {
    int count = 0;
    float time = -1.0f;
    float height = -1.0f;
    bool on_world = false;
} g_landing;
int g_flyer_touches = 0;
float g_seen_height = -1.0f;
float g_creature_off = -1.0f;  // the creature's next think when it was not due within 0.1 s
Entity* g_faller = nullptr;
Entity* g_creature = nullptr;

// While things move but nothing can happen, frames are not walked one by one;
// every event still comes in the frame it would: a think at its time, a
// landing in its frame, and the host's creatures keep their tenth of a second.
TEST(FuzzHost, FramesWhileThingsMoveKeepEveryEvent) {
    Scene s;
    g_landing = {};
    g_flyer_touches = 0;
    g_thought_at = g_seen_height = g_creature_off = -1.0f;
    g_creature = s.host.add_creature(0, false, false);
    g_creature->origin[0] = -4000.0f;
    s.host.call_function(
        [](HostTable* h, Entity*) {
            g_faller = h->host_SpawnEntity();
            g_faller->movetype = 6;
            g_faller->solid = 1;
            g_faller->touch = [](HostTable* host, Entity* self, Entity* other) {
                ++g_landing.count;
                g_landing.time = host->time;
                g_landing.height = self->origin[2];
                g_landing.on_world = other == host->host_FirstEntity();
            };
            h->host_SetOrigin(g_faller, 3000.0f, 0.0f, 100.0f);
            Entity* flyer = h->host_SpawnEntity();
            flyer->movetype = 5;
            flyer->solid = 1;
            flyer->touch = [](HostTable*, Entity*, Entity*) { ++g_flyer_touches; };
            flyer->velocity[0] = 400.0f;
            h->host_SetOrigin(flyer, 2000.0f, 0.0f, 50.0f);
            // A clock that comes back every 0.37 s and looks at the creature.
            Entity* clock = h->host_SpawnEntity();
            clock->think = [](HostTable* host, Entity* self) {
                if (g_thought_at < 0.0f) {
                    g_thought_at = host->time;
                    g_seen_height = g_faller->origin[2];
                }
                const float due = g_creature->next_think;
                if (!(due > host->time && due <= host->time + 0.1f)) g_creature_off = due;
                self->next_think = host->time + 0.37f;
            };
            clock->next_think = h->time + 0.73f;
        },
        s.player);
    const float start = s.host.table.time;
    s.host.advance(2.0f);
    EXPECT_EQ(g_thought_at, start + 0.73f);
    EXPECT_EQ(g_seen_height, 0.0f);  // it fell 100 units in half a second
    EXPECT_EQ(g_landing.count, 1);
    EXPECT_TRUE(g_landing.on_world);
    EXPECT_EQ(g_landing.height, 0.0f);
    EXPECT_NEAR(g_landing.time, start + 0.5f, 0.06f);
    EXPECT_EQ(g_flyer_touches, 0);
    EXPECT_EQ(g_creature_off, -1.0f) << "a creature think missed or moved";
}

}  // namespace
