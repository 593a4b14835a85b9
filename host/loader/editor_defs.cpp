/*
 * Carries out the editor-defs verb: it checks the arguments, loads the plug-ins, reads their
 * definition tables and writes the outputs that were asked for. Arguments are settled before any
 * library is loaded, so a usage error touches nothing. After that a failure is reported and
 * remembered in one flag while the remaining work goes on, and the flag decides between exit codes
 * 0 and 1. Messages about problems go to err, the lines about written outputs to out.
 */
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "loader/commands.h"
#include "loader/editor_formats.h"
#include "loader/icon_png.h"
#include "loader/registration.h"

namespace arena {

const char* const kEditorDefsUsage =
    "arena editor-defs [DIR|FILE...] [--fgd FILE] [--def FILE] [--icons DIR]\n"
    "  Writes the level editors' entity definitions of the plug-ins: an FGD file,\n"
    "  a Radiant .def file, and one PNG per registered item icon named by classname.\n"
    "  At least one output is needed. Without DIR|FILE the built plug-ins are used.\n";

namespace {

namespace fs = std::filesystem;

struct Options {
    std::vector<std::string> inputs;
    // An empty string means the output was not asked for; parse and the command both rely on that.
    std::string fgd, def, icons;
};

// Empty when the arguments are usable, else what is wrong with them.
std::string parse(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Picks the field the next argument goes into, or null if this argument is no known
        // option. A repeated option overwrites the earlier value, while inputs add up.
        std::string* target = a == "--fgd"     ? &o.fgd
                              : a == "--def"   ? &o.def
                              : a == "--icons" ? &o.icons
                                               : nullptr;
        if (target) {
            if (i + 1 == args.size()) return a + " needs a value";
            *target = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return "unknown option " + a;
        } else {
            o.inputs.push_back(a);
        }
    }
    // Tested on the values, so an option given an empty value counts as absent.
    if (o.fgd.empty() && o.def.empty() && o.icons.empty()) return "name at least one output";
    return {};
}

bool write_file(const std::string& path, const std::string& text, std::ostream& err) {
    // Binary mode keeps line ends as "\n" on Windows too, so the bytes are the same on each
    // platform.
    std::ofstream f(path, std::ios::binary);
    f << text;
    // Closing flushes the buffer, and a full disk may only show then; the stream is therefore
    // tested after the close. A failed open ends up in the same test.
    f.close();
    if (!f) {
        err << "arena: " << path << ": cannot write the file\n";
        return false;
    }
    return true;
}

// One PNG per registered icon; answers how many could not be written.
int write_icons(const RegisteredPlugins& loaded, const std::string& dir, std::ostream& out,
                std::ostream& err) {
    std::error_code ec;
    // A folder that already exists leaves ec clear. On an error the answer is 1 instead of a count
    // of icons, which is enough for the caller, who only compares with zero.
    fs::create_directories(dir, ec);
    if (ec) {
        err << "arena: " << dir << ": cannot create the folder: " << ec.message() << "\n";
        return 1;
    }
    int failed = 0;
    int written = 0;
    for (size_t i = 0; i < loaded.plugins.size(); ++i) {
        // plugins and registrations run in parallel: the same index means the same library in
        // both.
        for (const RegisteredIcon& icon : loaded.registrations[i].icons) {
            const std::string& where = loaded.plugins[i].path;
            if (!usable_classname(icon.classname)) {
                err << "arena: " << where << ": icon classname " << quoted(icon.classname)
                    << " cannot name a file; skipped\n";
                // An unusable name counts as a failure here and so turns the exit code to 1,
                // whereas the same oddity in a definition table is only a note.
                ++failed;
                continue;
            }
            const std::string path = (fs::path(dir) / (icon.classname + ".png")).string();
            const std::string problem = write_icon_png(icon.icon, path);
            if (!problem.empty()) {
                err << "arena: " << where << ": icon " << icon.classname << ": " << problem << "\n";
                ++failed;
                continue;
            }
            ++written;
        }
    }
    out << "arena: wrote " << written << " icons to " << dir << "\n";
    return failed;
}

}  // namespace

int editor_defs_command(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    // Looks through all arguments first, so a request for help wins over any mistake elsewhere on
    // the line.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            out << kEditorDefsUsage;
            return 0;
        }
    }
    Options o;
    if (const std::string problem = parse(args, o); !problem.empty()) {
        err << "arena: editor-defs: " << problem << "\n" << kEditorDefsUsage;
        return 2;
    }
    const RegisteredPlugins loaded = load_and_register(o.inputs);
    // Libraries that failed to load make the exit code 1, but definitions are still written for
    // those that did load.
    bool ok = loaded.errors.empty();
    for (const std::string& e : loaded.errors) err << "arena: " << e << "\n";

    std::vector<LibraryDefinitions> libraries;
    size_t classes = 0;
    for (size_t i = 0; i < loaded.plugins.size(); ++i) {
        const Registration& r = loaded.registrations[i];
        libraries.push_back(
            {loaded.plugins[i].file, read_editor_definitions(r.definitions), r.icons});
        classes += libraries.back().table.classes.size();
        // Notes are printed without clearing ok: an odd table alone does not fail the command.
        for (const std::string& note : table_notes(libraries.back().table)) {
            err << "arena: " << loaded.plugins[i].path << ": " << note << "\n";
        }
    }
    const std::string summary = " (" + std::to_string(classes) + " definitions from " +
                                std::to_string(libraries.size()) + " libraries)\n";
    if (!o.fgd.empty()) {
        const bool written = write_file(o.fgd, write_fgd(libraries), err);
        if (written) out << "arena: wrote " << o.fgd << summary;
        ok = ok && written;
    }
    if (!o.def.empty()) {
        const bool written = write_file(o.def, write_def(libraries), err);
        if (written) out << "arena: wrote " << o.def << summary;
        ok = ok && written;
    }
    // write_icons stands to the left of && so that it runs even when an earlier output has failed.
    if (!o.icons.empty()) ok = write_icons(loaded, o.icons, out, err) == 0 && ok;
    return ok ? 0 : 1;
}

}  // namespace arena
