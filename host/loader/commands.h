// The loader's verbs of arena. Each takes the arguments after the verb and
// answers the exit code: 0 all went well, 1 a library or a file failed, 2 usage.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace arena {

// arena inspect [DIR|FILE...]
int inspect_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// arena editor-defs [DIR|FILE...] [--fgd FILE] [--def FILE] [--icons DIR]
int editor_defs_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kInspectUsage;
extern const char* const kEditorDefsUsage;

}  // namespace arena
