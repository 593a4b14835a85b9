/*
 * Composes each broadcast in a stack buffer, so the text lives only until the function returns.
 */
#include "text.h"

#include <cstdarg>
#include <cstdio>

namespace frame {

void broadcast_formatted(HostTable* host, const char* format, ...) {
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host->host_BroadcastPrint(text);
}

}  // namespace frame
