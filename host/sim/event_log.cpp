/*
 * Formats the numbers of the log, stores events and warnings, and writes events out as text or
 * JSON. An added event is built in place in block storage and, when a sink is set, written at
 * once, which finishes even a lazy one. Captures of lazy events come from a second set of blocks
 * handed out by hold(). An event's destructor still touches its capture, so events have to go
 * before those blocks.
 */
#include "sim/event_log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace arena {

namespace {

std::string printed_number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    // Infinity and NaN print without a point and pass through untouched.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // -0.001 prints as "-0.00", which the trimming turns into "-0".
    if (s == "-0") s = "0";
    return s;
}

// Past this the digits are printf's own.
constexpr double kShortcutLimit = 1e15;

}  // namespace

std::string format_number(double v) {
    // printf rounds the exact binary value to nearest, ties to even. A double times 100
    // needs at most 53 + 5 significant bits, exact in the 64 of an x87 long double, and
    // rint rounds it the same way: the same digits without printf's arbitrary precision.
    if constexpr (std::numeric_limits<long double>::digits >= 64) {
        // NaN and infinity fail this comparison and go to printf.
        if (std::fabs(v) < kShortcutLimit) {
            const auto hundredths =
                static_cast<long long>(std::rint(static_cast<long double>(v) * 100.0L));
            // -0.004 gives -0.4, which rounds to zero: returning here keeps the sign from being
            // written.
            if (hundredths == 0) return "0";
            char text[32];
            char* at = text;
            if (hundredths < 0) *at++ = '-';
            const unsigned long long n =
                static_cast<unsigned long long>(hundredths < 0 ? -hundredths : hundredths);
            at = std::to_chars(at, text + sizeof text, n / 100).ptr;
            const unsigned cents = static_cast<unsigned>(n % 100);
            // 12.5 gives 1250, so 12 and cents 50, printed "12.5"; 12.05 gives cents 5, whose tens
            // digit 0 must stay: "12.05".
            if (cents != 0) {
                *at++ = '.';
                *at++ = static_cast<char>('0' + cents / 10);
                if (cents % 10 != 0) *at++ = static_cast<char>('0' + cents % 10);
            }
            return std::string(text, at);
        }
    }
    return printed_number(v);
}

std::string format_point(const float v[3]) {
    std::string s = "(";
    for (int i = 0; i < 3; ++i) {
        s += format_number(v[i]);
        s += i < 2 ? ' ' : ')';
    }
    return s;
}

double json_number(double v) {
    const double r = std::round(v * 1000.0) / 1000.0;
    // -0.0004 rounds to negative zero, which equals 0.0, so the plain zero goes out instead.
    return r == 0.0 ? 0.0 : r;
}

Fields json_point(const float v[3]) {
    return Fields::array({json_number(v[0]), json_number(v[1]), json_number(v[2])});
}

void EventLog::add(float time, std::string kind, std::string text, Fields fields) {
    // The event holds only a view of its kind, and this parameter dies on return, hence the shared
    // copy.
    const Event& e = events_.emplace_back(time, shared(kind), std::move(text), std::move(fields));
    if (sink_ != nullptr) stream(e);
}

namespace {

// Room for the captures of the first some hundred events.
constexpr size_t kFirstHeldBlock = size_t{1} << 16;

}  // namespace

std::byte* large_block() {
    void* p = std::malloc(kLargeBlock);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<std::byte*>(p);
}

void* EventList::room() {
    // Also true for an empty list. The size grows after the constructor has run, so asking twice
    // gives the same slot.
    if (size_ == blocks_.size() * kBlock)
        blocks_.push_back(reinterpret_cast<Event*>(large_block()));
    return blocks_[size_ / kBlock] + size_ % kBlock;
}

void EventList::clear() {
    // The blocks are raw memory, so free() alone would run no destructors.
    for (size_t i = 0; i < size_; ++i) blocks_[i / kBlock][i % kBlock].~Event();
    for (Event* block : blocks_) std::free(block);
    blocks_.clear();
    size_ = 0;
}

void* EventLog::hold(size_t size, size_t align) {
    // Rounds up to the alignment: 13 bytes used and align 8 give 20 / 8 * 8 = 16.
    size_t at = (held_used_ + align - 1) / align * align;
    if (held_blocks_.empty() || at + size > held_room_) {
        std::byte* block = nullptr;
        // The first block is small, and a request above kLargeBlock gets a block of its own size.
        // What was left in the previous block stays unused.
        if (held_blocks_.empty() || size > kLargeBlock) {
            held_room_ = std::max(kFirstHeldBlock, size);
            block = static_cast<std::byte*>(std::malloc(held_room_));
            if (block == nullptr) throw std::bad_alloc();
        } else {
            held_room_ = kLargeBlock;
            block = large_block();
        }
        held_blocks_.emplace_back(block);
        at = 0;
    }
    held_used_ = at + size;
    return held_blocks_.back().get() + at;
}

void EventLog::clear_events() {
    // Events first: their destructors drop captures that live in the held blocks.
    events_.clear();
    held_blocks_.clear();
    held_used_ = held_room_ = 0;
}

std::string_view EventLog::shared(std::string_view s) {
    auto found = shared_.find(s);
    if (found == shared_.end()) found = shared_.emplace(s).first;
    // Set nodes stay where they are on a rehash, so views given out earlier remain valid.
    return *found;
}

void EventLog::stream(const Event& e) { *sink_ << (json_ ? json_line(e) : text_line(e)) << '\n'; }

void EventLog::warn(const std::string& text, WarningFor who) {
    // A repeated text keeps the audience it was first given, even when `who` differs.
    if (!warned_.insert(text).second) return;
    warnings_.push_back(text);
    warning_for_.push_back(who);
}

std::vector<std::string> EventLog::warnings(WarningFor who) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < warnings_.size(); ++i)
        if (warning_for_[i] == who) out.push_back(warnings_[i]);
    return out;
}

// Reads the text of matching events only, so lazy events of other kinds stay unfinished.
std::vector<std::string> EventLog::texts_of(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& e : events_)
        if (e.kind == kind) out.push_back(e.text());
    return out;
}

std::string EventLog::text_line(const Event& e) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%7.2f  ", static_cast<double>(e.time));
    return stamp + e.text();
}

std::string EventLog::json_line(const Event& e) {
    Fields line = Fields::object();
    line["time"] = json_number(e.time);
    line["event"] = e.kind;
    // Insertion order is kept, so time and event lead and the text normally ends the line.
    for (const auto& [k, v] : e.fields().items()) line[k] = v;
    line["text"] = e.text();
    return line.dump();
}

}  // namespace arena
