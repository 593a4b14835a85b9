// Numbers on a command line: the whole text must be the number.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace arena {

// A whole number in [lo, hi]; false for anything else, one too large for a long included.
inline bool parse_whole(const std::string& text, long lo, long hi, long& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

// A finite number.
inline bool parse_real(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(out);
}

}  // namespace arena
