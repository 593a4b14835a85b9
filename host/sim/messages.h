// Client messages arrive one value at a time (host_WriteByte, WriteCoord,
// WriteLong); the decoder gathers them per destination and names the ones
// whose code it knows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_contract.h"
#include "sim/event_log.h"

namespace arena {

enum class WriteKind { kByte, kCoord, kLong };

struct WrittenValue {
    WriteKind kind;
    double value;  // an int for bytes and longs, the float for coordinates
};

struct ClientMessage {
    int32_t destination = 0;
    Entity* entity = nullptr;  // the entity the plug-in wrote through
    std::vector<WrittenValue> values;
    bool known = false;  // the code and its layout matched a known message
};

// Readable text and JSON fields of a message ("ammo count 100", ...).
struct MessageDescription {
    std::string name;  // "ammo", "armour", "reappearance", "pulse_impact", "explosion", "flash"
    std::string text;
    Fields fields;
};
MessageDescription describe(const ClientMessage& m);
// The description's name alone.
const char* message_name(const ClientMessage& m);

class MessageDecoder {
public:
    // Takes the message: what it keeps of it needs no copy.
    using Sink = std::function<void(ClientMessage&&)>;
    explicit MessageDecoder(Sink sink) : sink_(std::move(sink)) {}

    void write(Entity* e, int32_t destination, WriteKind kind, double value);
    // Hands over whatever is still pending (unknown or unfinished messages).
    void flush();

private:
    Sink sink_;
    std::vector<ClientMessage> pending_;
};

}  // namespace arena
