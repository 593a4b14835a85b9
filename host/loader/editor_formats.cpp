/*
 * Renders the tables read from the plug-ins as text, either as FGD classes or as Radiant QUAKED
 * comments. Both formats go through write_all, which walks the libraries and hands each usable
 * class, already sorted by view_of, to the writer of that format. The text is built in memory and
 * answered whole, so writing it to a file is left to the caller. What a format cannot express is
 * kept as comment text, escaped to suit the place where it lands.
 */
#include "loader/editor_formats.h"

#include <algorithm>
#include <sstream>

#include "map/spawnflags.h"

namespace arena {
namespace {

constexpr const char* kFgdHeader =
    "// Entity definitions of the weapon plug-ins (arena editor-defs)\n";
constexpr const char* kDefHeader = kFgdHeader;
// A .def header needs a colour and a box; these stand in when a class gives none.
constexpr const char* kDefDefaultColor = "0.5 0.5 0.5";
// Lower corner, then upper corner, in the same form write_def_class gives a size of its own.
constexpr const char* kDefDefaultBox = "(-8 -8 -8) (8 8 8)";
constexpr const char* kDefOtherKeys = "-------- OTHER KEYS --------";

// The keys arena reads on every item, as base classes the item classes share.
constexpr const char* kItemBases = "Appearflags, Targetname, Target";
constexpr const char* kTargetnameHelp =
    "Other entities' target and killtarget find it by this name; so does a match's face order";
constexpr const char* kTargetHelp = "Fired when a player picks the item up";

void write_fgd_bases(std::ostringstream& out) {
    // The names of the three base classes must match kItemBases, which each item class refers to.
    // Here every flag carries its bit value, so its place in the list does not matter; the closing
    // 0 leaves it off by default.
    out << "\n@BaseClass = Appearflags\n[\n    spawnflags(flags) =\n    [\n";
    for (const LeaveOutFlag& f : kLeaveOutFlags)
        out << "        " << f.bit << " : " << quoted(f.title) << " : 0\n";
    out << "    ]\n]\n";
    // The gap between the two colons is the default value, left out so that the help text can
    // follow.
    out << "@BaseClass = Targetname\n[\n    targetname(target_source) : \"Name\" : : "
        << quoted(kTargetnameHelp) << "\n]\n";
    out << "@BaseClass = Target\n[\n    target(target_destination) : \"Target\" : : "
        << quoted(kTargetHelp) << "\n]\n";
}

// Radiant editors name the flags by position; the leave-out bits come after
// eight unused ones.
void write_def_flags(std::ostringstream& out) {
    // Writes one dash for each bit below the first flag. Eight dashes stand for bits 1 to 128,
    // which puts the first name at 256. As a name carries no number, kLeaveOutFlags has to list
    // adjoining bits in rising order.
    for (int bit = 1; bit < kLeaveOutFlags[0].bit; bit <<= 1) out << " -";
    for (const LeaveOutFlag& f : kLeaveOutFlags) out << " " << f.name;
}

void write_def_keys(std::ostringstream& out) {
    out << "-------- KEYS --------\n"
        << "\"targetname\" : " << kTargetnameHelp << "\n"
        << "\"target\" : " << kTargetHelp << "\n"
        << "-------- SPAWNFLAGS --------\n";
    for (const LeaveOutFlag& f : kLeaveOutFlags)
        out << f.name << " : left out of a match "
            << (f.bit == kNotInDeathmatch ? "with multiplayer set" : "at that single-player skill")
            << "\n";
}

// Editors look models up in the game's folders with forward slashes.
std::string model_hint(const LibraryDefinitions& lib, const std::string& classname) {
    // The model comes from the icon registered under the same classname, the first one if there
    // are several. Without such an icon, or with kNullText as its model, the answer is empty and
    // the caller writes no model at all.
    auto it = std::find_if(lib.icons.begin(), lib.icons.end(),
                           [&](const RegisteredIcon& i) { return i.classname == classname; });
    if (it == lib.icons.end() || it->model == kNullText) return {};
    std::string path = it->model;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The style is the caller's choice because the pair lands in a line comment in one format and
// inside a block comment in the other. A key without a value says so, which keeps it apart from a
// key whose value is empty.
std::string other_pair(const EditorPair& p, EscapeStyle style) {
    return p.has_value ? quoted(p.key, style) + " " + quoted(p.value, style)
                       : quoted(p.key, style) + " has no value";
}

void write_notes(std::ostringstream& out, const LibraryDefinitions& lib) {
    out << "\n// " << lib.file << "\n";
    // Each note has to stay on one line to remain a comment; table_notes sees to that by escaping
    // the plug-in's text.
    for (const std::string& note : table_notes(lib.table)) out << "// note: " << note << "\n";
}

void write_fgd_class(std::ostringstream& out, const LibraryDefinitions& lib, const ClassView& v) {
    out << "@PointClass base(" << kItemBases << ")";
    if (v.color) {
        const auto& c = *v.color;
        // FGD takes whole bytes, so "1 0.5 0" becomes color(255 128 0). parse_color guarantees the
        // three words indexed here.
        out << " color(" << color_byte(c[0]) << " " << color_byte(c[1]) << " " << color_byte(c[2])
            << ")";
    }
    // The six words split into two corners: "-8 -8 -8 8 8 8" becomes size(-8 -8 -8, 8 8 8).
    if (v.size)
        out << " size(" << join_words(*v.size, 0, 3) << ", " << join_words(*v.size, 3, 6) << ")";
    const std::string model = model_hint(lib, v.classname);
    if (!model.empty()) out << " model(" << quoted(model) << ")";
    out << " = " << v.classname;
    // The first remark is the description; the others follow as help text,
    // each piece starting on a line of its own.
    for (size_t i = 0; i < v.rems.size(); ++i) {
        // The line break is put in front before quoting, so it comes out as the two characters \n
        // inside the quotes: a second remark "Slow" is written as + "\nSlow". A class without
        // remarks gets no description.
        out << (i == 0 ? " : " : "\n    + ")
            << quoted(i == 0 ? v.rems[i] : std::string(1, '\n').append(v.rems[i]));
    }
    out << "\n[\n";
    for (const EditorPair& p : v.others)
        out << "    // " << other_pair(p, EscapeStyle::kQuoted) << "\n";
    out << "]\n";
}

// The library goes unused, but the parameter stays so that write_all can call both class writers
// alike.
void write_def_class(std::ostringstream& out, const LibraryDefinitions&, const ClassView& v) {
    out << "/*QUAKED " << v.classname << " ("
        << (v.color ? join_words(*v.color, 0, 3) : kDefDefaultColor) << ") ";
    if (v.size) {
        out << "(" << join_words(*v.size, 0, 3) << ") (" << join_words(*v.size, 3, 6) << ")";
    } else {
        out << kDefDefaultBox;
    }
    // The flag names belong to the header line and must come straight after the box, before the
    // line break.
    write_def_flags(out);
    out << "\n";
    for (const std::string& rem : v.rems) out << escape_text(rem, EscapeStyle::kComment) << "\n";
    write_def_keys(out);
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
                      WriteClass write_class, void (*bases)(std::ostringstream&)) {
    std::ostringstream out;
    out << header;
    // The shared bases are written once per file, ahead of the classes that refer to them; a null
    // pointer means the format has none.
    if (bases != nullptr) bases(out);
    for (const LibraryDefinitions& lib : libraries) {
        write_notes(out, lib);
        for (const EditorClass& c : lib.table.classes) {
            // A class with an unusable name is left out here, and the note written just above for
            // its library tells why.
            if (usable_classname(c.classname)) write_class(out, lib, view_of(c));
        }
    }
    return out.str();
}

}  // namespace

std::string write_fgd(const std::vector<LibraryDefinitions>& libraries) {
    return write_all(libraries, kFgdHeader, write_fgd_class, write_fgd_bases);
}

std::string write_def(const std::vector<LibraryDefinitions>& libraries) {
    return write_all(libraries, kDefHeader, write_def_class, nullptr);
}

}  // namespace arena
