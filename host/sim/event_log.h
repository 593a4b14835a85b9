// What a user reads: one event per line with its time, as text or JSON Lines,
// and the host warnings collected for the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace arena {

using Fields = nlohmann::ordered_json;

class EventLog;

// A long match's log fills tens of megabytes: it is kept in blocks of this size (huge
// pages for them timed slower: the kernel's time making them outweighed the faults saved).
// Freed with std::free.
constexpr size_t kLargeBlock = size_t{2} << 20;
std::byte* large_block();

class Event {
public:
    // `kind` is a literal or the log's shared copy: it outlives the event.
    Event(float time, std::string_view kind, std::string text, Fields fields)
        : time(time), kind(kind), done_(new Done{std::move(text), std::move(fields)}) {}
    // Made in place in the log, never moved.
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        if (rest_ != nullptr) rest_->drop(held_);
        if (done_ != held_)
            delete done_;
        else if (done_ != nullptr)
            done_->~Done();
    }

    float time = 0;
    std::string_view kind;  // "sound", "damage", ...
    // The readable line without its time.
    const std::string& text() const {
        finish();
        return done_->text;
    }
    // The same event for --json, in a fixed key order.
    const Fields& fields() const {
        finish();
        return done_->fields;
    }

private:
    friend class EventLog;
    friend class EventList;
    // How to finish an event from what it captured, and to let the capture go.
    struct Rest {
        void (*finish)(void* held, std::string& text, Fields& fields);
        void (*drop)(void* held);
    };
    Event(float time, std::string_view kind, const Rest* rest, void* held)
        : time(time), kind(kind), rest_(rest), held_(held) {}
    // The text and fields, made when the event is first read unless it came finished:
    // an unread event is only its time, kind and capture, and once read the text and
    // fields take the capture's room.
    struct Done {
        std::string text;
        Fields fields;
    };
    void finish() const {
        if (rest_ == nullptr) return;
        const Rest* rest = std::exchange(rest_, nullptr);
        Done made;
        rest->finish(held_, made.text, made.fields);
        rest->drop(held_);
        done_ = new (held_) Done(std::move(made));
    }
    mutable Done* done_ = nullptr;  // on the heap, or in held_ once a lazy event is read
    mutable const Rest* rest_ = nullptr;
    void* held_ = nullptr;  // the capture, in the log's own storage
};

// The kept events, in blocks that never move: a long match keeps some hundred
// thousand, and a growing array would copy them all at each doubling.
class EventList {
public:
    EventList() = default;
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    ~EventList() { clear(); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Event;
        using difference_type = std::ptrdiff_t;
        using pointer = const Event*;
        using reference = const Event&;
        const_iterator(const EventList* list, size_t at) : list_(list), at_(at) {}
        reference operator*() const { return (*list_)[at_]; }
        pointer operator->() const { return &(*list_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return {list_, at_++}; }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }

    private:
        const EventList* list_;
        size_t at_;
    };

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Event& operator[](size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    const Event& front() const { return (*this)[0]; }
    const Event& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    template <typename... A>
    Event& emplace_back(A&&... a) {
        Event* at = new (room()) Event(std::forward<A>(a)...);
        ++size_;
        return *at;
    }
    void clear();

private:
    void* room();  // where the next event goes
    static constexpr size_t kBlock = kLargeBlock / sizeof(Event);
    std::vector<Event*> blocks_;  // large blocks of kBlock events each
    size_t size_ = 0;
};

// Numbers for the log: at most two decimals, no trailing zeros, never "-0".
std::string format_number(double v);
// "(x y z)" with format_number.
std::string format_point(const float v[3]);
// For JSON: rounded to a thousandth, so the value prints the same everywhere.
double json_number(double v);
Fields json_point(const float v[3]);

// Who can act on a warning: the author of a plug-in (what it does to the host),
// or whoever wrote the level and the match.
enum class WarningFor { kPlugins, kLevel };

class EventLog {
public:
    // Events also go to `sink` as they come (text, or JSON Lines).
    void stream_to(std::ostream* sink, bool json) {
        sink_ = sink;
        json_ = json;
    }
    void add(float time, std::string kind, std::string text, Fields fields = Fields::object());
    // `rest(text, fields)` writes the line and makes the fields when the event is first
    // read. Most runs read few of the events they keep, so the frequent ones are finished
    // only then; `rest` sees only what it captured, kept in the log's storage. `kind` is
    // a literal.
    template <typename F>
    void add_lazy(float time, const char* kind, F&& rest);
    // A copy of `s` that lives as long as the log: a text that many events repeat (a sound's
    // path) is kept once.
    std::string_view shared(std::string_view s);
    // Each distinct text is kept once, in first-seen order.
    void warn(const std::string& text, WarningFor who = WarningFor::kPlugins);

    const EventList& events() const { return events_; }
    // Lets the kept events go (a long soak reads them and moves on); warnings stay.
    void clear_events();
    const std::vector<std::string>& warnings() const { return warnings_; }
    std::vector<std::string> warnings(WarningFor who) const;
    std::vector<std::string> texts_of(const std::string& kind) const;

    static std::string text_line(const Event& e);
    static std::string json_line(const Event& e);

private:
    void stream(const Event& e);
    void* hold(size_t size, size_t align);
    // Captures of unfinished events, packed in large blocks; freed with the events.
    struct Free {
        void operator()(std::byte* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<std::byte, Free>> held_blocks_;
    size_t held_used_ = 0, held_room_ = 0;
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> shared_;
    EventList events_;  // after what its captures live in: it goes first
    std::vector<std::string> warnings_;
    std::vector<WarningFor> warning_for_;  // beside warnings_
    // The same texts, to tell a new one at once: a long match repeats some thousands of times.
    std::unordered_set<std::string> warned_;
    std::ostream* sink_ = nullptr;
    bool json_ = false;
};

template <typename F>
void EventLog::add_lazy(float time, const char* kind, F&& rest) {
    using Held = std::decay_t<F>;
    // The blocks are aligned as operator new aligns.
    static_assert(alignof(Held) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                  alignof(Event::Done) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    static constexpr Event::Rest kRest = {
        [](void* held, std::string& t, Fields& f) { (*static_cast<Held*>(held))(t, f); },
        [](void* held) { static_cast<Held*>(held)->~Held(); }};
    // Room for the capture, and for the text and fields that replace it once read.
    void* at = hold(std::max(sizeof(Held), sizeof(Event::Done)),
                    std::max(alignof(Held), alignof(Event::Done)));
    new (at) Held(std::forward<F>(rest));
    Event& e = events_.emplace_back(time, std::string_view(kind), &kRest, at);
    if (sink_ != nullptr) stream(e);
}

}  // namespace arena
