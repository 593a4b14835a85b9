// `arena batch`: many bot matches on one level, each in its own process, and
// the statistics a mod author weighs a weapon by. Reads what `arena play`
// prints; the simulation knows nothing of batches.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace arena {

int batch_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace arena
