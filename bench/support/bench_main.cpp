#include <benchmark/benchmark.h>

#include <cstdio>

#include "alloc_count.h"

int main(int argc, char** argv) {
    if (!bench::alloc_count_works()) {
        std::fprintf(stderr, "the counting allocator does not see malloc and operator new\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
