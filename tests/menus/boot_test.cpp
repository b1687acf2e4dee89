// `arrowfall` itself, run headless as a support person would: a first launch through the start
// screen into the tutorial, a run length on the simulated clock, and the flags it refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "MenusFixture.h"
#include "engine/Preferences.h"

namespace {

int RunGame(const std::string& arguments) {
    const std::string command = std::string(ARROWFALL_BINARY) + " " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Stored(const std::filesystem::path& folder, const std::string& key) {
    const auto entries = engine::Preferences::ReadEntries(folder / "prefs.sqlite3");
    if (!entries) return -1;
    for (const auto& e : *entries)
        if (e.key == key) return std::get<int>(e.value);
    return 0;
}

int CountLines(const std::filesystem::path& file, const std::string& needle) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(needle) != std::string::npos;
    return count;
}

TEST(Boot, AHeadlessFirstLaunchReportsTheInstallAndPlaysTheTutorialThenEndsOnTime) {
    const auto folder = menus_test::FreshFolder("menus-boot");
    const std::string dir = "--data-dir '" + folder.string() + "'";
    // Readiness, 4 s of start screen, the countdown and the whole tutorial song.
    EXPECT_EQ(RunGame("--headless " + dir + " --autoplay perfect --quit-after 120"), 0);
    EXPECT_EQ(Stored(folder, "install"), 1);
    EXPECT_EQ(Stored(folder, "Tutorial"), 1);
    EXPECT_GT(Stored(folder, "Tutorial-Score"), 0);
    EXPECT_EQ(CountLines(folder / "analytics.jsonl", "\"install_custom\""), 1);

    // A second launch reports no install.
    EXPECT_EQ(RunGame("--headless " + dir + " --quit-after 6"), 0);
    EXPECT_EQ(CountLines(folder / "analytics.jsonl", "\"install_custom\""), 1);
    std::filesystem::remove_all(folder);
}

TEST(Boot, FlagsThatCannotWorkEndTheRunWithAnError) {
    const auto folder = menus_test::FreshFolder("menus-boot-flags");
    const std::string dir = "--data-dir '" + folder.string() + "'";
    for (const char* flags : {"--headless --autoplay sometimes --quit-after 1", "--autoplay perfect --quit-after 1",
                              "--headless --set windowWidth=wide --quit-after 1"})
        EXPECT_EQ(RunGame(std::string(flags) + " " + dir), 1) << flags;
    std::filesystem::remove_all(folder);
}

}  // namespace
