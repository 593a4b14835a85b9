/*
 * Turns a stream of single written values into whole messages, and messages into readable text and
 * fields. MessageDecoder::write appends a value to the pending message of its destination, checks
 * it against kLayouts, and passes the message to the sink as soon as its layout is full. Messages
 * that match no layout or stop short wait in pending_ until flush hands them over with known still
 * false. PackedMessage keeps a short message compactly, while describe and message_name look the
 * layout up again from the leading values.
 */
#include "sim/messages.h"

#include <cstdint>
#include <initializer_list>

namespace arena {

namespace {

constexpr int kAmmoCode = 63;
constexpr int kArmourCode = 62;
constexpr int kReappearanceCode = 64;
constexpr int kTempEffectCode = 23;
constexpr int kPulseImpactEffect = 19;
constexpr int kExplosionEffect = 3;
constexpr int kFlashEffect = 16;

using K = WriteKind;

struct Layout {
    int code;
    int effect;  // -1: the code alone selects the layout
    const char* name;
    std::initializer_list<WriteKind> kinds;  // every value, code bytes included
};

// write stores a row's index in Pending::layout and takes its number of kinds as the message's
// length. A new row may have at most eight kinds to fit PackedMessage, and needs its own branch in
// describe, whose last branch treats the remaining name as flash. A row chosen by effect under
// another code also needs write to wait for the second value.
constexpr Layout kLayouts[] = {
    {kAmmoCode, -1, "ammo", {K::kByte, K::kByte}},
    {kArmourCode, -1, "armour", {K::kByte, K::kByte}},
    {kReappearanceCode, -1, "reappearance", {K::kByte, K::kCoord, K::kCoord, K::kCoord, K::kByte}},
    {kTempEffectCode,
     kPulseImpactEffect,
     "pulse_impact",
     {K::kByte, K::kByte, K::kCoord, K::kCoord, K::kCoord}},
    {kTempEffectCode,
     kExplosionEffect,
     "explosion",
     {K::kByte, K::kByte, K::kCoord, K::kCoord, K::kCoord}},
    {kTempEffectCode,
     kFlashEffect,
     "flash",
     {K::kByte, K::kByte, K::kByte, K::kByte, K::kByte, K::kByte, K::kByte, K::kLong}},
};

const Layout* layout_of(const ClientMessage& m) {
    if (m.values.empty()) return nullptr;
    // A coordinate is cut to an integer here too, so 63.7 finds the ammo row; fits then rejects
    // it, as its kind is not a byte.
    const int code = static_cast<int>(m.values[0].value());
    for (const auto& l : kLayouts) {
        if (l.code != code) continue;
        if (l.effect < 0) return &l;
        if (m.values.size() >= 2 && static_cast<int>(m.values[1].value()) == l.effect) return &l;
    }
    return nullptr;
}

// Whether the values so far can still become the layout.
bool fits(const ClientMessage& m, const Layout& l) {
    if (m.values.size() > l.kinds.size()) return false;
    for (size_t i = 0; i < m.values.size(); ++i)
        if (m.values[i].kind != l.kinds.begin()[i]) return false;
    return true;
}

bool same_destination(const ClientMessage& m, Entity* e, int32_t destination) {
    if (m.destination != destination) return false;
    return destination != 1 || m.entity == e;  // every client shares one stream
}

const char* kind_letter(WriteKind k) {
    switch (k) {
        case K::kByte:
            return "b";
        case K::kCoord:
            return "c";
        case K::kLong:
            return "l";
    }
    return "?";
}

}  // namespace

void MessageDecoder::write(Entity* e, int32_t destination, WriteKind kind, double value) {
    Pending* p = nullptr;
    // At most one entry matches, because a new one is added only when none does.
    for (auto& each : pending_)
        if (same_destination(each.m, e, destination)) p = &each;
    if (p == nullptr) {
        // For destinations other than 1 the entity kept is that of the first write; later writes
        // through other entities join the message without changing it.
        pending_.push_back(Pending{ClientMessage{destination, false, e, {}}, kUndecided});
        p = &pending_.back();
    }
    ClientMessage& m = p->m;
    m.values.push_back({kind, value});
    if (p->layout == kUnknown) return;  // handed over raw at flush
    // The effect byte decides the layout of code 23, so wait for it.
    if (m.values.size() == 1 && static_cast<int>(value) == kTempEffectCode) return;
    if (p->layout == kUndecided) {
        // What the first values say stays true: decided once, each later value only
        // has to be of its place's kind.
        const Layout* l = layout_of(m);
        // Unknown is final for this entry: bytes 99, 63, 100 to one destination stay together as
        // one unknown message until flush, although 63, 100 alone would be ammo.
        p->layout = l != nullptr && fits(m, *l) ? static_cast<int>(l - kLayouts) : kUnknown;
        if (p->layout == kUnknown) return;
    } else {
        const Layout& l = kLayouts[p->layout];
        if (m.values.size() > l.kinds.size() || l.kinds.begin()[m.values.size() - 1] != kind) {
            p->layout = kUnknown;
            return;
        }
    }
    // With bytes 63 and 100, the first write picks the ammo row but stops here with one value of
    // two; the second completes the message.
    if (m.values.size() < kLayouts[p->layout].kinds.size()) return;
    m.known = true;
    // The erase invalidates p and m, so the message is moved out first. The sink runs last, so a
    // write made from inside it finds pending_ already without this message.
    ClientMessage done = std::move(m);
    pending_.erase(pending_.begin() + (p - pending_.data()));
    sink_(std::move(done));
}

void MessageDecoder::flush() {
    if (pending_.empty()) return;
    // Moving the list to a local lets the sink write again without disturbing this loop; such
    // values start new entries in pending_.
    std::vector<Pending> rest = std::move(pending_);
    pending_.clear();
    for (auto& p : rest) sink_(std::move(p.m));
}

PackedMessage::PackedMessage(const ClientMessage& m)
    : destination_(m.destination),
      count_(static_cast<uint8_t>(m.values.size())),
      known_(m.known),
      kinds_(0),
      bits_{} {
    for (size_t i = 0; i < m.values.size(); ++i) {
        // Value i takes bits 2i and 2i+1, so eight values fill the 16 bits. Byte, coord, coord,
        // coord, byte packs to 4 + 16 + 64 = 84.
        kinds_ = static_cast<uint16_t>(kinds_ | static_cast<unsigned>(m.values[i].kind) << (2 * i));
        bits_[i] = m.values[i].bits();
    }
}

ClientMessage PackedMessage::unpack() const {
    // The entity was not packed, so it comes back null.
    ClientMessage m{destination_, known_, nullptr, {}};
    for (size_t i = 0; i < count_; ++i)
        m.values.push_back(
            WrittenValue::of_bits(static_cast<WriteKind>(kinds_ >> (2 * i) & 3u), bits_[i]));
    return m;
}

const char* message_name(const ClientMessage& m) {
    // An unfinished message may already match a row by its code, so known decides first whether it
    // gets the name.
    const Layout* l = m.known ? layout_of(m) : nullptr;
    return l != nullptr ? l->name : "unknown";
}

MessageDescription describe(const ClientMessage& m) {
    MessageDescription d;
    d.fields = Fields::object();
    auto v = [&](size_t i) { return m.values[i].value(); };
    auto n = [&](size_t i) { return static_cast<int64_t>(m.values[i].value()); };
    // Besides returning the text, this sets the "at" field, so building the sentence also fills in
    // the position.
    auto point = [&](size_t i) {
        const float p[3] = {static_cast<float>(v(i)), static_cast<float>(v(i + 1)),
                            static_cast<float>(v(i + 2))};
        d.fields["at"] = json_point(p);
        return format_point(p);
    };
    const Layout* l = m.known ? layout_of(m) : nullptr;
    if (l == nullptr) {
        d.name = "unknown";
        // The text marks each value's kind with a letter; the JSON values carry only the numbers.
        std::string parts;
        Fields values = Fields::array();
        for (const auto& w : m.values) {
            parts += std::string(parts.empty() ? "" : " ") + kind_letter(w.kind) +
                     format_number(w.value());
            if (w.kind == K::kCoord)
                values.push_back(json_number(w.value()));
            else
                values.push_back(static_cast<int64_t>(w.value()));
        }
        d.text = "message [" + parts + "] (unknown or incomplete)";
        d.fields["values"] = values;
        return d;
    }
    // A known message has filled its layout, so the fixed indexes below exist. Details start at
    // index 1, or at 2 where the effect byte follows the code.
    d.name = l->name;
    if (d.name == "ammo") {
        d.text = "ammo count " + format_number(v(1));
        d.fields["count"] = n(1);
    } else if (d.name == "armour") {
        d.text = "armour " + format_number(v(1));
        d.fields["armor"] = n(1);
    } else if (d.name == "reappearance") {
        d.text = "item reappears at " + point(1) + ", effect " + format_number(v(4));
        d.fields["effect"] = n(4);
    } else if (d.name == "pulse_impact") {
        d.text = "pulse impact at " + point(2);
    } else if (d.name == "explosion") {
        d.text = "explosion at " + point(2);
    } else {
        d.text = "flash colour " + format_number(v(2)) + " " + format_number(v(3)) + " " +
                 format_number(v(4)) + ", level " + format_number(v(5)) + ", nearness " +
                 format_number(v(6)) + ", remoteness " + format_number(v(7));
        d.fields["colour"] = Fields::array({n(2), n(3), n(4)});
        d.fields["level"] = n(5);
        d.fields["nearness"] = n(6);
        d.fields["remoteness"] = n(7);
    }
    return d;
}

}  // namespace arena
