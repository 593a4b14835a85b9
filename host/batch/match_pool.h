// Runs many matches as separate processes, a fixed number at a time, and
// hands back what each printed; the matches never share memory or a
// generator, so each is exactly the run one command would make.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace arena {

struct ChildResult {
    int exit_code = 0;  // 128 + signal for a child a signal ended
    std::string out;
    std::string err;
};

// Runs argv_of(i) for i in [0, count), at most `jobs` at once; `done(i,
// result)` is called in the parent as each finishes, in finishing order.
// Answers false (and says why in `error`) if a process could not be started.
bool run_processes(int count, int jobs, const std::function<std::vector<std::string>(int)>& argv_of,
                   const std::function<void(int, ChildResult&&)>& done, std::string& error);

// The path of the running executable, for children that run the same arena.
std::string self_executable();

}  // namespace arena
