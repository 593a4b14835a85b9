#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

using sim_test::Room;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Asked {
    std::string name;
    Entity* attacker;
    Entity* victim;
};
// Global because the callback is a plain function that is handed no pointer to the fixture. SetUp
// clears it, so one test's requests do not count in the next.
std::vector<Asked> g_asked;

// A weapon item as a plug-in makes one: the host asks it for the death text
// and it broadcasts the text itself.
int32_t weapon_message(HostTable* host, InventoryItem*, const char* name, void* data) {
    const auto* pair = static_cast<const DeathPair*>(data);
    g_asked.push_back({name, pair->attacker, pair->victim});
    const std::string text = std::string(pair->victim->netname) + " met " + pair->attacker->netname;
    host->host_BroadcastPrint(text.c_str());
    return 0;
}

class Deaths : public ::testing::Test {
protected:
    void SetUp() override {
        g_asked.clear();
        ash = add("Ash", 0);
        bram = add("Bram", 1);
        // Zeroed memory, so every field not set here reads as null or zero.
        auto* item = static_cast<InventoryItem*>(std::calloc(1, sizeof(InventoryItem)));
        item->name = strdup("weapon_test");
        item->message = weapon_message;
        ASSERT_TRUE(room.host()->host_InventoryAdd(ash->inventory, item));
        ash->current_weapon = item;
    }
    // The order of the calls matters: Ash is added first, so the tests find Ash at players()[0]
    // and Bram at players()[1].
    Entity* add(const char* name, int spawn) {
        arena::PlayerSetup s;
        s.name = name;
        s.origin = room.sim.spawn_points()[static_cast<size_t>(spawn)].origin;
        s.spawn_index = spawn;
        return &room.sim.store().at(room.sim.add_player(s))->e;
    }
    // What a plug-in's damage does at the end: record the parties, call die.
    void kill(Entity* victim, Entity* attacker) {
        // The killer is named only here, since die is passed just the victim. Both fields must
        // therefore be set before the call.
        room.host()->damage_attacker = attacker;
        room.host()->damage_inflictor = attacker;
        victim->health = 0;
        room.sim.call([&] { victim->die(room.host(), victim); });
    }
    void expect_asked_once(const char* name, Entity* attacker, Entity* victim) {
        // Fatal on a wrong count, so the lines below never index an empty list.
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_EQ(g_asked[0].name, name);
        EXPECT_EQ(g_asked[0].attacker, attacker);
        EXPECT_EQ(g_asked[0].victim, victim);
    }
    Room room;
    Entity* ash = nullptr;
    Entity* bram = nullptr;
};

TEST_F(Deaths, TheKillersWeaponIsAskedForTheDeathTextWithBothParties) {
    kill(bram, ash);
    expect_asked_once("death_msg", ash, bram);
    EXPECT_THAT(room.log.texts_of("death"), ElementsAre(HasSubstr("Bram was killed by Ash")));
    EXPECT_THAT(room.log.texts_of("broadcast"), ElementsAre(HasSubstr("Bram met Ash")));
    // The helper writes the health directly and logs nothing, so this line has to come from the
    // host noticing the drop.
    EXPECT_THAT(room.log.texts_of("damage"), ElementsAre(HasSubstr("Bram: health 100 -> 0")));
    EXPECT_EQ(room.sim.players()[0].stats.kills, 1);
    EXPECT_EQ(room.sim.players()[1].stats.deaths, 1);
}

TEST_F(Deaths, ASelfKillAsksForTheSuicideTextAndCreditsNoKill) {
    kill(ash, ash);
    expect_asked_once("suicide_msg", ash, ash);
    EXPECT_EQ(room.sim.players()[0].stats.kills, 0);
    EXPECT_EQ(room.sim.players()[0].stats.deaths, 1);
}

TEST_F(Deaths, AKillerWithNoWeaponInHandLeavesTheDeathWithoutText) {
    kill(ash, bram);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_THAT(room.log.texts_of("death"), ElementsAre(HasSubstr("Ash was killed by Bram")));
    EXPECT_TRUE(room.log.texts_of("broadcast").empty());
}

TEST_F(Deaths, ACorpseHitAgainIsNotAskedAgain) {
    kill(bram, ash);
    kill(bram, ash);
    EXPECT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(room.sim.players()[1].stats.deaths, 1);
}

TEST_F(Deaths, TheVictimComesBackThreeSecondsLaterAtTheNextSpawnPoint) {
    room.run_frames(20);  // time 1.0
    kill(bram, ash);
    EXPECT_EQ(bram->takes_damage, 0.0f) << "a corpse takes no more rounds";
    EXPECT_EQ(bram->solid, 0);
    // Death at 1.0 plus three seconds is 4.0. Frames last 0.05, so 3.95 is one frame too early.
    room.sim.run_until(3.95f);
    EXPECT_FALSE(room.sim.players()[1].alive);
    room.sim.run_until(4.0f);
    EXPECT_TRUE(room.sim.players()[1].alive);
    EXPECT_EQ(bram->health, 100.0f);
    EXPECT_NE(bram->takes_damage, 0.0f);
    // Bram started at spawn point 1; after one death the rotation gives point 0.
    EXPECT_EQ(bram->origin[0], room.sim.spawn_points()[0].origin[0]);
    EXPECT_EQ(bram->origin[1], room.sim.spawn_points()[0].origin[1]);
    EXPECT_THAT(room.log.texts_of("respawn"), ElementsAre(HasSubstr("Bram respawns")));
}

}  // namespace
