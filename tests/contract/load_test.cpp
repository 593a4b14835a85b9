// Drives the built libraries only through their exports, as a host would.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host_contract.h"
#include "plugin_library.h"
#include "recording_host.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing_host::Library;
using testing_host::RecordingHost;

// Holds what one library must show to a host; the tests walk the table from `facts` and compare
// each entry with what the built library really does. The first test loads a library, reads its
// definitions, then calls dll_Load and dll_LoadLevel against a `RecordingHost` and checks the
// calls that it recorded. The second compares the symbol table with the exports. The last loads
// all the libraries into one process with one host and checks that names and random draws do not
// mix. The lists are compared in order, except the exports, which are compared as a set.
struct PluginFacts {
    const char* file;
    std::vector<std::string> exports;                   // beyond the four dll_ ones
    std::vector<std::vector<std::string>> definitions;  // classname, color, size, rems...
    // Names passed to host_RegisterFunction during dll_Load. They differ from the exports: a
    // select_ function is registered without being exported, and the quarnel's ammo spawns are
    // exported without being registered.
    std::vector<std::string> registered;
    std::vector<std::string> icon_classnames;
    std::string icon_model;
    // Precached by dll_LoadLevel, all sounds before all models. An empty sound list means that the
    // library may precache no sound at all.
    std::vector<std::string> sounds, models;
};

// Built once, on the first call, and shared by the tests. The order of the entries matters to the
// test that loads the libraries together, which matches library i with entry i.
const std::vector<PluginFacts>& facts() {
    static const std::vector<PluginFacts> all = {
        {"quarnel.so",
         {"ammo_cordite", "ammo_pulse", "weapon_quarnel"},
         {{"weapon_quarnel", "0.0 0.5 0.8", "-16 -16 0 16 16 56", "Quarnel",
           "Impact damage:(5pts per round 4 rounds per fire) 20 pts "},
          {"ammo_cordite", "0.0 0.5 0.8", "-16 -16 0 16 16 56", "5 cordite grenades."},
          {"ammo_pulse", "0.0 0.5 0.8", "-16 -16 0 16 16 56", "50 pulse bullets."}},
         {"select_quarnel", "weapon_quarnel"},
         {"weapon_quarnel", "ammo_pulse", "ammo_cordite"},
         "models\\quarnel.mdl",
         {"weapons\\quarnel\\pulsefire2.wav", "weapons\\quarnel\\corditefire.wav",
          "weapons\\quarnel\\corditebounce2.wav", "weapons\\quarnel\\corditebounce3.wav",
          "weapons\\quarnel\\corditebounce4.wav", "weapons\\quarnel\\corditebounce5.wav",
          "weapons\\quarnel\\corditebounce6.wav", "weapons\\quarnel\\corditeexplode.wav",
          "weapons\\quarnel\\pulsechange1.wav", "weapons\\quarnel\\pulsechange2.wav",
          "weapons\\quarnel\\pulsepickup.wav", "shared\\bloop4.wav"},
         {"models\\grenade.mdl", "models\\quarnel.mdl"}},
        {"orvanta.so",
         {"weapon_midas"},
         {{"weapon_midas", "0.0 0.5 0.8", "-16 -16 0 16 16 56", "midas Pistol of Love",
           "Impact damage:20 "}},
         {"select_midas", "weapon_midas"},
         {"weapon_midas"},
         "models/midasglove.mdl",
         {"weapons/midastouch.wav"},
         {"models/midasglove.mdl"}},
        {"zelphine.so",
         {"weapon_barrier"},
         {{"weapon_barrier", "0.0 0.5 0.8", "-16 -16 0 16 16 56", "Zelphine's Barrier",
           "Impact damage:20"}},
         {"select_barrier", "weapon_barrier"},
         {"weapon_barrier"},
         "models\\barrier.mdl",
         {},
         {"models\\barrier.mdl"}},
        {"crindle.so",
         {"weapon_crindle"},
         {{"weapon_crindle", "0.0 0.5 0.8", "-16 -16 0 16 16 56", "crindle Pistol of Love",
           "Impact damage:20 "}},
         {"select_crindle", "weapon_crindle"},
         {"weapon_crindle"},
         "models/crindle.mdl",
         {},
         {"models/crindle.mdl"}},
    };
    return all;
}

std::string path_of(const PluginFacts& f) { return testing_host::plugin_path(f.file); }

// Reads the table pairwise into definitions: classname, then the values in order.
std::vector<std::vector<std::string>> read_definitions(const char* const* table, int* strings) {
    std::vector<std::vector<std::string>> out;
    int n = 0;
    // A null key ends the table, and the index steps over a key and its value together, so `n`
    // ends as the count of strings before the null.
    for (; table[n] != nullptr; n += 2) {
        const std::string key = table[n];
        EXPECT_NE(table[n + 1], nullptr) << "key without value";
        // A classname opens a new group and later values join the last one, so the table has to
        // begin with a classname. Other keys are dropped; only their values and order are kept.
        if (key == "classname") out.push_back({});
        out.back().push_back(table[n + 1]);
    }
    *strings = n;
    return out;
}

TEST(Contract, EveryLibraryLoadsAndAnswersAsSpecified) {
    for (const PluginFacts& f : facts()) {
        SCOPED_TRACE(f.file);
        Library lib(path_of(f));
        // An ASSERT leaves the whole test, so after a failed load the remaining libraries are not
        // tried.
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        auto version = lib.get<DllVersionFunction>("dll_Version");
        auto query = lib.get<DllQueryFunction>("dll_Query");
        auto load = lib.get<DllLoadFunction>("dll_Load");
        auto load_level = lib.get<DllLoadLevelFunction>("dll_LoadLevel");
        // Checked before any is called, since a missing export would be a call through a null
        // pointer.
        ASSERT_TRUE(version && query && load && load_level);
        // Asked before dll_Load and again after it: the answer must not depend on the library
        // having been loaded by a host.
        EXPECT_EQ(version(), 744);

        int strings = 0;
        EXPECT_EQ(read_definitions(query(), &strings), f.definitions);
        // The quarnel has 5 pairs for the weapon and 4 for each of two ammo boxes, 13 pairs or 26
        // strings. The others have one weapon of 5 pairs, so 10.
        EXPECT_EQ(strings, f.file == std::string("quarnel.so") ? 26 : 10);
        // This compares the pointers, not the contents.
        EXPECT_EQ(query(), query()) << "the same array every call";

        // A new host for each library, so its icons and calls start empty.
        RecordingHost host;
        EXPECT_EQ(load(host.host()), 744);
        EXPECT_EQ(version(), 744);
        std::vector<std::string> registered;
        for (const auto& c : host.calls_named("host_RegisterFunction"))
            registered.push_back(c.args[0].s);
        EXPECT_EQ(registered, f.registered);
        std::vector<std::string> icons;
        for (const auto& icon : host.icons) {
            icons.push_back(icon.classname);
            EXPECT_EQ(icon.model, f.icon_model);
            EXPECT_EQ(icon.icon->width, 48);
            // Compares addresses: equal pictures in separate objects would fail.
            EXPECT_EQ(icon.icon, host.icons.front().icon) << "one icon for every item";
        }
        EXPECT_EQ(icons, f.icon_classnames);
        for (const std::string& name : f.exports)
            EXPECT_NE(lib.get<SpawnFunction>(name.c_str()), nullptr) << name;

        // Drops the calls made by dll_Load, so that the list below holds only those of
        // dll_LoadLevel. Every recorded call goes into it, so an extra call of another kind fails
        // as well.
        host.clear_calls();
        load_level(host.host());
        std::vector<std::string> order;
        for (const auto& c : host.calls) order.push_back(c.slot + " " + c.args[0].s);
        std::vector<std::string> expected;
        for (const auto& s : f.sounds) expected.push_back("host_PrecacheSound " + s);
        for (const auto& m : f.models) expected.push_back("host_PrecacheModel " + m);
        EXPECT_EQ(order, expected);
    }
}

TEST(Contract, OnlyTheExportsAreVisible) {
    for (const PluginFacts& f : facts()) {
        SCOPED_TRACE(f.file);
        // nm lists the dynamic symbols that the library itself defines, leaving out those it takes
        // from elsewhere.
        const std::string command = std::string(NM_PROGRAM) + " -D --defined-only " + path_of(f);
        // pclose is the deleter, so the pipe is closed on each turn of the loop, also when an
        // assertion leaves early.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        std::set<std::string> symbols;
        char line[512];
        while (std::fgets(line, sizeof line, pipe.get())) {
            char address[64], kind[8], name[400];
            // Each width is one less than its buffer, leaving room for the closing null. A line
            // without all three fields is skipped.
            if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3) symbols.insert(name);
        }
        std::set<std::string> expected = {"dll_Version", "dll_Query", "dll_Load", "dll_LoadLevel"};
        expected.insert(f.exports.begin(), f.exports.end());
        // Equal sets fail on a missing name and on an extra one. The midas library, for example,
        // may show just five: the four dll_ functions and weapon_midas.
        EXPECT_EQ(symbols, expected);
    }
}

TEST(Contract, FourLibrariesInOneProcessKeepTheirOwnNames) {
    // RTLD_GLOBAL lets one library's symbols satisfy another's: module state
    // must still stay private to each.
    std::vector<std::unique_ptr<Library>> libs;
    // The `Library` objects stay in `libs` until the test ends, so the libraries share the process
    // through all the checks below.
    for (const PluginFacts& f : facts()) {
        libs.push_back(std::make_unique<Library>(path_of(f), RTLD_NOW | RTLD_GLOBAL));
        ASSERT_NE(libs.back()->handle, nullptr) << dlerror();
    }
    RecordingHost host;
    for (size_t i = 0; i < libs.size(); ++i) {
        // The host is shared, so the calls of the library before are cleared. The functions it
        // registered stay in `host.functions`, where the gives below look them up.
        host.clear_calls();
        libs[i]->get<DllLoadFunction>("dll_Load")(host.host());
        std::vector<std::string> registered;
        for (const auto& c : host.calls_named("host_RegisterFunction"))
            registered.push_back(c.args[0].s);
        EXPECT_EQ(registered, facts()[i].registered);
    }

    // Each give prints its own weapon's name.
    Entity* attacker = host.add_player("Alice");
    Entity* victim = host.add_player("Bob");
    host.clear_calls();
    // The order differs from the load order, and `at` throws if a name was never registered.
    for (const char* give : {"weapon_barrier", "weapon_midas", "weapon_crindle", "weapon_quarnel"})
        host.functions.at(give)(host.host(), attacker);
    std::vector<std::string> prints;
    for (const auto& c : host.calls_named("host_ClientPrint")) prints.push_back(c.args[2].s);
    EXPECT_THAT(prints, ElementsAre("You got the barrier!\n", "You got the midas!\n",
                                    "You got the crindle!\n", "You got a quarnel!\n"));

    // Each library draws from its own generator: the midas's first draw is 41
    // ("takes") even after the barrier drew; a shared one would give 18467 ("shoves").
    DeathPair pair{attacker, victim};
    host.clear_calls();
    for (const char* weapon : {"weapon_barrier", "weapon_midas"}) {
        // The item is in the attacker's inventory because of the give above.
        InventoryItem* item = host.find_item(attacker, weapon);
        ASSERT_NE(item, nullptr) << weapon;
        item->message(host.host(), item, "death_msg", &pair);
    }
    std::vector<std::string> texts;
    for (const auto& c : host.calls_named("host_BroadcastPrint")) texts.push_back(c.args[0].s);
    EXPECT_THAT(texts, ElementsAre("Bob takes Alice's barrier to the head.\n",
                                   "Bob takes Alice's midas to the head.\n"));
}

}  // namespace
