#include "loader/editor_formats.h"

#include <algorithm>
#include <sstream>

namespace arena {
namespace {

constexpr const char* kFgdHeader =
    "// Entity definitions of the weapon plug-ins (arena editor-defs)\n";
constexpr const char* kDefHeader = kFgdHeader;
// A .def header needs a colour and a box; these stand in when a class gives none.
constexpr const char* kDefDefaultColor = "0.5 0.5 0.5";
constexpr const char* kDefDefaultBox = "(-8 -8 -8) (8 8 8)";
constexpr const char* kDefOtherKeys = "-------- OTHER KEYS --------";

// Editors look models up in the game's folders with forward slashes.
std::string model_hint(const LibraryDefinitions& lib, const std::string& classname) {
    auto it = std::find_if(lib.icons.begin(), lib.icons.end(),
                           [&](const RegisteredIcon& i) { return i.classname == classname; });
    if (it == lib.icons.end() || it->model == kNullText) return {};
    std::string path = it->model;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string other_pair(const EditorPair& p, EscapeStyle style) {
    return p.has_value ? quoted(p.key, style) + " " + quoted(p.value, style)
                       : quoted(p.key, style) + " has no value";
}

void write_notes(std::ostringstream& out, const LibraryDefinitions& lib) {
    out << "\n// " << lib.file << "\n";
    for (const std::string& note : table_notes(lib.table)) out << "// note: " << note << "\n";
}

void write_fgd_class(std::ostringstream& out, const LibraryDefinitions& lib, const ClassView& v) {
    out << "@PointClass";
    if (v.color) {
        const auto& c = *v.color;
        out << " color(" << color_byte(c[0]) << " " << color_byte(c[1]) << " " << color_byte(c[2])
            << ")";
    }
    if (v.size)
        out << " size(" << join_words(*v.size, 0, 3) << ", " << join_words(*v.size, 3, 6) << ")";
    const std::string model = model_hint(lib, v.classname);
    if (!model.empty()) out << " model(" << quoted(model) << ")";
    out << " = " << v.classname;
    // The first remark is the description; the others follow as help text,
    // each piece starting on a line of its own.
    for (size_t i = 0; i < v.rems.size(); ++i) {
        out << (i == 0 ? " : " : "\n    + ")
            << quoted(i == 0 ? v.rems[i] : std::string(1, '\n').append(v.rems[i]));
    }
    out << "\n[\n";
    for (const EditorPair& p : v.others)
        out << "    // " << other_pair(p, EscapeStyle::kQuoted) << "\n";
    out << "]\n";
}

void write_def_class(std::ostringstream& out, const LibraryDefinitions&, const ClassView& v) {
    out << "/*QUAKED " << v.classname << " ("
        << (v.color ? join_words(*v.color, 0, 3) : kDefDefaultColor) << ") ";
    if (v.size) {
        out << "(" << join_words(*v.size, 0, 3) << ") (" << join_words(*v.size, 3, 6) << ")\n";
    } else {
        out << kDefDefaultBox << "\n";
    }
    for (const std::string& rem : v.rems) out << escape_text(rem, EscapeStyle::kComment) << "\n";
    if (!v.others.empty()) {
        out << kDefOtherKeys << "\n";
        for (const EditorPair& p : v.others) {
            out << other_pair(p, EscapeStyle::kQuotedInComment) << "\n";
        }
    }
    out << "*/\n";
}

template <typename WriteClass>
std::string write_all(const std::vector<LibraryDefinitions>& libraries, const char* header,
                      WriteClass write_class) {
    std::ostringstream out;
    out << header;
    for (const LibraryDefinitions& lib : libraries) {
        write_notes(out, lib);
        for (const EditorClass& c : lib.table.classes) {
            if (usable_classname(c.classname)) write_class(out, lib, view_of(c));
        }
    }
    return out.str();
}

}  // namespace

std::string write_fgd(const std::vector<LibraryDefinitions>& libraries) {
    return write_all(libraries, kFgdHeader, write_fgd_class);
}

std::string write_def(const std::vector<LibraryDefinitions>& libraries) {
    return write_all(libraries, kDefHeader, write_def_class);
}

}  // namespace arena
