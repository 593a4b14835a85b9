/*
 * Turns a plug-in's flat, null-ended array of key and value strings into classes, and supplies the
 * text helpers for writing them out. read_editor_definitions copies the strings and only groups
 * them; table_notes then words the oddities, and view_of sorts one class's pairs into colour,
 * size, remarks and the rest. Odd input is kept and reported instead of refused. The escaping
 * functions work one character at a time, looking at most at the neighbour before or after it.
 */
#include "loader/editor_definitions.h"

#include <charconv>
#include <cmath>

namespace arena {
namespace {

constexpr std::string_view kClassnameKey = "classname";
constexpr std::string_view kColorKey = "color";
constexpr std::string_view kSizeKey = "size";
constexpr std::string_view kRemKey = "rem";
constexpr size_t kColorComponents = 3;
constexpr size_t kSizeComponents = 6;
// The characters that form an escape after a backslash. They must match the cases of
// unescape_text, because escape_text doubles a backslash only in front of one of these.
constexpr std::string_view kEscapeLetters = "\\\"/nrt";

// Splits on blanks alone, so a tab stays inside its word and makes the number parsing fail later.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        // Trailing blanks leave i == start at the end of the text; the test keeps them from adding
        // an empty word.
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

template <typename T>
bool parses_as(const std::string& word, T& value) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // The whole word must be used up: as a long, "8.0" stops at the point and is refused, as is
    // "8x".
    return ec == std::errc{} && ptr == end;
}

std::optional<std::vector<std::string>> parse_color(const std::string& value) {
    std::vector<std::string> parts = words(value);
    if (parts.size() != kColorComponents) return std::nullopt;
    for (const std::string& p : parts) {
        float f = 0;
        // Written as a negated range so that NaN, which from_chars accepts and which fails both
        // comparisons, is refused too.
        if (!parses_as(p, f) || !(f >= 0.0f && f <= 1.0f)) return std::nullopt;
    }
    // The words are answered as the plug-in wrote them, so a writer can repeat "0.50" without
    // reformatting it.
    return parts;
}

// Needs exactly six whole numbers: "-8 -8 -8 8 8 8" passes, five words or a fraction do not.
// Whether lower lies below upper is not checked.
std::optional<std::vector<std::string>> parse_size(const std::string& value) {
    std::vector<std::string> parts = words(value);
    if (parts.size() != kSizeComponents) return std::nullopt;
    for (const std::string& p : parts) {
        long n = 0;
        if (!parses_as(p, n)) return std::nullopt;
    }
    return parts;
}

}  // namespace

EditorTable read_editor_definitions(const char* const* table) {
    EditorTable out;
    if (!table) {
        out.null_table = true;
        return out;
    }
    // Steps by two, so table[i] is a key each time round; a null in a key's place ends the table.
    for (size_t i = 0; table[i] != nullptr; i += 2) {
        EditorPair pair{table[i], table[i + 1] ? table[i + 1] : "", table[i + 1] != nullptr};
        // A "classname" with a value opens a new class, even if the name is unusable or repeated.
        // Without a value it is filed as an ordinary dangling pair.
        if (pair.has_value && pair.key == kClassnameKey) {
            out.classes.push_back({pair.value, {}});
            continue;
        }
        (out.classes.empty() ? out.loose : out.classes.back().pairs).push_back(pair);
        // The null in the value's place was the terminator, so another step of two would read
        // beyond the array.
        if (!pair.has_value) break;
    }
    return out;
}

std::vector<std::string> table_notes(const EditorTable& table) {
    auto dangling = [&](const EditorPair& p) {
        return "key " + quoted(p.key) + " has no value before the end of the table";
    };
    std::vector<std::string> notes;
    // A null table has no classes or loose pairs either, so it yields this note and the next one.
    if (table.null_table) notes.push_back("dll_Query answered null");
    if (table.classes.empty() && table.loose.empty())
        notes.push_back("the table has no definitions");
    for (const EditorPair& p : table.loose) {
        notes.push_back(p.has_value ? "pair " + quoted(p.key) + " " + quoted(p.value) +
                                          " comes before any classname"
                                    : dangling(p));
    }
    // A dangling key can only be the last pair read, but it may sit in the loose pairs or in the
    // last class, so both loops look for it.
    for (const EditorClass& c : table.classes) {
        if (!usable_classname(c.classname)) {
            notes.push_back("classname " + quoted(c.classname) +
                            " is not a usable editor class name; skipped");
        }
        for (const EditorPair& p : c.pairs) {
            if (!p.has_value) notes.push_back(dangling(p));
        }
    }
    return notes;
}

// The first colour and the first size that parse win. With "color" given as "red", then "1 0 0",
// then "0 1 0", the view takes "1 0 0" and the other two go to others in table order.
ClassView view_of(const EditorClass& c) {
    ClassView v;
    v.classname = c.classname;
    for (const EditorPair& p : c.pairs) {
        if (p.has_value && p.key == kRemKey) {
            v.rems.push_back(p.value);
        } else if (p.has_value && p.key == kColorKey && !v.color && parse_color(p.value)) {
            v.color = parse_color(p.value);
        } else if (p.has_value && p.key == kSizeKey && !v.size && parse_size(p.value)) {
            v.size = parse_size(p.value);
        } else {
            v.others.push_back(p);
        }
    }
    return v;
}

std::string join_words(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string out;
    // Stops at the end of the list as well as at `to`, so a range that is too long gives fewer
    // words, not a bad read.
    for (size_t i = from; i < to && i < words.size(); ++i) {
        if (i > from) out += ' ';
        out += words[i];
    }
    return out;
}

int color_byte(const std::string& component) {
    constexpr float kFull = 255.0f;
    float f = 0;
    if (!parses_as(component, f)) return 0;
    // Clamps before scaling, then rounds halves upwards: 0.5 gives 127.5 and so 128. A word that
    // does not parse has already answered 0.
    return static_cast<int>(std::lround(std::fmin(std::fmax(f, 0.0f), 1.0f) * kFull));
}

bool usable_classname(std::string_view name) {
    // "." and ".." pass the character test below but name folders, so they are refused first.
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        // Plain ASCII ranges keep the answer independent of the locale. Slashes and blanks fail,
        // so a name stays one word and one path component.
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                        (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.';
        if (!ok) return false;
    }
    return true;
}

std::string escape_text(std::string_view text, EscapeStyle style) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const bool last = i + 1 == text.size();
        switch (ch) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                // In "models\quarnel.mdl" the q starts no escape and the backslash stays single;
                // in "models\rocket.mdl" it is doubled, or it would read back as a carriage
                // return. A last backslash is doubled because a closing quote may follow it.
                out += (last || kEscapeLetters.find(text[i + 1]) != std::string_view::npos) ? "\\\\"
                                                                                            : "\\";
                break;
            case '"':
                out += style != EscapeStyle::kComment ? "\\\"" : "\"";
                break;
            case '/':
                out += (style != EscapeStyle::kQuoted && i > 0 && text[i - 1] == '*') ? "\\/" : "/";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::string unescape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
            case '"':
            case '/':
                out += text[i + 1];
                break;
            default:
                out += text[i];
                // Goes on with the outer loop and skips the extra step below, so only the
                // backslash is used up and the next character is read in its own right.
                continue;
        }
        ++i;
    }
    return out;
}

std::string quoted(std::string_view text, EscapeStyle style) {
    std::string out(1, '"');
    out.append(escape_text(text, style)).push_back('"');
    return out;
}

}  // namespace arena
