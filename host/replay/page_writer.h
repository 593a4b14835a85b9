#pragma once

#include <iosfwd>
#include <string>

#include "replay/recorder.h"

namespace arena {

// The page: the template with the style, the modules and the data put in.
// The data are the run's JSON Lines (events, summary, warnings, as `--json`
// prints them) and the recording as one JSON object; README "Replay" says how
// to read both.
std::string render_replay_page(ReplayRecorder& recorder);

// Writes the page to `path`; says on `err` what failed, as "COMMAND: ...".
bool write_replay_page(ReplayRecorder& recorder, const std::string& path,
                       const std::string& command, std::ostream& err);

}  // namespace arena
