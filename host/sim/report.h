// The end of a match: the table per player, the host warnings, the picture.
#pragma once

#include <ostream>
#include <string>

#include "sim/simulation.h"

namespace arena {

// Kills, deaths, damage dealt and taken, and per weapon and mode the shots,
// the hits and the accuracy; as a table, or as JSON Lines (null accuracy where
// the table shows "-"). The level's and the match's warnings, then the notes
// on what the plug-ins do.
void write_summary(Simulation& sim, std::ostream& out, bool json);
void write_warnings(const EventLog& log, std::ostream& out, bool json);

// Top-down SVG: brushes and liquids, items, spawn points and creatures,
// player paths, pulse rounds, grenade flights with their bounces, and
// explosions with their reach.
std::string render_svg(Simulation& sim);

}  // namespace arena
