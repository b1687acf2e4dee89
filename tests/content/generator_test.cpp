// The generator itself: the same songs come out byte for byte on another run (with another
// number of workers than the build used), and the mastering limiter holds its ceiling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "content/music/Effects.h"
#include "tests/content/ContentFiles.h"

namespace {

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Generator, ARunOfTheSameSongsGivesTheSameBytesAsTheBuild) {
    const auto out = std::filesystem::temp_directory_path() / ("arrowfall-music-" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    // A short song and one with a spawn offset, on one worker where the build used several.
    const std::string command = std::string("\"") + ARROWFALL_GEN_MUSIC + "\" --jobs 1 --out \"" + out.string() +
                                "\" --only Tutorial --only \"Harbor Lights\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        const auto relative = std::filesystem::relative(entry.path(), out);
        SCOPED_TRACE(relative.string());
        const auto built = content_test::resourceRoot() / relative;
        ASSERT_TRUE(std::filesystem::is_regular_file(built));
        EXPECT_TRUE(readBytes(entry.path()) == readBytes(built)) << "differs from the build's copy";
        ++compared;
    }
    EXPECT_EQ(compared, 10) << "two songs, each one music file and four charts";
    std::filesystem::remove_all(out);
}

TEST(Generator, AnUnknownTitleFailsTheRun) {
    const std::string command = std::string("\"") + ARROWFALL_GEN_MUSIC +
                                "\" --out /nonexistent-never-written --only \"No Such Song\" > /dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
}

TEST(Limiter, KeepsEverySampleUnderTheCeilingAndLeavesQuietPassagesAlone) {
    struct Case {
        const char* name;
        std::vector<float> signal;
    };
    std::vector<float> burst(4000, 0.1f);
    for (std::size_t i = 2000; i < 2100; ++i) burst[i] = (i % 2 ? 1.8f : -1.8f);
    std::vector<float> spike(4000, 0.05f);
    spike[3000] = 4.0f;
    std::vector<float> sine(8000);
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = (i < 2000 ? 0.3f : 1.5f) * std::sin(0.05f * static_cast<float>(i));
    const std::vector<Case> cases{{"square burst", burst}, {"single spike", spike}, {"loud sine", sine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        content::music::Stereo audio(c.signal.size());
        audio.left = c.signal;
        audio.right = c.signal;
        content::music::limitPeaks(audio, 0.6f);
        EXPECT_LE(content::music::peakOf(audio), 0.6f + 1e-5f);
        // Well before any loud sample, nothing is touched.
        EXPECT_FLOAT_EQ(audio.left[10], c.signal[10]);
    }
    // Half a second after the burst the gain is back close to unity.
    content::music::Stereo audio(30000);
    for (std::size_t i = 0; i < audio.frames(); ++i) audio.left[i] = audio.right[i] = i == 100 ? 3.0f : 0.2f;
    content::music::limitPeaks(audio, 0.6f);
    EXPECT_NEAR(audio.left[25000], 0.2f, 0.002f);
}
