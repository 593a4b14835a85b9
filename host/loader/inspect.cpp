/*
 * Loads the named plug-ins, lets each one register against a capturing host table, and prints what
 * was captured as indented text. The command function checks the options first, then loads
 * everything in one step and prints plug-in by plug-in, with aligned tables for editor classes and
 * icons and plain lists for the rest. The captured data partly points into the libraries, so the
 * printing relies on them staying loaded. Reports go to one stream, load errors to the other, and
 * the return value tells them apart.
 */
#include <algorithm>
#include <ostream>

#include "app/version.h"
#include "loader/commands.h"
#include "loader/editor_definitions.h"
#include "loader/registration.h"

namespace arena {

const char* const kInspectUsage =
    "arena inspect [DIR|FILE...]\n"
    "  Loads each plug-in as a host does and prints what it hands the host: version,\n"
    "  editor definitions, registered functions, item icons, precache lists.\n"
    "  Without arguments the folder of the built plug-ins is inspected.\n";

namespace {

constexpr const char* kAbsent = "-";
constexpr const char* kIndent = "    ";

// Control characters would break the table apart.
std::string shown(const std::string& s) { return escape_text(s, EscapeStyle::kComment); }

// Rows of cells printed with every column as wide as its widest cell.
class Table {
public:
    // The header is stored as the first row, so it takes part in the column widths like the
    // others.
    explicit Table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    void print(std::ostream& out) const {
        // Two passes are needed, since no row can be padded before the widest cell of each column
        // is known.
        std::vector<size_t> width;
        for (const auto& row : rows_) {
            // Rows may differ in length. Taking the larger size only ever adds columns, which
            // start at width zero; a short row must not cut off widths already found.
            width.resize(std::max(width.size(), row.size()));
            for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
        }
        for (const auto& row : rows_) {
            std::string line = kIndent;
            for (size_t i = 0; i < row.size(); ++i) {
                line += row[i];
                // Pads to the column width plus a gap of two: a cell of 5 bytes in a column 9 wide
                // gets 9 - 5 + 2 = 6 blanks. The last cell of a row gets none.
                if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out << line << "\n";
        }
    }

private:
    std::vector<std::vector<std::string>> rows_;
};

// Only a missing list becomes the dash; a list that is present but empty still goes through
// join_words.
std::string joined(const std::optional<std::vector<std::string>>& parts) {
    return parts ? join_words(*parts, 0, parts->size()) : kAbsent;
}

void print_definitions(std::ostream& out, const Registration& r) {
    const EditorTable table = read_editor_definitions(r.definitions);
    out << "  editor definitions: " << table.classes.size() << "\n";
    if (!table.classes.empty()) {
        Table t({"classname", "color", "size", "remarks"});
        for (const EditorClass& c : table.classes) {
            const ClassView v = view_of(c);
            std::vector<std::string> remarks;
            for (const std::string& rem : v.rems) remarks.push_back(quoted(rem));
            for (const EditorPair& p : v.others) {
                // A key without a value is marked as such, so it can't be mistaken for one whose
                // value is an empty string.
                remarks.push_back(shown(p.key) +
                                  (p.has_value ? " = " + quoted(p.value) : " (no value)"));
            }
            // Guarantees at least one remark, which the call to front() below depends on.
            if (remarks.empty()) remarks.push_back(kAbsent);
            t.add({shown(c.classname), joined(v.color), joined(v.size), remarks.front()});
            // Further remarks get rows of their own with the first three cells blank: a class with
            // three remarks takes three rows, and only the first names it.
            for (size_t i = 1; i < remarks.size(); ++i) t.add({"", "", "", remarks[i]});
        }
        t.print(out);
    }
    // Stands outside the check for classes, so a table that yielded none still shows its notes.
    for (const std::string& note : table_notes(table)) out << kIndent << "note: " << note << "\n";
}

void print_list(std::ostream& out, const char* title, const std::vector<std::string>& items) {
    out << "  " << title << ": " << items.size() << "\n";
    for (const std::string& item : items) out << kIndent << shown(item) << "\n";
}

void print_icons(std::ostream& out, const Registration& r) {
    out << "  item icons: " << r.icons.size() << "\n";
    if (r.icons.empty()) return;
    Table t({"classname", "model", "size"});
    for (const RegisteredIcon& i : r.icons) {
        // Reads the size through a pointer into the plug-in's own data, so the library must still
        // be open here.
        const std::string size =
            i.icon ? std::to_string(i.icon->width) + "x" + std::to_string(i.icon->height)
                   : "no picture";
        t.add({shown(i.classname), shown(i.model), size});
    }
    t.print(out);
}

void print_plugin(std::ostream& out, const Plugin& p, const Registration& r) {
    out << p.file << " (" << p.path << ")\n";
    out << "  version " << p.version() << ", dll_Load answered " << r.load_result << "\n";
    print_definitions(out, r);
    std::vector<std::string> names;
    for (const RegisteredFunction& f : r.functions) names.push_back(f.name);
    print_list(out, "registered functions", names);
    print_icons(out, r);
    print_list(out, "precached sounds", r.sounds);
    print_list(out, "precached models", r.models);
    if (!r.console.empty()) print_list(out, "console output", r.console);
}

}  // namespace

// Returns 0 when everything loaded or help was asked for, 1 when something did not load, and 2 for
// an unknown option. The options are judged in order before anything is loaded, so the first one
// decides.
int inspect_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            out << kInspectUsage;
            return 0;
        }
        // An empty argument passes on as a path. A file whose name begins with a dash has to be
        // given as ./-name.
        if (!a.empty() && a[0] == '-') {
            err << "arena: inspect: unknown option " << a << "\n" << kInspectUsage;
            return 2;
        }
    }
    // Must outlive the loop below: its destructor closes the libraries that the registrations
    // point into.
    const RegisteredPlugins loaded = load_and_register(args);
    // Which release looked at them, so a report says what it came from.
    out << "arena " << kArenaVersion << " (host interface " << kHostInterfaceVersion << ")\n";
    for (size_t i = 0; i < loaded.plugins.size(); ++i) {
        out << "\n";
        print_plugin(out, loaded.plugins[i], loaded.registrations[i]);
    }
    // Failures come after the tables, so one bad library does not hide what the others registered.
    for (const std::string& e : loaded.errors) err << "arena: " << e << "\n";
    return loaded.errors.empty() ? 0 : 1;
}

}  // namespace arena
