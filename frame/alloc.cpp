/*
 * Wraps the C heap behind two shared counters that can make either allocating function return null
 * before it touches the heap.
 */
#include "alloc.h"

#include <cstdlib>
#include <cstring>

namespace frame {

namespace {
long g_allow = 0;
long g_fail = 0;

// With (2, 1) two calls pass, the third fails, then g_fail is 0 and calls pass again; a negative
// g_fail never counts down.
bool should_fail() {
    if (g_fail == 0) return false;
    if (g_allow > 0) {
        --g_allow;
        return false;
    }
    if (g_fail > 0) --g_fail;
    return true;
}
}  // namespace

void* allocate_zeroed(std::size_t size) {
    if (should_fail()) return nullptr;
    return std::calloc(1, size);
}

char* copy_string(const char* text) {
    if (should_fail()) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

void release(void* block) { std::free(block); }

void fail_allocations(long after, long count) {
    g_allow = after;
    g_fail = count;
}

}  // namespace frame
