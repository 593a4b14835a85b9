/*
 * Tests what happens when a cordite grenade goes off: the sound, the damage, the explosion
 * message, the flash sent to players and the removal of the entity. The fixture puts one thrower
 * and one live grenade into a recording host, which logs the calls made through its table. A test
 * then either runs the whole explosion and reads the log, or calls the flash helpers directly.
 * Those helpers share two globals, distance and angle: explosion_in_view sets them for a player
 * and current_flash turns them into message values, so the order of the two matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cordite.h"
#include "firing_support.h"
#include "quarnel.h"
#include "random.h"
#include "recording_host.h"
#include "vec3.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_host::RecordingHost;

// Writes into the same log as the other host calls, which makes the moment the damage lands
// visible between the sound and the messages.
void print_hurt(HostTable* host, Entity*) { host->host_ConsolePrint("hurt"); }

// A grenade at (10, 20, 30) thrown by a player standing 1000 units down -x.
class CorditeExplode : public ::testing::Test {
protected:
    void SetUp() override {
        frame::set_random_state(1);
        // The order of creation fixes the ids that the expected texts rely on: thrower e1, grenade
        // e2, and a player added next e3.
        thrower = host.add_player("thrower");
        frame::vec_set(thrower->origin, -990.0f, 20.0f, 30.0f);
        grenade = host.add_entity("cordite");
        grenade->owner = thrower;
        grenade->client = quarnel::new_flight();
        frame::vec_set(grenade->origin, 10.0f, 20.0f, 30.0f);
    }
    void TearDown() override { firing_test::end_live_grenades(host); }
    void explode() { quarnel::cordite_explode(host.host(), grenade); }
    Entity* player_at(float x, float y, float z, float heading = 0.0f) {
        Entity* p = host.add_player("near");
        frame::vec_set(p->origin, x, y, z);
        p->angles[1] = heading;
        return p;
    }
    // The level, nearness and remoteness of every flash message, per player id.
    std::vector<std::vector<int64_t>> flashes() {
        std::vector<std::vector<int64_t>> out;
        std::vector<int64_t> current;
        // A flash message has 1 as its second argument; the explosion message has 0 and is
        // skipped, or its bytes would mix in. Bytes collect until the long that closes the
        // message, so there must be seven by then: five fixed ones, the level at index 5 and the
        // nearness at index 6.
        for (const auto& call : host.calls) {
            if (call.args.size() < 3 || call.args[1].kind != testing_host::Arg::kInt ||
                call.args[1].i != 1)
                continue;
            if (call.slot == "host_WriteByte") current.push_back(call.args[2].i);
            if (call.slot == "host_WriteLong") {
                out.push_back({call.args[0].i, current[5], current[6], call.args[2].i});
                EXPECT_THAT(std::vector<int64_t>(current.begin(), current.begin() + 5),
                            ElementsAre(23, 16, 255, 255, 255));
                current.clear();
            }
        }
        return out;
    }

    RecordingHost host;
    Entity* thrower = nullptr;
    Entity* grenade = nullptr;
};

TEST_F(CorditeExplode, SoundDamageExplosionFlashesThenRemoval) {
    Entity* victim = player_at(10.0f, 20.0f, 30.0f);
    victim->hurt = print_hurt;
    explode();

    std::vector<std::string> seen;
    for (const auto& call : host.calls)
        if (call.slot != "host_FirstEntity" && call.slot != "host_NextEntity" &&
            call.slot != "host_TraceLine")
            seen.push_back(call.text);
    EXPECT_THAT(seen,
                ElementsAre("host_Sound(e2, 0, \"weapons\\quarnel\\corditeexplode.wav\", 200, 1)",
                            "host_ConsolePrint(\"hurt\", \"hurt\")", "host_WriteByte(e2, 0, 23)",
                            "host_WriteByte(e2, 0, 3)", "host_WriteCoord(e2, 0, 10)",
                            "host_WriteCoord(e2, 0, 20)", "host_WriteCoord(e2, 0, 30)",
                            // The thrower, 1000 units off: counted as 600.
                            "host_WriteByte(e1, 1, 23)", "host_WriteByte(e1, 1, 16)",
                            "host_WriteByte(e1, 1, 255)", "host_WriteByte(e1, 1, 255)",
                            "host_WriteByte(e1, 1, 255)", "host_WriteByte(e1, 1, 255)",
                            "host_WriteByte(e1, 1, 1)", "host_WriteLong(e1, 1, 1)",
                            // The victim on the grenade.
                            "host_WriteByte(e3, 1, 23)", "host_WriteByte(e3, 1, 16)",
                            "host_WriteByte(e3, 1, 255)", "host_WriteByte(e3, 1, 255)",
                            "host_WriteByte(e3, 1, 255)", "host_WriteByte(e3, 1, 255)",
                            "host_WriteByte(e3, 1, 81)", "host_WriteLong(e3, 1, 1)",
                            "host_RemoveEntity(e2)"));
    EXPECT_FLOAT_EQ(victim->health, 62.0f);  // 40 less half of the 4 units to its centre
    // The globals keep the values of the player flashed last, here the victim at distance 0 and
    // not the thrower's 600.
    EXPECT_FLOAT_EQ(quarnel::g_flash_distance, 0.0f);
    EXPECT_EQ(grenade->client, nullptr);
    EXPECT_TRUE(host.is_removed(grenade));
}

TEST_F(CorditeExplode, FlashValuesByDistanceAndFacing) {
    struct Case {
        float distance, angle;
        int32_t level, nearness, remoteness;
    };
    // The remoteness in these rows equals the distance, held to 600, times angle / 180, plus 1:
    // 300 at 90 degrees gives 150 + 1 = 151, and 700 at 30 degrees gives 100 + 1 = 101.
    const Case cases[] = {
        {0, 0, 255, 81, 1},      {600, 0, 255, 1, 1},    {0, 180, 0, 1, 1},
        {600, 180, 254, 1, 601}, {300, 90, 191, 1, 151}, {100, 45, 202, 47, 26},
        {0, 90, 128, 41, 1},     {700, 30, 255, 1, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.distance << " at " << c.angle);
        quarnel::g_flash_distance = c.distance;
        quarnel::g_flash_angle = c.angle;
        const quarnel::FlashValues v = quarnel::current_flash();
        EXPECT_EQ(v.level, c.level);
        EXPECT_EQ(v.nearness, c.nearness);
        EXPECT_EQ(v.remoteness, c.remoteness);
        EXPECT_FLOAT_EQ(quarnel::g_flash_distance, c.distance > 600 ? 600 : c.distance);
    }
}

TEST_F(CorditeExplode, ThrowerIsSparedHalfOnlyInASinglePlayerGame) {
    frame::vec_set(thrower->origin, 10.0f, 20.0f, 30.0f);
    Entity* other = player_at(10.0f, 20.0f, 30.0f);
    struct Case {
        float multiplayer;
        std::vector<int64_t> thrower_flash;
    };
    // Halving drops the fraction, so 255, 81 and 1 become 127, 40 and 0. Negative zero compares
    // equal to zero and therefore also means single player.
    const Case cases[] = {
        {0.0f, {1, 127, 40, 0}}, {-0.0f, {1, 127, 40, 0}}, {1.0f, {1, 255, 81, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multiplayer);
        host.clear_calls();
        host.table.multiplayer = c.multiplayer;
        explode();
        host.end_frame();
        EXPECT_THAT(flashes(), ElementsAre(c.thrower_flash,
                                           std::vector<int64_t>{host.id_of(other), 255, 81, 1}));
        // The explosion removed the grenade, so the next case needs a new one with its own flight
        // record. The one made after the last case is left to TearDown.
        grenade = host.add_entity("cordite");
        grenade->owner = thrower;
        grenade->client = quarnel::new_flight();
        frame::vec_set(grenade->origin, 10.0f, 20.0f, 30.0f);
    }
}

TEST_F(CorditeExplode, HeadingAgainstBearingFoldsIntoHalfATurn) {
    struct Case {
        float heading;
        float dx, dy;  // from the player to the grenade
        float angle;
    };
    // The expected angle is the bearing less the heading, folded to at most 180: bearing 300
    // against heading 90 differs by 210, which folds to 150. A player exactly on the grenade has
    // no direction to it, and the bearing then counts as 0.
    const Case cases[] = {
        {0.0f, 0.0f, -100.0f, 90.0f},  // bearing 270
        {270.0f, 100.0f, 0.0f, 90.0f},
        {90.0f, 50.0f, -86.60254f, 150.0f},  // bearing 300
        {450.0f, 100.0f, 0.0f, 90.0f},       // headings wrap first
        {-90.0f, 0.0f, 100.0f, 180.0f},
        {180.0f, 0.0f, 0.0f, 180.0f},  // on the grenade, back turned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        Entity* p = player_at(10.0f - c.dx, 20.0f - c.dy, 30.0f, c.heading);
        EXPECT_EQ(quarnel::explosion_in_view(host.host(), grenade, p), 1.0f);
        EXPECT_NEAR(quarnel::g_flash_angle, c.angle, 1e-3f);
        EXPECT_NEAR(quarnel::g_flash_distance, std::hypot(c.dx, c.dy), 1e-3f);
    }
    EXPECT_EQ(host.texts_of("host_TraceLine")[0], "host_TraceLine((10 20 30), (10 120 30), 1, e2)");
}

TEST_F(CorditeExplode, OnlyPlayersWithAClearLineAreFlashed) {
    Entity* behind_wall = player_at(50.0f, 20.0f, 30.0f);
    Entity* creature = host.add_entity("monster");
    creature->flags = 0x20 | 0x2000;
    frame::vec_set(creature->origin, 500.0f, 20.0f, 30.0f);
    // Only a trace ending at x = 50 is blocked. The creature at x = 500 has a clear line, so it
    // goes without a flash because it is no player.
    host.trace_fn = [&](const float*, const float* end, int32_t mode, Entity*, TraceResult* r) {
        const bool walled = mode == 1 && end[0] == 50.0f;
        *r = walled ? RecordingHost::hit(host.world(), end) : RecordingHost::miss(end);
    };
    // A marker value: a blocked line must return 0 and leave the distance of an earlier player in
    // place.
    quarnel::g_flash_distance = 123.0f;
    EXPECT_EQ(quarnel::explosion_in_view(host.host(), grenade, behind_wall), 0.0f);
    EXPECT_FLOAT_EQ(quarnel::g_flash_distance, 123.0f);

    host.clear_calls();
    explode();
    EXPECT_THAT(flashes(), ElementsAre(ElementsAre(1, 255, 1, 1)));
    EXPECT_EQ(host.calls_named("host_WriteCoord").size(), 3u);
}

}  // namespace
