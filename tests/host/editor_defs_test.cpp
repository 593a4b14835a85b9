/*
 * Tests the editor-defs command by having it write .fgd and .def files and icon PNGs, then reading
 * those back with parsers kept apart from the writers. read_fgd and read_def both fill a ReadFile,
 * so the same loops can compare either format with the pairs that the plug-ins' query tables hold.
 * Expected values come from the built plug-ins through queried, or from odd_tables, which spells
 * out the result for malformed input. Command tests check the exit code and the exact error text,
 * while the odd tables are passed straight to the writers. Classes are matched by index, so the
 * order in the files must be the order of the tables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string_view>

#include "icon.h"
#include "loader/commands.h"
#include "loader/editor_definitions.h"
#include "loader/editor_formats.h"
#include "loader/icon_png.h"
#include "loader/plugin_loader.h"
#include "loader/registration.h"
#include "loader_support.h"

#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STB_IMAGE_IMPLEMENTATION
#include "loader/stb_headers.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace loader_testing;
namespace fs = std::filesystem;

// ---- Small readers of both formats, written from the formats, not from the writers.

// \\ \" \/ \n \r \t; any other backslash stands for itself.
std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has no partner, so next is '\0' and the backslash is
        // copied as it stands.
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (s[i] == '\\' && std::string_view("\\\"/nrt").find(next) != std::string_view::npos &&
            next != '\0') {
            // n, r and t turn into control characters; a backslash, quote or slash stands for
            // itself.
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
            // The escaped character must be skipped as well. In two backslashes followed by n, the
            // first pair yields one backslash and the n stays a letter; without the skip the
            // second backslash would pair with the n and give a newline.
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The raw text of a "..." starting at s[at], up to the first unescaped quote.
std::string raw_string_at(std::string_view s, size_t& at) {
    // s[at] must be the opening quote. A backslash moves end on by two, so an escaped quote cannot
    // close the string.
    size_t end = at + 1;
    while (end < s.size() && s[end] != '"') end += s[end] == '\\' ? 2 : 1;
    // Without a closing quote end can reach size() or one past it; substr clamps the length, so
    // the rest of the text is returned.
    std::string raw(s.substr(at + 1, end - at - 1));
    // Leaves at just behind the closing quote for the caller to scan on. After an unclosed string
    // it lies beyond the end, so callers must compare it with the size before they index.
    at = end + 1;
    return raw;
}

// A kept key as the writers put it in a comment: "key" "value", or "key" has no value.
std::string kept_pair(std::string_view line) {
    // Gathers the quoted strings of the line, and in rest whatever follows the last one. The line
    // "size" "1 2 3" becomes size=1 2 3, while "color" has no value becomes color has no value,
    // its single string joined to the rest.
    std::vector<std::string> parts;
    size_t i = line.find('"');
    std::string rest;
    while (i != std::string_view::npos && i < line.size()) {
        parts.push_back(unescape(raw_string_at(line, i)));
        // raw_string_at may leave i past the end, where substr would throw; the min turns that
        // into an empty rest.
        rest = std::string(line.substr(std::min(i, line.size())));
        i = line.find('"', i);
    }
    // A line without quotes is returned with a marker, so it shows up as a mismatch in the test
    // instead of vanishing.
    if (parts.empty()) return std::string("unreadable: ").append(line);
    return parts.size() == 2 ? parts[0].append("=").append(parts[1]) : parts[0].append(rest);
}

// One editor class, from either file format or from a query table. A field the source does not
// give stays empty: read_def never sets model, and queried leaves kept and base alone. rems holds
// one entry per remark in order, and kept holds the lines that kept_pair has rewritten.
struct ReadClass {
    std::string classname, color, size, model;
    std::vector<std::string> rems, kept;
    std::string base;  // .fgd: the base classes named; .def: the keys and flags sections
};

// What a whole file yields, with classes in file order. Comments lose their two slashes but keep
// the blank after them, which is why the expected notes start with a space.
struct ReadFile {
    std::vector<ReadClass> classes;
    std::vector<std::string> comments;  // outside any class
    std::vector<std::string> bases;     // .fgd: the base classes defined
};

// A string token's text has lost its quotes and its escapes are already undone, so the parser
// compares plain values.
struct FgdToken {
    enum Kind { kWord, kString, kPunct, kComment } kind;
    std::string text;
};

// Splits .fgd text into tokens. size(-16 -16 0, 16 16 56) gives the words size, -16, -16, 0, 16,
// 16 and 56, with the brackets and the comma as tokens of their own. Slashes are tested only where
// a token starts, so a path inside a word or a string is not cut.
std::vector<FgdToken> fgd_tokens(std::string_view s) {
    std::vector<FgdToken> out;
    constexpr std::string_view kPunct = "()[],=:+";
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.substr(i, 2) == "//") {
            // A comment on the last line may have no newline; min then ends it at the end of the
            // text. i stops on the newline, which the next pass skips as white space.
            const size_t end = std::min(s.find('\n', i), s.size());
            out.push_back({FgdToken::kComment, std::string(s.substr(i + 2, end - i - 2))});
            i = end;
        } else if (c == '"') {
            out.push_back({FgdToken::kString, unescape(raw_string_at(s, i))});
        } else if (kPunct.find(c) != std::string_view::npos) {
            out.push_back({FgdToken::kPunct, std::string(1, c)});
            ++i;
        } else {
            // The character at i is neither white space, punctuation nor a quote, so the word
            // takes at least one character and the outer loop moves on.
            const size_t start = i;
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) &&
                   kPunct.find(s[i]) == std::string_view::npos && s[i] != '"') {
                ++i;
            }
            out.push_back({FgdToken::kWord, std::string(s.substr(start, i - start))});
        }
    }
    return out;
}

// Reads the tokens in one forward pass with a single index. Between classes it accepts comments
// and shared base classes; anything else must start a point class. A mismatch is recorded as a
// test failure and parsing goes on from the next token.
ReadFile read_fgd(const std::string& text) {
    ReadFile file;
    const std::vector<FgdToken> t = fgd_tokens(text);
    size_t i = 0;
    // Uses up a token even when it is the wrong one, so one slip gives a message with its token
    // index and the loop still advances.
    auto expect = [&](const char* punct) {
        EXPECT_TRUE(i < t.size() && t[i].text == punct) << "expected " << punct << " at " << i;
        ++i;
    };
    while (i < t.size()) {
        if (t[i].kind == FgdToken::kComment) {
            file.comments.push_back(t[i++].text);
            continue;
        }
        if (t[i].text == "@BaseClass") {
            // The shared keys: "= Name [ ... ]", nested brackets for the flags.
            i += 2;
            file.bases.push_back(t[i++].text);
            // The bracket after the name has not been read yet, so depth is still 0 and the loop
            // must run once before testing it. A nested flags list takes depth to 2 and back to 1,
            // and only the outer bracket returns it to 0.
            int depth = 0;
            do {
                if (t[i].text == "[") ++depth;
                if (t[i].text == "]") --depth;
                ++i;
            } while (i < t.size() && depth > 0);
            continue;
        }
        EXPECT_EQ(t[i].text, "@PointClass");
        ++i;
        ReadClass c;
        // Everything before the equals sign is a run of name(arguments) attributes, in whatever
        // order they come.
        while (i < t.size() && t[i].text != "=") {
            const std::string name = t[i++].text;
            expect("(");
            std::string args;
            while (i < t.size() && t[i].text != ")") {
                // Commas are dropped and the words joined by single blanks, so the two corners of
                // a size become six numbers in a row, the form the query tables use.
                if (t[i].text != ",") args += (args.empty() ? "" : " ") + t[i].text;
                ++i;
            }
            expect(")");
            // base is handled on its own; of the other names, any that is neither color nor size
            // is stored as the model.
            if (name == "base") {
                c.base = args;
                continue;
            }
            (name == "color" ? c.color : name == "size" ? c.size : c.model) = args;
        }
        expect("=");
        c.classname = t[i++].text;
        if (t[i].text == ":") {
            ++i;
            c.rems.push_back(t[i++].text);
            // Help text: every further piece starts a new line.
            while (t[i].text == "+") {
                const std::string piece = t[i + 1].text;
                EXPECT_EQ(piece.substr(0, 1), "\n");
                // Only the joining newline is taken off. A newline inside a piece stays, so a
                // remark that spans two lines still counts as one entry and can be compared with
                // its table value.
                c.rems.push_back(piece.substr(1));
                i += 2;
            }
        }
        // Every token up to the closing bracket goes through kept_pair, so an unexpected key
        // written there would also land in kept and fail the tests that want it empty.
        expect("[");
        while (i < t.size() && t[i].text != "]") c.kept.push_back(kept_pair(t[i++].text));
        expect("]");
        file.classes.push_back(c);
    }
    return file;
}

// Reads line by line outside the classes and jumps over each QUAKED block as a whole. Lines that
// are neither comments nor the start of a block are passed over.
ReadFile read_def(const std::string& text) {
    ReadFile file;
    size_t at = 0;
    while (at < text.size()) {
        const size_t line_end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, line_end - at);
        if (line.rfind("//", 0) == 0) file.comments.push_back(line.substr(2));
        if (line.rfind("/*QUAKED ", 0) != 0) {
            at = line_end + 1;
            continue;
        }
        // The block ends only where the closing mark starts a line, and close is the position of
        // the newline before it.
        const size_t close = text.find("\n*/", at);
        EXPECT_NE(close, std::string::npos);
        ReadClass c;
        // Header: classname (r g b) (x y z) (x y z)
        std::string head = line.substr(9);
        c.classname = head.substr(0, head.find(' '));
        std::vector<std::string> groups;
        // Collects the text inside each pair of brackets: the colour, then the lower and the upper
        // corner of the box.
        for (size_t open = head.find('('); open != std::string::npos; open = head.find('(', open)) {
            const size_t shut = head.find(')', open);
            groups.push_back(head.substr(open + 1, shut - open - 1));
            open = shut;
        }
        // This check does not stop the test, but the at() calls below throw on a header with too
        // few groups instead of reading past the end.
        EXPECT_EQ(groups.size(), 3u) << line;
        c.color = groups.at(0);
        c.size = groups.at(1) + " " + groups.at(2);
        // Body lines are remarks until a heading switches the section. keys is tested before kept,
        // so the latest heading decides whichever section comes first.
        bool kept = false, keys = false;
        // b may equal close, because the last body line can be empty, its newline being the very
        // one that close points at. With no body at all, b starts at close + 1 and the loop does
        // not run.
        for (size_t b = line_end + 1; b <= close;) {
            const size_t e = text.find('\n', b);
            const std::string body = text.substr(b, e - b);
            // This heading also matches the general prefix tested next, so it has to be checked
            // first.
            if (body == "-------- OTHER KEYS --------") {
                kept = true;
                keys = false;
            } else if (body.rfind("-------- ", 0) == 0) {
                keys = true;  // the keys and flags arena reads, the same for every item
                c.base += body + "\n";
            } else if (keys) {
                c.base += body + "\n";
            } else if (kept) {
                c.kept.push_back(kept_pair(body));
            } else {
                // An empty line counts as an empty remark, since a table may hold one.
                c.rems.push_back(unescape(body));
            }
            b = e + 1;
        }
        file.classes.push_back(c);
        // Skips the newline, the two characters of the closing mark and the newline after them.
        at = close + 4;
    }
    return file;
}

// ---- What dll_Query hands out, walked pairwise.

std::vector<ReadClass> queried(const char* const* table) {
    // Expects a well-formed table: pairs up to a null key, no null value, and a classname before
    // the pairs that describe it, since those go to the last class added. The malformed tables
    // below are therefore never passed through here.
    std::vector<ReadClass> out;
    for (size_t i = 0; table[i]; i += 2) {
        const std::string key = table[i], value = table[i + 1];
        if (key == "classname") out.push_back({value, "", "", "", {}, {}, ""});
        if (key == "color") out.back().color = value;
        if (key == "size") out.back().size = value;
        if (key == "rem") out.back().rems.push_back(value);
    }
    return out;
}

std::vector<ReadClass> queried_from_built_plugins() {
    arena::LoadResult r = arena::load_plugins({WEAPONS_PLUGIN_DIR});
    std::vector<ReadClass> all;
    // The table is read while the library is still loaded. ReadClass holds std::string copies, so
    // the result stays valid after unload_plugins.
    for (const arena::Plugin& p : r.plugins) {
        for (ReadClass& c : queried(p.query())) all.push_back(c);
    }
    arena::unload_plugins(r.plugins);
    return all;
}

Outcome editor_defs(const std::vector<std::string>& args) {
    return run_verb(arena::editor_defs_command, args);
}

// The model expected for each known class. The first test wants every entry matched by a class, so
// renaming a class in a plug-in means changing its entry here. The icon test takes the number of
// entries as its minimum.
const std::vector<std::pair<std::string, std::string>> kModelHints = {
    {"weapon_crindle", "models/crindle.mdl"}, {"weapon_midas", "models/midasglove.mdl"},
    {"weapon_quarnel", "models/quarnel.mdl"}, {"ammo_cordite", "models/quarnel.mdl"},
    {"ammo_pulse", "models/quarnel.mdl"},     {"weapon_barrier", "models/barrier.mdl"}};

// No library is named on the command line, so the command must pick the built plug-ins by itself,
// in the same order as load_plugins gives them for that folder.
TEST(EditorDefs, FgdAndDefReadBackToWhatDllQueryGave) {
    ScratchDir dir;
    const Outcome r = editor_defs({"--fgd", dir / "w.fgd", "--def", dir / "w.def"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const std::vector<ReadClass> expected = queried_from_built_plugins();
    // With no classes the loop below would check nothing and the test would pass.
    ASSERT_FALSE(expected.empty());
    const ReadFile fgd = read_fgd(read_file(dir / "w.fgd"));
    const ReadFile def = read_def(read_file(dir / "w.def"));
    ASSERT_EQ(fgd.classes.size(), expected.size());
    ASSERT_EQ(def.classes.size(), expected.size());
    size_t known = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const ReadClass& want = expected[i];
        SCOPED_TRACE(want.classname);
        for (const ReadClass* got : {&fgd.classes[i], &def.classes[i]}) {
            EXPECT_EQ(got->classname, want.classname);
            EXPECT_EQ(got->size, want.size);
            EXPECT_EQ(got->rems, want.rems);
            EXPECT_THAT(got->kept, ElementsAre());
        }
        // The .def file repeats the colour text as it was, with no conversion to bytes.
        EXPECT_EQ(def.classes[i].color, want.color);
        // FGD colours are 0..255: each within half a step of the 0..1 value.
        std::istringstream bytes(fgd.classes[i].color), unit(want.color);
        for (int k = 0; k < 3; ++k) {
            // A stream that runs out leaves these at -1, and a missing component then fails the
            // comparison.
            int byte = -1;
            float f = -1;
            bytes >> byte;
            unit >> f;
            // A colour of 0.5 is 127.5 in bytes and is written as 128, which is exactly half a
            // step off; the extra 1e-6 absorbs the float rounding of such a tie.
            EXPECT_LE(std::fabs(byte / 255.0f - f), 0.5f / 255.0f + 1e-6f) << k;
        }
        // The classes of this project's plug-ins name their known models; a
        // plug-in added since names one too.
        const auto hint = std::find_if(kModelHints.begin(), kModelHints.end(),
                                       [&](const auto& h) { return h.first == want.classname; });
        if (hint != kModelHints.end()) {
            EXPECT_EQ(fgd.classes[i].model, hint->second);
            ++known;
        } else {
            EXPECT_NE(fgd.classes[i].model, "");
        }
    }
    // Catches an entry of kModelHints whose class is gone, which the loop alone would not notice.
    EXPECT_EQ(known, kModelHints.size());
}

// The .fgd file defines the shared keys and flags once and each class names them as bases, whereas
// the .def file repeats them in every block. Both forms are checked for every class.
TEST(EditorDefs, EveryItemSharesTheKeysAndLeaveOutFlagsArenaReads) {
    ScratchDir dir;
    const Outcome r = editor_defs({"--fgd", dir / "w.fgd", "--def", dir / "w.def"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string fgd_text = read_file(dir / "w.fgd");
    const ReadFile fgd = read_fgd(fgd_text);
    EXPECT_THAT(fgd.bases, ElementsAre("Appearflags", "Targetname", "Target"));
    for (const char* flag : {"256 : \"Not in Easy\"", "512 : \"Not in Medium\"",
                             "1024 : \"Not in Hard\"", "2048 : \"Not in Deathmatch\""})
        EXPECT_THAT(fgd_text, HasSubstr(flag));
    EXPECT_THAT(fgd_text, HasSubstr("targetname(target_source)"));
    EXPECT_THAT(fgd_text, HasSubstr("target(target_destination)"));
    const std::string def_text = read_file(dir / "w.def");
    const ReadFile def = read_def(def_text);
    ASSERT_FALSE(fgd.classes.empty());
    ASSERT_EQ(def.classes.size(), fgd.classes.size());
    for (size_t i = 0; i < fgd.classes.size(); ++i) {
        SCOPED_TRACE(fgd.classes[i].classname);
        EXPECT_EQ(fgd.classes[i].base, "Appearflags Targetname Target");
        EXPECT_THAT(def.classes[i].base, HasSubstr("\"targetname\" : "));
        EXPECT_THAT(def.classes[i].base, HasSubstr("NOT_IN_DEATHMATCH : "));
        // Radiant editors name flags by position: bit 256 is the ninth word.
        const std::string header = "/*QUAKED " + def.classes[i].classname + " (";
        // The blank and bracket after the name keep the search from stopping at a longer class
        // name that starts the same way.
        const size_t at = def_text.find(header);
        ASSERT_NE(at, std::string::npos);
        const std::string line = def_text.substr(at, def_text.find('\n', at) - at);
        // Bits 1 to 128 take the eight dashes, and 256, 512, 1024 and 2048 the four names. One
        // dash more or less would shift every flag to another bit.
        EXPECT_THAT(line, EndsWith(") - - - - - - - - NOT_IN_EASY NOT_IN_MEDIUM NOT_IN_HARD "
                                   "NOT_IN_DEATHMATCH"));
    }
}

std::vector<unsigned char> png_pixels(const std::string& path, int& w, int& h, int& n) {
    // A last argument of 0 keeps the channel count of the file, so n tells what was written and is
    // not forced to a wanted value.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 0);
    std::vector<unsigned char> out;
    // An unreadable file gives a null pointer and so an empty vector, which fails the pixel
    // comparison. The pixels are copied, so stb's buffer can be freed here.
    if (data) out.assign(data, data + static_cast<size_t>(w) * h * n);
    stbi_image_free(data);
    return out;
}

TEST(EditorDefs, EachRegisteredIconIsAPngOfTheSamePixels) {
    ScratchDir dir;
    const Outcome r = editor_defs({"--icons", dir / "icons"});
    ASSERT_EQ(r.code, 0) << r.err;

    const std::vector<unsigned char> want(std::begin(frame::kItemIcon.pixels),
                                          std::end(frame::kItemIcon.pixels));
    // The documentation picture is checked with the icons, so it has to change together with
    // frame::kItemIcon. It is not in the output folder, hence the -1 in the file count below.
    std::vector<std::string> pngs = {WEAPONS_SOURCE_DIR "/docs/icon.png"};
    const arena::RegisteredPlugins built = arena::load_and_register({});
    for (const arena::Registration& registration : built.registrations)
        for (const arena::RegisteredIcon& icon : registration.icons)
            pngs.push_back(dir / ("icons/" + icon.classname + ".png"));
    // One entry is the documentation picture, so this asks for at least as many icons as there are
    // model hints.
    ASSERT_GT(pngs.size(), kModelHints.size());
    for (const std::string& png : pngs) {
        SCOPED_TRACE(png);
        int w = 0, h = 0, n = 0;
        const std::vector<unsigned char> got = png_pixels(png, w, h, n);
        EXPECT_EQ(w, 48);
        EXPECT_EQ(h, 48);
        EXPECT_EQ(n, 3);
        // Vectors of unequal length differ, so this also needs the source icon to hold 48 * 48 * 3
        // = 6912 bytes.
        EXPECT_TRUE(got == want);
    }
    // An extra file would raise this count, and two icons registered under the same class name
    // would share a file and lower it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "icons"), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(pngs.size() - 1));
}

TEST(EditorDefs, AnIconOfAnotherSizeOrNoneIsRefused) {
    ScratchDir dir;
    // A copy is changed, so the shared icon keeps its size for the other tests.
    ItemIcon small = frame::kItemIcon;
    small.height = 32;
    EXPECT_EQ(arena::write_icon_png(&small, dir / "a.png"), "the icon is 48x32, expected 48x48");
    EXPECT_EQ(arena::write_icon_png(nullptr, dir / "b.png"), "registered without a picture");
    // The parent folder does not exist, and write_icon_png reports that instead of creating it.
    EXPECT_THAT(arena::write_icon_png(&frame::kItemIcon, dir / "no/such/folder.png"),
                HasSubstr("cannot write"));
    // No refused call may leave an empty or partial file behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(EditorDefs, EscapesReadBackAndLeaveOrdinaryBackslashesAlone) {
    using arena::EscapeStyle;
    // Each row gives a text, its form inside quotes and its form as plain comment text. The
    // backslash in models\quarnel stays single because \q is no escape. One at the end or before
    // an n, a quote or another escape letter is doubled, or it would read back as something else.
    // Quotes are escaped only inside quotes, and a star followed by a slash is split only in
    // comments.
    const struct {
        std::string text, quoted, comment;
    } cases[] = {
        {"models\\quarnel.mdl", "models\\quarnel.mdl", "models\\quarnel.mdl"},
        {"say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},
        {"two\nlines\r\tend", "two\\nlines\\r\\tend", "two\\nlines\\r\\tend"},
        {"ends in \\", "ends in \\\\", "ends in \\\\"},
        {"literal \\n and \\\"", "literal \\\\n and \\\\\\\"", "literal \\\\n and \\\\\""},
        {"closes */ early", "closes */ early", "closes *\\/ early"},
        {"a/b */", "a/b */", "a/b *\\/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(arena::escape_text(c.text, EscapeStyle::kQuoted), c.quoted);
        EXPECT_EQ(arena::escape_text(c.text, EscapeStyle::kComment), c.comment);
        for (EscapeStyle s :
             {EscapeStyle::kQuoted, EscapeStyle::kComment, EscapeStyle::kQuotedInComment}) {
            // The style for quoted text within a comment has no column of its own; it is held only
            // to these properties.
            const std::string escaped = arena::escape_text(c.text, s);
            // The reader of this test and the loader's unescape_text must both return the original
            // text, so the two cannot drift apart.
            EXPECT_EQ(unescape(escaped), c.text);
            EXPECT_EQ(arena::unescape_text(escaped), c.text);
            // Both formats are read by line in places, so a raw newline would break an entry in
            // two.
            EXPECT_EQ(escaped.find('\n'), std::string::npos);
            // Plain quoted text does not stand inside a block comment, so there the closing mark
            // may appear unchanged.
            if (s != EscapeStyle::kQuoted) {
                EXPECT_EQ(escaped.find("*/"), std::string::npos);
            }
        }
    }
}

// ---- Synthetic tables for what a plug-in may hand out.

struct Expect {
    std::string classname;
    std::vector<std::string> rems, kept;
    // The two formats differ when a colour or size is missing: read_fgd leaves its field empty if
    // the attribute is absent, while a .def header needs all three groups and so carries the
    // kDefDefault values.
    std::string fgd_color, fgd_size, def_color, def_size;
};

// One case: the flat list of pairs with its closing null, the notes expected for the library, and
// the classes expected in both formats. Notes are given without the prefix that the writers add.
struct OddTable {
    const char* name;
    std::vector<const char*> table;  // empty: dll_Query answered null
    std::vector<std::string> notes;
    std::vector<Expect> classes;
};

const char* const kStd[] = {"0.0 0.5 0.8", "-16 -16 0 16 16 56"};
const std::string kDefDefaultColor = "0.5 0.5 0.5", kDefDefaultSize = "-8 -8 -8 8 8 8";

// Built on the first call and then shared, and the pointers in it refer to string literals and
// kStd, which last for the whole run. A final key whose value is null, like color in weapon_x, is
// both noted for the library and kept in its class.
const std::vector<OddTable>& odd_tables() {
    // In weapon_y the colour 0 2 0.5 is out of range and the size 1 2 3 too short, so both are
    // kept as comments and the next good value is used. A second good size is kept too, as is an
    // unknown key. The colour 1 0 0.25 becomes 255 0 64 in .fgd, as 0.25 * 255 = 63.75. A refused
    // class name takes its own pairs with it: the remark x does not reach weapon_ok.
    static const std::vector<OddTable> all = {
        {"null table", {}, {"dll_Query answered null", "the table has no definitions"}, {}},
        {"no pairs", {nullptr}, {"the table has no definitions"}, {}},
        {"key without a value",
         {"classname", "weapon_x", "rem", "Title", "color", nullptr},
         {"key \"color\" has no value before the end of the table"},
         {{"weapon_x",
           {"Title"},
           {"color has no value"},
           "",
           "",
           kDefDefaultColor,
           kDefDefaultSize}}},
        {"unknown keys, repeats and values that do not parse",
         {"classname", "weapon_y", "color", "0 2 0.5", "size", "1 2 3", "spawnflags", "1", "color",
          "1 0 0.25", "size", kStd[1], "size", "0 0 0 1 1 1", nullptr},
         {},
         {{"weapon_y",
           {},
           {"color=0 2 0.5", "size=1 2 3", "spawnflags=1", "size=0 0 0 1 1 1"},
           "255 0 64",
           kStd[1],
           "1 0 0.25",
           kStd[1]}}},
        {"values that need escapes",
         {"classname", "weapon_z", "color", kStd[0], "rem", "say \"hi\"\nthen */ leave", "rem",
          "C:\\path\\", "rem", "", "odd \"key\"", "v*/ \\n\n", nullptr},
         {},
         {{"weapon_z",
           {"say \"hi\"\nthen */ leave", "C:\\path\\", ""},
           {"odd \"key\"=v*/ \\n\n"},
           "0 128 204",
           "",
           kStd[0],
           kDefDefaultSize}}},
        {"class names no editor takes, pairs outside a class",
         {"rem", "orphan", "classname", "bad name", "rem", "x", "classname", "../up", "classname",
          "weapon_ok", nullptr},
         {"pair \"rem\" \"orphan\" comes before any classname",
          "classname \"bad name\" is not a usable editor class name; skipped",
          "classname \"../up\" is not a usable editor class name; skipped"},
         {{"weapon_ok", {}, {}, "", "", kDefDefaultColor, kDefDefaultSize}}},
    };
    return all;
}

TEST(EditorDefs, OddTablesAreWrittenWithTheirOdditiesKeptAsComments) {
    for (const OddTable& odd : odd_tables()) {
        SCOPED_TRACE(odd.name);
        // data() of an empty vector need not be null, so the null table is passed explicitly.
        arena::LibraryDefinitions lib{
            "odd.so",
            arena::read_editor_definitions(odd.table.empty() ? nullptr : odd.table.data()),
            {}};
        const ReadFile fgd = read_fgd(arena::write_fgd({lib}));
        const ReadFile def = read_def(arena::write_def({lib}));
        // The library name comes first and its notes follow in table order. The first comment of
        // each file is left out of the comparison, through begin() + 1 below.
        std::vector<std::string> notes = {" odd.so"};
        for (const std::string& n : odd.notes) notes.push_back(" note: " + n);
        for (const ReadFile* f : {&fgd, &def}) {
            EXPECT_THAT(std::vector<std::string>(f->comments.begin() + 1, f->comments.end()),
                        ElementsAreArray(notes));
            // The loop below indexes both files by the expected count, so a wrong number of
            // classes must end the test here.
            ASSERT_EQ(f->classes.size(), odd.classes.size());
        }
        for (size_t i = 0; i < odd.classes.size(); ++i) {
            const Expect& want = odd.classes[i];
            for (const ReadClass* got : {&fgd.classes[i], &def.classes[i]}) {
                EXPECT_EQ(got->classname, want.classname);
                EXPECT_EQ(got->rems, want.rems);
                EXPECT_EQ(got->kept, want.kept);
                EXPECT_EQ(got->model, "");
            }
            EXPECT_EQ(fgd.classes[i].color, want.fgd_color);
            EXPECT_EQ(fgd.classes[i].size, want.fgd_size);
            EXPECT_EQ(def.classes[i].color, want.def_color);
            EXPECT_EQ(def.classes[i].size, want.def_size);
        }
    }
}

TEST(EditorDefs, ABrokenLibraryIsReportedAndTheOthersAreStillWritten) {
    ScratchDir dir;
    const Outcome r =
        editor_defs({fixture("bad_version.so"), plugin("crindle.so"), "--fgd", dir / "w.fgd",
                     "--def", dir / "w.def", "--icons", dir / "icons"});
    // A library that fails to load makes the exit code 1, yet the outputs are still written from
    // the one that loaded.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "arena: " + fixture("bad_version.so") +
                         ": answers interface version 743, expected 744\n");
    for (const char* file : {"w.fgd", "w.def"}) {
        // The third character tells the formats apart: f in w.fgd, d in w.def.
        const ReadFile f =
            file[2] == 'f' ? read_fgd(read_file(dir / file)) : read_def(read_file(dir / file));
        ASSERT_EQ(f.classes.size(), 1u) << file;
        EXPECT_EQ(f.classes[0].classname, "weapon_crindle");
    }
    EXPECT_TRUE(fs::exists(dir / "icons/weapon_crindle.png"));
}

TEST(EditorDefs, AnUnwritableOutputFailsAloneAndBadUsageIsRefused) {
    ScratchDir dir;
    const Outcome r =
        editor_defs({plugin("crindle.so"), "--fgd", dir / "none/w.fgd", "--def", dir / "w.def"});
    // A failed write gives 1, as a failed load does; the wrong command lines below give 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "arena: " + (dir / "none/w.fgd") + ": cannot write the file\n");
    // The .fgd path fails because its folder is missing, and that must not keep the .def file from
    // being written.
    EXPECT_THAT(read_file(dir / "w.def"), HasSubstr("/*QUAKED weapon_crindle "));

    const struct {
        std::vector<std::string> args;
        const char* problem;
    } usage[] = {{{plugin("crindle.so")}, "name at least one output"},
                 {{"--fgd"}, "--fgd needs a value"},
                 {{"--png", "x"}, "unknown option --png"}};
    for (const auto& u : usage) {
        const Outcome bad = editor_defs(u.args);
        EXPECT_EQ(bad.code, 2) << u.problem;
        // The newline right after the problem makes sure that the message ends there.
        EXPECT_THAT(bad.err, HasSubstr(std::string("arena: editor-defs: ") + u.problem + "\n"));
        EXPECT_EQ(bad.out, "");
    }
}

}  // namespace
