// What a user reads: one event per line with its time, as text or JSON Lines,
// and the host warnings collected for the end.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace arena {

using Fields = nlohmann::ordered_json;

// Finishes an event's text (it holds the start already) and makes its fields.
// Most runs read few of the events they keep, so the frequent ones are
// finished only when read; a render sees only what it captured.
using Render = std::function<void(std::string& text, Fields& fields)>;

class Event {
public:
    Event(float time, std::string kind, std::string text, Fields fields, Render rest = nullptr)
        : time(time),
          kind(std::move(kind)),
          text_(std::move(text)),
          fields_(std::move(fields)),
          rest_(std::move(rest)) {}

    float time = 0;
    std::string kind;  // "sound", "damage", ...
    // The readable line without its time.
    const std::string& text() const {
        finish();
        return text_;
    }
    // The same event for --json, in a fixed key order.
    const Fields& fields() const {
        finish();
        return fields_;
    }

private:
    void finish() const {
        if (rest_ == nullptr) return;
        rest_(text_, fields_);
        rest_ = nullptr;
    }
    mutable std::string text_;
    mutable Fields fields_;
    mutable Render rest_;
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
    // `text` starts the line; `rest` finishes it and makes the fields when it is first read.
    void add_lazy(float time, std::string kind, std::string text, Render rest);
    // Each distinct text is kept once, in first-seen order.
    void warn(const std::string& text, WarningFor who = WarningFor::kPlugins);

    const std::vector<Event>& events() const { return events_; }
    // Lets the kept events go (a long soak reads them and moves on); warnings stay.
    void clear_events() { events_.clear(); }
    const std::vector<std::string>& warnings() const { return warnings_; }
    std::vector<std::string> warnings(WarningFor who) const;
    std::vector<std::string> texts_of(const std::string& kind) const;

    static std::string text_line(const Event& e);
    static std::string json_line(const Event& e);

private:
    void keep(Event e);
    std::vector<Event> events_;
    std::vector<std::string> warnings_;
    std::vector<WarningFor> warning_for_;  // beside warnings_
    // The same texts, to tell a new one at once: a long match repeats some thousands of times.
    std::unordered_set<std::string> warned_;
    std::ostream* sink_ = nullptr;
    bool json_ = false;
};

}  // namespace arena
