// The generated pictures: every file the manifest lists exists in resources/ and decodes as a
// PNG of the listed size, nothing unlisted is generated, every sprite sheet's atlas stays
// inside its image, the catalogue's weeks and character keys all have their pictures, and two
// runs of the generator write the same bytes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>
#include <string>

#include "state/Catalogue.h"
#include "tests/content/ContentFiles.h"

namespace {

namespace fs = std::filesystem;

struct Size {
    int width = 0, height = 0;
};

// The "Art" section of content/MANIFEST.md: "| path | WxH | what |" rows.
std::map<std::string, Size> ArtManifest() {
    // The manifest comes from the source tree, while the pictures are looked up beside the test
    // binary. A file that does not open leaves the map empty.
    std::ifstream in(fs::path(ARROWFALL_SOURCE_DIR) / "content" / "MANIFEST.md");
    std::map<std::string, Size> rows;
    // The path is matched lazily, so the spaces before the closing bar stay out of it: "| a/b.png
    // | 768x1366 |" gives "a/b.png", "768" and "1366". Heading and dash rows fail to match because
    // their second cell is not digits, an x and digits.
    const std::regex row(R"(^\|\s*([^|]+?)\s*\|\s*(\d+)x(\d+)\s*\|)");
    bool inArt = false;
    for (std::string line; std::getline(in, line);) {
        // Each "## " heading sets the flag afresh, so the section ends at the next one. A "### "
        // heading does not begin with "## " and leaves the flag as it was.
        if (line.rfind("## ", 0) == 0) inArt = line == "## Art";
        std::smatch m;
        if (inArt && std::regex_search(line, m, row)) rows[m[1]] = {std::stoi(m[2]), std::stoi(m[3])};
    }
    return rows;
}

std::optional<Size> DecodePng(const fs::path& file) {
    // Cairo returns a surface object even when the file is missing or is no PNG, so the failure
    // shows only in its status, and the surface is destroyed on both paths.
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    std::optional<Size> out;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
        out = Size{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
    cairo_surface_destroy(s);
    return out;
}

nlohmann::json ReadAtlas(const fs::path& file) {
    std::ifstream in(file);
    // With exceptions off, a missing or malformed file yields a discarded value instead of a
    // throw. It is not an object, which is what the callers test for.
    return nlohmann::json::parse(in, nullptr, false);
}

// Anything that is not a usable atlas gives an empty set, so a caller's lookups fail as ordinary
// expectations. Repeated names collapse here, which is why the uniqueness test walks the sprites
// itself.
std::set<std::string> SpriteNames(const nlohmann::json& atlas) {
    std::set<std::string> names;
    if (atlas.is_object() && atlas.contains("sprites"))
        for (const auto& s : atlas["sprites"]) names.insert(s.value("name", ""));
    return names;
}

std::set<std::string> CharacterKeys() {
    // A set, so a character that appears in several songs is checked once.
    std::set<std::string> keys;
    for (const auto& week : state::catalogue::kWeeks)
        for (int s = 0; s < week.songCount; ++s) keys.emplace(week.songs[s].character);
    return keys;
}

// Every art file under a root: PNGs and atlases, relative paths.
std::set<std::string> ArtFiles(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        // The whole name is needed for the atlases: extension() of "iconGrid.atlas.json" is only
        // ".json", which would let other JSON files in.
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".png" || name.ends_with(".atlas.json"))
            files.insert(fs::relative(e.path(), root).generic_string());
    }
    return files;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ArtResources, EveryManifestPictureExistsAndDecodesAtItsListedSize) {
    const auto manifest = ArtManifest();
    // An empty manifest would let the loop below pass without checking a single picture.
    ASSERT_FALSE(manifest.empty()) << "no Art rows in content/MANIFEST.md";
    const fs::path root = content_test::resourceRoot();
    for (const auto& [path, size] : manifest) {
        SCOPED_TRACE(path);
        auto decoded = DecodePng(root / path);
        ASSERT_TRUE(decoded) << "missing or not a PNG";
        EXPECT_EQ(decoded->width, size.width);
        EXPECT_EQ(decoded->height, size.height);
    }
}

// The reverse direction of the test above, from disk to manifest. Atlases are skipped here; the
// next test ties each one to a picture.
TEST(ArtResources, NothingGeneratedIsMissingFromTheManifest) {
    const auto manifest = ArtManifest();
    for (const std::string& file : ArtFiles(content_test::resourceRoot())) {
        if (!file.ends_with(".png")) continue;
        EXPECT_TRUE(manifest.contains(file)) << file << " is generated but not in content/MANIFEST.md";
    }
}

TEST(ArtResources, EveryAtlasNamesUniqueSpritesInsideItsImage) {
    const fs::path root = content_test::resourceRoot();
    int atlases = 0;
    for (const std::string& file : ArtFiles(root)) {
        if (!file.ends_with(".atlas.json")) continue;
        ++atlases;
        SCOPED_TRACE(file);
        // The picture shares the atlas's stem: "iconGrid.atlas.json" has 19 characters, less the
        // 11 of the suffix leaves "iconGrid", giving "iconGrid.png".
        const std::string image = file.substr(0, file.size() - std::string(".atlas.json").size()) + ".png";
        auto size = DecodePng(root / image);
        ASSERT_TRUE(size) << "atlas without its image " << image;
        const auto atlas = ReadAtlas(root / file);
        ASSERT_TRUE(atlas.is_object() && atlas.contains("sprites") && atlas["sprites"].is_array());
        ASSERT_FALSE(atlas["sprites"].empty());
        std::set<std::string> seen;
        for (const auto& s : atlas["sprites"]) {
            const std::string name = s.value("name", "");
            SCOPED_TRACE(name);
            EXPECT_FALSE(name.empty());
            EXPECT_TRUE(seen.insert(name).second) << "duplicate sprite name";
            // The defaults are chosen to fail: a missing x or y becomes -1 and a missing w or h
            // becomes 0, each outside the limits below.
            const int x = s.value("x", -1), y = s.value("y", -1), w = s.value("w", 0), h = s.value("h", 0);
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_GT(w, 0);
            EXPECT_GT(h, 0);
            // The right and bottom edges are exclusive, so a sprite at x 64 that is 64 wide just
            // fits an image 128 wide.
            EXPECT_LE(x + w, size->width);
            EXPECT_LE(y + h, size->height);
            for (const char* pivot : {"pivotX", "pivotY"}) {
                // This must stop the test, since reading an absent key from a const JSON object is
                // not allowed.
                ASSERT_TRUE(s.contains(pivot) && s[pivot].is_number());
                EXPECT_GE(s[pivot].get<double>(), -0.5);
                EXPECT_LE(s[pivot].get<double>(), 0.5);
            }
        }
    }
    // Without this count, a folder with no atlases would pass, as the loop would have nothing to
    // check.
    EXPECT_GT(atlases, 0) << "no sprite sheets were generated";
}

TEST(ArtResources, TheCatalogueFindsEveryPictureItNames) {
    const fs::path root = content_test::resourceRoot();
    const auto icons = SpriteNames(ReadAtlas(root / "iconGrid.atlas.json"));
    ASSERT_TRUE(DecodePng(root / "iconGrid.png"));
    const std::set<std::string> poses{"idle_0",  "idle_1", "left_0", "left_1",   "down_0",   "down_1",    "up_0",
                                      "up_1",    "right_0", "right_1", "miss_0", "miss_1", "confirm_0", "confirm_1"};
    for (const std::string& key : CharacterKeys()) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(icons.contains(key + "_icon"));
        for (const char* figure : {"opponent", "player"}) {
            // A stem without extension, to which both the picture's and the atlas's endings are
            // added as text.
            const fs::path sheet = root / "Sprites/Characters" / key / figure;
            EXPECT_TRUE(DecodePng(sheet.string() + ".png")) << figure;
            const auto names = SpriteNames(ReadAtlas(sheet.string() + ".atlas.json"));
            for (const std::string& pose : poses) EXPECT_TRUE(names.contains(pose)) << figure << " lacks " << pose;
        }
    }
    for (size_t w = 0; w < state::catalogue::kWeeks.size(); ++w) {
        SCOPED_TRACE(state::catalogue::kWeeks[w].title);
        // Pictures are numbered by the week's index in the catalogue, so the first is week_0.
        auto bg = DecodePng(root / ("Sprites/Backgrounds/week_" + std::to_string(w) + ".png"));
        ASSERT_TRUE(bg);
        EXPECT_EQ(bg->width, 768);
        EXPECT_EQ(bg->height, 1366);
        EXPECT_TRUE(DecodePng(root / ("Sprites/Discs/week_" + std::to_string(w) + ".png")));
    }
}

// The start screen shows these instead of decoding the whole sheets; they must be the very
// frame the sheet holds, pixel for pixel, placed by the same pivot.
TEST(ArtResources, TheStartScreensStandingFiguresAreTheirSheetsIdleFrame) {
    const fs::path root = content_test::resourceRoot() / "Sprites/Characters/boss";
    for (const char* figure : {"opponent", "player"}) {
        SCOPED_TRACE(figure);
        // Finds the first sprite called idle_0. A null value comes back when there is none, and
        // the object check below then fails.
        const auto idleEntry = [](const fs::path& file) {
            const nlohmann::json atlas = ReadAtlas(file);
            if (atlas.is_object() && atlas.contains("sprites"))
                for (const auto& s : atlas["sprites"])
                    if (s.value("name", "") == "idle_0") return s;
            return nlohmann::json{};
        };
        const nlohmann::json alone = idleEntry(root / (std::string(figure) + "_idle.atlas.json"));
        const nlohmann::json inSheet = idleEntry(root / (std::string(figure) + ".atlas.json"));
        ASSERT_TRUE(alone.is_object() && inSheet.is_object());
        // x and y are left out of the comparison because the frame's place in its own picture need
        // not be its place in the sheet.
        for (const char* field : {"w", "h", "pivotX", "pivotY"}) EXPECT_EQ(alone[field], inSheet[field]) << field;

        cairo_surface_t* frame = cairo_image_surface_create_from_png((root / (std::string(figure) + "_idle.png")).c_str());
        cairo_surface_t* sheet = cairo_image_surface_create_from_png((root / (std::string(figure) + ".png")).c_str());
        ASSERT_EQ(cairo_surface_status(frame), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(sheet), CAIRO_STATUS_SUCCESS);
        const int w = inSheet["w"], h = inSheet["h"], x0 = inSheet["x"], y0 = inSheet["y"];
        // The sizes must agree before the loop, which walks the lone picture by the sheet entry's
        // width and height.
        ASSERT_EQ(cairo_image_surface_get_width(frame), w);
        ASSERT_EQ(cairo_image_surface_get_height(frame), h);
        // Differences are counted and reported once, rather than with one failure for each pixel.
        int differing = 0;
        for (int y = 0; y < h; ++y) {
            const auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(frame) +
                                                                   y * cairo_image_surface_get_stride(frame));
            // The stride is in bytes, so the row is found on the byte pointer before the cast,
            // while x0 is added after it and counts whole 32-bit pixels. With y0 at 10 and y at 2,
            // this reads row 12 of the sheet from column x0.
            const auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(sheet) +
                                                                   (y0 + y) * cairo_image_surface_get_stride(sheet)) + x0;
            for (int x = 0; x < w; ++x) differing += a[x] != b[x];
        }
        EXPECT_EQ(differing, 0);
        cairo_surface_destroy(frame);
        cairo_surface_destroy(sheet);
    }
}

// The play screen's health bar and score line fill the rows down to 204 of the view's top; the
// tutorial's card stays below them so a first play sees its combo, misses and score.
TEST(ArtResources, TheTutorialCardLeavesTheHealthBarAndScoreLineRowsClear) {
    cairo_surface_t* card = cairo_image_surface_create_from_png((content_test::resourceRoot() / "Sprites/Tutorial/overlay.png").c_str());
    ASSERT_EQ(cairo_surface_status(card), CAIRO_STATUS_SUCCESS);
    int covered = 0;
    // Row 204 itself is included, so 205 rows must be clear.
    for (int y = 0; y <= 204; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(card) +
                                                                 y * cairo_image_surface_get_stride(card));
        // The top byte of an ARGB32 pixel is its alpha, so even a faintly visible pixel counts as
        // covered.
        for (int x = 0; x < cairo_image_surface_get_width(card); ++x) covered += (row[x] >> 24) != 0;
    }
    EXPECT_EQ(covered, 0) << "pixels of the card over the score line";
    cairo_surface_destroy(card);
}

TEST(ArtResources, TwoRunsOfTheGeneratorWriteIdenticalBytes) {
    // The process id keeps test processes running at the same time out of each other's folders;
    // the removal below clears what an earlier process with the same id may have left.
    const fs::path base = fs::temp_directory_path() / ("arrowfall-art-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const fs::path a = base / "a", b = base / "b";
    for (const fs::path& dir : {a, b}) {
        // The quotes keep paths with spaces whole. Only standard output is dropped, so the
        // generator's error messages still show.
        const std::string command = std::string("\"") + ARROWFALL_GEN_ART + "\" --out \"" + dir.string() + "\" > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const auto filesA = ArtFiles(a), filesB = ArtFiles(b);
    EXPECT_EQ(filesA, filesB);
    // Two runs that wrote nothing would also compare equal.
    EXPECT_FALSE(filesA.empty());
    for (const std::string& file : filesA) {
        // A file absent from the second run has already failed the set comparison above, so it is
        // not reported again.
        if (!filesB.contains(file)) continue;
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not the
        // contents of both files.
        EXPECT_TRUE(Bytes(a / file) == Bytes(b / file)) << file << " differs between two runs";
    }
    fs::remove_all(base);
}

}  // namespace
