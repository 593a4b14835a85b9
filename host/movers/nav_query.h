// What a bot's navigation may know of a level's movers and triggers, read-only
// and in level coordinates, taken once the level is loaded:
//
//   const NavLinks links = sim.nav_links();
//
// - doors: each func_door's box closed and open; `opens_by_touch` says a player
//   reaching it (its field or its face) opens it, otherwise something must
//   trigger or shoot it first (`targetname` and `shootable` say which).
// - lifts: each func_plat's box at the bottom and at the top of its travel.
// - teleporters: the trigger volume and where it puts a player (origin, yaw).
// - jump_pads: the trigger volume, the velocity it gives, and where a player
//   launched from the pad's centre comes down (`lands` false if the flight
//   found no floor within a few seconds).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace arena {

using NavPoint = std::array<float, 3>;

struct NavBox {
    NavPoint min{};
    NavPoint max{};
};

struct NavDoor {
    int entity = 0;
    std::string name;  // as the log names it
    NavBox closed, open;
    bool opens_by_touch = false;
    bool shootable = false;
    std::string targetname;
};

struct NavLift {
    int entity = 0;
    std::string name;
    NavBox bottom, top;
};

struct NavTeleporter {
    int entity = 0;
    std::string name;
    NavBox source;
    NavPoint destination{};
    float yaw = 0;
};

struct NavJumpPad {
    int entity = 0;
    std::string name;
    NavBox source;
    NavPoint velocity{};
    NavPoint landing{};
    bool lands = false;
};

struct NavLinks {
    std::vector<NavDoor> doors;
    std::vector<NavLift> lifts;
    std::vector<NavTeleporter> teleporters;
    std::vector<NavJumpPad> jump_pads;
};

}  // namespace arena
