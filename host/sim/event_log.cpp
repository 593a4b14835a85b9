#include "sim/event_log.h"

#include <cmath>
#include <cstdio>

namespace arena {

std::string format_number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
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
    return r == 0.0 ? 0.0 : r;
}

Fields json_point(const float v[3]) {
    return Fields::array({json_number(v[0]), json_number(v[1]), json_number(v[2])});
}

void EventLog::add(float time, std::string kind, std::string text, Fields fields) {
    keep(Event(time, std::move(kind), std::move(text), std::move(fields)));
}

void EventLog::add_lazy(float time, std::string kind, std::string text, Render rest) {
    keep(Event(time, std::move(kind), std::move(text), Fields(), std::move(rest)));
}

void EventLog::keep(Event e) {
    if (sink_ != nullptr) *sink_ << (json_ ? json_line(e) : text_line(e)) << '\n';
    events_.push_back(std::move(e));
}

void EventLog::warn(const std::string& text, WarningFor who) {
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
    for (const auto& [k, v] : e.fields().items()) line[k] = v;
    line["text"] = e.text();
    return line.dump();
}

}  // namespace arena
