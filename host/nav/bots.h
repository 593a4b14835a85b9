// Bots: players the host steers itself. Each frame a bot reads what any
// player could see (positions, its own inventory, line of sight), decides,
// and writes the same PlayerControl a timeline writes; weapons change only
// through the plug-ins' select commands. Chance comes from the host's own
// generator, so a seed replays a match exactly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nav/nav_mesh.h"
#include "nav/random.h"
#include "sim/simulation.h"

namespace arena::nav {

struct BotSettings {
    float skill = 0.5f;                // 0 (slow, wild aim) to 1 (quick, steady)
    std::vector<std::string> weapons;  // classnames it may select; empty: any
};

// What one bot did, for the closing figures.
struct BotRecord {
    int player = 0;
    float skill = 0;
    float stuck_seconds = 0;  // time spent unable to follow its path
    int replans = 0;
    int selects = 0;
};

class BotDriver {
public:
    BotDriver(Simulation& sim, uint64_t seed);

    // Builds the mesh from the loaded level: world and static brush entities
    // (clip brushes too); triggers and doors' volumes stay open. Warns in the
    // log (and answers false) when nothing is walkable, and warns for every
    // spawn point off the mesh.
    bool build_mesh();
    const NavMesh& mesh() const { return mesh_; }

    // The player (already added to the simulation) becomes a bot.
    void add(int player, const BotSettings& settings);
    // A free place for one more player near spawn point `spawn`, on the mesh
    // and clear of other players; false when the level has none.
    bool free_place(int spawn, Point& origin) const;

    // Decides for every bot; call at each frame's time, before players act.
    void think(float time);

    std::vector<BotRecord> records() const;

private:
    struct Bot;
    Simulation& sim_;
    uint64_t seed_;
    NavMesh mesh_;
    std::vector<Bot> bots_;
    std::map<const InventoryItem*, int> ratings_;
    long frame_ = 0;
    std::vector<Point> grenades_;                    // this frame's, for every bot
    std::vector<std::pair<float, int>> candidates_;  // kept to save an allocation per look

    void think_one(Bot& b, float now);
    int rating(const InventoryItem* item);
    bool visible(const float from[3], const float to[3]) const;

public:
    ~BotDriver();
};

}  // namespace arena::nav
