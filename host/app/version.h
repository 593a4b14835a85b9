// What arena names when asked which it is.
#pragma once

namespace arena {

// The release, set once in the top CMakeLists.txt.
extern const char* const kArenaVersion;
// The interface version arena speaks; a library answering another is refused.
extern const int kHostInterfaceVersion;

}  // namespace arena
