#include "alloc_count.h"

#include <cstddef>
#include <cstdlib>

// glibc lets a program replace its allocator by defining these four; the
// originals stay reachable under their __libc_ names.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace bench {
namespace {
// The benchmarks run on one thread; the counters need no atomics.
AllocCount g_count;
int g_paused = 0;

inline void count_allocation() {
    if (g_paused == 0) ++g_count.allocations;
}
}  // namespace

AllocCount alloc_count() { return g_count; }

UncountedScope::UncountedScope() { ++g_paused; }
UncountedScope::~UncountedScope() { --g_paused; }

bool alloc_count_works() {
    static const bool works = [] {
        const uint64_t before = g_count.allocations;
        void* volatile block = std::malloc(24);
        int* volatile object = new int(7);
        const bool both = g_count.allocations - before == 2 && *object == 7;
        delete object;
        std::free(block);
        return both;
    }();
    return works;
}

}  // namespace bench

extern "C" {

void* malloc(std::size_t size) noexcept {
    bench::count_allocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    bench::count_allocation();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    bench::count_allocation();
    return __libc_realloc(block, size);
}

void free(void* block) noexcept {
    if (block != nullptr && bench::g_paused == 0) ++bench::g_count.releases;
    __libc_free(block);
}
}
