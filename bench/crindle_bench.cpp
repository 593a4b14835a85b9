// The weapon frame the small plug-ins share, measured through the crindle:
// select, give and pickup against their floors (see quarnel_bench.cpp).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alloc.h"
#include "floor_parts.h"
#include "measure.h"
#include "small_weapon.h"

extern "C" int32_t dll_Load(HostTable* host);

namespace {

using bench::FreeHost;
using bench::UncountedScope;

constexpr const char* kClassname = "weapon_crindle";
constexpr const char* kDisplayName = "crindle";

Entity* armed_player(FreeHost& h) {
    Entity* p = h.add_player("player");
    frame::small_give_weapon(h.host(), p);
    p->current_weapon = h.table.host_InventoryFind(p->inventory, kClassname);
    return p;
}

BENCH_FLOOR void select_floor(HostTable* host, Entity* player) {
    InventoryItem* item = host->host_InventoryFind(player->inventory, kClassname);
    bench::frame_lookup_floor(host, "models/crindle.mdl", frame::kSmallAnimCount);
    player->current_weapon = item;
    player->flags &= ~0x8000;
    static_cast<ClientRecord*>(player->client)->attack_finished = host->time + 1.3f;
    host->host_Sound(player, 1, "weapons\\crindle\\crindlepickup.wav", 200, 1.0f);
}

// The give writes the module's names again before it reads them, so the floors
// that stand for a give do too.
void store_names(const frame::SmallWeapon& weapon) {
    frame::g_names.weapon_classname = weapon.classname;
    frame::g_names.display_name = weapon.display_name;
    frame::g_names.view_model = weapon.view_model;
}

// The item with both handlers the host calls it by.
BENCH_FLOOR void give_floor(HostTable* host, Entity* player) {
    store_names(*frame::g_weapon);
    host->host_InventoryFind(player->inventory, kClassname);
    auto* item = static_cast<InventoryItem*>(frame::allocate_zeroed(sizeof(InventoryItem)));
    item->name = frame::copy_string(kClassname);
    item->use = frame::g_weapon->fire;
    item->message = frame::small_message;
    if (host->host_InventoryAdd(player->inventory, item))
        host->host_ClientPrint(player, "You got the %s!\n", kDisplayName);
}

// A player who already holds the crindle touches its world item.
BENCH_FLOOR void pickup_floor(HostTable* host, Entity* item, Entity* player) {
    if (!(player->flags & (0x8 | 0x2000))) return;
    host->host_InventoryFind(player->inventory, kClassname);
    host->host_ConsolePrint("You already have a %s.\n", kDisplayName);
    item->solid = 0;
    item->model = nullptr;
    item->think = frame::small_respawn_think;
    item->next_think = host->time + 20.0f;
}

// The select written out: the ranges found and the ready range started.
BENCH_FLOOR void select_exact(HostTable* host, Entity* player) {
    InventoryItem* item = host->host_InventoryFind(player->inventory, kClassname);
    int32_t ranges[frame::kSmallAnimCount][2];
    bench::frame_ranges_exact(host, "models/crindle.mdl", frame::kSmallAnimNames,
                              frame::kSmallAnimCount, ranges);
    for (int a = 0; a < frame::kSmallAnimCount; ++a) {
        frame::g_small_anims[a].first = ranges[a][0];
        frame::g_small_anims[a].last = ranges[a][1];
    }
    player->current_weapon = item;
    player->flags &= ~0x8000;
    const int32_t* ready = ranges[frame::kSmallReady];
    bench::start_animation_exact(host, player, ready[0], ready[1], 0.05f);
    static_cast<ClientRecord*>(player->client)->attack_finished = bench::after(host->time, 1.3);
    host->host_Sound(player, 1, "weapons\\crindle\\crindlepickup.wav", 200, 1.0f);
}

// A player who already holds the crindle: the item goes away for 20 s.
BENCH_FLOOR void pickup_exact(HostTable* host, Entity* item, Entity* player) {
    if (!(player->flags & (0x8 | 0x2000))) return;
    store_names(*frame::g_weapon);
    host->host_InventoryFind(player->inventory, kClassname);
    host->host_ConsolePrint("You already have a %s.\n", kDisplayName);
    item->solid = 0;
    item->model = nullptr;
    item->think = frame::small_respawn_think;
    item->next_think = bench::after(host->time, 20.0);
}

void run_select(benchmark::State& state, bench::Timed timed) {
    FreeHost h(16);
    dll_Load(h.host());
    h.set_frames(bench::view_model_frames(frame::kSmallAnimNames, frame::kSmallAnimCount, 200));
    Entity* player = armed_player(h);
    HostTable* host = h.host();
    frame::small_select(host, player);  // the animation driver exists from now on
    bench::run_floors(
        state, h, timed,
        [&] {
            frame::small_select(host, player);
            h.end_frame();
        },
        [&] {
            select_floor(host, player);
            h.end_frame();
        },
        [&] {
            select_exact(host, player);
            h.end_frame();
        });
}

// Its calls carry only constants and the record it makes: the floor is exact too.
void run_give(benchmark::State& state, bench::Timed timed) {
    FreeHost h(16);
    dll_Load(h.host());
    Entity* player = h.add_player("player");
    HostTable* host = h.host();
    auto empty = [&] {
        UncountedScope uncounted;
        h.clear_inventory(player->inventory);
    };
    auto floor_once = [&] {
        give_floor(host, player);
        empty();
    };
    bench::run_floors(
        state, h, timed,
        [&] {
            frame::small_give_weapon(host, player);
            empty();
        },
        floor_once, floor_once, 2);  // the item's record and name
}

void run_pickup(benchmark::State& state, bench::Timed timed) {
    FreeHost h(16);
    HostTable* host = h.host();
    dll_Load(host);
    Entity* player = armed_player(h);
    Entity* item = h.add_entity(kClassname);
    frame::small_spawn(host, item, *frame::g_weapon);
    bench::run_floors(
        state, h, timed, [&] { frame::small_weapon_touch(host, item, player); },
        [&] { pickup_floor(host, item, player); }, [&] { pickup_exact(host, item, player); });
}

const bool registered = [] {
    bench::register_floors("crindle/select_200_frames", run_select);
    bench::register_floors("crindle/give", run_give);
    bench::register_floors("crindle/pickup", run_pickup);
    return true;
}();

}  // namespace
