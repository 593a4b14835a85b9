// A match's log folded into weapon and skill statistics: what counts as a
// shot, a hit, a kill and its time, and that folding never depends on the
// order shards arrive in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "batch/match_stats.h"

namespace {

using arena::MatchStats;
using arena::reduce_match;

// Two bots and a scripted player; Ash throws a grenade that hurts Bram and
// Cara, fires a pulse burst whose rounds finish Bram, then kills himself.
const std::string kLog = R"(
{"time":0.0,"event":"enter","player":"Ash"}
{"time":0.0,"event":"enter","player":"Bram"}
{"time":0.0,"event":"enter","player":"Cara"}
{"time":1.0,"event":"fire","player":"Ash","weapon":"weapon_quarnel","mode":"cordite"}
{"time":2.0,"event":"damage","victim":"Bram","attacker":"Ash","inflictor":"cordite#9","weapon":"weapon_quarnel","mode":"cordite","distance":300,"health_before":100,"health_after":60}
{"time":2.0,"event":"damage","victim":"Cara","attacker":"Ash","inflictor":"cordite#9","weapon":"weapon_quarnel","mode":"cordite","distance":700,"health_before":100,"health_after":90}
{"time":3.0,"event":"fire","player":"Ash","weapon":"weapon_quarnel","mode":"pulse"}
{"time":3.0,"event":"damage","victim":"Bram","attacker":"Ash","inflictor":"Ash","weapon":"weapon_quarnel","mode":"pulse","distance":100,"health_before":60,"health_after":55}
{"time":3.06,"event":"damage","victim":"Bram","attacker":"Ash","inflictor":"Ash","weapon":"weapon_quarnel","mode":"pulse","distance":100,"health_before":55,"health_after":-5,"died":true}
{"time":3.06,"event":"death","victim":"Bram","attacker":"Ash","suicide":false,"at":[64.0,-32.0,25.0]}
not a json line
{"time":4.0,"event":"fire","player":"Cara","weapon":"weapon_midas","mode":null}
{"time":5.0,"event":"damage","victim":"Ash","attacker":"Ash","inflictor":"cordite#12","weapon":"weapon_quarnel","mode":"cordite","distance":0,"health_before":100,"health_after":0,"died":true}
{"time":5.0,"event":"death","victim":"Ash","attacker":"Ash","suicide":true,"at":[0.0,0.0,25.0]}
{"event":"summary","player":"Ash","accuracy":{"quarnel cordite":{"shots":2,"hits":1,"accuracy":50.0},"quarnel pulse":{"shots":5,"hits":2,"accuracy":40.0}}}
{"event":"summary","player":"Cara","accuracy":{"midas":{"shots":1,"hits":0,"accuracy":0.0}}}
{"event":"bot","player":"Ash","skill":0.7,"kills":1}
{"event":"bot","player":"Bram","skill":0.3,"kills":0}
)";

// One log is followed by hand through every figure. Shots and hits come from the summary lines,
// while pulls, damage, kills and times come from the single events. The line that is not JSON must
// be passed over without spoiling the rest.
TEST(BatchStats, ShotsHitsKillsAndTimeToKillFollowTheLog) {
    const MatchStats m = reduce_match(7, kLog);
    const arena::WeaponStats& cordite = m.weapons.at("quarnel cordite");
    EXPECT_EQ(cordite.pulls, 1);
    EXPECT_EQ(cordite.shots, 2) << "shots and hits are the summary's";
    EXPECT_EQ(cordite.hits, 1);
    // Damage is the health lost by others: 100 - 60 from Bram and 100 - 90 from Cara make 50. The
    // 100 that Ash takes from himself at time 5 would make it 150.
    EXPECT_DOUBLE_EQ(cordite.damage, 50) << "self-damage is nobody's dealt damage";
    EXPECT_DOUBLE_EQ(cordite.damage_by_band[2], 40);  // 300 units: the 256-384 band
    // Cara stood 700 units away, and 700 / 128 is 5.47, so her 10 points land in band 5.
    EXPECT_DOUBLE_EQ(cordite.damage_by_band[5], 10);
    EXPECT_EQ(cordite.kills, 0);

    const arena::WeaponStats& pulse = m.weapons.at("quarnel pulse");
    EXPECT_EQ(pulse.shots, 5);
    EXPECT_EQ(pulse.hits, 2);
    // The two rounds take 60 - 55 = 5 and 55 - (-5) = 60. Stopping at zero health would give 60 in
    // all instead of 65.
    EXPECT_DOUBLE_EQ(pulse.damage, 65) << "health below zero counts too";
    EXPECT_EQ(pulse.kills, 1);
    EXPECT_EQ(pulse.timed_kills, 1);
    // The clock starts at Ash's first damage to Bram, at 2.0 with the other mode, and stops at the
    // death at 3.06. Counting from the pulse shot at 3.0 would give 0.06.
    EXPECT_NEAR(pulse.time_to_kill, 1.06, 1e-9) << "from the grenade's first hit on Bram";

    // Cara's shot has a null mode, so the key is the weapon's name alone, without its "weapon_"
    // prefix.
    EXPECT_EQ(m.weapons.at("midas").pulls, 1);
    // Skills are keyed by text with two decimals: 0.7 in the log becomes "0.70" here.
    EXPECT_EQ(m.skills.at("0.70").kills, 1);
    EXPECT_EQ(m.skills.at("0.70").deaths, 1) << "a suicide is a death, never a kill";
    EXPECT_EQ(m.skills.at("0.30").deaths, 1);
    // Cara enters but has no "bot" line, which puts her in the "scripted" group.
    EXPECT_EQ(m.skills.at("scripted").bots, 1);
    // Bram's death gives the only position; the suicide at time 5 also has an "at" but must not
    // add a second.
    ASSERT_EQ(m.kill_positions.size(), 1u);
    EXPECT_DOUBLE_EQ(m.kill_positions[0][0], 64);
}

// Bands are 128 units wide and include their lower edge: 127.99 stays in band 0 and 128 opens band
// 1. The last band, 15, starts at 1920 and takes everything beyond it, and a negative distance
// falls into band 0.
TEST(BatchStats, ADistanceOnABandsEdgeCountsInTheFartherBand) {
    const struct {
        double distance;
        int band;
    } cases[] = {{0, 0}, {127.99, 0}, {128, 1}, {1919.99, 14}, {1920, 15}, {1e6, 15}, {-1, 0}};
    for (const auto& c : cases) {
        const std::string log = R"({"event":"enter","player":"Ash"}
{"event":"damage","victim":"Bram","attacker":"Ash","inflictor":"Ash","weapon":"weapon_midas","distance":)" +
                                std::to_string(c.distance) +
                                R"(,"health_before":100,"health_after":90})";
        const MatchStats m = reduce_match(1, log);
        const auto& bands = m.weapons.at("midas").damage_by_band;
        // Every band is checked, not just the expected one, so damage counted twice or in a
        // neighbour fails too.
        for (int b = 0; b < arena::kDistanceBands; ++b)
            EXPECT_EQ(bands[static_cast<size_t>(b)], b == c.band ? 10 : 0)
                << c.distance << " in band " << b;
    }
}

TEST(BatchStats, RecordsSurviveTheirJsonAndFoldInSeedOrder) {
    const MatchStats a = reduce_match(1, kLog);
    const MatchStats b = reduce_match(2, kLog);
    // The folds below use this copy in place of b, so they also show that a record read back from
    // JSON can still be folded.
    const MatchStats back = arena::match_from_json(arena::to_json(b));
    EXPECT_EQ(arena::to_json(back), arena::to_json(b));

    const auto forward = arena::to_json(arena::fold({a, back}));
    const auto reversed = arena::to_json(arena::fold({back, a}));
    EXPECT_EQ(forward.dump(), reversed.dump());
    EXPECT_EQ(forward["matches"], 2);
    EXPECT_EQ(forward["weapons"]["quarnel pulse"]["kills"], 2);
    // Two equal matches give 4 hits in 10 shots, still 40 percent; accuracies added together would
    // show 80.
    EXPECT_EQ(forward["weapons"]["quarnel pulse"]["accuracy"], 40.0);
    // No one is killed with midas, so there is no time to average and the field is null rather
    // than zero.
    EXPECT_TRUE(forward["weapons"]["midas"]["mean_time_to_kill"].is_null());
}

TEST(BatchStats, AMalformedRecordIsRefused) {
    auto j = arena::to_json(reduce_match(1, kLog));
    // Two values are too few, since band 15 is in use above. Erasing "weapons" afterwards removes
    // this damage as well, so the second throw is due to the absent key alone.
    j["weapons"]["midas"]["damage_by_distance"] = nlohmann::ordered_json::array({1, 2});
    EXPECT_THROW(arena::match_from_json(j), std::exception);
    j.erase("weapons");
    EXPECT_THROW(arena::match_from_json(j), std::exception);
}

}  // namespace
