/*
 * Calls the host functions a plug-in uses for client messages, sounds, models and inventories, and
 * checks them by their return values or by what reaches the event log. Each test starts from a
 * fresh room with one player in it. Message values are written one at a time inside sim.call, and
 * the log is read after that call returns. The end-of-match test instead has to run a frame and
 * then finish the simulation before it reads the warnings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

using sim_test::Room;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class HostTableTest : public ::testing::Test {
protected:
    // The room member is already built, with its level loaded, when this body runs, so a player
    // can be added. The pointer to the player's entity is kept while tests spawn more entities, so
    // it relies on the store leaving entities where they are.
    HostTableTest() {
        arena::PlayerSetup s;
        s.name = "Ash";
        s.origin = {0, 0, 25};
        ash = &room.sim.store().at(room.sim.add_player(s))->e;
    }
    Room room;
    Entity* ash = nullptr;
};

TEST_F(HostTableTest, ClientMessagesAreDecodedByTheirCode) {
    HostTable* h = room.host();
    struct Case {
        // A double holds the byte and long values exactly, -70000 included; each value is narrowed
        // to its own type when written.
        std::vector<std::pair<char, double>> writes;  // b byte, c coord, l long
        int32_t destination;
        std::string text;
    };
    // Destination 1 is reported as "to Ash", 0 and 2 as "to all". The first byte picks the
    // message; after 23 a second byte picks the effect, so 23 3 with three coordinates is an
    // explosion. Kinds count as well as values, and a sequence that fits no known message is
    // listed raw, with the kind letter before each value.
    const Case cases[] = {
        {{{'b', 63}, {'b', 100}}, 1, "to Ash: ammo count 100"},
        {{{'b', 62}, {'b', 26}}, 1, "to Ash: armour 26"},
        {{{'b', 64}, {'c', 16}, {'c', -32.5}, {'c', 1}, {'b', 3}},
         2,
         "to all: item reappears at (16 -32.5 1), effect 3"},
        {{{'b', 23}, {'b', 19}, {'c', 255.97}, {'c', 0}, {'c', 41}},
         0,
         "to all: pulse impact at (255.97 0 41)"},
        {{{'b', 23}, {'b', 3}, {'c', 1}, {'c', 2}, {'c', 3}}, 0, "to all: explosion at (1 2 3)"},
        {{{'b', 23},
          {'b', 16},
          {'b', 255},
          {'b', 255},
          {'b', 255},
          {'b', 202},
          {'b', 47},
          {'l', 26}},
         1,
         "to Ash: flash colour 255 255 255, level 202, nearness 47, remoteness 26"},
        {{{'b', 99}, {'c', 1.5}}, 0, "to all: message [b99 c1.5] (unknown or incomplete)"},
        // A byte where a reappearance has a coordinate, in its middle.
        {{{'b', 64}, {'c', 16}, {'b', 7}, {'c', 1}, {'b', 3}},
         2,
         "to all: message [b64 c16 b7 c1 b3] (unknown or incomplete)"},
        {{{'b', 63}}, 1, "to Ash: message [b63] (unknown or incomplete)"},
        // The last value of a flash is a long: a byte there leaves the message unknown.
        {{{'b', 23}, {'b', 16}, {'b', 1}, {'b', 2}, {'b', 3}, {'b', 4}, {'b', 5}, {'b', 6}},
         0,
         "to all: message [b23 b16 b1 b2 b3 b4 b5 b6] (unknown or incomplete)"},
        // Longer than any known message: every value is still there.
        {{{'b', 99},
          {'l', -70000},
          {'c', 1},
          {'c', 2},
          {'c', 3},
          {'c', 4},
          {'c', 5},
          {'c', 6},
          {'c', 7},
          {'c', -8.25},
          {'b', 11}},
         0,
         "to all: message [b99 l-70000 c1 c2 c3 c4 c5 c6 c7 c-8.25 b11] (unknown or incomplete)"},
    };
    for (const Case& c : cases) {
        // Drops the previous case's message, so that the check below can demand exactly one.
        room.log.clear_events();
        // Nothing written marks the end of a message, so a lone 63 can't be told from one still
        // under way until the call is over; the log must hold it by then.
        room.sim.call([&] {
            for (const auto& [kind, value] : c.writes) {
                if (kind == 'b') h->host_WriteByte(ash, c.destination, static_cast<int32_t>(value));
                if (kind == 'l') h->host_WriteLong(ash, c.destination, static_cast<int32_t>(value));
                if (kind == 'c') h->host_WriteCoord(ash, c.destination, static_cast<float>(value));
            }
        });
        EXPECT_THAT(room.log.texts_of("message"), ElementsAre(HasSubstr(c.text))) << c.text;
    }
    // Even unknown or incomplete messages are plain events, not warnings.
    EXPECT_THAT(room.log.warnings(), IsEmpty());
}

TEST_F(HostTableTest, MessagesToEveryClientAndToOnePlayerDoNotMix) {
    HostTable* h = room.host();
    room.sim.call([&] {
        // Destination 0 gets 23 3 8 8 8 and destination 1 gets 62 40. The armour message is
        // complete at the fourth write and the explosion only at the last, so armour is expected
        // first although the explosion was begun first.
        h->host_WriteByte(ash, 0, 23);
        h->host_WriteByte(ash, 1, 62);  // an armour message in the middle of an effect
        h->host_WriteByte(ash, 0, 3);
        h->host_WriteByte(ash, 1, 40);
        for (int i = 0; i < 3; ++i) h->host_WriteCoord(ash, 0, 8.0f);
    });
    EXPECT_THAT(room.log.texts_of("message"),
                ElementsAre(HasSubstr("armour 40"), HasSubstr("explosion at (8 8 8)")));
}

// Two entities' messages to destination 1 written value by value in turn: each
// entity's values make its own message.
TEST_F(HostTableTest, MessagesToTwoEntitiesWrittenInTurnDoNotMix) {
    HostTable* h = room.host();
    Entity* other = h->host_SpawnEntity();
    other->classname = "cordite";
    room.sim.call([&] {
        h->host_WriteByte(ash, 1, 64);
        h->host_WriteByte(other, 1, 64);
        for (int i = 1; i <= 3; ++i) {
            h->host_WriteCoord(ash, 1, static_cast<float>(i));
            h->host_WriteCoord(other, 1, static_cast<float>(10 * i));
        }
        // The other entity's last value comes before Ash's, so its message is expected first,
        // although Ash's was started first.
        h->host_WriteByte(other, 1, 2);
        h->host_WriteByte(ash, 1, 1);
    });
    EXPECT_THAT(room.log.texts_of("message"),
                ElementsAre(HasSubstr("item reappears at (10 20 30), effect 2"),
                            HasSubstr("to Ash: item reappears at (1 2 3), effect 1")));
}

// Destination 1 goes to the entity passed in, and a grenade is no client; 7 is not a destination
// the host knows. Two bytes are written to each, yet one warning each is expected: it is per
// message, not per value.
TEST_F(HostTableTest, AMessageNoClientReceivesIsAHostWarning) {
    Entity* grenade = room.host()->host_SpawnEntity();
    grenade->classname = "cordite";
    room.sim.call([&] {
        room.host()->host_WriteByte(grenade, 1, 63);
        room.host()->host_WriteByte(grenade, 1, 5);
        room.host()->host_WriteByte(ash, 7, 63);
        room.host()->host_WriteByte(ash, 7, 5);
    });
    EXPECT_THAT(room.log.warnings(),
                ElementsAre(HasSubstr("destination 1 of cordite#"), HasSubstr("destination 7")));
}

TEST_F(HostTableTest, EndOfMatchWarningsNameWhatWasLeftBehind) {
    HostTable* h = room.host();
    h->host_PrecacheSound("a.wav");
    h->host_PrecacheModel("models/a.mdl");
    room.sim.call([&] {
        h->host_Sound(ash, 0, "a.wav", 255, 1.0f);
        h->host_Sound(ash, 0, "b.wav", 255, 1.0f);
        // Played a second time to check that the missing precache is warned of once per sound, not
        // once per play.
        h->host_Sound(ash, 0, "b.wav", 255, 1.0f);
    });
    Entity* linked = h->host_SpawnEntity();
    // This link from a live entity is what keeps the linked one out of the left-behind warning;
    // its only warning is for its model.
    ash->anim_driver = linked;
    Entity* owned_only = h->host_SpawnEntity();
    owned_only->owner = ash;  // links to a player, but nothing links to it
    h->host_SetModel(owned_only, "models/a.mdl");
    h->host_SetModel(linked, "models/b.mdl");
    Entity* removed = h->host_SpawnEntity();
    h->host_RemoveEntity(removed);
    // A removal takes full effect at the end of a frame, so one is run before the match is
    // finished.
    room.sim.step();
    room.sim.finish();
    EXPECT_THAT(room.log.warnings(),
                ElementsAre(HasSubstr("sound \"b.wav\" was played but never precached"),
                            HasSubstr("model \"models/b.mdl\" was set but never precached"),
                            HasSubstr("is still there at the end and no live entity links to it")));
}

TEST_F(HostTableTest, FrameNamesComeFromTheShippedListWhicheverSeparatorThePathUses) {
    HostTable* h = room.host();
    Entity* back = h->host_SpawnEntity();
    Entity* forward = h->host_SpawnEntity();
    h->host_SetModel(back, "models\\quarnel.mdl");
    h->host_SetModel(forward, "models/quarnel.mdl");
    std::vector<std::string> names;
    char buffer[kFrameNameBufferSize];
    // The host returns 0 for an index past the last frame, which ends the loop; both spellings of
    // the path must give the same name at each index.
    for (int32_t i = 0; h->host_ModelFrameName(back->model_index, i, buffer); ++i) {
        char other[kFrameNameBufferSize];
        ASSERT_TRUE(h->host_ModelFrameName(forward->model_index, i, other));
        EXPECT_STREQ(buffer, other);
        names.push_back(buffer);
    }
    ASSERT_FALSE(names.empty());
    for (const char* anim : {"change1", "shoot1", "gshoot1", "gready1"})
        EXPECT_THAT(names, ::testing::Contains(anim));
    // Setting another model changes the entity's model_index, so it is read afresh for the next
    // call.
    h->host_SetModel(back, "models\\g_rock2.mdl");
    EXPECT_EQ(h->host_ModelFrameName(back->model_index, 0, buffer), 0) << "no list, no frames";
    EXPECT_EQ(h->host_ModelFrameName(0, 0, buffer), 0);
}

TEST_F(HostTableTest, InventoriesFindItemsByNameAndRefuseUnknownHandles) {
    HostTable* h = room.host();
    auto* item = static_cast<InventoryItem*>(std::calloc(1, sizeof(InventoryItem)));
    item->name = strdup("weapon_test");
    // Handle 0 names no inventory. The refused add must leave the item as it was, because the same
    // pointer is added to Ash's inventory next.
    EXPECT_EQ(h->host_InventoryAdd(0, item), 0);
    EXPECT_EQ(h->host_InventoryAdd(ash->inventory, item), 1);
    EXPECT_EQ(h->host_InventoryFind(ash->inventory, "weapon_test"), item);
    EXPECT_EQ(h->host_InventoryFind(ash->inventory, "weapon_other"), nullptr);
    // Ash is the only player, so the next handle up is unknown and must give null, not Ash's item.
    EXPECT_EQ(h->host_InventoryFind(ash->inventory + 1, "weapon_test"), nullptr);
}

}  // namespace
