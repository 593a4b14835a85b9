// Grenades still flying when their level ends: the plug-in frees their records
// at the next level start, and never the record of a grenade that still flies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "cordite.h"
#include "firing_support.h"
#include "quarnel.h"
#include "random.h"
#include "recording_host.h"

#if defined(__SANITIZE_ADDRESS__)
#define RECORDS_TEST_KNOWS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RECORDS_TEST_KNOWS_HEAP 1
#endif
#endif
#ifdef RECORDS_TEST_KNOWS_HEAP
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

extern "C" void dll_LoadLevel(HostTable* host);

namespace {

using testing_host::RecordingHost;

// Whether `record` is still a live heap block, or has gone; only the sanitizer
// build can tell (elsewhere both pass and the plug-in's own count judges).
#ifdef RECORDS_TEST_KNOWS_HEAP
bool still_allocated(const void* record) { return __sanitizer_get_ownership(record) != 0; }
bool released(const void* record) { return !still_allocated(record); }
#else
bool still_allocated(const void*) { return true; }
bool released(const void*) { return true; }
#endif

class FlightRecords : public ::testing::Test {
protected:
    void SetUp() override {
        frame::set_random_state(1);
        // Whatever an earlier test left goes first, so counts start from zero.
        dll_LoadLevel(host.host());
        ASSERT_EQ(quarnel::flights_owned(), 0u);
        armed = firing_test::arm(host, quarnel::kModeCordite, 0, 10, "thrower");
        armed.player->origin[2] = 100.0f;
    }
    void TearDown() override { firing_test::end_live_grenades(host); }
    Entity* throw_grenade() {
        host.clear_calls();
        quarnel::cordite_launch(host.host(), armed.player);
        return firing_test::spawned_by(host.calls_named("host_SpawnEntity").at(0));
    }
    // The host clears the level: the entity goes without the plug-in's part.
    void host_clears(Entity* e) {
        host.table.host_RemoveEntity(e);
        host.end_frame();
    }

    RecordingHost host;
    firing_test::Armed armed{};
};

TEST_F(FlightRecords, ALevelStartFreesTheRecordsOfGrenadesTheLastLevelTook) {
    std::vector<const void*> records;
    for (int i = 0; i < 3; ++i) {
        Entity* g = throw_grenade();
        records.push_back(g->client);
        host_clears(g);
    }
    EXPECT_EQ(quarnel::flights_owned(), 3u);

    host.clear_calls();
    dll_LoadLevel(host.host());
    EXPECT_EQ(quarnel::flights_owned(), 0u);
    for (const void* r : records) EXPECT_TRUE(released(r));
    // The level start still precaches as before.
    EXPECT_EQ(host.calls_named("host_PrecacheSound").size(), 12u);
    EXPECT_EQ(host.calls_named("host_PrecacheModel").size(), 2u);

    // A second level start has nothing left to free: no record goes twice.
    dll_LoadLevel(host.host());
    EXPECT_EQ(quarnel::flights_owned(), 0u);
}

TEST_F(FlightRecords, AGrenadeStillFlyingKeepsItsRecordUntilItsOwnExplosion) {
    Entity* gone = throw_grenade();
    host_clears(gone);
    Entity* flying = throw_grenade();
    auto* record = quarnel::flight_of(flying);
    const quarnel::CorditeFlight before = *record;

    dll_LoadLevel(host.host());
    ASSERT_EQ(quarnel::flights_owned(), 1u);
    ASSERT_EQ(flying->client, record);
    EXPECT_TRUE(still_allocated(record));
    EXPECT_EQ(record->fuse_time, before.fuse_time);
    EXPECT_EQ(record->last_contents, before.last_contents);
    EXPECT_EQ(record->spin_scale, before.spin_scale);

    // The fuse still runs out and the explosion frees the record, once.
    host.run_thinks_until(before.fuse_time + 0.2f);
    EXPECT_TRUE(host.is_removed(flying));
    EXPECT_EQ(quarnel::flights_owned(), 0u);
    EXPECT_TRUE(released(record));
    dll_LoadLevel(host.host());
    EXPECT_EQ(quarnel::flights_owned(), 0u);
}

}  // namespace
