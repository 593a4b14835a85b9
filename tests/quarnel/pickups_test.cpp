/*
 * Follows the weapon item and the two ammo boxes from spawn through touch to their return or
 * removal. A spawn function fills in the entity and sets its touch handler; the touch gives the
 * weapon or ammunition to whoever bumped into it, and then hides the item until a later think or
 * removes it. Most tests use place, which spawns an item and clears the recorded calls, so the
 * checks see what the touch did. The weapon item goes away even when the give fails, while an ammo
 * box stays if its ammunition could not be handed over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "items_support.h"

// The C linkage has to match that of the definitions, or the linker will not find these names.
extern "C" void weapon_quarnel(HostTable* host, Entity* entity);
extern "C" void ammo_pulse(HostTable* host, Entity* entity);
extern "C" void ammo_cordite(HostTable* host, Entity* entity);

namespace items_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Pickups : public QuarnelHost {
protected:
    // The origin is set before the spawn because an ammo box passes it to the host while spawning,
    // and because a taken item returns to that spot. Clearing the calls also drops whatever
    // earlier steps of the test recorded.
    Entity* place(SpawnFunction spawn, float x = 100.0f) {
        Entity* e = host.add_entity("");
        e->origin[0] = x;
        e->origin[1] = -20.0f;
        e->origin[2] = 8.0f;
        spawn(host.host(), e);
        host.clear_calls();
        return e;
    }
    // A taken item still exists: it can't be touched or seen and waits for its think. back_at is a
    // time on the host's clock, not a delay.
    void expect_away(Entity* item, float back_at) {
        EXPECT_EQ(item->solid, 0);
        EXPECT_EQ(item->model, nullptr);
        EXPECT_FLOAT_EQ(item->next_think, back_at);
        EXPECT_FALSE(host.is_removed(item));
    }
};

TEST_F(Pickups, SpawnsStoreTheirFields) {
    Entity* weapon = host.add_entity("");
    // Arbitrary bits that the weapon's spawn must overwrite with 256. The boxes below start with
    // 0x40 and must keep it.
    weapon->flags = 0x2008;
    weapon_quarnel(host.host(), weapon);
    std::vector<std::string> texts;
    for (const auto& c : host.calls) texts.push_back(c.text);
    EXPECT_THAT(texts, ElementsAre("host_PrecacheModel(\"models\\g_rock2.mdl\")",
                                   "host_SetModel(e2, \"models\\g_rock2.mdl\")",
                                   "host_SetSize(e2, -16, -16, 0, 16, 16, 56)"));
    EXPECT_STREQ(weapon->classname, "weapon_quarnel");
    EXPECT_STREQ(weapon->netname, "quarnel");
    // Until the item is taken this field holds the select name; the touch later replaces it with
    // the model path needed for the return.
    EXPECT_STREQ(weapon->saved_model, "select_quarnel");
    EXPECT_EQ(weapon->flags, 256);
    EXPECT_EQ(weapon->solid, 1);
    EXPECT_EQ(weapon->movetype, 6);

    struct Box {
        SpawnFunction spawn;
        const char* classname;
        const char* netname;
        float health;
    };
    for (const Box& b : {Box{ammo_pulse, "ammo_pulse", "pulse bullets", 50.0f},
                         Box{ammo_cordite, "ammo_cordite", "cordite grenades", 5.0f}}) {
        SCOPED_TRACE(b.classname);
        host.clear_calls();
        Entity* box = host.add_entity("");
        box->flags = 0x40;
        box->origin[0] = 3.0f;
        // The second coordinate is left at 0, which is why the expected host_SetOrigin call reads
        // 3, 0, -7.5.
        box->origin[2] = -7.5f;
        b.spawn(host.host(), box);
        const std::string e = host.text_of(box);
        texts.clear();
        for (const auto& c : host.calls) texts.push_back(c.text);
        EXPECT_THAT(texts, ElementsAre("host_PrecacheModel(\"models\\ammobox.mdl\")",
                                       "host_SetModel(" + e + ", \"models\\ammobox.mdl\")",
                                       "host_SetSize(" + e + ", -16, -16, -24, 16, 16, 32)",
                                       "host_SetOrigin(" + e + ", 3, 0, -7.5)"));
        EXPECT_STREQ(box->classname, b.classname);
        EXPECT_STREQ(box->netname, b.netname);
        EXPECT_EQ(box->health, b.health);
        EXPECT_EQ(box->solid, 1);
        EXPECT_EQ(box->movetype, 5);
        EXPECT_EQ(box->flags, 0x40) << "unchanged";
        EXPECT_THAT(box->avelocity, ElementsAre(100.0f, 50.0f, 100.0f));
    }
}

// The names, the saved model included, are in place when the host sizes the item.
struct SizeWatch {
    // The host table takes a plain function pointer, which can't carry captured state, so what the
    // watcher needs and what it sees live in statics.
    static inline void (*recorded)(Entity*, float, float, float, float, float, float) = nullptr;
    static inline const char* saved_model = nullptr;
    static inline const char* classname = nullptr;
    static void watch(Entity* e, float ax, float ay, float az, float bx, float by, float bz) {
        // Copied before the call is passed on, so these are the values at the moment of sizing and
        // not those at the end of the spawn.
        saved_model = e->saved_model;
        classname = e->classname;
        recorded(e, ax, ay, az, bx, by, bz);
    }
};

TEST_F(Pickups, WeaponItemIsNamedBeforeItIsSized) {
    // The recorder's own function must be saved before the entry is replaced, since watch forwards
    // to it.
    SizeWatch::recorded = host.table.host_SetSize;
    host.table.host_SetSize = SizeWatch::watch;
    Entity* weapon = host.add_entity("");
    weapon_quarnel(host.host(), weapon);
    EXPECT_STREQ(SizeWatch::classname, "weapon_quarnel");
    EXPECT_STREQ(SizeWatch::saved_model, "select_quarnel");
}

TEST_F(Pickups, EmptyHandedPlayerTakesTheWeaponIntoHandAndItComesBack) {
    Entity* item = place(weapon_quarnel);
    item->touch(host.host(), item, player);
    QuarnelItem* weapon = held("weapon_quarnel");
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(held("ammo_pulse")->count, 2000);
    EXPECT_EQ(held("ammo_cordite")->count, 100);
    EXPECT_EQ(player->current_weapon, &weapon->item) << "750 beats nothing";
    EXPECT_THAT(host.texts_of("host_Sound"),
                ElementsAre("host_Sound(e1, 0, \"weapons\\quarnel\\pulsepickup.wav\", 255, 1)"));
    expect_away(item, 34.0f);
    // Hiding the item clears its model, so the path is kept here for the think that brings it
    // back.
    EXPECT_STREQ(item->saved_model, "models\\g_rock2.mdl");

    // Stops just short of the return time and then clears the calls, so that what follows holds
    // the item's return alone.
    host.run_thinks_until(33.9f);  // the ready animation plays out meanwhile
    host.clear_calls();
    host.run_thinks_until(34.0f);
    const std::string e = host.text_of(item);
    std::vector<std::string> texts;
    for (const auto& c : host.calls) texts.push_back(c.text);
    EXPECT_THAT(texts, ElementsAre("host_SetModel(" + e + ", \"models\\g_rock2.mdl\")",
                                   "host_SetOrigin(" + e + ", 100, -20, 8)"))
        << "no reappearance message";
    EXPECT_EQ(item->solid, 1);
    // The item is back in place and has no further think pending.
    EXPECT_EQ(item->next_think, -1.0f);
}

TEST_F(Pickups, BetterQuarnelReplacesAWeakerWeaponOnly) {
    struct Case {
        // The rating is a template argument, so each case stores a pointer to the member
        // instantiated for its rating.
        InventoryItem* (QuarnelHost::*add)(const char*);
        bool selected;
    };
    for (const Case& c : {Case{&QuarnelHost::add_foreign_weapon<150>, true},
                          Case{&QuarnelHost::add_foreign_weapon<749>, true},
                          Case{&QuarnelHost::add_foreign_weapon<750>, false},
                          Case{&QuarnelHost::add_foreign_weapon<900>, false}}) {
        // A new player for each case: the previous one may already hold a quarnel, and a weapon
        // held before is not selected.
        player = host.add_player("Carol");
        InventoryItem* in_hand = (this->*c.add)("weapon_midas");
        player->current_weapon = in_hand;
        Entity* item = place(weapon_quarnel);
        item->touch(host.host(), item, player);
        // The comparison is strict: 749 is below the quarnel's 750 and is replaced, while an equal
        // 750 stays in hand.
        EXPECT_EQ(player->current_weapon == &held("weapon_quarnel")->item, c.selected);
        EXPECT_EQ(player->current_weapon == in_hand, !c.selected);
    }
}

TEST_F(Pickups, HolderGetsNothingButTheItemStillGoes) {
    quarnel::give_weapon(host.host(), player);
    // An empty hand would normally let the quarnel be selected, so having held it before is the
    // one thing left that can prevent it.
    player->current_weapon = nullptr;
    Entity* item = place(weapon_quarnel);
    item->touch(host.host(), item, player);
    EXPECT_THAT(printed("host_ClientPrint"), ElementsAre("You already have a quarnel.\n"));
    EXPECT_THAT(host.calls_named("host_InventoryAdd"), IsEmpty());
    EXPECT_EQ(player->current_weapon, nullptr) << "held before: not selected";
    EXPECT_EQ(held("ammo_pulse")->count, 2000);
    expect_away(item, 34.0f);
}

TEST_F(Pickups, FailedGiveStillTakesTheItemAway) {
    host.inventory_refuses = true;
    Entity* item = place(weapon_quarnel);
    item->touch(host.host(), item, player);
    EXPECT_EQ(player->current_weapon, nullptr);
    // The item leaves without regard to whether the give succeeded.
    expect_away(item, 34.0f);
}

TEST_F(Pickups, WithoutMultiplayerATakenItemIsRemoved) {
    // The setting is a float, and negative zero compares equal to zero, so both values must count
    // as off. A test of the raw bits would take -0.0 for on.
    for (float off : {0.0f, -0.0f}) {
        host.table.multiplayer = off;
        for (SpawnFunction spawn : {weapon_quarnel, ammo_pulse}) {
            Entity* item = place(spawn);
            // The first weapon touch gives the quarnel and the one in the second pass finds it
            // already held; the item is removed in both cases.
            item->touch(host.host(), item, player);
            EXPECT_TRUE(host.is_removed(item));
            EXPECT_EQ(item->solid, 0);
        }
    }
    // place clears the calls, so these are the prints of the last touch, which was a pulse box.
    EXPECT_THAT(printed("host_ClientPrint"),
                testing::Contains("You picked up some pulse bullets.\n"));
}

TEST_F(Pickups, OnlyPlayersAndPlayerLikeCreaturesPickUp) {
    // None of these values contains the player bit 8 or the creature bit 0x2000, so the touch must
    // return before it calls the host at all.
    for (int32_t flags : {0, 0x20, 0x100}) {
        player->flags = flags;
        for (SpawnFunction spawn : {weapon_quarnel, ammo_pulse}) {
            Entity* item = place(spawn);
            item->touch(host.host(), item, player);
            EXPECT_THAT(host.calls, IsEmpty()) << flags;
            EXPECT_EQ(item->solid, 1);
        }
    }
}

TEST_F(Pickups, AmmoBoxFillsOrAddsItsOwnKind) {
    QuarnelItem* pulse = add_ammo("ammo_pulse", 10);
    Entity* box = place(ammo_pulse);
    box->touch(host.host(), box, player);
    // The held record is raised in place, 10 + 50 = 60, so the pointer taken before the touch
    // stays valid.
    EXPECT_EQ(pulse->count, 60);
    EXPECT_THAT(host.calls_named("host_InventoryAdd"), IsEmpty());
    EXPECT_THAT(printed("host_ClientPrint"), ElementsAre("You picked up some pulse bullets.\n"));
    expect_away(box, 34.0f);
    EXPECT_STREQ(box->saved_model, "models\\ammobox.mdl");

    host.clear_calls();
    Entity* cordite_box = place(ammo_cordite);
    cordite_box->touch(host.host(), cordite_box, player);
    ASSERT_NE(held("ammo_cordite"), nullptr);
    // With no cordite held, a new item is made that starts at the box's 5 rounds.
    EXPECT_EQ(held("ammo_cordite")->count, 5);
    EXPECT_EQ(held("ammo_cordite")->item.message, quarnel::ammo_message);
    EXPECT_EQ(cordite_box->health, 5.0f) << "the box keeps its amount";
}

TEST_F(Pickups, BoxKindIgnoresTheCaseOfItsClassname) {
    Entity* box = place(ammo_cordite);
    // The inventory is searched with the classname exactly as it stands, but the choice of kind
    // ignores case and the new item gets its regular lower-case name.
    box->classname = "AMMO_Cordite";
    box->touch(host.host(), box, player);
    EXPECT_THAT(host.texts_of("host_InventoryFind"),
                ElementsAre("host_InventoryFind(1, \"AMMO_Cordite\")"));
    ASSERT_NE(held("ammo_cordite"), nullptr) << "a cordite item, under its own name";
    EXPECT_EQ(held("ammo_cordite")->count, 5);
    EXPECT_EQ(held("ammo_pulse"), nullptr);
}

TEST_F(Pickups, AmountIsTheBoxHealthTruncated) {
    struct Case {
        float health;
        int32_t rounds;
    };
    // Past the int's range the amount saturates; NaN gives nothing.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Fractions are cut toward zero, so 7.9 gives 7 and -2.7 takes 2 away. 2147483520 is the
    // largest float below 2^31 and still converts exactly. Converting a float beyond the int's
    // range is undefined in C++, so the larger values and NaN have to be handled before the cast.
    for (const Case& c :
         {Case{7.9f, 7}, Case{0.5f, 0}, Case{-2.7f, -2}, Case{2147483520.0f, 2147483520},
          Case{2147483648.0f, INT32_MAX}, Case{kInf, INT32_MAX}, Case{-2147483648.0f, INT32_MIN},
          Case{-3e9f, INT32_MIN}, Case{-kInf, INT32_MIN},
          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.health);
        QuarnelItem* pulse = held("ammo_pulse") ? held("ammo_pulse") : add_ammo("ammo_pulse", 0);
        pulse->count = 100;
        Entity* box = place(ammo_pulse);
        box->health = c.health;
        box->touch(host.host(), box, player);
        // The sum wraps around, so it is worked out unsigned here to avoid signed overflow: 100 +
        // INT32_MAX ends up as INT32_MIN + 99.
        EXPECT_EQ(pulse->count, static_cast<int32_t>(100u + static_cast<uint32_t>(c.rounds)));
    }
}

TEST_F(Pickups, AmmoDisplayFollowsTheWeaponInHand) {
    QuarnelItem* weapon = quarnel::give_weapon(host.host(), player);
    player->current_weapon = &weapon->item;
    host.clear_calls();
    Entity* box = place(ammo_cordite);
    box->touch(host.host(), box, player);
    // The weapon in hand is linked to cordite, so the refreshed display shows 100 + 5 = 105.
    EXPECT_THAT(host.texts_of("host_WriteByte"),
                ElementsAre("host_WriteByte(e1, 1, 63)", "host_WriteByte(e1, 1, 105)"));
}

TEST_F(Pickups, CreaturePicksUpAmmunitionSilently) {
    QuarnelItem* weapon = quarnel::give_weapon(host.host(), player);
    player->current_weapon = &weapon->item;
    // The creature bit replaces the player bit: the rounds are still added, 2000 + 50, but neither
    // the print nor the display is sent, even with a quarnel in hand.
    player->flags = 0x2000;
    host.clear_calls();
    Entity* box = place(ammo_pulse);
    box->touch(host.host(), box, player);
    EXPECT_EQ(held("ammo_pulse")->count, 2050);
    EXPECT_THAT(host.calls_named("host_ClientPrint"), IsEmpty());
    EXPECT_THAT(host.calls_named("host_WriteByte"), IsEmpty());
}

TEST_F(Pickups, AmmunitionThatCannotBeMadeOrAddedLeavesTheBox) {
    struct Case {
        bool refuse;
        const char* line;
    };
    for (const Case& c : {Case{false, "Unable to malloc ammo_cordite.\n"},
                          Case{true, "Could not add ammo_cordite to inventory.\n"}}) {
        SCOPED_TRACE(c.line);
        Entity* box = place(ammo_cordite);
        host.inventory_refuses = c.refuse;
        // Makes the very first allocation of the touch fail. Both switches are reset after the
        // touch so that the next case starts normally.
        if (!c.refuse) frame::fail_allocations(0, 1);
        box->touch(host.host(), box, player);
        frame::fail_allocations(0, 0);
        host.inventory_refuses = false;
        EXPECT_THAT(printed("host_ConsolePrint"), ElementsAre(c.line));
        // Unlike the weapon item, the box stays solid and visible and can be tried again.
        EXPECT_EQ(box->solid, 1);
        EXPECT_STREQ(box->model, "models\\ammobox.mdl");
        EXPECT_THAT(host.calls_named("host_ClientPrint"), IsEmpty());
        EXPECT_EQ(held("ammo_cordite"), nullptr);
    }
}

TEST_F(Pickups, ReappearanceMessageWhenAnEffectIsAsked) {
    Entity* item = place(weapon_quarnel, 12.5f);
    quarnel::item_respawn(host.host(), item, 2.0f, true, 7);
    // The effect number is stored on the item because the message is not written until the think
    // that brings it back.
    EXPECT_EQ(item->respawn_effect, 7);
    host.run_thinks_until(6.0f);
    const std::string e = host.text_of(item);
    std::vector<std::string> texts;
    // Leaves out the model and origin calls, so that the list is the message alone: a leading
    // byte, the three coordinates and the effect number.
    for (const auto& c : host.calls)
        if (c.slot == "host_WriteByte" || c.slot == "host_WriteCoord") texts.push_back(c.text);
    EXPECT_THAT(
        texts,
        ElementsAre("host_WriteByte(" + e + ", 2, 64)", "host_WriteCoord(" + e + ", 2, 12.5)",
                    "host_WriteCoord(" + e + ", 2, -20)", "host_WriteCoord(" + e + ", 2, 8)",
                    "host_WriteByte(" + e + ", 2, 7)"));

    host.clear_calls();
    quarnel::item_respawn(host.host(), item, 2.0f, false, 7);
    // With the flag false the 7 is dropped and 0 is stored, so no message would be written on
    // return.
    EXPECT_EQ(item->respawn_effect, 0);
}

}  // namespace
}  // namespace items_test
