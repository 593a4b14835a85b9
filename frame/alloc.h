// The plug-ins' heap allocations (item records and names, flight records) go
// through here, so a test or fuzz host can make them fail.
#pragma once

#include <cstddef>

namespace frame {

// calloc-like: every byte zero; null on failure.
void* allocate_zeroed(std::size_t size);
// strdup-like: a heap copy, released with release(); null on failure.
char* copy_string(const char* text);
void release(void* block);

// For tests and fuzzers inside the module: the next `count` allocations after
// `after` successful ones fail (count < 0: all of them). Reset with (0, 0).
void fail_allocations(long after, long count);

}  // namespace frame
