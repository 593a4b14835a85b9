// A grenade's whole life through the built quarnel.so: pickup, throw, flight and
// the explosion next to another player.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_contract.h"
#include "recording_host.h"
#include "vec3.h"

namespace {

using ::testing::ElementsAre;
using testing_host::RecordingHost;

// The library stays loaded for the lifetime of this object. The test declares it before the host,
// so the host is destroyed first and any library function pointers held by its entities stay valid
// until then.
struct Handle {
    void* lib = dlopen(WEAPONS_PLUGIN_DIR "/quarnel.so", RTLD_NOW | RTLD_LOCAL);
    ~Handle() {
        if (lib != nullptr) dlclose(lib);
    }
    // F must be the exact pointer type of the exported symbol, since the cast from dlsym's untyped
    // result checks nothing.
    template <typename F>
    F find(const char* name) const {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
};

// "slot(entity, rest" without operator+ on literals (a GCC 12 -Wrestrict false positive).
std::string call(const char* slot, const std::string& entity, const char* rest) {
    // The caller's rest brings its own leading comma and closing bracket: "host_WriteByte", "e5"
    // and ", 0, 23)" give "host_WriteByte(e5, 0, 23)".
    std::string text(slot);
    text.append("(").append(entity).append(rest);
    return text;
}

// Searches the recorded spawns, whose first argument is the entity, and returns the first whose
// classname is "cordite" by now, or null. Only calls recorded since the last clear_calls are seen,
// so the test clears them just before the throw.
Entity* spawned_grenade(const RecordingHost& host) {
    for (const auto& call : host.calls_named("host_SpawnEntity")) {
        auto* e = static_cast<Entity*>(const_cast<void*>(call.args[0].p));
        if (e != nullptr && e->classname != nullptr && std::strcmp(e->classname, "cordite") == 0)
            return e;
    }
    return nullptr;
}

TEST(QuarnelEndToEnd, GrenadeFromPickupToExplosionNextToAnotherPlayer) {
    Handle quarnel;
    ASSERT_NE(quarnel.lib, nullptr) << dlerror();
    RecordingHost host;
    // The frame names are in place before any library code runs, so whichever entry point looks
    // them up finds them.
    host.model_frames["models\\quarnel.mdl"] = {"gready1", "gready2", "gshoot1", "gshoot2",
                                                "gshoot3", "shoot1",  "shoot2",  "change1"};
    ASSERT_EQ(quarnel.find<DllLoadFunction>("dll_Load")(host.host()), kInterfaceVersion);
    quarnel.find<DllLoadLevelFunction>("dll_LoadLevel")(host.host());

    Entity* thrower = host.add_player("thrower");
    Entity* victim = host.add_player("victim");
    frame::vec_set(victim->origin, 200.0f, 0.0f, -4.0f);  // box centre at (200, 0, 0)
    Entity* item = host.add_entity("weapon_quarnel");
    // The spawn function is exported under the item's classname. It has to set the touch callback,
    // through which the pickup below goes.
    quarnel.find<SpawnFunction>("weapon_quarnel")(host.host(), item);
    ASSERT_NE(item->touch, nullptr);
    item->touch(host.host(), item, thrower);
    ASSERT_NE(thrower->current_weapon, nullptr);
    ASSERT_STREQ(thrower->current_weapon->name, "weapon_quarnel");

    // Fire once the select's hold-off has passed; a new quarnel throws cordite.
    host.run_thinks_until(2.5f);
    host.clear_calls();
    thrower->current_weapon->use(nullptr, host.host(), thrower);
    Entity* grenade = spawned_grenade(host);
    ASSERT_NE(grenade, nullptr);
    ASSERT_NE(grenade->client, nullptr);
    ASSERT_NE(host.find_item(thrower, "ammo_cordite"), nullptr);
    EXPECT_EQ(reinterpret_cast<QuarnelItem*>(host.find_item(thrower, "ammo_cordite"))->count, 99);

    // A bounce off the floor on the way, then thinks for half a second.
    host.run_thinks_until(2.6f);
    // Clearing here leaves the bounce sound as the only one the next check can see.
    host.clear_calls();
    grenade->touch(host.host(), grenade, host.world());
    EXPECT_THAT(host.texts_of("host_Sound"),
                ElementsAre(::testing::HasSubstr("corditebounce4.wav")));
    host.run_thinks_until(3.0f);
    EXPECT_FALSE(host.is_removed(grenade));

    // It lands 10 units short of the victim's centre and touches him.
    frame::vec_set(grenade->origin, 190.0f, 0.0f, 0.0f);
    // From here on the record holds the explosion alone, which the exact message list and the
    // check of the last call both rely on.
    host.clear_calls();
    grenade->touch(host.host(), grenade, victim);

    EXPECT_FLOAT_EQ(victim->health, 65.0f);
    EXPECT_FLOAT_EQ(thrower->health, 100.0f);
    // The harm is credited to the player who threw, while the grenade itself is named as what
    // inflicted it.
    EXPECT_EQ(host.table.damage_attacker, thrower);
    EXPECT_EQ(host.table.damage_inflictor, grenade);
    // Byte, coord and long writes are gathered into one list in call order, because the reader of
    // a message depends on the order across all three kinds.
    std::vector<std::string> messages;
    for (const auto& call : host.calls)
        if (call.slot.rfind("host_Write", 0) == 0) messages.push_back(call.text);
    // The grenade's id depends on how many entities came before it, so it is asked for, while the
    // two players appear as the fixed e1 and e2.
    const std::string g = std::string("e").append(std::to_string(host.id_of(grenade)));
    // The three coords are the grenade's origin, (190, 0, 0). The victim's 10.77 units are
    // measured to his origin at (200, 0, -4), not to his box centre: the square root of 100 + 16.
    EXPECT_THAT(
        messages,
        ElementsAre(
            call("host_WriteByte", g, ", 0, 23)"), call("host_WriteByte", g, ", 0, 3)"),
            call("host_WriteCoord", g, ", 0, 190)"), call("host_WriteCoord", g, ", 0, 0)"),
            call("host_WriteCoord", g, ", 0, 0)"),
            // The thrower faces the blast 190 units off.
            "host_WriteByte(e1, 1, 23)", "host_WriteByte(e1, 1, 16)", "host_WriteByte(e1, 1, 255)",
            "host_WriteByte(e1, 1, 255)", "host_WriteByte(e1, 1, 255)",
            "host_WriteByte(e1, 1, 255)", "host_WriteByte(e1, 1, 55)", "host_WriteLong(e1, 1, 1)",
            // The victim has his back to it, 10.77 units off.
            "host_WriteByte(e2, 1, 23)", "host_WriteByte(e2, 1, 16)", "host_WriteByte(e2, 1, 255)",
            "host_WriteByte(e2, 1, 255)", "host_WriteByte(e2, 1, 255)", "host_WriteByte(e2, 1, 5)",
            "host_WriteByte(e2, 1, 1)", "host_WriteLong(e2, 1, 11)"));
    EXPECT_TRUE(host.is_removed(grenade));
    EXPECT_EQ(grenade->client, nullptr);
    // Removal must be the very last host call, so nothing is sent or looked up for the grenade
    // once it has been given up.
    EXPECT_EQ(host.calls.back().text, call("host_RemoveEntity", g, ")"));
    host.end_frame();
}

}  // namespace
