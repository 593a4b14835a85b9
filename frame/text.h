// Item-message names and the texts the plug-ins hand to the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_contract.h"

namespace frame {

// Texts to players and to everybody are composed in a buffer of this size,
// terminator included; longer texts are cut to 79 characters.
constexpr int kMessageBufferSize = 80;

// Names are ASCII: the C library's compare would consult the locale for every
// character. Defined here because every message and every entity of a blast asks.
constexpr unsigned char fold_ascii_case(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Whether the first `length` characters of both are equal ignoring the case of ASCII
// letters; a terminator in both ends the comparison early.
inline bool same_ignoring_case(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        // Equal bytes need no folding, and most names come in the case they are asked in.
        if (a[i] == b[i]) {
            if (a[i] == '\0') return true;
            continue;
        }
        if (fold_ascii_case(a[i]) != fold_ascii_case(b[i])) return false;
    }
    return true;
}

// Message names and damage kinds compare ignoring letter case; null matches nothing.
// Most names asked about differ in their first letter, so it is looked at first,
// the cheapest way: two characters equal ignoring case are equal with bit 0x20 set
// (only letters differ in it), whatever they are.
inline bool name_is(const char* name, const char* expected) {
    return name != nullptr && (name[0] | 0x20) == (expected[0] | 0x20) &&
           same_ignoring_case(name, expected, SIZE_MAX);
}

// A player's name for a text; null (or a null entity) prints as "".
inline const char* display_name(const Entity* e) {
    return (e != nullptr && e->netname != nullptr) ? e->netname : "";
}

// Formats into the 80-character buffer and broadcasts the result as plain
// text. `format` is always one of the plug-in's own constants.
void broadcast_formatted(HostTable* host, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace frame
