// The spawnflags bits by which servers of this field leave an entity out of a
// match, as editors name them.
#pragma once

namespace arena {

struct LeaveOutFlag {
    int bit;
    const char* name;   // as a .def lists it
    const char* title;  // as an .fgd shows it
};

constexpr int kNotInEasy = 256;
constexpr int kNotInMedium = 512;
constexpr int kNotInHard = 1024;
constexpr int kNotInDeathmatch = 2048;

constexpr LeaveOutFlag kLeaveOutFlags[] = {
    {kNotInEasy, "NOT_IN_EASY", "Not in Easy"},
    {kNotInMedium, "NOT_IN_MEDIUM", "Not in Medium"},
    {kNotInHard, "NOT_IN_HARD", "Not in Hard"},
    {kNotInDeathmatch, "NOT_IN_DEATHMATCH", "Not in Deathmatch"},
};

}  // namespace arena
