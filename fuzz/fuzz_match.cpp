// Any text given to arena as a match file yields a match or one MatchError
// naming the file; nothing else escapes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/match.h"

namespace {

constexpr const char* kFileName = "fuzz.json";

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\n*** fuzz_match: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    arena::Match match;
    try {
        match = arena::parse_match(text, kFileName);
    } catch (const arena::MatchError& e) {
        const std::string what = e.what();
        if (what.rfind(std::string(kFileName) + ": ", 0) != 0 || what.size() <= 11)
            fail("error without the file or a message", what);
        return 0;
    }
    for (const arena::MatchPlayer& p : match.players) {
        // A timeline is played in time order.
        for (size_t i = 1; i < p.timeline.size(); ++i)
            if (p.timeline[i].at < p.timeline[i - 1].at) fail("timeline out of order", p.name);
        // A bot is steered by the host alone, with a skill the bots can use.
        if (p.bot && !p.timeline.empty()) fail("a bot with a timeline", p.name);
        if (p.bot && !(p.bot->skill >= 0.0f && p.bot->skill <= 1.0f))
            fail("a bot's skill outside 0 to 1", p.name);
    }
    return 0;
}
