#include "map/map_parser.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>

namespace arena {
namespace {

// Messages are joined piecewise: GCC 12 misreads chains of string operator+
// as overlapping copies (-Wrestrict).
std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out.append(p);
    return out;
}

// Stops a number token (editors do not always put blanks inside parentheses).
bool ends_number(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '(' ||
           c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Every loop below consumes at least one byte or throws, so no input can hang it.
class Reader {
public:
    Reader(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    struct Position {
        int line;
        int column;
    };

    Position here() const { return {line_, static_cast<int>(pos_ - line_start_) + 1}; }
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    [[noreturn]] void fail(Position at, const std::string& message) const {
        throw MapError(file_, at.line, at.column, message);
    }
    [[noreturn]] void fail(const std::string& message) const { fail(here(), message); }

    void advance() {
        if (text_[pos_] == '\n') {
            ++line_;
            line_start_ = pos_ + 1;
        }
        ++pos_;
    }

    void skip_blanks() {
        while (!at_end()) {
            if (is_space(peek())) {
                advance();
            } else if (peek() == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (!at_end() && peek() != '\n') advance();
            } else {
                return;
            }
        }
    }

    // Skips blanks and says whether `c` comes next; at the end of the text
    // that is an error naming what was wanted.
    bool next_is(char c, const char* wanted) {
        skip_blanks();
        if (at_end()) fail(join({"unexpected end of file, expected ", wanted}));
        return peek() == c;
    }

    void expect(char c, const char* wanted) {
        if (!next_is(c, wanted)) fail(join({"expected ", wanted, ", found ", shown()}));
        advance();
    }

    // Editors escape a quote inside a value as \" and a backslash as \\; any
    // other backslash (Windows paths) stands for itself.
    std::string quoted() {
        const Position open = here();
        advance();
        std::string out;
        while (true) {
            if (at_end() || peek() == '\n')
                fail(open, "string is not closed before the end of its line");
            const char c = peek();
            if (c == '"') {
                advance();
                return out;
            }
            if (c == '\\' && pos_ + 1 < text_.size() &&
                (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '\\')) {
                advance();
            }
            out.push_back(peek());
            advance();
        }
    }

    // A texture name runs to the next blank: names such as "{fence" or
    // "*water1" hold characters that are punctuation elsewhere.
    std::string word() {
        const size_t start = pos_;
        while (!at_end() && !is_space(peek())) advance();
        return std::string(text_.substr(start, pos_ - start));
    }

    float number(const char* wanted) {
        skip_blanks();
        const Position at = here();
        if (at_end()) fail(join({"unexpected end of file, expected ", wanted}));
        const size_t start = pos_;
        while (!at_end() && !ends_number(peek())) advance();
        std::string_view token = text_.substr(start, pos_ - start);
        if (token.empty()) fail(at, join({"expected ", wanted, ", found ", shown()}));

        std::string_view digits = token;
        bool negative = false;
        if (digits.front() == '+' || digits.front() == '-') {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        auto format = std::chars_format::general;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            format = std::chars_format::hex;
            digits.remove_prefix(2);
        }
        double value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, format);
        const bool whole = !digits.empty() && end == digits.data() + digits.size();
        if (!whole || (error != std::errc() && error != std::errc::result_out_of_range))
            fail(at, join({"expected ", wanted, ", found '", token, "'"}));
        if (error == std::errc::result_out_of_range || !std::isfinite(value) ||
            std::fabs(value) > std::numeric_limits<float>::max())
            fail(at, join({"number '", token, "' is out of range"}));
        return static_cast<float>(negative ? -value : value);
    }

    // What stands at the current position, for error messages.
    std::string shown() const {
        if (at_end()) return "end of file";
        const char c = peek();
        if (c == '"') return "a string";
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return join({"byte ", std::to_string(static_cast<unsigned char>(c))});
        return join({"'", std::string_view(&c, 1), "'"});
    }

private:
    std::string_view text_;
    const std::string& file_;
    size_t pos_ = 0;
    int line_ = 1;
    size_t line_start_ = 0;
};

void parse_point(Reader& r, float out[3]) {
    r.expect('(', "'(' opening a face point");
    out[0] = r.number("the x of a face point");
    out[1] = r.number("the y of a face point");
    out[2] = r.number("the z of a face point");
    r.expect(')', "')' closing a face point");
}

void parse_axis(Reader& r, float out[4]) {
    r.expect('[', "'[' opening a texture axis");
    out[0] = r.number("the x of a texture axis");
    out[1] = r.number("the y of a texture axis");
    out[2] = r.number("the z of a texture axis");
    out[3] = r.number("the offset of a texture axis");
    r.expect(']', "']' closing a texture axis");
}

MapFace parse_face(Reader& r) {
    MapFace face;
    const auto at = r.here();
    face.line = at.line;
    face.column = at.column;
    for (auto& point : face.points) parse_point(r, point);

    if (r.next_is('"', "a texture name")) {
        face.texture = r.quoted();
    } else {
        // "{fence" is a texture, a lone brace is the brush's end.
        const char c = r.peek();
        const auto at = r.here();
        const std::string shown = r.shown();
        face.texture = r.word();
        if (c == '(' || c == ')' || c == '[' || c == ']' || face.texture == "{" ||
            face.texture == "}")
            r.fail(at, join({"expected a texture name, found ", shown}));
    }

    if (r.next_is('[', "texture offsets or axes")) {
        face.valve220 = true;
        parse_axis(r, face.u_axis);
        parse_axis(r, face.v_axis);
    } else {
        face.offset[0] = r.number("the texture x offset");
        face.offset[1] = r.number("the texture y offset");
    }
    face.rotation = r.number("the texture rotation");
    face.scale[0] = r.number("the texture x scale");
    face.scale[1] = r.number("the texture y scale");
    return face;
}

MapBrush parse_brush(Reader& r) {
    MapBrush brush;
    const auto at = r.here();
    brush.line = at.line;
    brush.column = at.column;
    r.advance();
    while (!r.next_is('}', "'}' closing the brush")) {
        if (r.peek() != '(')
            r.fail(join({"expected '(' starting a face or '}', found ", r.shown()}));
        brush.faces.push_back(parse_face(r));
    }
    r.advance();
    return brush;
}

MapEntity parse_entity(Reader& r) {
    MapEntity entity;
    const auto at = r.here();
    entity.line = at.line;
    entity.column = at.column;
    r.advance();
    while (!r.next_is('}', "'}' closing the entity")) {
        const char c = r.peek();
        if (c == '"') {
            std::string key = r.quoted();
            if (!r.next_is('"', "the value of the key"))
                r.fail(join({"expected the value of key \"", key, "\", found ", r.shown()}));
            entity.keys.emplace_back(std::move(key), r.quoted());
        } else if (c == '{') {
            entity.brushes.push_back(parse_brush(r));
        } else {
            r.fail(join({"expected a \"key\", a brush or '}', found ", r.shown()}));
        }
    }
    r.advance();
    return entity;
}

}  // namespace

MapError::MapError(std::string file_, int line_, int column_, std::string message_)
    : std::runtime_error(line_ > 0 ? join({file_, ":", std::to_string(line_), ":",
                                           std::to_string(column_), ": ", message_})
                                   : join({file_, ": ", message_})),
      file(std::move(file_)),
      line(line_),
      column(column_),
      message(std::move(message_)) {}

const std::string* MapEntity::find(std::string_view key) const {
    const std::string* found = nullptr;
    for (const auto& kv : keys)
        if (kv.first == key) found = &kv.second;
    return found;
}

MapBrush box_brush(const float mins[3], const float maxs[3], const std::string& texture) {
    const float x0 = mins[0], y0 = mins[1], z0 = mins[2];
    const float x1 = maxs[0], y1 = maxs[1], z1 = maxs[2];
    const float faces[6][3][3] = {
        {{x0, y0, z1}, {x0, y1, z1}, {x1, y0, z1}}, {{x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}},
        {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z0}}, {{x0, y0, z0}, {x0, y1, z0}, {x0, y0, z1}},
        {{x0, y1, z0}, {x1, y1, z0}, {x0, y1, z1}}, {{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z0}},
    };
    MapBrush b;
    for (const auto& f : faces) {
        MapFace face;
        for (int p = 0; p < 3; ++p)
            for (int k = 0; k < 3; ++k) face.points[p][k] = f[p][k];
        face.texture = texture;
        b.faces.push_back(face);
    }
    return b;
}

std::vector<MapEntity> parse_map(std::string_view text, const std::string& file_name) {
    Reader r(text, file_name);
    std::vector<MapEntity> entities;
    while (true) {
        r.skip_blanks();
        if (r.at_end()) return entities;
        if (r.peek() != '{') r.fail(join({"expected '{' opening an entity, found ", r.shown()}));
        entities.push_back(parse_entity(r));
    }
}

std::vector<MapEntity> load_map_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MapError(path, 0, 0, "cannot open the file");
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw MapError(path, 0, 0, "cannot read the file");
    return parse_map(content.str(), path);
}

}  // namespace arena
