// The map of the code kept true: every quoted include of a source folder points to a folder
// its row of the table allows, which is a floor below it (or, for the few sideways pairs the
// table names, beside it). A new folder joins the table before its first file builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string folder;
    std::set<std::string> mayInclude;   // besides itself
};

// Highest first, as README "The code" and DESIGN.md draw them.
const std::vector<Layer> kLayers = {
    {"app", {"scenes", "menus", "songs", "gameplay", "ads", "telemetry", "state", "engine", "platform", "platform/headless",
             "platform/sdl", "platform/services", "platform/net", "platform/web"}},
    {"server", {"telemetry", "state", "engine", "platform/net"}},
    {"scenes", {"menus", "songs", "gameplay", "ads", "telemetry", "state", "engine", "platform/services"}},
    {"menus", {"songs", "gameplay", "ads", "telemetry", "state", "engine", "platform/services"}},
    {"songs", {"gameplay", "ads", "telemetry", "state", "engine"}},
    {"gameplay", {"ads", "telemetry", "state", "engine"}},
    {"ads", {"telemetry", "state", "engine", "platform/services"}},
    {"telemetry", {"state", "engine", "platform/services", "platform/net"}},
    // The generators rate the charts they write with the game's own chart rating, a pure function
    // of a note list (gameplay/ChartRating.h, its own library).
    {"content", {"state", "engine", "gameplay"}},
    {"state", {"engine"}},
    {"platform/headless", {"engine", "platform"}},
    {"platform/sdl", {"engine", "platform"}},
    {"platform/services", {"engine"}},
    {"platform/web", {"engine", "platform/net"}},
    {"platform/net", {}},
    {"platform", {"engine"}},   // the few files shared by the backends, at platform/'s top
    {"engine", {}},
};

// The layer a path inside the source tree belongs to: the longest folder of the table it lies
// in. A folder whose subfolders are layers of their own (platform/) holds only its own files.
const Layer* LayerOf(const std::string& path) {
    const Layer* best = nullptr;
    for (const Layer& layer : kLayers)
        if (path.starts_with(layer.folder + "/") && (!best || layer.folder.size() > best->folder.size())) best = &layer;
    if (!best) return nullptr;
    const bool parent = std::any_of(kLayers.begin(), kLayers.end(),
                                    [&](const Layer& other) { return other.folder.starts_with(best->folder + "/"); });
    if (parent && path.find('/', best->folder.size() + 1) != std::string::npos) return nullptr;
    return best;
}

// Every include of `root`'s source folders that its layer does not allow, as
// "file: includes X (layer Y may not)"; and every source file outside the table.
std::vector<std::string> Violations(const fs::path& root) {
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> found;
    std::set<std::string> topFolders;
    for (const Layer& layer : kLayers) topFolders.insert(layer.folder.substr(0, layer.folder.find('/')));
    for (const std::string& top : topFolders) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            const Layer* from = LayerOf(file);
            if (!from) {
                found.push_back(file + ": in no layer of the table");
                continue;
            }
            std::ifstream in(entry.path());
            std::string line;
            std::smatch match;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, match, include)) continue;
                const std::string target = match[1];
                const Layer* to = LayerOf(target);
                if (!to || to == from || from->mayInclude.contains(to->folder)) continue;   // a file beside it, or allowed
                found.push_back(file + ": includes " + target + " (" + from->folder + " may not include " + to->folder + ")");
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(Layers, EveryIncludeOfTheSourceTreePointsDownTheTable) {
    const std::vector<std::string> violations = Violations(ARROWFALL_SOURCE_DIR);
    std::string listed;
    for (const std::string& v : violations) listed += "\n  " + v;
    EXPECT_TRUE(violations.empty()) << violations.size() << " includes break the layers:" << listed;
}

TEST(Layers, AnUpwardASidewaysAndAnUnknownFolderAreEachFound) {
    test_support::TempFolder tree;
    Write(tree / "gameplay/Play.cpp", "#include \"gameplay/Play.h\"\n#include \"state/Signals.h\"\n#include <vector>\n");
    Write(tree / "gameplay/Play.h", "#pragma once\n  #  include \"menus/Loader.h\"   // up\n");
    Write(tree / "platform/sdl/Window.cpp", "#include \"platform/headless/Clock.h\"\n#include \"engine/Engine.h\"\n");
    Write(tree / "platform/web/Page.cpp", "#include \"platform/net/Client.h\"\n");
    Write(tree / "engine/Engine.h", "// #include \"state/Signals.h\" only a comment\n");
    Write(tree / "songs/import/Reader.cpp", "#include \"songs/import/Reader.h\"\n#include \"scenes/PlayScene.h\"\n");
    Write(tree / "platform/PngHeader.h", "#include \"engine/Resources.h\"\n");
    Write(tree / "platform/extra/Thing.cpp", "");
    const std::vector<std::string> expected = {
        "gameplay/Play.h: includes menus/Loader.h (gameplay may not include menus)",
        "platform/extra/Thing.cpp: in no layer of the table",
        "platform/sdl/Window.cpp: includes platform/headless/Clock.h (platform/sdl may not include platform/headless)",
        "songs/import/Reader.cpp: includes scenes/PlayScene.h (songs may not include scenes)",
    };
    EXPECT_EQ(Violations(tree.Path()), expected);
}

}  // namespace
