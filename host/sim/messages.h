// Client messages arrive one value at a time (host_WriteByte, WriteCoord,
// WriteLong); the decoder gathers them per destination and names the ones
// whose code it knows.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_contract.h"
#include "sim/event_log.h"

namespace arena {

enum class WriteKind { kByte, kCoord, kLong };

// One value as written: every kind fits four bytes without loss.
class WrittenValue {
public:
    WrittenValue() = default;
    WrittenValue(WriteKind kind, double value) : kind(kind) {
        if (kind == WriteKind::kCoord)
            coord_ = static_cast<float>(value);
        else
            whole_ = static_cast<int32_t>(value);
    }
    WriteKind kind = WriteKind::kByte;
    // An int for bytes and longs, the float for coordinates.
    double value() const { return kind == WriteKind::kCoord ? coord_ : whole_; }
    // Its four bytes, and the value made from them again.
    uint32_t bits() const {
        uint32_t b = 0;
        if (kind == WriteKind::kCoord)
            std::memcpy(&b, &coord_, sizeof b);
        else
            std::memcpy(&b, &whole_, sizeof b);
        return b;
    }
    static WrittenValue of_bits(WriteKind kind, uint32_t bits) {
        WrittenValue v;
        v.kind = kind;
        if (kind == WriteKind::kCoord)
            std::memcpy(&v.coord_, &bits, sizeof bits);
        else
            std::memcpy(&v.whole_, &bits, sizeof bits);
        return v;
    }

private:
    union {
        float coord_;
        int32_t whole_ = 0;
    };
};

// A message's values: a known message has at most eight, kept in place; an
// unknown one may go on, and then all move to the heap.
class WrittenValues {
public:
    static constexpr size_t kInPlace = 8;
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const WrittenValue& operator[](size_t i) const { return begin()[i]; }
    const WrittenValue* begin() const { return size_ <= kInPlace ? first_ : rest_->data(); }
    const WrittenValue* end() const { return begin() + size_; }
    void push_back(WrittenValue v) {
        if (size_ < kInPlace) {
            first_[size_] = v;
        } else {
            if (size_ == kInPlace)
                rest_ = std::make_unique<std::vector<WrittenValue>>(first_, first_ + kInPlace);
            rest_->push_back(v);
        }
        ++size_;
    }

private:
    WrittenValue first_[kInPlace];
    uint32_t size_ = 0;
    std::unique_ptr<std::vector<WrittenValue>> rest_;  // every value, once past eight
};

struct ClientMessage {
    int32_t destination = 0;
    bool known = false;        // the code and its layout matched a known message
    Entity* entity = nullptr;  // the entity the plug-in wrote through
    WrittenValues values;
};

// A message of at most eight values as an event keeps it until it is read: the
// values' bytes and their kinds packed, without the entity (40 bytes, not 96).
class PackedMessage {
public:
    static constexpr size_t kMost = WrittenValues::kInPlace;
    explicit PackedMessage(const ClientMessage& m);  // m has at most kMost values
    ClientMessage unpack() const;

private:
    int32_t destination_;
    uint8_t count_;
    bool known_;
    uint16_t kinds_;  // two bits a value
    uint32_t bits_[kMost];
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
    struct Pending {
        ClientMessage m;
        int layout = kUndecided;  // index in the known layouts once the first values tell
    };
    static constexpr int kUndecided = -1, kUnknown = -2;
    std::vector<Pending> pending_;
};

}  // namespace arena
