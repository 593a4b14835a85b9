// What a user reads: one event per line with its time, as text or JSON Lines,
// and the host warnings collected for the end.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace arena {

using Fields = nlohmann::ordered_json;

struct Event {
    float time = 0;
    std::string kind;  // "sound", "damage", ...
    std::string text;  // the readable line without its time
    Fields fields;     // the same event for --json, in a fixed key order
};

// Numbers for the log: at most two decimals, no trailing zeros, never "-0".
std::string format_number(double v);
// "(x y z)" with format_number.
std::string format_point(const float v[3]);
// For JSON: rounded to a thousandth, so the value prints the same everywhere.
double json_number(double v);
Fields json_point(const float v[3]);

class EventLog {
public:
    // Events also go to `sink` as they come (text, or JSON Lines).
    void stream_to(std::ostream* sink, bool json) {
        sink_ = sink;
        json_ = json;
    }
    void add(float time, std::string kind, std::string text, Fields fields = Fields::object());
    // Each distinct text is kept once, in first-seen order.
    void warn(const std::string& text);

    const std::vector<Event>& events() const { return events_; }
    // Lets the kept events go (a long soak reads them and moves on); warnings stay.
    void clear_events() { events_.clear(); }
    const std::vector<std::string>& warnings() const { return warnings_; }
    std::vector<std::string> texts_of(const std::string& kind) const;

    static std::string text_line(const Event& e);
    static std::string json_line(const Event& e);

private:
    std::vector<Event> events_;
    std::vector<std::string> warnings_;
    std::ostream* sink_ = nullptr;
    bool json_ = false;
};

}  // namespace arena
