/*
 * Tests the inspect command by matching pieces of the text it prints for the built plug-ins, for a
 * mix of broken and good libraries, and for a bad option. block_of cuts out the part for one
 * library, so a match cannot come from another library's block. Exit code 0 means all went well, 1
 * that some library failed, and 2 a wrong command line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loader/commands.h"
#include "loader_support.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace loader_testing;

Outcome inspect(const std::vector<std::string>& args) {
    return run_verb(arena::inspect_command, args);
}

// The block of one library: from its heading to the next blank line.
std::string block_of(const std::string& out, const std::string& file) {
    const size_t start = out.find(file + " (");
    if (start == std::string::npos) return {};
    // The last block may have no blank line after it; find then gives npos and substr simply runs
    // to the end of the output.
    return out.substr(start, out.find("\n\n", start) - start);
}

TEST(Inspect, PrintsEverythingEachLibraryHandsTheHost) {
    const Outcome r = inspect({});  // the built plug-ins by default
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");

    const std::string q = block_of(r.out, "quarnel.so");
    EXPECT_THAT(q, HasSubstr("version 744, dll_Load answered 744\n"));
    EXPECT_THAT(q, HasSubstr("editor definitions: 3\n"));
    // Remarks are quoted so the trailing blank shows.
    EXPECT_THAT(q,
                ContainsRegex("weapon_quarnel +0\\.0 0\\.5 0\\.8 +-16 -16 0 16 16 56 +\"Quarnel\"\n"
                              " +\"Impact damage:\\(5pts per round 4 rounds per fire\\) 20 pts \"\n"
                              " +ammo_cordite "));
    // The line after each count is matched too, so the list must start with these names in this
    // order.
    EXPECT_THAT(q, HasSubstr("registered functions: 2\n    select_quarnel\n    weapon_quarnel\n"));
    EXPECT_THAT(q, HasSubstr("item icons: 3\n"));
    EXPECT_THAT(q, ContainsRegex("ammo_cordite +models\\\\quarnel\\.mdl +48x48\n"));
    EXPECT_THAT(q, HasSubstr("precached sounds: 12\n    weapons\\quarnel\\pulsefire2.wav\n"));
    EXPECT_THAT(q,
                HasSubstr("precached models: 2\n    models\\grenade.mdl\n    models\\quarnel.mdl"));

    const std::string z = block_of(r.out, "zelphine.so");
    EXPECT_THAT(z, HasSubstr("\"Impact damage:20\"\n"));
    EXPECT_THAT(z, HasSubstr("precached sounds: 0\n"));
    // The remark of orvanta ends in a blank and that of zelphine does not; the command must print
    // each unchanged.
    EXPECT_THAT(block_of(r.out, "orvanta.so"), HasSubstr("\"Impact damage:20 \"\n"));
    EXPECT_THAT(block_of(r.out, "crindle.so"), HasSubstr("models/crindle.mdl  48x48\n"));
}

TEST(Inspect, OneLinePerBrokenLibraryAndTheOthersStillInspected) {
    ScratchDir dir;
    const std::string absent = dir / "absent.so";
    const Outcome r = inspect({absent, fixture("bad_version.so"), plugin("crindle.so")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "arena: " + absent + ": no such file\narena: " + fixture("bad_version.so") +
                         ": answers interface version 743, expected 744\n");
    EXPECT_THAT(block_of(r.out, "crindle.so"), HasSubstr("select_crindle"));
    // Refused libraries appear only in the error text, not among the inspected ones.
    EXPECT_THAT(r.out, Not(HasSubstr("weapon_old")));
}

TEST(Inspect, RejectsUnknownOptions) {
    const Outcome r = inspect({"--verbose"});
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr("unknown option --verbose"));
    EXPECT_EQ(r.out, "");
}

}  // namespace
