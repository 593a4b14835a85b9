// `arena run MATCH.json [--plugins DIR] [--json] [--svg FILE] [--html FILE] [--tick SECONDS]`
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace arena {

// argv[0] is "run" or the program; the match file and options follow.
int run_command(int argc, char** argv);
// The same with explicit streams, for tests. Exit codes: 0 done, 2 a bad
// command line, match file, level or plug-in.
int run_match(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace arena
