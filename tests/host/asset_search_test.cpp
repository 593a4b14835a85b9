// Where a run finds the view models' frame lists: the folders it is given,
// first first, and one warning for a model that none of them lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "loader/install_paths.h"
#include "loader_support.h"
#include "sim_fixture.h"

namespace {

using loader_testing::ScratchDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Index i runs from 0 until host_ModelFrameName returns false, so a model without a list gives an
// empty vector and needs no case of its own.
std::vector<std::string> frame_names(HostTable* h, Entity* e) {
    std::vector<std::string> names;
    char buffer[kFrameNameBufferSize];
    // Each name is copied into its own string here, because the next call writes over the same
    // buffer.
    for (int32_t i = 0; h->host_ModelFrameName(e->model_index, i, buffer); ++i)
        names.push_back(buffer);
    return names;
}

TEST(AssetSearch, TheFirstFolderWithAModelsListGivesAllOfItAndAModelWithNoneIsWarnedOnce) {
    ScratchDir mine;
    std::filesystem::create_directory(mine.path() / "models");
    // The temporary stream closes at the end of this statement, so the list is on disk before the
    // room looks for it. Its "# my own" line must not turn up among the names.
    std::ofstream(mine / "models/quarnel.mdl.frames") << "# my own\nready1\nshoot1\n";

    sim_test::Room room;
    room.sim.set_asset_dirs({mine.path().string(), arena::default_assets_dir()});
    HostTable* h = room.host();
    Entity* quarnel = h->host_SpawnEntity();
    Entity* crindle = h->host_SpawnEntity();
    Entity* unlisted = h->host_SpawnEntity();
    // The backslash is on purpose: this path has to find models/quarnel.mdl.frames just as a
    // forward slash does.
    h->host_SetModel(quarnel, "models\\quarnel.mdl");
    h->host_SetModel(crindle, "models/crindle.mdl");
    h->host_SetModel(unlisted, "models/lumet.mdl");

    EXPECT_THAT(frame_names(h, quarnel), ElementsAre("ready1", "shoot1"));
    EXPECT_FALSE(frame_names(h, crindle).empty()) << "the shipped list, not in the first folder";
    EXPECT_TRUE(frame_names(h, unlisted).empty());
    // The second question for the same model puts the warning at risk of being repeated.
    // ElementsAre with one matcher below then accepts exactly one warning, which also rules out
    // any for quarnel or crindle.
    EXPECT_TRUE(frame_names(h, unlisted).empty());
    EXPECT_THAT(room.log.warnings(),
                ElementsAre(HasSubstr("model \"models/lumet.mdl\" has no frame list "
                                      "(models/lumet.mdl.frames in " +
                                      mine.path().string() + ", ")));
}

// Folders given after a model's names were asked for: its names come from them.
TEST(AssetSearch, NewFoldersGiveTheirListsForAModelAskedForBefore) {
    ScratchDir mine;
    std::filesystem::create_directory(mine.path() / "models");
    std::ofstream(mine / "models/quarnel.mdl.frames") << "mine1\n";

    sim_test::Room room;
    HostTable* h = room.host();
    Entity* quarnel = h->host_SpawnEntity();
    h->host_SetModel(quarnel, "models/quarnel.mdl");
    // The shipped names have to be asked for before the folders change; otherwise nothing from an
    // earlier lookup could linger and the case would prove nothing.
    const std::vector<std::string> shipped = frame_names(h, quarnel);
    ASSERT_GT(shipped.size(), 1u) << "the shipped list";
    room.sim.set_asset_dirs({mine.path().string()});
    EXPECT_THAT(frame_names(h, quarnel), ElementsAre("mine1"));
    room.sim.set_asset_dirs({arena::default_assets_dir()});
    EXPECT_EQ(frame_names(h, quarnel), shipped);
}

TEST(AssetSearch, TheOptionThenTheLevelsFolderThenArenasOwn) {
    const std::string own = arena::default_assets_dir();
    // An empty option adds no entry, so two folders come back rather than three. A level path
    // without a folder, as in the next case, gives "." for its place.
    EXPECT_THAT(arena::asset_search("", "maps/duel.map"), ElementsAre("maps", own));
    EXPECT_THAT(arena::asset_search("mine", "duel.map"), ElementsAre("mine", ".", own));
    EXPECT_TRUE(std::ifstream(own + "/models/quarnel.mdl.frames").good()) << own;
}

}  // namespace
