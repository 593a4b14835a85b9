/*
 * Feeds the map parser whole files and short inline texts, then checks the entities, brushes,
 * faces and patches it returns or the MapError it throws. The good files cover several editor
 * dialects and the ways tools write numbers and strings. The broken texts pin the exact line,
 * column and message of the error. The last tests cut real files at every length and open one that
 * does not exist.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "map/map_parser.h"

namespace {

using arena::MapEntity;
using arena::MapError;
using arena::parse_map;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

// Ends in a slash, so file names are appended directly.
const std::string kMaps = WEAPONS_SOURCE_DIR "/tests/host/maps/";

// Opens in binary so that line ends reach the parser as they are stored. A file that cannot be
// opened gives an empty string, which the caller has to rule out.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

MapError error_of(const std::string& text) {
    try {
        parse_map(text, "broken.map");
    } catch (const MapError& e) {
        return e;
    }
    ADD_FAILURE() << "no error for:\n" << text;
    return MapError("", 0, 0, "");
}

// A macro rather than a function, so that a failure is reported at the line of the test that uses
// it. The match is exact, which suits coordinates that a float holds without rounding.
#define EXPECT_POINT(p, x, y, z) EXPECT_THAT((p), ElementsAre(x, y, z))

TEST(MapParser, ReadsStandardEditorOutput) {
    const auto entities = arena::load_map_file(kMaps + "arena_standard.map");
    ASSERT_EQ(entities.size(), 3u);

    const MapEntity& world = entities[0];
    // Keys form a list of pairs in file order, and the quotes inside the message arrive without
    // their escapes.
    EXPECT_THAT(world.keys, ElementsAre(Pair("classname", "worldspawn"),
                                        Pair("wad", "C:\\games\\textures\\base.wad"),
                                        Pair("message", "The \"test\" arena")));
    EXPECT_EQ(world.line, 2);
    ASSERT_EQ(world.brushes.size(), 3u);
    EXPECT_EQ(world.brushes[1].line, 16);
    ASSERT_EQ(world.brushes[1].faces.size(), 6u);

    const auto& face = world.brushes[1].faces[2];
    EXPECT_EQ(face.line, 19);
    EXPECT_EQ(face.column, 1);
    EXPECT_POINT(face.points[0], 144, -128, 0);
    EXPECT_POINT(face.points[1], 144, -128, 128);
    EXPECT_POINT(face.points[2], 144, 128, 0);
    EXPECT_EQ(face.texture, "wall");
    EXPECT_FALSE(face.valve220);
    EXPECT_THAT(face.offset, ElementsAre(16, -8));
    EXPECT_EQ(face.rotation, 90);
    EXPECT_THAT(face.scale, ElementsAre(0.5f, 0.5f));
    EXPECT_EQ(world.brushes[2].faces[0].texture, "*water1");

    EXPECT_TRUE(entities[1].brushes.empty());
    // find answers with a pointer that is null for an absent key, so it is checked before the next
    // line reads through it.
    ASSERT_NE(entities[1].find("origin"), nullptr);
    EXPECT_EQ(*entities[1].find("origin"), "0 0 24");
    // Key names are matched with their case.
    EXPECT_EQ(entities[1].find("Origin"), nullptr);
    EXPECT_EQ(*entities[2].find("classname"), "func_door");
    EXPECT_EQ(entities[2].brushes.size(), 1u);
}

TEST(MapParser, ReadsValve220Faces) {
    const auto entities = arena::load_map_file(kMaps + "arena_valve220.map");
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_EQ(*entities[0].find("mapversion"), "220");
    ASSERT_EQ(entities[0].brushes.size(), 4u);

    // This face carries the same numbers as the one checked in the standard file, but the offsets
    // 16 and -8 now sit in the fourth place of the two axes, after the direction.
    const auto& wall = entities[0].brushes[1].faces[2];
    EXPECT_TRUE(wall.valve220);
    EXPECT_THAT(wall.u_axis, ElementsAre(0, 1, 0, 16));
    EXPECT_THAT(wall.v_axis, ElementsAre(0, 0, -1, -8));
    EXPECT_EQ(wall.rotation, 90);
    EXPECT_THAT(wall.scale, ElementsAre(0.5f, 0.5f));

    // Numbers as different tools print them.
    const auto& slope = entities[0].brushes[3].faces[0];
    EXPECT_POINT(slope.points[0], 0, -200, 0);
    EXPECT_POINT(slope.points[1], 0, -136, 0);
    EXPECT_POINT(slope.points[2], 64, -200, 32);
    // The axis runs along the slope from point 0 to point 2. That step is (64, 0, 32), about 71.55
    // long, so 64 / 71.55 gives 0.894427 and 32 / 71.55 gives 0.447214.
    EXPECT_THAT(slope.u_axis, ElementsAre(0.894427f, 0, 0.447214f, 0));

    // A texture name may begin with punctuation that means something elsewhere.
    EXPECT_EQ(entities[2].brushes[0].faces[0].texture, "{door");
}

TEST(MapParser, LexicalDetails) {
    // Packs the lexical rules into one text: braces inside a comment are skipped, brackets need no
    // spaces around them, and "}{}" closes one entity and holds a second, empty one. After C++
    // escaping, the first value reads a\\b\n in the file, which becomes a, a backslash, b and a
    // line break.
    const auto entities = parse_map(
        "// only a comment { \"not\" \"read\" }\r\n"
        "{\t\"k\" \"a\\\\b\\n\" // trailing\r\n"
        "\"k\" \"second\" \"\" \"\" \"q\" \"say \\\"hi\\\"\"\r\n"
        "{(0 0 0)(0 1 0)(1 0 0) \"quoted tex\" -0x1p3 1e-2 0 1E0 +2.}\r\n"
        "}{}",
        "lex.map");
    ASSERT_EQ(entities.size(), 2u);
    // Repeated keys and the pair with an empty key all stay in the list; nothing is merged.
    EXPECT_THAT(entities[0].keys, ElementsAre(Pair("k", "a\\b\n"), Pair("k", "second"),
                                              Pair("", ""), Pair("q", "say \"hi\"")));
    EXPECT_EQ(*entities[0].find("k"), "second");  // the last of repeated keys
    const auto& face = entities[0].brushes.at(0).faces.at(0);
    EXPECT_EQ(face.texture, "quoted tex");
    EXPECT_THAT(face.offset, ElementsAre(-8.0f, 0.01f));
    EXPECT_THAT(face.scale, ElementsAre(1.0f, 2.0f));
    EXPECT_EQ(entities[0].brushes[0].line, 4);
    EXPECT_TRUE(entities[1].keys.empty());
    // Text without entities is a valid, empty map and not an error, with or without a comment in
    // it.
    EXPECT_TRUE(parse_map("", "empty.map").empty());
    EXPECT_TRUE(parse_map("  // nothing\n", "empty.map").empty());
}

// The same room written by each editor dialect (the file names say which;
// the Quake 2 one has CRLF line ends).
const char* const kRoomFormats[] = {"standard", "valve220", "quake2",    "quake2_valve",
                                    "quake3",   "hexen2",   "daikatana", "brush_primitives"};

TEST(MapParser, ReadsTheSameRoomInEveryFormat) {
    for (const char* format : kRoomFormats) {
        SCOPED_TRACE(format);
        const auto entities = arena::load_map_file(kMaps + "room_" + format + ".map");
        ASSERT_EQ(entities.size(), 2u);
        const MapEntity& world = entities[0];
        // A path ending in a backslash, escaped quotes and a line break.
        EXPECT_EQ(*world.find("wad"), "C:\\quake\\id1\\");
        EXPECT_EQ(*world.find("message"), "The \"same\" room\nin every format");
        // The count is asserted first because the next line indexes the fourth brush.
        ASSERT_EQ(world.brushes.size(), 5u);
        EXPECT_EQ(world.brushes[3].faces.size(), 5u);
        EXPECT_EQ(*entities[1].find("origin"), "0 0 24");
    }
}

TEST(MapParser, EachFaceSaysItsDialect) {
    // Loads the file anew on each call and returns the face by value, so the result outlives the
    // temporary list of entities. A wrong index throws from at() instead of reading out of range.
    auto face = [](const char* format, size_t brush, size_t face) {
        return arena::load_map_file(kMaps + "room_" + std::string(format) + ".map")
            .at(0)
            .brushes.at(brush)
            .faces.at(face);
    };
    const auto standard = face("standard", 2, 0);
    // trailing counts the numbers after the ordinary texture fields. The checks below tell
    // dialects apart by it: none here, one for Hexen 2, three for Quake 2, and up to six for
    // Daikatana.
    EXPECT_EQ(standard.trailing, 0);
    EXPECT_EQ(standard.texture, "*water1");

    const auto hexen = face("hexen2", 2, 0);
    EXPECT_EQ(hexen.trailing, 1);
    EXPECT_EQ(hexen.content_flags, 0) << "Hexen 2's one extra value is no flag";

    const auto quake2 = face("quake2", 4, 0);
    EXPECT_FALSE(quake2.valve220);
    EXPECT_EQ(quake2.trailing, 3);
    EXPECT_EQ(quake2.content_flags, 0x30000);
    EXPECT_EQ(quake2.surface_flags, 0x80);
    const auto quake2_valve = face("quake2_valve", 2, 0);
    EXPECT_TRUE(quake2_valve.valve220);
    EXPECT_EQ(quake2_valve.content_flags, 32);

    EXPECT_EQ(face("quake3", 1, 0).content_flags, 134217728);
    EXPECT_EQ(face("daikatana", 2, 0).trailing, 6);  // flags, value and a colour
    EXPECT_EQ(face("daikatana", 2, 1).trailing, 3);  // the colour is optional

    const auto primitive = face("brush_primitives", 0, 0);
    EXPECT_TRUE(primitive.primitive);
    // 0.0078125 is 1/128, which a float holds exactly, so the exact match is sound.
    EXPECT_THAT(primitive.texture_matrix[0], ElementsAre(0.0078125f, 0, 0));
    EXPECT_EQ(primitive.texture, "base_floor/concrete");
    EXPECT_EQ(primitive.trailing, 3);

    const auto level = arena::load_map_file(kMaps + "room_brush_primitives.map");
    ASSERT_EQ(level[0].patches.size(), 1u);
    const arena::MapPatch& patch = level[0].patches[0];
    EXPECT_EQ(patch.texture, "base_trim/pipe");
    EXPECT_EQ(patch.rows, 3);
    EXPECT_EQ(patch.columns, 3);
    // The control points lie in one flat list of rows times columns, here 3 times 3.
    ASSERT_EQ(patch.points.size(), 9u);
    // A control point is five numbers: the position x, y, z and then two texture coordinates.
    EXPECT_THAT(patch.points[5], ElementsAre(32, 200, 32, 2, 1));
}

TEST(MapParser, KeysAsEditorsWriteThem) {
    const auto entities = parse_map(
        "{\n"
        "\"wad\" \"C:\\quake\\id1\\\"\n"                       // "C:\quake\id1\"
        "\"path\" \"C:\\new\\\" \"next\" \"x\"\n"              // a path, then a pair
        "\"say\" \"a \\\"b\\\" c\" \"k\" \"v\" // \"note\"\n"  // quotes inside
        "\"two\" \"one\\ntwo\\\\n\"\n"                         // a break and a backslash
        "}\n",
        "keys.map");
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_THAT(
        entities[0].keys,
        ElementsAre(Pair("wad", "C:\\quake\\id1\\"), Pair("path", "C:\\new\\"), Pair("next", "x"),
                    Pair("say", "a \"b\" c"), Pair("k", "v"), Pair("two", "one\ntwo\\n")));
}

// This text is 29 characters long. With the space after it, a texture name appended on the same
// line starts at column 31 and the first number after a one-letter name at column 33, which is how
// the columns in the cases below come about.
constexpr const char* kFacePoints = "( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 )";

// The line and column count from 1, and message is the bare text without the file name and
// position that what() puts before it.
struct BrokenCase {
    std::string text;
    int line;
    int column;
    const char* message;
};

// Parsing stops at the first error, so each text yields one message. An unexpected end of file is
// placed just after the last character: after two full lines it is 3:1. A missing texture name is
// placed at the start of its face, so indenting the face by two moves the column from 1 to 3.
TEST(MapParser, BrokenFilesGiveOnePositionedError) {
    const std::string pts = kFacePoints;
    // Some values are judged by what follows. A lone trailing 0.5 is accepted, but with a second
    // number after it the same 0.5 is read as content flags and refused. The value 1e10 gets the
    // whole-number message too, though it has no fraction, as it exceeds a 32-bit int.
    const BrokenCase cases[] = {
        {"\"classname\" \"worldspawn\"", 1, 1, "expected '{' opening an entity, found a string"},
        {"{\n}\n}", 3, 1, "expected '{' opening an entity, found '}'"},
        {"\x01", 1, 1, "expected '{' opening an entity, found byte 1"},
        {"{\n\"classname\" \"worldspawn\"\n", 3, 1,
         "unexpected end of file, expected '}' closing the entity"},
        {"{\n\"classname\"\n}", 3, 1, "expected the value of key \"classname\", found '}'"},
        {"{\n  \"classname\" \"worldspawn\n}", 2, 15,
         "string is not closed before the end of its line"},
        {"{\nclassname worldspawn\n}", 2, 1, "expected a \"key\", a brush or '}', found 'c'"},
        {"{\n{\nbrushDef3\n}\n}", 3, 1,
         "expected '(' starting a face, brushDef, patchDef2, patchDef3 or '}', found "
         "'brushDef3'"},
        {"{\n{\n\"x\"\n}\n}", 3, 1,
         "expected '(' starting a face, brushDef, patchDef2, patchDef3 or '}', found a string"},
        {"{\n{\n" + pts + " t 0 0 0 1 1\n", 4, 1,
         "unexpected end of file, expected '}' closing the brush"},
        {"{\r\n{\r\n( 0 0 x ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1 1\r\n}\r\n}", 3, 7,
         "expected the z of a face point, found 'x'"},
        {"{\n{\n( 0 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1 1\n}\n}", 3, 9,
         "expected ')' closing a face point, found '0'"},
        {"{\n{\n( 0 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n}\n}", 3, 21,
         "expected '(' opening a face point, found 't'"},
        {"{\n{\n" + pts + " t 0 1e999 0 1 1\n}\n}", 3, 35, "number '1e999' is out of range"},
        {"{\n{\n" + pts + " t nan 0 0 1 1\n}\n}", 3, 33, "number 'nan' is out of range"},
        {"{\n{\n( 0 0 1.5.2 ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1 1\n}\n}", 3, 7,
         "expected the z of a face point, found '1.5.2'"},
        // A missing texture name is the face's fault, whatever follows it.
        {"{\n{\n" + pts + "\n}\n}", 3, 1, "this face has no texture name"},
        {"{\n{\n" + pts + "\n" + pts + " t 0 0 0 1 1\n}\n}", 3, 1, "this face has no texture name"},
        {"{\n{\n  " + pts + " 0 0 0 1 1\n}\n}", 3, 3, "this face has no texture name"},
        {"{\n{\n" + pts + " [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1\n}\n}", 3, 1,
         "this face has no texture name"},
        {"{\n{\n" + pts + " { 0 0 0 1 1\n}\n}", 3, 1, "this face has no texture name"},
        {"{\n{\n" + pts + " t 0 0 0 1\n}\n}", 4, 1, "expected the texture y scale, found '}'"},
        {"{\n{\n" + pts + " t [ 1 0 0 0 [ 0 1 0 0 ] 0 1 1\n}\n}", 3, 43,
         "expected ']' closing a texture axis, found '['"},
        {"{\n{\n" + pts + " t [ 1 0 0 0 ] 0 1 1\n}\n}", 3, 45,
         "expected '[' opening a texture axis, found '0'"},
        // Trailing values: flags are whole numbers, and no dialect writes seven.
        {"{\n{\n" + pts + " t 0 0 0 1 1 0.5 0 0\n}\n}", 3, 43,
         "the content flags must be a whole number"},
        {"{\n{\n" + pts + " t 0 0 0 1 1 0.5 0\n}\n}", 3, 43,
         "the content flags must be a whole number"},
        {"{\n{\n" + pts + " t 0 0 0 1 1 0.5\n" + pts + " t 0 0 0 1 1 x\n}\n}", 4, 43,
         "expected '(' starting a face or '}', found 'x'"},  // Hexen 2's value may be anything
        {"{\n{\n" + pts + " t 0 0 0 1 1 0 1e10 0\n}\n}", 3, 45,
         "the surface flags must be a whole number"},
        {"{\n{\n" + pts + " t 0 0 0 1 1 0 0 0 1 2 3 4\n}\n}", 3, 55,
         "too many values after the texture (at most 6)"},
        {"{\n{\n" + pts + " t 0 0 0 1 1 0 0 0 x\n}\n}", 3, 49,
         "expected '(' starting a face or '}', found 'x'"},
        // Brush primitives and patches.
        {"{\n{\nbrushDef\n{\n" + pts + " t 0 0 0\n}\n}\n}", 5, 31,
         "expected '(' opening a texture matrix, found 't'"},
        {"{\n{\nbrushDef\n{\n" + pts + " ( ( 1 0 0 ) ( 0 1 0 ) ) t 0 0 0 0\n}\n}\n}", 5, 63,
         "too many values after the texture (at most 3)"},
        {"{\n{\nbrushDef\n{\n}\n", 6, 1, "unexpected end of file, expected '}' closing the brush"},
        {"{\n{\npatchDef2\n{\nt\n( 4 3 0 0 0 )\n", 6, 3,
         "a patch needs an odd number of rows and columns from 3 to 257, not 4 by 3"},
        {"{\n{\npatchDef2\n{\nt\n( 3 1e9 0 0 0 )\n", 6, 3,
         "a patch needs an odd number of rows and columns from 3 to 257, not 3 by 1e+09"},
        {"{\n{\npatchDef2\n{\n( 3 3 0 0 0 )\n", 3, 1, "this patch has no texture name"},
        {"{\n{\npatchDef3\n{\nt\n( 3 3 0 0 0 )\n", 6, 13, "expected a patch parameter, found ')'"},
        {"{\n{\npatchDef2\n{\nt\n( 3 3 0 0 0 )\n(\n( ( 0 0 0 0 0 ) )\n", 8, 17,
         "expected '(' opening a control point, found ')'"},
    };
    for (const auto& c : cases) {
        // The cases share one loop, so the trace prints the text that a failed check belongs to.
        SCOPED_TRACE(c.text);
        const MapError e = error_of(c.text);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.column, c.column);
        EXPECT_EQ(e.message, c.message);
        // what() joins file, line, column and message with colons, the form that compilers use.
        EXPECT_EQ(std::string(e.what()), "broken.map:" + std::to_string(c.line) + ":" +
                                             std::to_string(c.column) + ": " + c.message);
    }
}

// Cut anywhere, a real file parses or fails with a position inside the text.
TEST(MapParser, EveryTruncationOfARealFileFailsCleanly) {
    for (const char* file : {"arena_valve220.map", "room_brush_primitives.map",
                             "room_daikatana.map", "room_quake2.map"}) {
        SCOPED_TRACE(file);
        const std::string text = read(kMaps + file);
        ASSERT_FALSE(text.empty());
        // One more than the number of line breaks, because an error at the end of a text that ends
        // in a break lies on the line after it.
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        // Starts with the empty prefix and stops one byte short of the whole file. Every prefix is
        // parsed from its beginning, so the time grows with the square of the file's size; large
        // files would make this slow.
        for (size_t n = 0; n < text.size(); ++n) {
            try {
                // A cut may still leave a valid map, as the empty prefix does, so returning
                // normally is fine. An exception of another type is not caught here and fails the
                // test. The view has no null at its end, so the parser has to keep to the given
                // length.
                parse_map(std::string_view(text).substr(0, n), "cut.map");
            } catch (const MapError& e) {
                // n is printed because it is the cut length that reproduces the failure.
                ASSERT_GE(e.line, 1) << n;
                ASSERT_LE(e.line, lines) << n;
                ASSERT_GE(e.column, 1) << n;
            }
        }
    }
}

TEST(MapParser, MissingFileIsAnErrorWithoutPosition) {
    try {
        arena::load_map_file(kMaps + "no_such.map");
        FAIL() << "no error";
    } catch (const MapError& e) {
        EXPECT_EQ(e.line, 0);
        EXPECT_EQ(std::string(e.what()), kMaps + "no_such.map: cannot open the file");
    }
}

}  // namespace
