// arena: the reference host of the weapon plug-ins.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "batch/batch_command.h"
#include "loader/commands.h"
#ifdef ARENA_WITH_BOTS
#include "play/match_bots.h"
#include "play/play.h"
#endif
#include "sim/run_command.h"
#include "soak/soak.h"

namespace {

// The verbs that need bots are listed under the same condition as their dispatch below, so the
// help names just what this build can run.
constexpr const char* kUsage =
    "usage: arena VERB [ARGUMENTS]\n"
    "verbs:\n"
    "  run          play a scripted match: event log, summary, picture\n"
#ifdef ARENA_WITH_BOTS
    "  play         a bot match on any level, no match file needed\n"
    "  batch        many bot matches on one level: weapon statistics and charts\n"
#endif
    "  inspect      print what each plug-in hands a host at load\n"
    "  editor-defs  write FGD, Radiant .def and icon PNG files for level editors\n"
    "  soak         a long match of many players: live entities and memory per interval\n"
    "Run 'arena VERB --help' for a verb's arguments, 'arena --version' for the release.\n";

}  // namespace

// Picks the verb and passes its result on as the exit status. A missing or unknown verb gives 2
// with the usage on the error stream, while asked-for help gives 0 on the standard output.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string_view verb = argv[1];
    // Holds what follows the verb, and is empty when nothing does. The check of argc above keeps
    // the start of this range from passing its end.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (verb == "--version") {
        std::cout << "arena " << arena::kArenaVersion << " (host interface "
                  << arena::kHostInterfaceVersion << ")\n";
        return 0;
    }
    if (verb == "inspect") return arena::inspect_command(args, std::cout, std::cerr);
#ifdef ARENA_WITH_BOTS
    // Takes the raw arguments shifted by one, so the verb stands where a program name would:
    // "arena run a" arrives as a count of 2 with "run" first.
    if (verb == "run") return arena::run_command(argc - 1, argv + 1, arena::steer_match_bots);
#else
    if (verb == "run") return arena::run_command(argc - 1, argv + 1);
#endif
#ifdef ARENA_WITH_BOTS
    if (verb == "play") return arena::play_command(args, std::cout, std::cerr);
    if (verb == "batch") return arena::batch_command(args, std::cout, std::cerr);
#endif
    if (verb == "soak") return arena::soak_command(args, std::cout, std::cerr);
    if (verb == "editor-defs") return arena::editor_defs_command(args, std::cout, std::cerr);
    // In a build without bots, "play" and "batch" end up here too.
    std::cerr << "arena: unknown verb '" << verb << "'\n" << kUsage;
    return 2;
}
