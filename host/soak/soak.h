// `arena soak [--minutes N] [--players N] [--level FILE] [--plugins DIR]
//             [--every SECONDS] [--seed N]`
// A long match of randomly acting players, to show that nothing piles up:
// live entities and the process's memory are printed at intervals of
// simulated time and must stay flat after the first minute, with no host
// warning. Exit code 0 when they do, 1 when they don't, 2 for a bad command
// line, level or plug-in.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace arena {

int soak_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace arena
