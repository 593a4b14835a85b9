// Which of a level's entities take part in a match: the classic spawnflags
// leave an entity out of deathmatch, or out of a single-player skill level, and
// editor layers marked to stay out of export stay out, with what they hold.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "map/map_parser.h"
#include "map/spawnflags.h"

namespace arena {

class LevelFilter {
public:
    // Skill 0 easy, 1 medium, 2 and above hard; it counts only without multiplayer.
    LevelFilter(const std::vector<MapEntity>& map, bool multiplayer, int skill);
    bool keeps(const MapEntity& me) const;

    struct Counts {
        int deathmatch = 0;
        int skill = 0;
        int hidden_layers = 0;
    };
    // What keeps() left out so far.
    const Counts& counts() const { return counts_; }

private:
    bool multiplayer_;
    int skill_;
    std::set<std::string> hidden_layers_, hidden_groups_;
    mutable Counts counts_;
};

}  // namespace arena
