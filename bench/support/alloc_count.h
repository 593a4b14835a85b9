// Counts heap allocations in the benchmark process. malloc, calloc, realloc and
// free are replaced in the executable (operator new reaches them through
// malloc), so every allocation a plug-in makes, directly or inside the
// standard library, is counted.
#pragma once

#include <cstdint>

namespace bench {

struct AllocCount {
    uint64_t allocations = 0;  // malloc, calloc, realloc (a fresh or moved block)
    uint64_t releases = 0;     // free of a non-null block
};

AllocCount alloc_count();

// The harness's own allocations between runs of an operation are not counted.
class UncountedScope {
public:
    UncountedScope();
    ~UncountedScope();
    UncountedScope(const UncountedScope&) = delete;
    UncountedScope& operator=(const UncountedScope&) = delete;
};

// True when malloc and operator new are both seen; the benchmarks report no
// allocation figures otherwise. The first call makes two allocations of its own.
bool alloc_count_works();

}  // namespace bench
