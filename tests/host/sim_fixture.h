// A small room for simulation tests: a floor at z 0 from -512 to 512, a wall
// whose face is the plane x = 256, and two spawn points.
#pragma once

#include <string>
#include <vector>

#include "map/map_parser.h"
#include "sim/simulation.h"

namespace sim_test {

// Each brush is six planes of three points: the first three lines pass through its low corner, the
// last three through its high one. The wall thus fills x 256 to 288 and z 0 to 256.
inline const char* const kRoomMap = R"({
"classname" "worldspawn"
{
( -512 -512 -16 ) ( -512 -511 -16 ) ( -512 -512 -15 ) floor 0 0 0 1 1
( -512 -512 -16 ) ( -512 -512 -15 ) ( -511 -512 -16 ) floor 0 0 0 1 1
( -512 -512 -16 ) ( -511 -512 -16 ) ( -512 -511 -16 ) floor 0 0 0 1 1
( 512 512 0 ) ( 512 513 0 ) ( 513 512 0 ) floor 0 0 0 1 1
( 512 512 0 ) ( 513 512 0 ) ( 512 512 1 ) floor 0 0 0 1 1
( 512 512 0 ) ( 512 512 1 ) ( 512 513 0 ) floor 0 0 0 1 1
}
{
( 256 -512 0 ) ( 256 -511 0 ) ( 256 -512 1 ) wall 0 0 0 1 1
( 256 -512 0 ) ( 256 -512 1 ) ( 257 -512 0 ) wall 0 0 0 1 1
( 256 -512 0 ) ( 257 -512 0 ) ( 256 -511 0 ) wall 0 0 0 1 1
( 288 512 256 ) ( 288 513 256 ) ( 289 512 256 ) wall 0 0 0 1 1
( 288 512 256 ) ( 289 512 256 ) ( 288 512 257 ) wall 0 0 0 1 1
( 288 512 256 ) ( 288 512 257 ) ( 288 513 256 ) wall 0 0 0 1 1
}
}
{
"classname" "info_player_deathmatch"
"origin" "-300 0 25"
}
{
"classname" "info_player_deathmatch"
"origin" "-300 200 25"
"angle" "90"
}
)";

struct Room {
    // Must stay ahead of sim, which is built from it: members are constructed in this order.
    arena::EventLog log;
    arena::Simulation sim{log};

    Room() { sim.load_level(arena::parse_map(kRoomMap, "room.map"), "room.map"); }
    HostTable* host() { return sim.host(); }
    Entity* world() { return host()->host_FirstEntity(); }
    // Places the entity through the host, since traces may miss an origin written directly until a
    // frame has run. Size, solid and movetype are left to the caller.
    Entity* spawn_at(float x, float y, float z) {
        Entity* e = host()->host_SpawnEntity();
        host()->host_SetOrigin(e, x, y, z);
        return e;
    }
    // A frame is 0.05 s, so 4 frames bring a fresh room to time 0.2.
    void run_frames(int n) {
        for (int i = 0; i < n; ++i) sim.step();
    }
};

}  // namespace sim_test
