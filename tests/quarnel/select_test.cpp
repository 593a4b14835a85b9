/*
 * Runs the registered select_quarnel function for a player and checks the weapon taken, the
 * animation started and the order of the host calls. A first select spawns a short-lived entity to
 * hold the model, reads the frame names through it to fill the ranges in quarnel::g_anims, then
 * starts the ready animation on a driver entity and shows the ammo. Those ranges outlive a select,
 * so later ones can run on the old values when the holder cannot be spawned. Tests that need a
 * first select a second time clear current_weapon in between, since selecting the held weapon
 * toggles its mode.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "items_support.h"

namespace items_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Select : public QuarnelHost {
protected:
    Select() {
        // change 0..1, shoot 2..4, gshoot 5..6, gready 7..9
        host.model_frames["models\\quarnel.mdl"] = {"change1", "change2", "shoot1",  "shoot2",
                                                    "shoot3",  "gshoot1", "gshoot2", "gready1",
                                                    "gready2", "gready3"};
    }
    void select() { host.functions.at("select_quarnel")(host.host(), player); }
    ClientRecord* client() { return host.client_of(player); }
};

TEST_F(Select, WithoutTheWeaponThePlayerIsTold) {
    select();
    // The message is the second and last call, so nothing was spawned and no model was read.
    ASSERT_THAT(host.calls, testing::SizeIs(2));
    EXPECT_EQ(host.calls[1].text,
              "host_ClientPrint(e1, \"You don't have a Quarnel!\n\", \"You don't have a "
              "Quarnel!\n\")");
    EXPECT_EQ(player->current_weapon, nullptr);
}

TEST_F(Select, FirstSelectTakesTheWeaponSoundsAndShowsTheAmmo) {
    QuarnelItem* weapon = quarnel::give_weapon(host.host(), player);
    // Set beforehand so that the check below can see select clear it.
    player->flags |= 0x8000;
    host.clear_calls();
    select();
    std::vector<std::string> texts;
    // The frame name calls are left out here, as they would swamp the list, and are counted below.
    for (const auto& c : host.calls)
        if (c.slot != "host_ModelFrameName") texts.push_back(c.text);
    EXPECT_THAT(texts,
                ElementsAre(testing::StartsWith("host_InventoryFind"), "host_SpawnEntity(e2)",
                            "host_SetModel(e2, \"models\\quarnel.mdl\")", "host_RemoveEntity(e2)",
                            "host_SpawnEntity(e3)",
                            "host_Sound(e1, 0, \"weapons\\quarnel\\pulsepickup.wav\", 255, 1)",
                            "host_WriteByte(e1, 1, 63)", "host_WriteByte(e1, 1, 100)"));
    // Each of the four ranges takes 11 calls: the model's ten names and one more.
    EXPECT_EQ(host.calls_named("host_ModelFrameName").size(), 4u * 11u);
    EXPECT_EQ(player->current_weapon, &weapon->item);
    EXPECT_EQ(player->flags & 0x8000, 0);
    EXPECT_FLOAT_EQ(client()->attack_finished, 5.0f);
    EXPECT_EQ(client()->anim_first, 7);
    EXPECT_EQ(client()->anim_last, 9);
    EXPECT_EQ(player->frame, 7.0f);
    EXPECT_EQ(quarnel::g_anims[quarnel::kChange].last, 1);
    EXPECT_EQ(quarnel::g_anims[quarnel::kShoot].first, 2);
    EXPECT_EQ(quarnel::g_anims[quarnel::kGrenadeShoot].last, 6);
    // The driver steps the frame from 7 to 9 and is unlinked from the player at the end of the
    // range.
    host.run_thinks_until(4.2f);
    EXPECT_EQ(player->frame, 9.0f);
    EXPECT_EQ(player->anim_driver, nullptr);
}

TEST_F(Select, ReselectTogglesInsteadOfSoundingThePickup) {
    quarnel::give_weapon(host.host(), player);
    select();
    host.clear_calls();
    select();
    for (const auto& c : host.calls_named("host_Sound"))
        EXPECT_THAT(c.text, testing::Not(testing::HasSubstr("pulsepickup")));
    EXPECT_EQ(player->current_weapon, &held("weapon_quarnel")->item);
}

TEST_F(Select, SelectingFromAnotherWeaponIsNoReselect) {
    quarnel::give_weapon(host.host(), player);
    player->current_weapon = add_foreign_weapon<150>("weapon_midas");
    select();
    EXPECT_THAT(host.texts_of("host_Sound"),
                ElementsAre(testing::HasSubstr("weapons\\quarnel\\pulsepickup.wav")));
    // The mode is kept in count, so an unchanged kModeCordite means that no toggle took place.
    EXPECT_EQ(held("weapon_quarnel")->count, quarnel::kModeCordite);
}

TEST_F(Select, WithoutAModelHolderTheRangesKeepTheirValues) {
    quarnel::give_weapon(host.host(), player);
    select();
    // A fresh scan of this list would put gready at frame 0, so 7..9 below can only be the values
    // from the first select.
    host.model_frames["models\\quarnel.mdl"] = {"gready1"};
    // The first spawn is the model holder's, so this one failure prevents the scan.
    host.spawn_failures = 1;
    player->current_weapon = nullptr;
    select();
    EXPECT_EQ(client()->anim_first, 7);
    EXPECT_EQ(client()->anim_last, 9);
}

// When neither the model holder nor the driver of the ready range could be
// spawned, the closing restart creates the driver: after the ammo display.
TEST_F(Select, DriverCreatedByTheClosingRestartComesAfterTheAmmoDisplay) {
    quarnel::give_weapon(host.host(), player);
    select();  // fills the ranges: gready 7..9
    // Lets the first animation finish, so that no driver is left for the next select to reuse.
    host.run_thinks_until(4.2f);
    ASSERT_EQ(player->anim_driver, nullptr);
    player->current_weapon = nullptr;
    // Covers the model holder and then the driver; the third spawn succeeds.
    host.spawn_failures = 2;
    host.clear_calls();
    select();

    std::vector<std::string> texts;
    for (const auto& c : host.calls)
        if (c.slot == "host_SpawnEntity" || c.slot == "host_WriteByte") texts.push_back(c.text);
    EXPECT_THAT(texts, ElementsAre("host_SpawnEntity(null)", "host_SpawnEntity(null)",
                                   "host_WriteByte(e1, 1, 63)", "host_WriteByte(e1, 1, 100)",
                                   testing::StartsWith("host_SpawnEntity(e")));
    ASSERT_NE(player->anim_driver, nullptr);
    EXPECT_EQ(player->frame, 7.0f);
    // The new driver has yet to take its first step, which is why the frame is still at 7.
    EXPECT_FLOAT_EQ(player->anim_driver->next_think, host.table.time + 0.05f);
}

TEST_F(Select, PlayerWithoutAClientIsLeftAlone) {
    quarnel::give_weapon(host.host(), player);
    player->client = nullptr;
    // Drops the calls made by give_weapon, so the empty list below speaks for select alone: it
    // returns before even looking in the inventory.
    host.clear_calls();
    select();
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_EQ(player->current_weapon, nullptr);
}

}  // namespace
}  // namespace items_test
