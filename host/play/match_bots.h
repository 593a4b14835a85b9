// Bots for the players a match file marks "bot", for `arena run`.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sim/match.h"
#include "sim/run_command.h"
#include "sim/simulation.h"

namespace arena {

// The classname of a weapon a bot may be limited to, named either way
// ("quarnel" or "weapon_quarnel"), when a plug-in registered its select
// command; nothing otherwise.
std::optional<std::string> bot_weapon(const Simulation& sim, const std::string& name);

// Builds the level's mesh and steers every bot player of the match. Throws
// MatchError (at the field) for a weapon no plug-in has.
std::unique_ptr<BotSteering> steer_match_bots(const Match& match, Simulation& sim);

}  // namespace arena
