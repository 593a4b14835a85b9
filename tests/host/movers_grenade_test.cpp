// A cordite grenade on the mover level, with the real quarnel plug-in: it
// bounces off the slab that sweeps the floor while the slab moves, is pushed
// along by it once it lies still, and its blast reaches the slab through the
// brush-entity test of the weapon code (one line to the centre of the box).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "map/map_parser.h"
#include "sim/match.h"
#include "sim/plugin_run.h"
#include "sim/simulation.h"

namespace {

const std::string kMatch = std::string(WEAPONS_SOURCE_DIR) + "/tests/host/maps/movers.json";

// What the grenade's own touch was called with, in order.
TouchFunction g_cordite_touch = nullptr;
std::vector<Entity*> g_touched;

void recording_touch(HostTable* host, Entity* self, Entity* other) {
    g_touched.push_back(other);
    g_cordite_touch(host, self, other);
}

TEST(MoverGrenade, ABlastBesideAMovingDoorReachesItThroughItsCentre) {
    const arena::Match match = arena::load_match_file(kMatch);
    std::ostringstream err;
    const arena::RunPlugins plugins({std::string(WEAPONS_PLUGIN_DIR) + "/quarnel.so"}, "test", err);
    ASSERT_TRUE(plugins.ok()) << err.str();
    arena::EventLog log;
    arena::Simulation sim(log);
    ASSERT_TRUE(arena::start_level(sim, plugins, arena::load_map_file(match.level_path),
                                   match.level_path, "test", err))
        << err.str();
    arena::MatchRunner runner(match, sim);
    sim.on_frame = [&](float t) { runner.apply(t); };
    runner.apply(0.0f);

    arena::HostEntity* slab = nullptr;
    sim.store().for_each_live([&](arena::HostEntity& he) {
        const std::string* name = sim.store().info(he).key("targetname");
        if (name != nullptr && *name == "slide") slab = &he;
    });
    ASSERT_NE(slab, nullptr);
    EXPECT_EQ(slab->e.movetype, 7);
    EXPECT_EQ(slab->e.solid, 4);

    g_touched.clear();
    Entity* grenade = nullptr;
    float slab_speed_at_blast = 0;
    bool exploded = false;
    while (!exploded && sim.time() < 5.0f) {
        sim.step();
        sim.store().for_each_live([&](arena::HostEntity& he) {
            if (he.kind != arena::EntityKind::kPlugin || he.e.movetype != 10) return;
            if (grenade == &he.e) return;
            grenade = &he.e;
            g_cordite_touch = he.e.touch;
            he.e.touch = recording_touch;
        });
        for (const arena::Event& e : log.events())
            if (e.kind == "damage" && e.text().find("func_door#") != std::string::npos) {
                exploded = true;
                slab_speed_at_blast = slab->e.velocity[0];
            }
    }
    ASSERT_TRUE(exploded) << "the blast never reached the slab";
    EXPECT_GT(slab_speed_at_blast, 0.0f) << "the slab was still moving";
    int slab_touches = 0;
    for (Entity* other : g_touched)
        if (other == &slab->e) ++slab_touches;
    EXPECT_GE(slab_touches, 1) << "the grenade never bounced off the slab";

    // Cordite's 40 points less half the distance from the blast to the slab's centre.
    std::string damage;
    for (const arena::Event& e : log.events())
        if (e.kind == "damage" && e.text().find("func_door#") != std::string::npos)
            damage = e.text();
    EXPECT_NE(damage.find("health 20 -> 4.49 (by Bram's cordite#"), std::string::npos) << damage;
}

}  // namespace
