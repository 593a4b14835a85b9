/*
 * Exercises the giving of the quarnel, the message handlers of its weapon and ammo items, and the
 * ammo display, all against a host that records the calls made to it. The four suite names are
 * aliases of one fixture, so they share its host, player and helpers. A test usually gives the
 * weapon first, then compares the recorded calls with the item records left in the inventory.
 * Calls pile up until clear_calls, so setup whose calls would disturb a later check has to be
 * cleared away first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "items_support.h"

namespace items_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Give = QuarnelHost;

TEST_F(Give, FirstGiveAddsWeaponPulseAndCordite) {
    QuarnelItem* weapon = quarnel::give_weapon(host.host(), player);
    std::vector<std::string> added;
    // Keeps the order of the adds: the weapon goes in before its ammunition, which is why a give
    // that fails on ammunition can leave the weapon behind.
    for (const auto& c : host.calls_named("host_InventoryAdd")) added.push_back(c.args[1].s);
    EXPECT_THAT(added, ElementsAre("weapon_quarnel", "ammo_pulse", "ammo_cordite"));
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(&weapon->item, host.find_item(player, "weapon_quarnel"));
    EXPECT_EQ(held("ammo_pulse")->count, 2000);
    EXPECT_EQ(held("ammo_cordite")->count, 100);
    // The weapon's count holds the firing mode, not a number of rounds. Its ammo link has to agree
    // with that mode, so a new weapon in cordite mode points at the cordite item.
    EXPECT_EQ(weapon->count, quarnel::kModeCordite);
    EXPECT_EQ(weapon->item.ammo, &held("ammo_cordite")->item);
    EXPECT_EQ(weapon->item.use, quarnel::quarnel_fire);
    EXPECT_EQ(held("ammo_pulse")->item.use, nullptr);
    EXPECT_EQ(held("ammo_pulse")->item.ammo, nullptr);
    EXPECT_THAT(weapon->item.reserved, ElementsAre(0u, 0u, 0u));
    EXPECT_THAT(printed("host_ClientPrint"), ElementsAre("You got a quarnel!\n"));
    EXPECT_THAT(host.calls_named("host_WriteByte"), IsEmpty()) << "nothing in hand yet";
    EXPECT_EQ(player->current_weapon, nullptr) << "the give does not select";
}

TEST_F(Give, ExistingAmmunitionIsFilledNotReplaced) {
    // With both kinds already held, the weapon is the one item added and the counts rise in place:
    // 40 + 2000 = 2040 and 3 + 100 = 103.
    QuarnelItem* pulse = add_ammo("ammo_pulse", 40);
    QuarnelItem* cordite = add_ammo("ammo_cordite", 3);
    QuarnelItem* weapon = quarnel::give_weapon(host.host(), player);
    EXPECT_EQ(host.calls_named("host_InventoryAdd").size(), 1u);
    EXPECT_EQ(pulse->count, 2040);
    EXPECT_EQ(cordite->count, 103);
    EXPECT_EQ(weapon->item.ammo, &cordite->item);
}

TEST_F(Give, RepeatGiveTellsThePlayerAndReturnsTheHeldWeapon) {
    QuarnelItem* first = quarnel::give_weapon(host.host(), player);
    host.clear_calls();
    EXPECT_EQ(quarnel::give_weapon(host.host(), player), first);
    // The record shows the raw format followed by the finished text, so this also pins that the
    // weapon's name is passed through %s.
    EXPECT_THAT(host.texts_of("host_ClientPrint"),
                ElementsAre("host_ClientPrint(e1, \"You already have a %s.\n\", \"You already "
                            "have a quarnel.\n\")"));
    EXPECT_EQ(host.calls_named("host_InventoryAdd").size(), 0u);
    // Still 2000 and not 4000: a repeated give adds no ammunition.
    EXPECT_EQ(held("ammo_pulse")->count, 2000);
}

TEST_F(Give, CreatureGetsNoPrint) {
    player->flags = 0x2000;
    EXPECT_NE(quarnel::give_weapon(host.host(), player), nullptr);
    EXPECT_THAT(host.calls_named("host_ClientPrint"), IsEmpty());
}

TEST_F(Give, FailuresStopTheGiveWithAConsoleLine) {
    struct Case {
        // How many allocations succeed before one fails. With 3, the weapon's record and name and
        // the pulse record are made and the pulse name fails, so the line names ammo_pulse and the
        // weapon is already in the inventory.
        long allocations_before_failure;
        const char* line;
        bool weapon_kept;
    };
    // Each item takes two allocations: the record, then its name.
    for (const Case& c : {Case{0, "Unable to malloc quarnel.\n", false},
                          Case{1, "Unable to malloc quarnel.\n", false},
                          Case{2, "Unable to malloc ammo_pulse.\n", true},
                          Case{3, "Unable to malloc ammo_pulse.\n", true},
                          Case{4, "Unable to malloc ammo_cordite.\n", true},
                          Case{5, "Unable to malloc ammo_cordite.\n", true}}) {
        SCOPED_TRACE(c.line);
        // Each case needs its own host and player: a weapon kept from an earlier case would send
        // the next give down the "already have" path.
        RecordingHost fresh;
        dll_Load(fresh.host());
        Entity* p = fresh.add_player();
        frame::fail_allocations(c.allocations_before_failure, 1);
        EXPECT_EQ(quarnel::give_weapon(fresh.host(), p), nullptr);
        frame::fail_allocations(0, 0);
        std::vector<std::string> lines;
        for (const auto& call : fresh.calls_named("host_ConsolePrint"))
            lines.push_back(call.args[1].s);
        EXPECT_THAT(lines, ElementsAre(c.line));
        EXPECT_THAT(fresh.calls_named("host_ClientPrint"), IsEmpty());
        auto* weapon = reinterpret_cast<QuarnelItem*>(fresh.find_item(p, "weapon_quarnel"));
        EXPECT_EQ(weapon != nullptr, c.weapon_kept);
        if (weapon != nullptr) {
            // The ammo link stays null when either ammunition item fails, even if the pulse item
            // was made. A null result therefore doesn't mean that the inventory is unchanged.
            EXPECT_EQ(weapon->item.ammo, nullptr);
        }
    }
}

TEST_F(Give, RefusedWeaponIsReleasedAndReported) {
    host.inventory_refuses = true;
    EXPECT_EQ(quarnel::give_weapon(host.host(), player), nullptr);
    EXPECT_THAT(printed("host_ConsolePrint"), ElementsAre("Could not add quarnel to inventory.\n"));
    // One add call shows that the give stops at the refused weapon and doesn't go on to the
    // ammunition.
    EXPECT_EQ(host.calls_named("host_InventoryAdd").size(), 1u);
}

TEST_F(Give, RegisteredGiveWorksWithoutAClient) {
    // The give is reached by its registered name and must not depend on a client record.
    player->client = nullptr;
    host.functions.at("weapon_quarnel")(host.host(), player);
    EXPECT_NE(held("weapon_quarnel"), nullptr);
}

using AmmoMessage = QuarnelHost;

TEST_F(AmmoMessage, AnswersAndCounts) {
    struct Case {
        int32_t count;
        const char* name;
        int32_t amount;
        int32_t answer;
        int32_t count_after;
    };
    // Names match in any letter case. Taking asks for a count above zero, not for enough rounds: 5
    // from 3 answers 1 and leaves -2, and the next take answers 0. use_ammo takes one round and
    // ignores the amount, so 1 becomes 0 although the amount is 0.
    for (const Case& c : {Case{3, "give_ammo", 5, 1, 8}, Case{3, "GIVE_AMMO", 5, 1, 8},
                          Case{3, "take_ammo", 5, 1, -2}, Case{-2, "take_ammo", 5, 0, -2},
                          Case{0, "Take_Ammo", 1, 0, 0}, Case{1, "use_ammo", 0, 1, 0},
                          Case{0, "use_ammo", 0, 0, 0}, Case{-2, "use_ammo", 0, 0, -2},
                          Case{3, "rating", 77, 0, 3}, Case{3, "death_msg", 77, 0, 3}}) {
        SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.count));
        QuarnelItem* ammo = quarnel::make_pulse_ammo();
        ammo->count = c.count;
        int32_t amount = c.amount;
        EXPECT_EQ(quarnel::ammo_message(host.host(), &ammo->item, c.name, &amount), c.answer);
        EXPECT_EQ(ammo->count, c.count_after);
        EXPECT_EQ(amount, c.amount) << "the data is never written";
        // This item never entered an inventory, so the test releases it, the name first because
        // the pointer to it is in the record.
        frame::release(ammo->item.name);
        frame::release(ammo);
    }
}

TEST_F(AmmoMessage, MissingDataOrNameChangesNothing) {
    QuarnelItem* ammo = add_ammo("ammo_cordite", 4);
    for (const char* name : {"give_ammo", "take_ammo"})
        EXPECT_EQ(quarnel::ammo_message(host.host(), &ammo->item, name, nullptr), 0);
    int32_t amount = 1;
    EXPECT_EQ(quarnel::ammo_message(host.host(), &ammo->item, nullptr, &amount), 0);
    EXPECT_EQ(ammo->count, 4);
    // use_ammo reads no data, so a null pointer is fine here, unlike for give and take.
    EXPECT_EQ(quarnel::ammo_message(host.host(), &ammo->item, "use_ammo", nullptr), 1);
    EXPECT_EQ(ammo->count, 3);
}

using WeaponMessage = QuarnelHost;

TEST_F(WeaponMessage, DeathSuicideAndRating) {
    QuarnelItem* weapon = quarnel::give_weapon(host.host(), player);
    Entity* victim = host.add_player("Bob");
    DeathPair pair{player, victim};
    // Goes through the item's own message pointer, which also proves that the give installed the
    // handler.
    auto send = [&](const char* name, void* data) {
        return weapon->item.message(host.host(), &weapon->item, name, data);
    };
    host.clear_calls();
    EXPECT_EQ(send("DEATH_MSG", &pair), 0);
    EXPECT_EQ(send("suicide_msg", &pair), 0);
    int32_t rating = 0;
    // The rating comes back through the data pointer; the return value is 0 even though the
    // message was handled.
    EXPECT_EQ(send("Rating", &rating), 0);
    EXPECT_EQ(rating, 750);
    int32_t amount = 5;
    for (const char* other : {"give_ammo", "take_ammo", "use_ammo", "x"})
        EXPECT_EQ(send(other, &amount), 0);
    EXPECT_EQ(amount, 5);
    std::vector<std::string> texts;
    for (const auto& c : host.calls_named("host_BroadcastPrint")) texts.push_back(c.args[0].s);
    EXPECT_THAT(texts, ElementsAre("Bob sucks down some of Alice's lead!\n",
                                   "Alice's own cordite smacks him down!\n"));
}

TEST_F(WeaponMessage, MissingDataOrNamesPrintNothingOrEmpty) {
    QuarnelItem* weapon = quarnel::make_weapon_item();
    for (const char* name : {"death_msg", "suicide_msg", "rating"})
        EXPECT_EQ(quarnel::weapon_message(host.host(), &weapon->item, name, nullptr), 0);
    int32_t rating = 0;
    EXPECT_EQ(quarnel::weapon_message(host.host(), &weapon->item, nullptr, &rating), 0);
    EXPECT_EQ(rating, 0);
    EXPECT_THAT(host.calls, IsEmpty());

    Entity* nameless = host.add_entity("monster");
    // A null first entity and a second one without a name both print as empty text instead of
    // stopping the message.
    DeathPair pair{nullptr, nameless};
    quarnel::weapon_message(host.host(), &weapon->item, "death_msg", &pair);
    // The finished text is cut at 79 characters, so 90 letters leave no room for the rest of the
    // sentence or its newline. The string must outlive the call because netname merely points at
    // it.
    const std::string long_name(90, 'N');
    player->netname = long_name.c_str();
    pair = {player, player};
    quarnel::weapon_message(host.host(), &weapon->item, "suicide_msg", &pair);
    std::vector<std::string> texts;
    for (const auto& c : host.calls_named("host_BroadcastPrint")) texts.push_back(c.args[0].s);
    EXPECT_THAT(texts, ElementsAre(" sucks down some of 's lead!\n", std::string(79, 'N')));
    frame::release(weapon->item.name);
    frame::release(weapon);
}

using AmmoDisplay = QuarnelHost;

TEST_F(AmmoDisplay, SentOnlyForAPlayerHoldingALinkedWeapon) {
    QuarnelItem* weapon = quarnel::give_weapon(host.host(), player);
    InventoryItem* foreign = add_foreign_weapon<150>("weapon_midas");
    struct Case {
        int32_t flags;
        InventoryItem* current;
        bool sent;
    };
    // Each of the last three rows breaks one condition: the player flag, a weapon in hand, or that
    // weapon being a quarnel. The player owns a linked quarnel throughout, so owning one is not
    // enough.
    for (const Case& c : {Case{8, &weapon->item, true}, Case{0x2000, &weapon->item, false},
                          Case{8, nullptr, false}, Case{8, foreign, false}}) {
        SCOPED_TRACE(c.flags);
        host.clear_calls();
        player->flags = c.flags;
        player->current_weapon = c.current;
        quarnel::update_ammo_display(host.host(), player);
        // The second byte is the count of the linked ammunition, here the 100 cordite rounds and
        // not the 2000 pulse rounds.
        if (c.sent)
            EXPECT_THAT(host.texts_of("host_WriteByte"),
                        ElementsAre("host_WriteByte(e1, 1, 63)", "host_WriteByte(e1, 1, 100)"));
        else
            EXPECT_THAT(host.calls, IsEmpty());
    }
}

}  // namespace
}  // namespace items_test
