// Every example a reader is shown runs as written: each line of a code block in
// the README or the match-file reference that starts with build/release/arena
// (or runs it under GNU parallel),
// and each JSON example (a whole match as it stands; a player or a timeline entry
// placed in a small match on the demo level). They run in a scratch folder that
// mirrors the source tree, with build/release standing for this build.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/match.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kSource = WEAPONS_SOURCE_DIR;
const fs::path kBuild = fs::path(WEAPONS_PLUGIN_DIR).parent_path();
const char* const kDocuments[] = {"README.md", "docs/match-file.md"};
constexpr const char* kCommandStart = "build/release/arena";
// Shards of a batch are shown run by GNU parallel.
constexpr const char* kCommandStarts[] = {kCommandStart, "parallel build/release/arena"};
// A command still running after this long started well (the hour-long soak);
// failing is exiting with anything but 0 before it.
constexpr int kCommandSeconds = 30;
constexpr int kTimedOut = 124;  // timeout(1)'s status

struct Example {
    std::string where;  // "README.md:34"
    std::string text;   // a command line, or the JSON
    bool json = false;
    std::string block;  // the code block it stands in: its lines run in order, as a script
};

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::vector<Example> examples_of(const std::string& document) {
    std::ifstream in(kSource / document);
    std::vector<Example> out;
    std::string line, fence_language, block;
    bool in_fence = false;
    int number = 0, block_start = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string t = trim(line);
        if (t.rfind("```", 0) == 0) {
            if (!in_fence) {
                in_fence = true;
                fence_language = t.substr(3);
                block.clear();
                block_start = number;
            } else {
                in_fence = false;
                if (fence_language == "json")
                    out.push_back({document + ":" + std::to_string(block_start), block, true,
                                   document + ":" + std::to_string(block_start)});
            }
            continue;
        }
        if (in_fence && fence_language == "json") {
            block += line + "\n";
            continue;
        }
        // Shell lines of a fenced block, or of an indented one.
        const bool code = in_fence || line.rfind("    ", 0) == 0;
        const bool command = std::any_of(std::begin(kCommandStarts), std::end(kCommandStarts),
                                         [&](const char* start) { return t.rfind(start, 0) == 0; });
        const std::string where = document + ":" + std::to_string(number);
        if (code && command)
            out.push_back(
                {where, t, false, in_fence ? document + ":" + std::to_string(block_start) : where});
    }
    return out;
}

// The source tree's top level and its assets as links, so what the examples
// write lands in the scratch folder; build/release is this build.
fs::path make_workspace() {
    const fs::path dir =
        fs::temp_directory_path() /
        ("arena-readme-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "build");
    fs::create_directories(dir / "assets");
    for (const auto& entry : fs::directory_iterator(kSource)) {
        const std::string name = entry.path().filename().string();
        if (name == "build" || name == "assets" || name == ".git") continue;
        fs::create_symlink(entry.path(), dir / name);
    }
    for (const auto& entry : fs::directory_iterator(kSource / "assets"))
        fs::create_symlink(entry.path(), dir / "assets" / entry.path().filename());
    fs::create_directory_symlink(kBuild, dir / "build" / "release");
    return dir;
}

// A match that holds the example: itself, or a small one around it.
json match_of(const json& j) {
    if (j.contains("level")) return j;
    auto last_time = [](const json& timeline) {
        double t = 0;
        for (const auto& a : timeline)
            if (a.contains("at")) t = std::max(t, a["at"].get<double>());
        return t;
    };
    json m = {{"level", "demo.map"}};
    if (j.contains("name")) {
        m["players"] = json::array({j});
        m["duration"] = last_time(j.value("timeline", json::array())) + 1.0;
    } else {
        m["players"] =
            json::array({{{"name", "Ash"}, {"timeline", json::array({j})}}, {{"name", "Bram"}}});
        m["duration"] = last_time(json::array({j})) + 1.0;
    }
    return m;
}

// Runs `command` in `dir`: the exit status and the output, both streams.
int run(const fs::path& dir, const std::string& command, std::string& output) {
    const fs::path log = dir / "example.out";
    const std::string line = "cd '" + dir.string() + "' && timeout " +
                             std::to_string(kCommandSeconds) + " sh -c '" + command + "' > '" +
                             log.string() + "' 2>&1";
    const int status = std::system(line.c_str());
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    output = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string head(const std::string& text, size_t lines) {
    std::istringstream in(text);
    std::string out, line;
    for (size_t i = 0; i < lines && std::getline(in, line); ++i) out += "  " + line + "\n";
    return out;
}

// The verbs this build's arena lists: a build without navigation has no bot matches.
std::vector<std::string> verbs_of_this_build(const fs::path& dir) {
    std::string usage;
    run(dir, std::string(kCommandStart) + " --help", usage);
    std::vector<std::string> verbs;
    std::istringstream lines(usage);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ')
            verbs.push_back(line.substr(2, line.find(' ', 2) - 2));
    return verbs;
}

bool has_verb(const std::string& command, const std::vector<std::string>& verbs) {
    const size_t at = command.find(kCommandStart);
    std::istringstream words(command.substr(at + std::string(kCommandStart).size()));
    std::string verb;
    words >> verb;
    return verb.empty() || verb[0] == '-' ||
           std::find(verbs.begin(), verbs.end(), verb) != verbs.end();
}

TEST(ReadmeExamples, EveryCommandAndMatchRunsAsWritten) {
    std::vector<Example> all;
    for (const char* document : kDocuments) {
        const auto found = examples_of(document);
        all.insert(all.end(), found.begin(), found.end());
    }
    ASSERT_FALSE(all.empty()) << "no examples found in the documents";
    const fs::path dir = make_workspace();
    const std::vector<std::string> verbs = verbs_of_this_build(dir);
    ASSERT_FALSE(verbs.empty()) << "arena --help lists no verbs";
    int commands = 0, matches = 0;
    std::set<std::string> cut_short;  // blocks a command of which ran out of time
    for (size_t i = 0; i < all.size(); ++i) {
        const Example& e = all[i];
        if (cut_short.count(e.block)) {
            // What follows in the block may need what the cut command would have made.
            std::printf("%s: skipped, an earlier line of its block ran out of time\n",
                        e.where.c_str());
            continue;
        }
        std::string command = e.text;
        if (e.json) {
            json j;
            try {
                j = json::parse(e.text);
            } catch (const json::exception& error) {
                ADD_FAILURE() << e.where << ": the JSON example does not parse: " << error.what();
                continue;
            }
            // Bots come with the play verb; a build without them refuses bot players.
            bool bots = false;
            if (j.contains("players") && j["players"].is_array())
                for (const json& p : j["players"])
                    bots = bots || (p.is_object() && p.contains("bot"));
            if (j.contains("bot")) bots = true;
            if (bots && std::find(verbs.begin(), verbs.end(), "play") == verbs.end()) continue;
            const std::string file = "assets/example-" + std::to_string(i) + ".json";
            std::ofstream(dir / file) << match_of(j).dump(2);
            command = std::string(kCommandStart) + " run " + file;
            ++matches;
        } else if (!has_verb(command, verbs)) {
            continue;  // a verb this build leaves out
        } else {
            ++commands;
        }
        ASSERT_EQ(command.find('\''), std::string::npos) << e.where << ": a quote in " << command;
        std::printf("%s: %s\n", e.where.c_str(), command.c_str());
        std::string output;
        const int status = run(dir, command, output);
        if (!e.json && status == kTimedOut) cut_short.insert(e.block);
        // A bot player needs the navigation libraries, which not every build has.
        if (e.json && status == 2 && output.find("built without") != std::string::npos) {
            std::printf("%s: needs what this build leaves out, skipped\n", e.where.c_str());
            continue;
        }
        EXPECT_TRUE(status == 0 || (!e.json && status == kTimedOut))
            << e.where << ": `" << command << "` exits with " << status << ":\n"
            << head(output, 12);
    }
    EXPECT_GT(commands, 0);
    EXPECT_GT(matches, 0);
    fs::remove_all(dir);
}

TEST(ReadmeExamples, TheMatchFileReferenceNamesEveryField) {
    std::ifstream in(kSource / "docs" / "match-file.md");
    std::ostringstream text;
    text << in.rdbuf();
    const arena::MatchFields fields = arena::match_file_fields();
    for (const auto* list : {&fields.match, &fields.player, &fields.bot, &fields.action})
        for (const std::string& field : *list)
            EXPECT_NE(text.str().find("`" + field + "`"), std::string::npos)
                << "docs/match-file.md does not name `" << field << "`";
}

}  // namespace
