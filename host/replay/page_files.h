// The page's own files (template, style, one ES module per concern), built into
// the program from host/replay/page/ so a written page needs nothing beside it.
#pragma once

#include <cstddef>

namespace arena {

struct PageFile {
    const char* name;  // file name in host/replay/page/
    const char* text;
};

extern const PageFile kPageFiles[];
extern const size_t kPageFileCount;

}  // namespace arena
