// Reading a plug-in's editor definitions (key, value, ..., null) into classes,
// tolerating whatever a plug-in may hand out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arena {

struct EditorPair {
    std::string key;
    std::string value;
    bool has_value = true;  // false: the table ended right after this key
};

struct EditorClass {
    std::string classname;
    std::vector<EditorPair> pairs;  // the pairs after "classname", in table order
};

struct EditorTable {
    std::vector<EditorClass> classes;
    std::vector<EditorPair> loose;  // pairs before the first "classname"
    bool null_table = false;        // dll_Query answered null
};

EditorTable read_editor_definitions(const char* const* table);

// One line per oddity of the table (null, empty, pairs outside a class, a key
// without a value, a class name no editor takes), values escaped.
std::vector<std::string> table_notes(const EditorTable& table);

// The keys an editor understands, picked out of one class. Keys that are not
// understood, repeats, values that do not parse and keys without a value end
// up in `others`, so the writers can keep them as comments.
struct ClassView {
    std::string classname;
    std::optional<std::vector<std::string>> color;  // three numbers in 0..1, as written
    std::optional<std::vector<std::string>> size;   // six integers: lower x y z, upper x y z
    std::vector<std::string> rems;
    std::vector<EditorPair> others;
};

ClassView view_of(const EditorClass& c);

// Words [from, to) of a colour or size, with single blanks between.
std::string join_words(const std::vector<std::string>& words, size_t from, size_t to);

// A colour value of 0..1 as the 0..255 a tool expects.
int color_byte(const std::string& component);

// Editors take a class name as a bare word and the icons are files named by it,
// so only letters, digits and "_-." are accepted.
bool usable_classname(std::string_view name);

// Backslash escapes that both writers use and a reader undoes with unescape_text:
// control characters as \n \r \t, and a backslash doubled only where it would
// otherwise start an escape, so "models\quarnel.mdl" stays readable.
enum class EscapeStyle {
    kQuoted,           // inside "...": a quote becomes \"
    kComment,          // inside /* ... */: "*/" becomes "*\/"
    kQuotedInComment,  // "..." inside /* ... */: both
};
std::string escape_text(std::string_view text, EscapeStyle style);
std::string unescape_text(std::string_view text);

// `text` escaped, between double quotes.
std::string quoted(std::string_view text, EscapeStyle style = EscapeStyle::kQuoted);

}  // namespace arena
