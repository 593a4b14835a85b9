// The template behaviour every small plug-in shares, checked against each
// plug-in's own values: give, select, fire, messages, world item and respawn.
// Include once in a plug-in's test file and instantiate SmallPlugin with its facts.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc.h"
#include "host_contract.h"
#include "random.h"
#include "recording_host.h"

// Runs one set of parameterised tests against a plug-in by calling its entry points on a
// RecordingHost and checking the calls and state that result. The fixture loads the plug-in
// through dll_Load, which registers the give and select commands; tests call these by name, reach
// use and message through the item held, and move time with run_thinks_until. Planned allocation
// failures and the random state live in frame, outside the fixture, so tests set them just before
// the call they are meant for.
extern "C" int32_t dll_Load(HostTable* host);

namespace small_suite {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

// The values that differ between plug-ins. classname does double duty: it names the give command
// and the item in the inventory, so both lookups use it.
struct SmallPluginFacts {
    const char* classname;
    const char* display_name;
    const char* select_command;
    const char* view_model;
    const char* select_sound;
    const char* absent_message;
    // Seconds added to the current time when a shot is fired.
    float refire;
    // Chooses the expectation in SuicideMessage: a broadcast, or silence.
    bool answers_suicide;
    SpawnFunction spawn;
};

// Test names show the weapon, not the bytes of its facts.
inline void PrintTo(const SmallPluginFacts& facts, std::ostream* os) { *os << facts.display_name; }

// Sets the generator so that its next raw value is `value`.
inline void prime_next_draw(uint32_t value) {
    // Both constants must match the generator in frame, or the primed state leads to another draw.
    constexpr uint32_t kMultiplier = 214013u, kIncrement = 2531011u;
    uint32_t inverse = kMultiplier;  // Newton's iteration for the inverse mod 2^32
    // An odd number is its own inverse in the lowest 3 bits, and each round doubles the correct
    // bits: 3, 6, 12, 24, 48. Five rounds thus cover all 32 bits with one to spare.
    for (int i = 0; i < 5; ++i) inverse *= 2u - kMultiplier * inverse;
    // The draw is taken from bit 16 upwards, so a wanted 16384 needs the state 0x40000000.
    const uint32_t next_state = value << 16;
    // Runs the step state * multiplier + increment backwards, relying on unsigned wrap-around, so
    // the next step lands on next_state.
    frame::set_random_state((next_state - kIncrement) * inverse);
}

// View-model frames: ready at 0..2, shoot at 3..4.
inline std::vector<std::string> view_frames() {
    return {"ready1", "ready2", "ready3", "shoot1", "shoot2"};
}

class SmallPlugin : public ::testing::TestWithParam<SmallPluginFacts> {
protected:
    SmallPlugin() : facts(GetParam()) {
        // Loading comes first, because give and select look up what it registers. The world is e0
        // and the player becomes e1, so the first entity a test adds or the plug-in spawns is e2.
        dll_Load(host.host());
        player = host.add_player("Alice");
        host.model_frames[facts.view_model] = view_frames();
        // Expected times count from here: a hold of 1.3 seconds ends at 3.3.
        host.table.time = 2.0f;
        // Drops the calls made while loading, so tests see just their own.
        host.clear_calls();
    }
    // The failure plan outlives the fixture, so it is reset for the next test.
    ~SmallPlugin() override { frame::fail_allocations(0, 0); }

    // at() throws when the plug-in did not register the name, which fails the test instead of
    // calling nothing.
    void give(Entity* who) { host.functions.at(facts.classname)(host.host(), who); }
    void select(Entity* who) { host.functions.at(facts.select_command)(host.host(), who); }
    InventoryItem* item() { return host.find_item(player, facts.classname); }
    ClientRecord* client() { return host.client_of(player); }
    std::string fmt(const char* format) {
        char text[128];
        std::snprintf(text, sizeof text, format, facts.display_name);
        return text;
    }
    // The player must hold the item already, so tests call give first.
    int32_t message(const char* name, void* data) {
        return item()->message(host.host(), item(), name, data);
    }
    std::vector<std::string> broadcasts() {
        std::vector<std::string> out;
        for (const auto& c : host.calls_named("host_BroadcastPrint")) out.push_back(c.args[0].s);
        return out;
    }

    const SmallPluginFacts facts;
    RecordingHost host;
    Entity* player = nullptr;
};

TEST_P(SmallPlugin, FirstGiveAddsAFreshItemAndRepeatGoesToTheConsole) {
    give(player);
    ASSERT_NE(item(), nullptr);
    EXPECT_THAT(host.calls_named("host_ClientPrint"), testing::SizeIs(1));
    // args[2] is the finished text, after the player and the format.
    EXPECT_EQ(host.calls_named("host_ClientPrint")[0].args[2].s, fmt("You got the %s!\n"));
    InventoryItem* held = item();
    EXPECT_STREQ(held->name, facts.classname);
    // The name has to be the item's own copy, because the host frees it together with the item.
    EXPECT_NE(static_cast<const void*>(held->name), static_cast<const void*>(facts.classname));
    EXPECT_NE(held->use, nullptr);
    EXPECT_NE(held->message, nullptr);
    EXPECT_THAT(held->reserved, ElementsAre(0u, 0u, 0u));
    EXPECT_EQ(held->ammo, nullptr);

    host.clear_calls();
    give(player);
    EXPECT_THAT(host.texts_of("host_ConsolePrint"), testing::SizeIs(1));
    EXPECT_EQ(host.calls_named("host_ConsolePrint")[0].args[1].s, fmt("You already have a %s.\n"));
    EXPECT_THAT(host.calls_named("host_ClientPrint"), IsEmpty());
    EXPECT_THAT(host.inventories[player->inventory], testing::SizeIs(1));
}

TEST_P(SmallPlugin, FailedGivesReportOnTheConsoleAndKeepNothing) {
    struct Case {
        long allocations_before_failure;  // -1: none fails
        bool refuses;
        const char* line;
    };
    // The count is how many allocations succeed first: 0 fails the first one and 1 the second. The
    // cases share one player, so each relies on the previous one having kept nothing; otherwise
    // give would report a repeat.
    for (const Case& c : {Case{0, false, "Unable to malloc %s.\n"},
                          Case{1, false, "Unable to malloc %s.\n"},  // the name copy
                          Case{-1, true, "Could not add %s to inventory.\n"}}) {
        SCOPED_TRACE(c.line);
        host.clear_calls();
        frame::fail_allocations(c.allocations_before_failure,
                                c.allocations_before_failure < 0 ? 0 : 1);
        host.inventory_refuses = c.refuses;
        give(player);
        frame::fail_allocations(0, 0);
        ASSERT_THAT(host.calls_named("host_ConsolePrint"), testing::SizeIs(1));
        EXPECT_EQ(host.calls_named("host_ConsolePrint")[0].args[1].s, fmt(c.line));
        EXPECT_THAT(host.calls_named("host_ClientPrint"), IsEmpty());
        EXPECT_EQ(item(), nullptr);
    }
}

TEST_P(SmallPlugin, GiveNeedsOnlyAnInventory) {
    Entity* creature = host.add_entity("monster");
    creature->flags = 0x2000;
    // A handle no player has here, since theirs count up from 1. The creature has no client record
    // either.
    creature->inventory = 77;
    give(creature);
    EXPECT_NE(host.find_item(creature, facts.classname), nullptr);
    EXPECT_EQ(host.calls_named("host_ClientPrint").size(), 1u) << "whatever the flags";
}

TEST_P(SmallPlugin, SelectWithoutTheWeaponOnlyPrintsOnTheConsole) {
    select(player);
    ASSERT_THAT(host.calls, testing::SizeIs(2));
    EXPECT_EQ(host.calls[0].slot, "host_InventoryFind");
    // The format and the finished text must be equal, as the message takes no arguments.
    EXPECT_EQ(host.calls[1].text, "host_ConsolePrint(\"" + std::string(facts.absent_message) +
                                      "\", \"" + facts.absent_message + "\")");
    EXPECT_EQ(player->current_weapon, nullptr);
}

TEST_P(SmallPlugin, SelectLooksUpRangesTakesTheWeaponAndPlaysReady) {
    give(player);
    // Set beforehand to show that select clears this bit and leaves bit 8 alone.
    player->flags |= 0x8000;
    host.clear_calls();
    select(player);

    // Frame-name lookups are left out of the ordered list and counted separately below.
    std::vector<std::string> slots;
    for (const auto& c : host.calls)
        if (c.slot != "host_ModelFrameName") slots.push_back(c.text);
    // The model holder is e2, the animation driver e3.
    EXPECT_THAT(
        slots,
        ElementsAre(testing::StartsWith("host_InventoryFind"), "host_SpawnEntity(e2)",
                    std::string("host_SetModel(e2, \"") + facts.view_model + "\")",
                    "host_RemoveEntity(e2)", "host_SpawnEntity(e3)",
                    std::string("host_Sound(e1, 1, \"") + facts.select_sound + "\", 200, 1)"));
    // Two names, each scanning the five frames and the one that ends the list.
    EXPECT_EQ(host.calls_named("host_ModelFrameName").size(), 12u);
    EXPECT_EQ(player->current_weapon, item());
    EXPECT_EQ(player->flags & 0x8000, 0);
    EXPECT_EQ(player->flags & 8, 8);
    // 2.0 plus the hold of 1.3.
    EXPECT_FLOAT_EQ(client()->attack_finished, 3.3f);
    EXPECT_EQ(client()->anim_first, 0);
    EXPECT_EQ(client()->anim_last, 2);
    EXPECT_EQ(player->frame, 0.0f);
    // By 2.2 the three ready frames have run out: the last one stays on view and the driver has
    // let go of the player.
    host.run_thinks_until(2.2f);
    EXPECT_EQ(player->frame, 2.0f);
    EXPECT_EQ(player->anim_driver, nullptr);
}

TEST_P(SmallPlugin, ReselectReplaysReadyWithTheSameDriver) {
    give(player);
    select(player);
    Entity* driver = player->anim_driver;
    // Stops in the middle of the ready animation, while its driver is still at work.
    host.run_thinks_until(2.05f);
    EXPECT_EQ(player->frame, 1.0f);
    host.table.time = 2.06f;
    host.clear_calls();
    select(player);
    // The running driver is reused and the frame goes back to 0; a second driver would leave two
    // of them moving the same player's frame.
    EXPECT_EQ(player->anim_driver, driver);
    EXPECT_EQ(player->frame, 0.0f);
    EXPECT_FLOAT_EQ(client()->attack_finished, 3.36f);
    EXPECT_EQ(host.calls_named("host_Sound").size(), 1u);
    EXPECT_EQ(host.calls_named("host_SpawnEntity").size(), 1u) << "the model holder only";
}

TEST_P(SmallPlugin, SelectHoldsFireFromNowRoundedOnce) {
    give(player);
    // 0.02 + 1.3 rounded once is 1.32f; adding a float 1.3 lands one step below.
    host.table.time = 0.02f;
    select(player);
    // Compared exactly on purpose: EXPECT_FLOAT_EQ accepts a few float steps of difference and
    // would let the wrong rounding pass.
    EXPECT_EQ(client()->attack_finished, 1.32f);
}

TEST_P(SmallPlugin, FireSetsTheNextShotAndPlaysShoot) {
    give(player);
    select(player);
    host.run_thinks_until(3.0f);
    // At 3.0 the hold from select, which lasts to 3.3, is still running, yet the shot goes off:
    // use does not look at attack_finished itself. The ready animation is over by now, so use must
    // also start a driver again.
    item()->use(nullptr, host.host(), player);
    EXPECT_FLOAT_EQ(client()->attack_finished, 3.0f + facts.refire);
    EXPECT_EQ(client()->anim_first, 3);
    EXPECT_EQ(client()->anim_last, 4);
    EXPECT_EQ(player->frame, 3.0f);
    EXPECT_NE(player->anim_driver, nullptr);
}

TEST_P(SmallPlugin, CallsForAPlayerWithoutAClientDoNothing) {
    give(player);
    // Dropped after give, so the item is there and its use can be called.
    player->client = nullptr;
    host.clear_calls();
    select(player);
    item()->use(nullptr, host.host(), player);
    // Not even an inventory lookup is logged, so the client has to be checked before anything
    // else.
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_EQ(player->current_weapon, nullptr);
}

TEST_P(SmallPlugin, DeathMessageDrawDecidesTheText) {
    give(player);
    Entity* victim = host.add_player("Bob");
    // The killer comes first, then the victim.
    DeathPair pair{player, victim};
    const std::string takes =
        std::string("Bob takes Alice's ") + facts.display_name + " to the head.\n";
    const std::string shoves = std::string("Alice shoves an ") + facts.display_name +
                               " up Bob's yam! (and he likes it! HEHE) .\n";
    struct Case {
        uint32_t draw;
        const char* name;
        const std::string& text;
    };
    // The draw range is split in half: 0 to 16383 gives the first text, 16384 to 32767 the second.
    // The mixed spellings show that message names match without regard to case.
    for (const Case& c : {Case{16383, "death_msg", takes}, Case{16384, "death_msg", shoves},
                          Case{0, "Death_MSG", takes}, Case{32767, "DEATH_MSG", shoves}}) {
        SCOPED_TRACE(c.draw);
        host.clear_calls();
        // Primed right before the message, so no other draw can come between.
        prime_next_draw(c.draw);
        EXPECT_EQ(message(c.name, &pair), 0);
        EXPECT_THAT(broadcasts(), ElementsAre(c.text));
    }
}

TEST_P(SmallPlugin, NamesInDeathTextsAreArgumentsAndFitTheBuffer) {
    give(player);
    // Used as a format, this name would be read as conversions; it has to come out unchanged.
    Entity* victim = host.add_player("%s%n%x");
    const std::string long_name(100, 'L');
    player->netname = long_name.c_str();
    DeathPair pair{player, victim};
    prime_next_draw(0);
    message("death_msg", &pair);
    const std::string expected =
        std::string("%s%n%x takes ") + long_name + "'s " + facts.display_name;
    // The text is cut to 79 characters: the victim's part, "%s%n%x takes ", uses 13 and leaves
    // room for 66 of the 100 letters.
    EXPECT_THAT(broadcasts(), ElementsAre(expected.substr(0, 79)));

    // A null killer and an entity without a netname both read as empty names.
    DeathPair missing{nullptr, host.add_entity("nameless")};
    host.clear_calls();
    prime_next_draw(0);
    message("death_msg", &missing);
    EXPECT_THAT(broadcasts(),
                ElementsAre(std::string(" takes 's ") + facts.display_name + " to the head.\n"));
}

TEST_P(SmallPlugin, RatingAndOtherMessages) {
    give(player);
    int32_t value = 9;
    EXPECT_EQ(message("RATING", &value), 0);
    EXPECT_EQ(value, 150);
    // None of these may touch the value. "ratings" shows that the whole name must match, not just
    // its start.
    for (const char* other : {"give_ammo", "take_ammo", "use_ammo", "ratings", ""}) {
        value = 9;
        EXPECT_EQ(message(other, &value), 0) << other;
        EXPECT_EQ(value, 9) << other;
    }
    // Missing data or name: nothing read, nothing drawn, nothing printed.
    const uint32_t state = frame::random_state();
    for (const char* name : {"death_msg", "suicide_msg", "rating"})
        EXPECT_EQ(message(name, nullptr), 0);
    EXPECT_EQ(message(nullptr, &value), 0);
    // An unchanged state proves that no draw was spent on a message that could not be answered.
    EXPECT_EQ(frame::random_state(), state);
    EXPECT_THAT(broadcasts(), IsEmpty());
}

TEST_P(SmallPlugin, SuicideMessage) {
    give(player);
    Entity* victim = host.add_player("Bob");
    DeathPair pair{player, victim};
    // No draw is primed, because this text must not depend on chance.
    EXPECT_EQ(message("Suicide_Msg", &pair), 0);
    if (facts.answers_suicide)
        EXPECT_THAT(broadcasts(), ElementsAre(std::string("Alice shoves an ") + facts.display_name +
                                              " up Bob's yam! (and he likes it! HEHE) .\n"));
    else
        EXPECT_THAT(broadcasts(), IsEmpty());
}

TEST_P(SmallPlugin, SpawnPlacesTheWorldItem) {
    Entity* item = host.add_entity("");
    // A flag set beforehand shows that spawn replaces the flags instead of adding to them: exactly
    // 256 is expected below.
    item->flags = 0x8;
    facts.spawn(host.host(), item);
    std::vector<std::string> texts;
    for (const auto& c : host.calls) texts.push_back(c.text);
    const std::string e = host.text_of(item);
    // The order is part of the check: the model is precached before it is set.
    EXPECT_THAT(texts, ElementsAre("host_PrecacheModel(\"models\\g_rock2.mdl\")",
                                   "host_SetModel(" + e + ", \"models\\g_rock2.mdl\")",
                                   "host_SetSize(" + e + ", -16, -16, 0, 16, 16, 56)"));
    EXPECT_STREQ(item->classname, facts.classname);
    EXPECT_STREQ(item->netname, facts.display_name);
    EXPECT_EQ(item->flags, 256);
    EXPECT_EQ(item->solid, 1);
    EXPECT_EQ(item->movetype, 6);
    EXPECT_EQ(item->saved_model, nullptr);
    EXPECT_NE(item->touch, nullptr);
}

TEST_P(SmallPlugin, OnlyPlayersAndPlayerLikeCreaturesPickUp) {
    struct Case {
        int32_t flags;
        bool picks_up;
    };
    // Either 0x8 or 0x2000 is enough, and both together work too; the other bits do not count.
    for (const Case& c : {Case{0, false}, Case{0x20, false}, Case{0x100, false}, Case{0x8, true},
                          Case{0x2000, true}, Case{0x2008, true}}) {
        SCOPED_TRACE(c.flags);
        // A new item and a new toucher for each case, so an earlier pickup cannot decide a later
        // one.
        Entity* item = host.add_entity("");
        facts.spawn(host.host(), item);
        Entity* toucher = host.add_player("T");
        // Replaces the flags add_player gave, so the case alone decides.
        toucher->flags = c.flags;
        host.clear_calls();
        item->touch(host.host(), item, toucher);
        EXPECT_EQ(host.find_item(toucher, facts.classname) != nullptr, c.picks_up);
        EXPECT_EQ(item->solid, c.picks_up ? 0 : 1);
        if (!c.picks_up) {
            // A refused touch must leave no trace, not even a lookup.
            EXPECT_THAT(host.calls, IsEmpty());
        }
    }
}

TEST_P(SmallPlugin, TakenItemComesBackAfterTwentySecondsWhateverMultiplayer) {
    for (float multiplayer : {0.0f, 1.0f}) {
        SCOPED_TRACE(multiplayer);
        host.table.multiplayer = multiplayer;
        // Set back for the second round, which starts with the clock at 25. The first item is no
        // longer scheduled, so it does not interfere.
        host.table.time = 5.0f;
        Entity* item = host.add_entity("");
        item->origin[0] = 64.0f;
        facts.spawn(host.host(), item);
        Entity* toucher = host.add_player("T");
        item->touch(host.host(), item, toucher);
        EXPECT_EQ(item->solid, 0);
        EXPECT_EQ(item->model, nullptr);
        // Taken at 5, due back 20 seconds later.
        EXPECT_FLOAT_EQ(item->next_think, 25.0f);
        // Just short of the time, the item must still be hidden.
        host.run_thinks_until(24.9f);
        EXPECT_EQ(item->model, nullptr);
        host.clear_calls();
        host.run_thinks_until(25.0f);
        const std::string e = host.text_of(item);
        EXPECT_THAT(host.texts_of("host_SetModel"),
                    ElementsAre("host_SetModel(" + e + ", \"models\\g_rock2.mdl\")"));
        EXPECT_THAT(host.calls, testing::SizeIs(1)) << "no origin, no message";
        EXPECT_EQ(item->solid, 1);
        EXPECT_EQ(item->movetype, 6);
        // The respawn think ran once and did not re-arm itself.
        EXPECT_EQ(item->next_think, -1.0f);
        EXPECT_FALSE(host.is_removed(item));
    }
}

TEST_P(SmallPlugin, HolderStillTakesTheItemAway) {
    give(player);
    Entity* item = host.add_entity("");
    facts.spawn(host.host(), item);
    host.clear_calls();
    // The player already has this weapon, so the touch adds nothing, but the world item is used up
    // all the same.
    item->touch(host.host(), item, player);
    ASSERT_THAT(host.calls_named("host_ConsolePrint"), testing::SizeIs(1));
    EXPECT_EQ(host.calls_named("host_ConsolePrint")[0].args[1].s, fmt("You already have a %s.\n"));
    EXPECT_THAT(host.calls_named("host_ClientPrint"), IsEmpty());
    EXPECT_EQ(item->solid, 0);
    // Touched at 2, so it returns at 22 like an item that was really picked up.
    EXPECT_FLOAT_EQ(item->next_think, 22.0f);
}

}  // namespace small_suite
