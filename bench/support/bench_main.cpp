#include <benchmark/benchmark.h>

#include <cstdio>

#include "alloc_count.h"

int main(int argc, char** argv) {
    // Under a tool that replaces malloc itself (valgrind) the times still count.
    if (!bench::alloc_count_works())
        std::fprintf(stderr,
                     "the counting allocator does not see malloc and operator new: "
                     "no allocation figures\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
