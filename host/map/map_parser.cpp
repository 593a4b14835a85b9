#include "map/map_parser.h"

#include <cctype>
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

    // Editors escape a quote inside a value as \" and a backslash as \\, and
    // write a line break in a message as \n; any other backslash (Windows
    // paths) stands for itself. A \" can also be a path's last backslash
    // before the closing quote ("C:\quake\id1\"): the rest of the line
    // decides. In a path ("C:\new") \n is a backslash and a letter.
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
            const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
            if (c == '\\' && (next == '\\' || (next == '"' && quote_later_on_line(pos_ + 2)))) {
                advance();
            } else if (c == '\\' && next == 'n' && !drive_path(out)) {
                advance();
                advance();
                out.push_back('\n');
                continue;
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

    // A number in any form editors print (sign, exponent, hex float). With
    // `any_value`, NaN, infinities and values beyond float are returned as
    // such for the caller to judge; otherwise they are errors here.
    double real(const char* wanted, bool any_value = false) {
        skip_blanks();
        const Position at = here();
        if (at_end()) fail(join({"unexpected end of file, expected ", wanted}));
        const std::string_view token = number_token();
        if (token.empty()) fail(at, join({"expected ", wanted, ", found ", shown()}));
        double value = 0;
        const Parsed parsed = parse_number(token, value);
        if (parsed == Parsed::kNotANumber)
            fail(at, join({"expected ", wanted, ", found '", token, "'"}));
        if (any_value) return value;
        if (parsed == Parsed::kOutOfRange || !std::isfinite(value) ||
            std::fabs(value) > std::numeric_limits<float>::max())
            fail(at, join({"number '", token, "' is out of range"}));
        return value;
    }

    float number(const char* wanted) { return static_cast<float>(real(wanted)); }

    // Whether a number starts here (after blanks): the trailing values of a
    // face end at the next face's '(' or the brush's '}'.
    bool number_next() {
        skip_blanks();
        if (at_end()) return false;
        const char c = peek();
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }

    // Whether the word starting here reads as a number: a face whose texture
    // name is missing has its first texture value in that place.
    bool word_is_number() const {
        size_t end = pos_;
        while (end < text_.size() && !ends_number(text_[end])) ++end;
        double value = 0;
        return end > pos_ && (end == text_.size() || is_space(text_[end])) &&
               parse_number(text_.substr(pos_, end - pos_), value) != Parsed::kNotANumber;
    }

    // A bare word (brushDef, patchDef2) made of letters and digits.
    std::string_view keyword() {
        const size_t start = pos_;
        while (!at_end() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_'))
            advance();
        return text_.substr(start, pos_ - start);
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
    enum class Parsed { kNumber, kOutOfRange, kNotANumber };

    static Parsed parse_number(std::string_view token, double& value) {
        std::string_view digits = token;
        bool negative = false;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        auto format = std::chars_format::general;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            format = std::chars_format::hex;
            digits.remove_prefix(2);
        }
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, format);
        const bool whole = !digits.empty() && end == digits.data() + digits.size();
        if (!whole || (error != std::errc() && error != std::errc::result_out_of_range))
            return Parsed::kNotANumber;
        // from_chars leaves the value alone when it is out of range: too
        // small is zero, too big an infinity.
        if (error == std::errc::result_out_of_range) {
            const char* marks = format == std::chars_format::hex ? "pP" : "eE";
            const std::string_view exponent = digits.substr(digits.find_first_of(marks) + 1);
            value = !exponent.empty() && exponent[0] == '-'
                        ? 0.0
                        : std::numeric_limits<double>::infinity();
        }
        if (negative) value = -value;
        return error == std::errc::result_out_of_range ? Parsed::kOutOfRange : Parsed::kNumber;
    }

    std::string_view number_token() {
        const size_t start = pos_;
        while (!at_end() && !ends_number(peek())) advance();
        return text_.substr(start, pos_ - start);
    }

    // After a \" that is part of the value, the rest of its line holds the
    // closing quote and whole pairs: an odd count of plain quotes. After a
    // path's closing \" it holds whole pairs only.
    bool quote_later_on_line(size_t from) const {
        int quotes = 0;
        for (size_t i = from; i < text_.size() && text_[i] != '\n'; ++i)
            if (text_[i] == '"' && text_[i - 1] != '\\') ++quotes;
        return quotes % 2 == 1;
    }

    static bool drive_path(const std::string& so_far) {
        return so_far.size() >= 2 && std::isalpha(static_cast<unsigned char>(so_far[0])) &&
               so_far[1] == ':';
    }

    std::string_view text_;
    const std::string& file_;
    size_t pos_ = 0;
    int line_ = 1;
    size_t line_start_ = 0;
};

// Coordinates are taken as written, however wild: a brush with a NaN or
// huge point is skipped when it is built, not the whole level.
void parse_point(Reader& r, float out[3]) {
    r.expect('(', "'(' opening a face point");
    out[0] = static_cast<float>(r.real("the x of a face point", true));
    out[1] = static_cast<float>(r.real("the y of a face point", true));
    out[2] = static_cast<float>(r.real("the z of a face point", true));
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

void parse_matrix(Reader& r, float out[2][3]) {
    r.expect('(', "'(' opening a texture matrix");
    for (int row = 0; row < 2; ++row) {
        r.expect('(', "'(' opening a texture matrix row");
        out[row][0] = r.number("a texture matrix value");
        out[row][1] = r.number("a texture matrix value");
        out[row][2] = r.number("a texture matrix value");
        r.expect(')', "')' closing a texture matrix row");
    }
    r.expect(')', "')' closing a texture matrix");
}

// The most trailing values any dialect writes (Daikatana: flags, value and a
// colour).
constexpr int kMaxTrailing = 6;
// Flags are 32-bit masks; a value outside is a typo, not a flag.
constexpr double kFlagLimit = 4294967295.0;

int64_t flags(Reader& r, double value, Reader::Position at, const char* what) {
    if (!(std::fabs(value) <= kFlagLimit) || value != std::floor(value))
        r.fail(at, join({"the ", what, " must be a whole number"}));
    return static_cast<int64_t>(value);
}

void parse_trailing(Reader& r, MapFace& face, int most) {
    double values[kMaxTrailing];
    Reader::Position at[kMaxTrailing];
    while (r.number_next()) {
        if (face.trailing == most)
            r.fail(
                join({"too many values after the texture (at most ", std::to_string(most), ")"}));
        at[face.trailing] = r.here();
        values[face.trailing] = r.real("a value after the texture");
        ++face.trailing;
    }
    // One value alone is Hexen 2's, which means nothing to a server.
    if (face.trailing < 2) return;
    face.content_flags = flags(r, values[0], at[0], "content flags");
    face.surface_flags = flags(r, values[1], at[1], "surface flags");
    if (face.trailing > 2) face.surface_value = static_cast<float>(values[2]);
}

// `owner` is where the face or patch starts: a missing name is its fault,
// not that of what follows.
std::string parse_texture(Reader& r, Reader::Position owner, const char* what) {
    if (r.next_is('"', "a texture name")) return r.quoted();
    // "{fence" is a texture; a lone brace, a bracket or a number in its place
    // means the name is missing.
    const char c = r.peek();
    const bool punctuation = c == '(' || c == ')' || c == '[' || c == ']' || c == '}';
    const bool number = r.word_is_number();
    if (punctuation || number) r.fail(owner, join({"this ", what, " has no texture name"}));
    std::string word = r.word();
    if (word == "{") r.fail(owner, join({"this ", what, " has no texture name"}));
    return word;
}

MapFace parse_face(Reader& r, bool primitive) {
    MapFace face;
    const auto at = r.here();
    face.line = at.line;
    face.column = at.column;
    for (auto& point : face.points) parse_point(r, point);

    if (primitive) {
        face.primitive = true;
        parse_matrix(r, face.texture_matrix);
        face.texture = parse_texture(r, at, "face");
        parse_trailing(r, face, 3);
        return face;
    }
    face.texture = parse_texture(r, at, "face");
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
    parse_trailing(r, face, kMaxTrailing);
    return face;
}

void parse_faces(Reader& r, MapBrush& brush, bool primitive) {
    while (!r.next_is('}', "'}' closing the brush")) {
        if (r.peek() != '(')
            r.fail(join({"expected '(' starting a face or '}', found ", r.shown()}));
        brush.faces.push_back(parse_face(r, primitive));
    }
    r.advance();
}

// Far more control points a side than editors write: beyond it is no patch.
constexpr int kMaxPatchSide = 257;

MapPatch parse_patch(Reader& r, bool def3, Reader::Position at) {
    MapPatch patch;
    patch.def3 = def3;
    patch.line = at.line;
    patch.column = at.column;
    r.expect('{', "'{' opening the patch");
    patch.texture = parse_texture(r, at, "patch");
    r.expect('(', "'(' opening the patch size");
    r.skip_blanks();
    const auto size_at = r.here();
    const double rows = r.real("the patch's row count");
    const double columns = r.real("the patch's column count");
    for (int i = 0; i < (def3 ? 5 : 3); ++i) r.number("a patch parameter");
    r.expect(')', "')' closing the patch size");
    auto side = [&](double v) {
        if (!(v >= 3 && v <= kMaxPatchSide) || v != std::floor(v) || static_cast<int>(v) % 2 == 0) {
            std::ostringstream size;
            size << rows << " by " << columns;
            r.fail(size_at, join({"a patch needs an odd number of rows and columns from 3 to ",
                                  std::to_string(kMaxPatchSide), ", not ", size.str()}));
        }
        return static_cast<int>(v);
    };
    patch.rows = side(rows);
    patch.columns = side(columns);
    r.expect('(', "'(' opening the control points");
    for (int row = 0; row < patch.rows; ++row) {
        r.expect('(', "'(' opening a row of control points");
        for (int col = 0; col < patch.columns; ++col) {
            r.expect('(', "'(' opening a control point");
            std::array<float, 5> p;
            for (float& v : p) v = static_cast<float>(r.real("a control point value", true));
            r.expect(')', "')' closing a control point");
            patch.points.push_back(p);
        }
        r.expect(')', "')' closing a row of control points");
    }
    r.expect(')', "')' closing the control points");
    r.expect('}', "'}' closing the patch");
    r.expect('}', "'}' closing the brush");
    return patch;
}

// A brush, or a brushDef or patch in its braces.
void parse_brush(Reader& r, MapEntity& entity) {
    MapBrush brush;
    const auto at = r.here();
    brush.line = at.line;
    brush.column = at.column;
    r.advance();
    if (r.next_is('(', "a face or '}'") || r.peek() == '}') {
        parse_faces(r, brush, false);
        entity.brushes.push_back(std::move(brush));
        return;
    }
    const auto word_at = r.here();
    const std::string_view word = r.keyword();
    if (word == "brushDef") {
        r.expect('{', "'{' opening the brushDef");
        parse_faces(r, brush, true);
        r.expect('}', "'}' closing the brush");
        entity.brushes.push_back(std::move(brush));
    } else if (word == "patchDef2" || word == "patchDef3") {
        entity.patches.push_back(parse_patch(r, word == "patchDef3", word_at));
    } else {
        r.fail(word_at, join({"expected '(' starting a face, brushDef, patchDef2, patchDef3 or "
                              "'}', found ",
                              word.empty() ? r.shown() : join({"'", word, "'"})}));
    }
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
            parse_brush(r, entity);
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
