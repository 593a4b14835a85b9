// `arena run MATCH.json [--plugins DIR] [--json] [--svg FILE] [--html FILE] [--tick SECONDS]`
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace arena {

class Simulation;
struct Match;

// Steers the players a match file makes bots, frame by frame. The simulation
// does not know who steers: a room above it (the bots') makes these.
class BotSteering {
public:
    virtual ~BotSteering() = default;
    virtual void frame(float time) = 0;
};
// Throws MatchError for what the match asks of its bots and the level lacks.
using BotSteeringMaker = std::function<std::unique_ptr<BotSteering>(const Match&, Simulation&)>;

// argv[0] is "run" or the program; the match file and options follow.
// Without `bots`, a match with bot players is an error.
int run_command(int argc, char** argv, const BotSteeringMaker& bots = {});
// A run that has taken this long on the wall clock shows how far it is.
constexpr double kProgressAfterSeconds = 3.0;

// The same with explicit streams, for tests. Exit codes: 0 done, 2 a bad
// command line, match file, level or plug-in. A run that takes more than
// `progress_after` seconds writes how far it is to `progress`, when given one,
// over and over on one line, and clears that line at the end.
int run_match(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              std::ostream* progress = nullptr, double progress_after = kProgressAfterSeconds,
              const BotSteeringMaker& bots = {});

}  // namespace arena
