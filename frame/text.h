// Item-message names and the texts the plug-ins hand to the host.
#pragma once

#include <cstddef>

#include "host_contract.h"

namespace frame {

// Texts to players and to everybody are composed in a buffer of this size,
// terminator included; longer texts are cut to 79 characters.
constexpr int kMessageBufferSize = 80;

// Message names and damage kinds compare ignoring letter case; null matches nothing.
bool name_is(const char* name, const char* expected);

// Whether the first `length` characters of both are equal ignoring the case of ASCII
// letters; a terminator in both ends the comparison early.
bool same_ignoring_case(const char* a, const char* b, std::size_t length);

// A player's name for a text; null (or a null entity) prints as "".
const char* display_name(const Entity* e);

// Formats into the 80-character buffer and broadcasts the result as plain
// text. `format` is always one of the plug-in's own constants.
void broadcast_formatted(HostTable* host, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace frame
