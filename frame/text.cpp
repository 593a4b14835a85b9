#include "text.h"

#include <strings.h>
#include <cstdarg>
#include <cstdio>

namespace frame {

bool name_is(const char* name, const char* expected) {
    return name != nullptr && strcasecmp(name, expected) == 0;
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
