#include "text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace frame {

namespace {

// Names are ASCII: the C library's compare would consult the locale for every character.
constexpr unsigned char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

bool same_ignoring_case(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = fold(a[i]);
        if (c != fold(b[i])) return false;
        if (c == '\0') return true;
    }
    return true;
}

bool name_is(const char* name, const char* expected) {
    return name != nullptr && same_ignoring_case(name, expected, SIZE_MAX);
}

const char* display_name(const Entity* e) {
    return (e != nullptr && e->netname != nullptr) ? e->netname : "";
}

void broadcast_formatted(HostTable* host, const char* format, ...) {
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host->host_BroadcastPrint(text);
}

}  // namespace frame
