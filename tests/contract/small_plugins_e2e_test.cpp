// Each small plug-in through its built library only: a world item is placed,
// touched, selected, fired and comes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_contract.h"
#include "plugin_library.h"
#include "recording_host.h"

namespace {

using ::testing::IsEmpty;
using testing_host::Library;
using testing_host::RecordingHost;

// One row per library. The classname doubles as the name of the exported spawn function and of the
// inventory item.
struct SmallPlugin {
    const char* file;
    const char* classname;
    const char* select_command;
    const char* view_model;
    int touch_traces;  // the midas traces once per shot
};

class SmallPluginEndToEnd : public ::testing::TestWithParam<SmallPlugin> {};

TEST_P(SmallPluginEndToEnd, PickUpSelectFireAndTheItemComesBack) {
    const SmallPlugin& p = GetParam();
    Library lib(testing_host::plugin_path(p.file));
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    RecordingHost host;
    host.table.multiplayer = 0.0f;  // these items come back all the same
    // Ready takes indices 0 to 2 and shoot 3 to 5, which is where the expected frames 2, 3 and 5
    // below come from.
    host.model_frames[p.view_model] = {"ready1", "ready2", "ready3", "shoot1", "shoot2", "shoot3"};
    ASSERT_EQ(lib.get<DllLoadFunction>("dll_Load")(host.host()), kInterfaceVersion);
    lib.get<DllLoadLevelFunction>("dll_LoadLevel")(host.host());

    Entity* item = host.add_entity(p.classname);
    lib.get<SpawnFunction>(p.classname)(host.host(), item);
    Entity* player = host.add_player("Alice");
    // Set before the touch, so that whatever the pickup schedules counts from 10.
    host.table.time = 10.0f;
    item->touch(host.host(), item, player);
    InventoryItem* weapon = host.find_item(player, p.classname);
    ASSERT_NE(weapon, nullptr);
    // A picked-up item stays in the world without a model until it comes back.
    EXPECT_EQ(item->model, nullptr);

    // The select command is found by name in the host's function table; at() throws if the library
    // never registered it.
    host.functions.at(p.select_command)(host.host(), player);
    EXPECT_EQ(player->current_weapon, weapon);
    host.run_thinks_until(12.0f);
    EXPECT_EQ(player->frame, 2.0f) << "the ready range played out";

    // The first shoot frame shows at once, before any think has run.
    player->current_weapon->use(nullptr, host.host(), player);
    EXPECT_EQ(player->frame, 3.0f);
    // Long enough for both the shoot animation to end and the item to return.
    host.run_thinks_until(31.0f);
    EXPECT_EQ(player->frame, 5.0f) << "the shoot range played out";
    // The calls are never cleared in this test, so this counts traces over the whole run, not just
    // the shot.
    EXPECT_EQ(host.calls_named("host_TraceLine").size(), static_cast<size_t>(p.touch_traces));
    EXPECT_THAT(host.spawned(), IsEmpty()) << "drivers, holders and touches all gone";
    EXPECT_STREQ(item->model, "models\\g_rock2.mdl");
    EXPECT_EQ(item->solid, 1);
    // No further think is pending once the item is back.
    EXPECT_EQ(item->next_think, -1.0f);
}

// Tests are named by classname because GoogleTest allows only letters, digits and underscores,
// which rules out the dot in the file names.
INSTANTIATE_TEST_SUITE_P(Libraries, SmallPluginEndToEnd,
                         ::testing::Values(SmallPlugin{"orvanta.so", "weapon_midas", "select_midas",
                                                       "models/midasglove.mdl", 1},
                                           SmallPlugin{"zelphine.so", "weapon_barrier",
                                                       "select_barrier", "models\\barrier.mdl", 0},
                                           SmallPlugin{"crindle.so", "weapon_crindle",
                                                       "select_crindle", "models/crindle.mdl", 0}),
                         [](const auto& info) { return std::string(info.param.classname); });

}  // namespace
