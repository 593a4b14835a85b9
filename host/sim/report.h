// The end of a match: the table per player, the host warnings, the picture.
#pragma once

#include <ostream>
#include <string>

#include "sim/simulation.h"

namespace arena {

// An explosion of the cordite reaches this far (twice its 40 points).
constexpr float kExplosionReach = 80.0f;

// Kills, deaths, damage dealt and taken, and per weapon and mode the shots,
// the hits and the accuracy; as a table, or as JSON Lines (null accuracy where
// the table shows "-"). The level's and the match's warnings, then the notes
// on what the plug-ins do.
void write_summary(Simulation& sim, std::ostream& out, bool json);
void write_warnings(const EventLog& log, std::ostream& out, bool json);

// Seen from above at the players' height (the lowest spawn point): a brush is
// a ceiling (-1, not drawn), a floor under the feet (0), a liquid (1) or in the way (2).
float players_feet(const Simulation& sim);
int top_down_layer(const Brush& b, float feet);

// Top-down SVG: brushes and liquids, items, spawn points and creatures,
// player paths, pulse rounds, grenade flights with their bounces, and
// explosions with their reach.
std::string render_svg(Simulation& sim);

// `&`, `<`, `>` and `"` as entities, for text inside SVG or HTML.
std::string xml_escape(const std::string& s);

}  // namespace arena
