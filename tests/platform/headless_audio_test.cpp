#include "platform/headless/HeadlessAudio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/support/CraftedOgg.h"
#include "tests/support/OggVorbis.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wav.h"

namespace fs = std::filesystem;
using platform::headless::HeadlessAudio;

namespace {

class AudioFiles : public ::testing::Test {
protected:
    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before the path is handed to LoadClip.
    fs::path Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return folder_ / name;
    }

    // Appends the low `bytes` bytes of `value`, lowest first, the byte order RIFF uses: Put(out,
    // 5, 4) adds 05 00 00 00. `bytes` must not exceed 4, as a shift by 32 or more is undefined
    // here.
    static void Put(std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }

    // A PCM WAV of `frames` silent frames; `extra` is spliced between "fmt " and "data".
    static std::string Wav(int rate, int channels, std::uint32_t frames, const std::string& extra = "",
                           std::uint32_t declaredData = 0) {
        return test_support::PcmWav(rate, channels, frames, nullptr, {extra, declaredData});
    }

    static std::string ReadAll(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Encodes `frames` frames of quiet noise at `rate` as Ogg Vorbis.
    fs::path Ogg(const std::string& name, long rate, long frames) {
        // A fixed seed gives the same samples on each run. They lie between 0 and 0.0199.
        std::minstd_rand noise(1);
        const std::string bytes = test_support::EncodeOggVorbis(
            1, rate, frames, 0.1f, [&](int, long) { return static_cast<float>(noise() % 200) / 10000.0f; });
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_FALSE(bytes.empty());
        return Write(name, bytes);
    }

    test_support::TempFolder folder_{"arrowfall-audio"};
};

}  // namespace

TEST_F(AudioFiles, ClipLengthsComeFromTheFilesHeaders) {
    std::string listChunk = "LIST";
    Put(listChunk, 5, 4);
    listChunk += "abcde";
    listChunk.push_back('\0');   // odd chunk sizes are padded to even
    struct Case {
        const char* what;
        fs::path file;
        double seconds;
    } cases[] = {
        {"a mono WAV", Write("mono.wav", Wav(8000, 1, 12000)), 1.5},
        {"a stereo WAV", Write("stereo.wav", Wav(44100, 2, 22050)), 0.5},
        {"a WAV with a chunk before its data", Write("list.wav", Wav(8000, 1, 4000, listChunk)), 0.5},
        {"a WAV whose data size runs past the end", Write("cut.wav", Wav(8000, 1, 8000, "", 0xffffffffu)), 1.0},
        // Uncompressed samples last as long as their frames, whatever byte rate the header states.
        {"a WAV whose byte rate claims 1", Write("slow.wav", Wav(8000, 1, 8000).replace(28, 4, std::string("\1\0\0\0", 4))), 1.0},
        {"an Ogg Vorbis clip", Ogg("tone.ogg", 22050, 66150), 3.0},
    };
    HeadlessAudio audio;
    for (const Case& c : cases) {
        const engine::ClipHandle clip = audio.LoadClip(c.file);
        ASSERT_TRUE(clip) << c.what;
        EXPECT_NEAR(audio.ClipLength(clip), c.seconds, 1e-9) << c.what;
    }
}

// A last page claiming 2^40 samples (some 290 days in a few kilobytes) is held to what the
// file's size can hold: every packet is at least a byte.
TEST_F(AudioFiles, AnOggLengthIsBoundedByWhatItsBytesCanHold) {
    const fs::path honest = Ogg("honest.ogg", 22050, 22050);
    const std::string crafted = test_support::WithLastGranule(ReadAll(honest), std::uint64_t{1} << 40);
    ASSERT_FALSE(crafted.empty());
    HeadlessAudio audio;
    const engine::ClipHandle clip = audio.LoadClip(Write("months.ogg", crafted));
    ASSERT_TRUE(clip);
    EXPECT_LT(audio.ClipLength(clip), static_cast<double>(fs::file_size(honest)) * 4096 / 22050);
    EXPECT_NEAR(audio.ClipLength(audio.LoadClip(honest)), 1.0, 1e-9);
}

TEST_F(AudioFiles, UnreadableClipsGiveAnInvalidHandle) {
    const fs::path files[] = {
        folder_ / "missing.ogg",
        Write("empty.wav", ""),
        Write("text.ogg", "just some text, not audio"),
        Write("broken.ogg", "OggS but nothing after the magic"),
        Write("noformat.wav", std::string("RIFF\x04\0\0\0WAVEdata\0\0\0\0", 20)),
        Write("fmt-zero.wav", Wav(0, 1, 8000)),
    };
    HeadlessAudio audio;
    for (const fs::path& file : files) {
        const engine::ClipHandle clip = audio.LoadClip(file);
        EXPECT_FALSE(clip) << file;
        EXPECT_EQ(audio.ClipLength(clip), 0) << file;
        EXPECT_FALSE(audio.Play(clip, false, 1)) << file;
    }
}

// A clip swapped for a FIFO (nothing ever writes to it) is refused at once instead of holding
// the frame until a writer comes.
TEST_F(AudioFiles, AFifoIsRefusedWithoutWaiting) {
    const fs::path fifo = folder_ / "music.ogg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [&] {
        HeadlessAudio audio;
        return static_cast<bool>(audio.LoadClip(fifo));
    });
    const bool answered = load.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered) std::ofstream{fifo};   // a writer that goes at once lets the stuck open end
    ASSERT_TRUE(answered) << "the load waited on the FIFO";
    EXPECT_FALSE(load.get());
}

TEST_F(AudioFiles, APositionFollowsFedTimeThroughPauseAndEndsAtTheClipsEnd) {
    HeadlessAudio audio;
    const auto clip = audio.LoadClip(Write("two.wav", Wav(8000, 1, 16000)));   // 2 s
    const auto voice = audio.Play(clip, false, 0.5f);
    ASSERT_TRUE(audio.IsPlaying(voice));
    audio.Advance(0.75);
    EXPECT_DOUBLE_EQ(audio.Position(voice), 0.75);

    audio.Pause(voice);
    // Longer than the 1.25 s left in the clip, so a voice that ignored the pause would have ended
    // by now.
    audio.Advance(10);
    EXPECT_FALSE(audio.IsPlaying(voice));
    EXPECT_TRUE(audio.IsPaused(voice));
    EXPECT_DOUBLE_EQ(audio.Position(voice), 0.75) << "a paused voice keeps its place";

    audio.Resume(voice);
    EXPECT_TRUE(audio.IsPlaying(voice));
    audio.Advance(1.0);
    EXPECT_DOUBLE_EQ(audio.Position(voice), 1.75) << "resumed where it was paused";

    // 1.75 + 0.5 = 2.25 s passes the end of the 2 s clip, so the voice must be released, not held
    // at its last position.
    audio.Advance(0.5);
    EXPECT_FALSE(audio.IsPlaying(voice)) << "ended at 2 s";
    EXPECT_EQ(audio.Position(voice), 0) << "an ended voice reads as stale";
    EXPECT_EQ(audio.ActiveVoiceCount(), 0);
}

TEST_F(AudioFiles, LoopsWrapOneShotsOverlapAndStaleHandlesStayStale) {
    HeadlessAudio audio;
    const auto clip = audio.LoadClip(Write("one.wav", Wav(8000, 1, 8000)));   // 1 s
    const auto looping = audio.Play(clip, true, 1);
    audio.Advance(2.25);
    EXPECT_TRUE(audio.IsPlaying(looping));
    // 2.25 s into a 1 s loop is two full laps and 0.25 s.
    EXPECT_NEAR(audio.Position(looping), 0.25, 1e-12);

    const auto first = audio.Play(clip, false, 1);
    audio.Advance(0.5);
    // Starts 0.5 s after the first voice on the same clip, so after another 0.25 s the two stand
    // at 0.75 and 0.25: each voice keeps its own position.
    const auto second = audio.Play(clip, false, 0.3f);
    audio.Advance(0.25);
    EXPECT_DOUBLE_EQ(audio.Position(first), 0.75);
    EXPECT_DOUBLE_EQ(audio.Position(second), 0.25);
    EXPECT_EQ(audio.ActiveVoiceCount(), 3);

    audio.Stop(first);
    EXPECT_FALSE(audio.IsPlaying(first));
    const auto reused = audio.Play(clip, false, 1);   // takes the stopped voice's slot
    // The index alone can't tell the two voices apart, so `first` has to be recognised as stale by
    // the rest of its handle.
    EXPECT_EQ(reused.index, first.index);
    // Three ways to be stale: a slot since reused, a default handle, and an index beyond the
    // voices started here.
    for (auto stale : {first, engine::VoiceHandle{}, engine::VoiceHandle{99, 1}}) {
        audio.Pause(stale);
        audio.Resume(stale);
        audio.SetVolume(stale, 0);
        audio.Stop(stale);
        EXPECT_FALSE(audio.IsPlaying(stale));
        EXPECT_FALSE(audio.IsPaused(stale));
        EXPECT_EQ(audio.Position(stale), 0);
    }
    EXPECT_TRUE(audio.IsPlaying(reused)) << "calls on a stale handle leave the new voice alone";
    EXPECT_EQ(audio.Volume(reused), 1);
    EXPECT_EQ(audio.Volume(second), 0.3f);

    audio.Resume(second);   // not paused: nothing changes
    audio.Advance(0.1);
    // 0.25 + 0.1: the Resume above neither restarted the voice nor moved it.
    EXPECT_DOUBLE_EQ(audio.Position(second), 0.35);
}

// A modelled card: 10 ms buffers (80 frames at 8 kHz) behind a 20 ms queue. What is heard is
// 30 ms behind what went in; nothing before the first buffer has gone through; a pause holds
// the end of what was mixed; a voice ends once its last samples are mixed.
TEST_F(AudioFiles, ACardHearsAVoiceABufferAndItsQueueLatePausesAtWhatItMixedAndEndsOnceAllIsMixed) {
    HeadlessAudio audio({.frequency = 8000, .bufferFrames = 80, .queueSeconds = 0.020});
    const auto clip = audio.LoadClip(Write("two.wav", Wav(8000, 1, 16000)));   // 2 s
    const auto voice = audio.Play(clip, false, 1);
    double now = 0;
    const auto at = [&](double time) {
        audio.Advance(time - now);
        now = time;
        return audio.Position(voice);
    };
    EXPECT_EQ(at(0.005), 0) << "its first buffer has not gone through";
    EXPECT_NEAR(at(0.035), 0.005, 1e-9);
    EXPECT_NEAR(at(0.5), 0.47, 1e-9);
    EXPECT_NEAR(at(0.505), 0.475, 1e-9);
    audio.Pause(voice);
    EXPECT_NEAR(audio.Position(voice), 0.48, 1e-9) << "paused: the end of what was mixed (the buffer of 0.50 s)";
    EXPECT_NEAR(at(1.505), 0.48, 1e-9);
    audio.Resume(voice);
    EXPECT_NEAR(at(1.509), 0.48, 1e-9) << "resumed: still there until the next callback mixes it";
    EXPECT_NEAR(at(1.515), 0.485, 1e-9);
    EXPECT_NEAR(at(2.985), 1.955, 1e-9);
    EXPECT_TRUE(audio.IsPlaying(voice));
    at(2.995);
    EXPECT_FALSE(audio.IsPlaying(voice)) << "its last buffer, of 2.99 s, was mixed";

    // A card whose clock runs 1% fast hears that much more of each second fed to it.
    HeadlessAudio fast({.frequency = 8000, .bufferFrames = 80, .clockRate = 1.01});
    const auto fastVoice = fast.Play(fast.LoadClip(Write("fast.wav", Wav(8000, 1, 16000))), false, 1);
    for (int i = 0; i < 100; ++i) fast.Advance(0.01);
    EXPECT_NEAR(fast.Position(fastVoice), 1.01 - 0.01, 1e-3);
}
