// `arena run MATCH.json [--plugins DIR] [--json] [--svg FILE] [--html FILE] [--tick SECONDS]`
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace arena {

// argv[0] is "run" or the program; the match file and options follow.
int run_command(int argc, char** argv);
// A run that has taken this long on the wall clock shows how far it is.
constexpr double kProgressAfterSeconds = 3.0;

// The same with explicit streams, for tests. Exit codes: 0 done, 2 a bad
// command line, match file, level or plug-in. A run that takes more than
// `progress_after` seconds writes how far it is to `progress`, when given one,
// over and over on one line, and clears that line at the end.
int run_match(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              std::ostream* progress = nullptr, double progress_after = kProgressAfterSeconds);

}  // namespace arena
