/*
 * Runs the plug-in loader on real shared libraries: the built ones, deliberately broken fixtures,
 * and copies laid out in scratch folders. Paths go into load_plugins or load_and_register, and the
 * tests compare the plug-ins and the error lines that come back, order included. Handles and
 * function pointers taken from a result are used only before the list goes to unload_plugins,
 * since they point into the mapped libraries.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "built_plugins.h"
#include "loader/plugin_loader.h"
#include "loader/registration.h"
#include "loader_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace loader_testing;
namespace fs = std::filesystem;

// Keeps the load order, so a comparison with the result checks the order as well as the set of
// files.
std::vector<std::string> files_of(const std::vector<arena::Plugin>& plugins) {
    std::vector<std::string> out;
    for (const auto& p : plugins) out.push_back(p.file);
    return out;
}

// kBuiltPluginFiles has to name every plug-in in the folder in sorted order, because the
// comparison is exact. A plug-in added to the build but not to that list fails here.
TEST(Loader, LoadsEveryBuiltPluginOfAFolderInNameOrder) {
    arena::LoadResult r = arena::load_plugins({WEAPONS_PLUGIN_DIR});
    EXPECT_THAT(r.errors, ElementsAre());
    EXPECT_EQ(files_of(r.plugins), kBuiltPluginFiles);
    for (const arena::Plugin& p : r.plugins) {
        // The pointers are checked with ASSERT because the next line calls through one of them.
        ASSERT_TRUE(p.version && p.query && p.load && p.load_level) << p.file;
        EXPECT_EQ(p.version(), 744) << p.file;
    }
    arena::unload_plugins(r.plugins);
    EXPECT_TRUE(r.plugins.empty());
}

// Each broken library gets its own line, and the good one after them still loads.
TEST(Loader, ReportsEachBrokenLibraryAndLoadsTheRest) {
    ScratchDir dir;
    write_file(dir / "notes.so", "this is not a library\n");
    // The four bad arguments come first, so errors[i] belongs to args[i] below. The good library
    // is last to show that earlier failures do not end the loading.
    const std::vector<std::string> args = {dir / "absent.so", dir / "notes.so",
                                           fixture("lacks_export.so"), fixture("bad_version.so"),
                                           plugin("crindle.so")};
    arena::LoadResult r = arena::load_plugins(args);
    EXPECT_THAT(files_of(r.plugins), ElementsAre("crindle.so"));
    ASSERT_EQ(r.errors.size(), 4u);
    EXPECT_EQ(r.errors[0], args[0] + ": no such file");
    EXPECT_THAT(r.errors[1], StartsWith(args[1] + ": does not load: "));
    // The search starts at 1 to step over the path that opens the message. A later hit would mean
    // that the dynamic linker's own text, which often starts with the path, was appended whole.
    EXPECT_EQ(r.errors[1].find(args[1], 1), std::string::npos) << "path said twice";
    EXPECT_EQ(r.errors[2], args[2] + ": lacks the export dll_LoadLevel");
    EXPECT_EQ(r.errors[3], args[3] + ": answers interface version 743, expected 744");
    arena::unload_plugins(r.plugins);
}

TEST(Loader, AFolderTakesOnlyItsSoFilesAndReportsTheBrokenOnes) {
    ScratchDir dir;
    // Enough files that the folder's own order is unlikely to be the sorted one.
    for (const char* file : {"zelphine.so", "quarnel.so", "orvanta.so", "crindle.so"}) {
        fs::copy_file(plugin(file), dir / file);
    }
    // This name sorts before the good ones, so a failure at the head of the folder must not stop
    // the rest.
    fs::copy_file(fixture("bad_version.so"), dir / "a_old.so");
    write_file(dir / "readme.txt", "not a plug-in");
    // A folder whose name ends in .so must be neither loaded nor reported; the error list below
    // has room for a_old.so alone.
    fs::create_directory(dir / "sub.so");

    arena::LoadResult r = arena::load_plugins({dir.path().string()});
    EXPECT_THAT(files_of(r.plugins),
                ElementsAre("crindle.so", "orvanta.so", "quarnel.so", "zelphine.so"));
    EXPECT_THAT(r.errors,
                ElementsAre((dir / "a_old.so") + ": answers interface version 743, expected 744"));
    arena::unload_plugins(r.plugins);

    ScratchDir empty;
    EXPECT_THAT(arena::load_plugins({empty.path().string()}).errors,
                ElementsAre(empty.path().string() + ": no plug-ins (*.so) in this folder"));
}

// A bare file name must mean the file here, not a search of the library path.
TEST(Loader, ABareFileNameOpensTheFileInTheCurrentFolder) {
    // The current folder belongs to the whole process. It is put back before the first check, so a
    // failed ASSERT cannot leave later tests running in the plug-in folder.
    const fs::path before = fs::current_path();
    fs::current_path(WEAPONS_PLUGIN_DIR);
    arena::LoadResult r = arena::load_plugins({"orvanta.so"});
    fs::current_path(before);
    EXPECT_THAT(r.errors, ElementsAre());
    ASSERT_EQ(r.plugins.size(), 1u);
    // dlopen takes a name with a slash as a path and searches for one without, hence the added
    // "./".
    EXPECT_EQ(r.plugins[0].path, "./orvanta.so");
    arena::unload_plugins(r.plugins);
}

TEST(Loader, FindsEachSpawnExportInTheLibraryThatDefinesIt) {
    arena::LoadResult r = arena::load_plugins({WEAPONS_PLUGIN_DIR});
    ASSERT_EQ(r.plugins.size(), kBuiltPluginFiles.size());
    // Finds the expected address without find_spawn, by asking the handle of the one named file.
    auto own = [&](const std::string& file, const char* name) {
        for (const auto& p : r.plugins) {
            if (p.file == file) return reinterpret_cast<SpawnFunction>(dlsym(p.handle, name));
        }
        return SpawnFunction{nullptr};
    };
    const struct {
        const char* classname;
        const char* file;
    } found[] = {{"weapon_quarnel", "quarnel.so"},  {"ammo_pulse", "quarnel.so"},
                 {"ammo_cordite", "quarnel.so"},    {"weapon_midas", "orvanta.so"},
                 {"weapon_barrier", "zelphine.so"}, {"weapon_crindle", "crindle.so"}};
    for (const auto& c : found) {
        SCOPED_TRACE(c.classname);
        // Without this check, a symbol missing from its library could give null on both sides and
        // the comparison would pass.
        ASSERT_NE(own(c.file, c.classname), nullptr);
        EXPECT_EQ(arena::find_spawn(r.plugins, c.classname), own(c.file, c.classname));
    }
    // dlsym on a handle also answers from the C library; those are no spawn exports.
    for (const char* none : {"info_player_start", "malloc", "exit", "dll_Load", ""}) {
        EXPECT_EQ(arena::find_spawn(r.plugins, none), nullptr) << none;
    }
    arena::unload_plugins(r.plugins);
}

TEST(Registration, CapturesWhatLoadAndLevelStartHandTheHost) {
    arena::RegisteredPlugins loaded =
        arena::load_and_register({plugin("quarnel.so"), plugin("orvanta.so")});
    ASSERT_EQ(loaded.registrations.size(), 2u);

    // Registrations follow the argument order and run parallel to plugins, so index 0 is
    // quarnel.so in both.
    const arena::Registration& q = loaded.registrations[0];
    EXPECT_EQ(q.load_result, 744);
    EXPECT_EQ(q.definitions, loaded.plugins[0].query());
    ASSERT_EQ(q.functions.size(), 2u);
    EXPECT_EQ(q.functions[0].name, "select_quarnel");
    EXPECT_EQ(q.functions[1].name, "weapon_quarnel");
    EXPECT_NE(q.functions[0].function, nullptr);
    ASSERT_EQ(q.icons.size(), 3u);
    const char* icon_classes[] = {"weapon_quarnel", "ammo_pulse", "ammo_cordite"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(q.icons[i].classname, icon_classes[i]);
        EXPECT_EQ(q.icons[i].model, "models\\quarnel.mdl");
        ASSERT_NE(q.icons[i].icon, nullptr);
        EXPECT_EQ(q.icons[i].icon->width, 48);
    }
    ASSERT_EQ(q.sounds.size(), 12u);
    EXPECT_EQ(q.sounds.front(), "weapons\\quarnel\\pulsefire2.wav");
    EXPECT_EQ(q.sounds.back(), "shared\\bloop4.wav");
    EXPECT_THAT(q.models, ElementsAre("models\\grenade.mdl", "models\\quarnel.mdl"));

    const arena::Registration& o = loaded.registrations[1];
    EXPECT_EQ(o.functions.size(), 2u);
    EXPECT_EQ(o.icons.size(), 1u);
    // Paths are captured as the plug-in wrote them: forward slashes here, backslashes in
    // quarnel.so above.
    EXPECT_THAT(o.sounds, ElementsAre("weapons/midastouch.wav"));
    EXPECT_THAT(o.models, ElementsAre("models/midasglove.mdl"));
    EXPECT_TRUE(o.console.empty());
}

}  // namespace
