/*
 * Checks what firing and toggling the ammo do to the player: when a shot is allowed, what it
 * spawns, which animation starts and when the next shot may come. arm() gives a fresh player the
 * weapon and both ammo items, fire() and toggle() act on it, and the tests compare the client
 * record and the host's recorded calls. The weapon's count holds the mode and its ammo link
 * belongs to that mode, so a toggle has to change both.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "firing_support.h"
#include "quarnel.h"
#include "random.h"
#include "recording_host.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

class FireControl : public ::testing::Test {
protected:
    void SetUp() override {
        frame::set_random_state(1);
        host.table.time = 5.0f;
        // The animation table is global, so it is filled here with ranges that do not overlap; a
        // first and last frame then identify the animation that played.
        quarnel::g_anims[quarnel::kChange] = {1, 4};
        quarnel::g_anims[quarnel::kShoot] = {10, 13};
        quarnel::g_anims[quarnel::kGrenadeShoot] = {20, 26};
        quarnel::g_anims[quarnel::kGrenadeReady] = {30, 33};
    }
    // A thrown grenade has its own record, which has to be released while the host still lists the
    // entity.
    void TearDown() override { firing_test::end_live_grenades(host); }
    void fire() { quarnel::quarnel_fire(nullptr, host.host(), armed.player); }
    void toggle() { quarnel::toggle_ammo_mode(host.host(), armed.player, armed.weapon); }
    ClientRecord& rec() { return *host.client_of(armed.player); }
    // A new animation driver shows when the animation started against the sound.
    std::vector<std::string> spawns_and_sounds() const {
        std::vector<std::string> out;
        for (const auto& call : host.calls)
            if (call.slot == "host_SpawnEntity" || call.slot == "host_Sound")
                out.push_back(call.text);
        return out;
    }
    void expect_animation(int32_t first, int32_t last) {
        EXPECT_EQ(rec().anim_first, first);
        EXPECT_EQ(rec().anim_last, last);
        EXPECT_FLOAT_EQ(rec().anim_interval, 0.05f);
        EXPECT_FLOAT_EQ(armed.player->frame, static_cast<float>(first));
    }

    RecordingHost host;
    firing_test::Armed armed{};
};

TEST_F(FireControl, FiresAtExactlyAttackFinishedAndNotBefore) {
    for (int32_t mode : {quarnel::kModePulse, quarnel::kModeCordite}) {
        SCOPED_TRACE(mode);
        armed = firing_test::arm(host, mode, 50, 10);
        rec().attack_finished = host.table.time;
        // One float step below the deadline, the closest time that must still refuse; the refused
        // shot also leaves the deadline alone.
        host.table.time = std::nextafter(rec().attack_finished, 0.0f);
        fire();
        EXPECT_THAT(host.calls, IsEmpty());
        EXPECT_EQ(rec().attack_finished, 5.0f);

        host.table.time = rec().attack_finished;
        fire();
        EXPECT_EQ(host.texts_of("host_Sound").size(), 1u);
        host.clear_calls();
    }
}

TEST_F(FireControl, PulseStartsABurstPlaysShootAndWaits) {
    armed = firing_test::arm(host, quarnel::kModePulse, 50, 10);
    fire();
    const auto spawned = host.calls_named("host_SpawnEntity");
    // At least one, not exactly one, since starting the animation can spawn a driver too; the bolt
    // comes first.
    ASSERT_GE(spawned.size(), 1u);
    const Entity* bolt = static_cast<const Entity*>(spawned[0].args[0].p);
    EXPECT_EQ(bolt->movetype, 0);
    EXPECT_EQ(bolt->solid, 0);
    ASSERT_NE(bolt->model, nullptr);
    EXPECT_STREQ(bolt->model, "");
    EXPECT_EQ(bolt->owner, armed.player);
    EXPECT_FLOAT_EQ(bolt->rounds_left, 4.0f);  // its first round went off inside the call
    EXPECT_EQ(host.calls_named("host_TraceLine").size(), 1u);
    expect_animation(10, 13);
    EXPECT_EQ(rec().attack_finished, 5.0f + 0.32f);
}

TEST_F(FireControl, CorditeThrowsAndPlaysGshootFromItsSecondFrame) {
    armed = firing_test::arm(host, quarnel::kModeCordite, 50, 10);
    armed.weapon->count = 7;  // any mode other than 1 throws
    fire();
    EXPECT_THAT(host.texts_of("host_Sound"),
                ElementsAre("host_Sound(e1, 1, \"weapons\\quarnel\\corditefire.wav\", 255, 1)"));
    // The table range starts at 20, and the throw enters it one frame later, at 21.
    expect_animation(21, 26);
    EXPECT_EQ(rec().attack_finished, 5.0f + 0.9f);
}

// Each delay is added to `time` in double and rounded to a float once; at these
// times a float addition of the rounded delay lands one step off.
TEST_F(FireControl, DelaysAreAddedToTimeAndRoundedOnce) {
    struct Case {
        int32_t mode;
        float time;
        float attack_finished;
        float next_think;  // of the bolt or the grenade
    };
    const Case cases[] = {{quarnel::kModePulse, 1.0f, 1.32f, 1.06f},
                          // 0.04f lies just below 0.04, so the sum falls just below 0.36.
                          {quarnel::kModePulse, 0.04f, std::nextafter(0.36f, 0.0f), 0.1f},
                          {quarnel::kModeCordite, 0.02f, 0.92f, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " at " << c.time);
        host.clear_calls();
        // A new player per case: the clock goes back from 1.0 to 0.04, and the deadline of 1.32
        // left by the first case would refuse the next shot.
        armed = firing_test::arm(host, c.mode, 50, 10);
        host.table.time = c.time;
        fire();
        // Compared exactly because EXPECT_FLOAT_EQ accepts a few float steps and would hide the
        // single step at stake.
        EXPECT_EQ(rec().attack_finished, c.attack_finished);
        const Entity* fired = firing_test::spawned_by(host.calls_named("host_SpawnEntity")[0]);
        EXPECT_EQ(fired->next_think, c.next_think);
    }
    // A grenade's later thinks come 0.1 s apart the same way.
    Entity* grenade = firing_test::spawned_by(host.calls_named("host_SpawnEntity")[0]);
    // The last case's calls are still recorded and its clock still reads 0.02, so the next think
    // falls at 0.02 + 0.1 = 0.12.
    quarnel::cordite_think(host.host(), grenade);
    EXPECT_EQ(grenade->next_think, 0.12f);
}

// Firing with no ammo costs as much time as a real shot; what drops out is the sound and the
// trace.
TEST_F(FireControl, EmptyWeaponStillAnimatesAndWaits) {
    struct Case {
        int32_t mode;
        int32_t first, last;
        float delay;
    };
    const Case cases[] = {{quarnel::kModePulse, 10, 13, 0.32f},
                          {quarnel::kModeCordite, 21, 26, 0.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        armed = firing_test::arm(host, c.mode, 0, 0);
        fire();
        EXPECT_THAT(host.calls_named("host_Sound"), IsEmpty());
        EXPECT_THAT(host.calls_named("host_TraceLine"), IsEmpty());
        expect_animation(c.first, c.last);
        EXPECT_EQ(rec().attack_finished, 5.0f + c.delay);
        host.clear_calls();
    }
}

TEST_F(FireControl, SpawnFailureSkipsTheBurstButNotTheDelay) {
    armed = firing_test::arm(host, quarnel::kModePulse, 50, 10);
    // The bolt is the first spawn of a pulse shot, so this one failure hits it and not the
    // animation driver. No round is charged without a bolt.
    host.spawn_failures = 1;
    fire();
    EXPECT_EQ(armed.pulse->count, 50);
    EXPECT_THAT(host.calls_named("host_TraceLine"), IsEmpty());
    expect_animation(10, 13);
    EXPECT_EQ(rec().attack_finished, 5.0f + 0.32f);
}

TEST_F(FireControl, PlayerWithoutClientIsIgnored) {
    armed = firing_test::arm(host, quarnel::kModePulse, 50, 10);
    // The deadline and the animation range live in the client record, so without one the shot must
    // end before it spends ammo or calls the host.
    armed.player->client = nullptr;
    fire();
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_EQ(armed.pulse->count, 50);
}

TEST_F(FireControl, TogglingTwiceReturnsToTheFirstModeAndLink) {
    armed = firing_test::arm(host, quarnel::kModePulse, 50, 10);
    // A deadline still ahead does not hold back the toggle, and it is replaced, not extended: 5 +
    // 1 gives 6, where 5.5 + 1 would give 6.5.
    rec().attack_finished = 5.5f;
    toggle();
    EXPECT_EQ(armed.weapon->count, quarnel::kModeCordite);
    EXPECT_EQ(armed.weapon->item.ammo, &armed.cordite->item);
    expect_animation(1, 4);
    EXPECT_EQ(rec().attack_finished, 6.0f);
    // To cordite: the animation (its driver spawned) comes before the sound.
    EXPECT_THAT(spawns_and_sounds(),
                ElementsAre(::testing::StartsWith("host_SpawnEntity"),
                            "host_Sound(e1, 1, \"weapons\\quarnel\\pulsechange1.wav\", "
                            "255, 1)"));

    host.clear_calls();
    host.table.time = 7.0f;
    armed.player->anim_driver = nullptr;  // so the animation shows itself as a spawn again
    toggle();
    EXPECT_EQ(armed.weapon->count, quarnel::kModePulse);
    EXPECT_EQ(armed.weapon->item.ammo, &armed.pulse->item);
    expect_animation(1, 4);
    EXPECT_EQ(rec().attack_finished, 8.0f);
    // Toward pulse the order is reversed: the sound is played before the animation starts.
    EXPECT_THAT(spawns_and_sounds(),
                ElementsAre("host_Sound(e1, 1, \"weapons\\quarnel\\pulsechange2.wav\", "
                            "255, 1)",
                            ::testing::StartsWith("host_SpawnEntity")));
    EXPECT_THAT(host.calls_named("host_ConsolePrint"), IsEmpty());
}

TEST_F(FireControl, ToggleWithoutTheNewAmmoLeavesTheLinkNullAndSays) {
    struct Case {
        int32_t from;
        const char* missing;
        int32_t to;
    };
    const Case cases[] = {{quarnel::kModePulse, "ammo_cordite", quarnel::kModeCordite},
                          {quarnel::kModeCordite, "ammo_pulse", quarnel::kModePulse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        host.clear_calls();
        // arm() links the ammo of the starting mode, so the link is non-null before the toggle and
        // the null afterwards shows that the toggle wrote it.
        armed = firing_test::arm(host, c.from, 50, 10);
        auto& items = host.inventories[armed.player->inventory];
        InventoryItem* gone = host.find_item(armed.player, c.missing);
        std::erase(items, gone);
        host.inventories[0].push_back(gone);  // still freed by the host
        toggle();
        // The mode switches and the change sound plays even though the new ammo is absent.
        EXPECT_EQ(armed.weapon->count, c.to);
        EXPECT_EQ(armed.weapon->item.ammo, nullptr);
        const auto prints = host.calls_named("host_ConsolePrint");
        ASSERT_EQ(prints.size(), 1u);
        EXPECT_EQ(prints[0].args[0].s, "no %s in inventory!\n");
        EXPECT_EQ(prints[0].args[1].s, std::string("no ") + c.missing + " in inventory!\n");
        EXPECT_EQ(host.calls_named("host_Sound").size(), 1u);
        // Firing with the null link is firing an empty weapon.
        host.clear_calls();
        // The toggle moved the deadline past the clock; without this reset the shot would be
        // refused and the checks below would pass without reaching the null link.
        rec().attack_finished = 0.0f;
        fire();
        EXPECT_THAT(host.calls_named("host_Sound"), IsEmpty());
        EXPECT_THAT(host.calls_named("host_TraceLine"), IsEmpty());
    }
}

}  // namespace
