// The mixer backend on SDL's dummy and disk drivers, which consume samples on a real clock
// without speakers. The test taps the mixer's final output itself, so the play position is
// checked against samples the device really took, not against the backend's own counting.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "platform/sdl/SdlAudio.h"
#include "sdl_support.h"
#include "tests/support/CraftedOgg.h"
#include "tests/support/OggVorbis.h"
#include "tests/support/Wav.h"

namespace {

using platform::sdl::SdlAudio;
using namespace std::chrono_literals;

constexpr int kRate = 48000;

// When a wait for the device gives up: only there to end a test whose device never runs, and
// generous, so that a slow or loaded machine waits for the condition itself.
std::chrono::steady_clock::time_point GiveUpAt() { return std::chrono::steady_clock::now() + 60s; }
bool Before(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() < end; }

std::int16_t Square(int frame, int) { return (frame / 50) % 2 ? -6000 : 6000; }   // 480 Hz, loud from sample 0

// Everything the device took since the first buffer with sound in it, buffer by buffer.
struct DeviceTap {
    int frameBytes = 4;
    std::mutex mutex;
    bool started = false;
    std::int64_t frames = 0;
    struct Buffer {
        Uint64 counter;
        std::int64_t framesBefore, frames;
    };
    std::vector<Buffer> buffers;

    static void SDLCALL Listen(void* data, Uint8* stream, int length) {
        auto& tap = *static_cast<DeviceTap*>(data);
        const Uint64 now = SDL_GetPerformanceCounter();
        std::lock_guard lock(tap.mutex);
        if (!tap.started) {
            if (std::all_of(stream, stream + length, [](Uint8 byte) { return byte == 0; })) return;
            tap.started = true;
        }
        const std::int64_t frames = length / tap.frameBytes;
        tap.buffers.push_back({now, tap.frames, frames});
        tap.frames += frames;
    }
};

class SdlAudioDriver : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", GetParam(), 1);
        ::setenv("SDL_DISKAUDIOFILE", (folder_ / "device.raw").c_str(), 1);
        audio_ = SdlAudio::Create({});
        ASSERT_TRUE(audio_->IsOpen());
        ASSERT_EQ(audio_->DriverName(), GetParam());
        sdl_test::WriteWav(folder_ / "square.wav", 2 * kRate, kRate, 2, Square);
        clip_ = audio_->LoadClip(folder_ / "square.wav");
        ASSERT_TRUE(clip_);
    }
    void TearDown() override {
        audio_.reset();
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }

    sdl_test::ScratchFolder folder_;
    std::unique_ptr<SdlAudio> audio_;
    engine::ClipHandle clip_;
};

// Plays `clip` until the device has taken 0.6 s of it and two buffers more, reading the position
// all along, and checks every reading against what the device had taken by then, less one
// buffer. The play lasts as long as the device needs for that, however slowly a busy machine
// runs it, so that nothing here depends on how fast the device thread is given the processor.
void ExpectThePositionToFollowTheDevice(SdlAudio& audio, engine::ClipHandle clip) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    EXPECT_EQ(audio.Frequency(), rate);
    EXPECT_EQ(audio.BufferFrames(), platform::sdl::SdlAudioConfig::kDefaultBufferFrames);
    EXPECT_DOUBLE_EQ(audio.OutputLatency(), static_cast<double>(audio.BufferFrames()) / rate);

    DeviceTap tap;
    tap.frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    Mix_SetPostMix(DeviceTap::Listen, &tap);
    const engine::VoiceHandle voice = audio.Play(clip, false, 1);
    ASSERT_TRUE(audio.IsPlaying(voice));

    // A reading is taken between two moments; the position must be what was heard at some
    // instant between them (the reading thread may lose the processor while it asks).
    struct Reading {
        Uint64 before, after;
        double position;
    };
    std::vector<Reading> readings;
    const std::int64_t wanted = static_cast<std::int64_t>(0.6 * rate) + 2 * audio.BufferFrames();
    const Uint64 start = SDL_GetPerformanceCounter();
    const double counterRate = static_cast<double>(SDL_GetPerformanceFrequency());
    const auto deviceTook = [&] {
        std::lock_guard lock(tap.mutex);
        return tap.frames;
    };
    const auto read = [&] {
        const Uint64 before = SDL_GetPerformanceCounter();
        const double position = audio.Position(voice);
        const Uint64 after = SDL_GetPerformanceCounter();
        readings.push_back({before, after, position});
    };
    // The deadline only ends a test whose device never runs; it measures nothing.
    while (deviceTook() < wanted && (SDL_GetPerformanceCounter() - start) / counterRate < 60) {
        read();
        std::this_thread::sleep_for(1ms);
    }
    read();   // once the device has taken all that, so at least 0.6 s has been heard
    Mix_SetPostMix(nullptr, nullptr);   // waits out a callback in progress
    audio.Stop(voice);

    std::lock_guard lock(tap.mutex);
    ASSERT_GE(tap.frames, wanted) << "the device hardly ran";
    // What is heard at `counter`: the start of the newest buffer the device took, plus the time
    // since, but no further than that buffer reaches, less the buffer still ahead of it.
    const auto heardAt = [&](Uint64 counter) {
        auto newest = std::find_if(tap.buffers.rbegin(), tap.buffers.rend(),
                                   [&](const DeviceTap::Buffer& b) { return b.counter <= counter; });
        if (newest == tap.buffers.rend()) return 0.0;
        const double since = (counter - newest->counter) / counterRate * rate;
        const double taken = newest->framesBefore + std::min<double>(since, static_cast<double>(newest->frames));
        return std::min(std::max(taken - audio.BufferFrames(), 0.0) / rate, audio.ClipLength(clip));
    };
    for (const Reading& reading : readings) {
        const double earliest = heardAt(reading.before), latest = heardAt(reading.after);
        const bool within = reading.position >= earliest - 0.001 && reading.position <= latest + 0.001;
        EXPECT_TRUE(within) << "at " << (reading.before - start) / counterRate << " s the position was " << reading.position
                            << " s where the device had played " << earliest << " to " << latest << " s";
        if (!within) break;   // one report is enough
    }
    EXPECT_GT(readings.back().position, 0.5) << "the position followed the device no further";
}

TEST_P(SdlAudioDriver, ThePlayPositionIsTheSamplesTheDeviceTookLessOneBufferWithinAMillisecond) {
    EXPECT_NEAR(audio_->ClipLength(clip_), 2.0, 1e-9);
    ExpectThePositionToFollowTheDevice(*audio_, clip_);
}

// The same for a song streamed from its file.
TEST_P(SdlAudioDriver, AStreamedSongsPositionTracksTheDeviceAsExactly) {
    audio_.reset();   // one mixer at a time
    platform::sdl::SdlAudioConfig config;
    config.streamLongerThan = 0;
    audio_ = SdlAudio::Create(config);
    ASSERT_TRUE(audio_->IsOpen());
    const std::string bytes = test_support::EncodeOggVorbis(
        2, kRate, 2 * kRate, 0.3f, [](int, long f) { return Square(static_cast<int>(f), 0) / 32768.0f; });
    std::ofstream(folder_ / "square.ogg", std::ios::binary) << bytes;
    const engine::ClipHandle song = audio_->LoadClip(folder_ / "square.ogg");
    ASSERT_TRUE(song);
    EXPECT_NEAR(audio_->ClipLength(song), 2.0, 0.001);
    ExpectThePositionToFollowTheDevice(*audio_, song);
}

TEST_P(SdlAudioDriver, AFinishedOneShotEndsAndItsHandleGoesStale) {
    sdl_test::WriteWav(folder_ / "blip.wav", kRate / 20, kRate, 2, Square);   // 50 ms
    const engine::ClipHandle blip = audio_->LoadClip(folder_ / "blip.wav");
    const engine::VoiceHandle voice = audio_->Play(blip, false, 1);
    ASSERT_TRUE(audio_->IsPlaying(voice));
    for (const auto end = GiveUpAt(); audio_->IsPlaying(voice) && Before(end);) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(audio_->IsPlaying(voice));
    EXPECT_FALSE(audio_->IsPaused(voice));
    EXPECT_EQ(audio_->Position(voice), 0);
    audio_->Resume(voice);   // nothing to resume
    EXPECT_FALSE(audio_->IsPlaying(voice));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SdlAudioDriver, ::testing::Values("dummy", "disk"),
                         [](const auto& info) { return std::string(info.param); });

class SdlAudioVoices : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::sdl::SdlAudioConfig config;
        config.mixerChannels = 2;   // small, so the voices below outgrow it
        audio_ = SdlAudio::Create(config);
        ::unsetenv("SDL_AUDIODRIVER");
        ASSERT_TRUE(audio_->IsOpen());
        sdl_test::WriteWav(folder_ / "tone.wav", kRate, kRate, 2, Square);          // 1 s
        sdl_test::WriteWav(folder_ / "short.wav", kRate / 10, kRate, 1, Square);    // 0.1 s, mono
        tone_ = audio_->LoadClip(folder_ / "tone.wav");
        short_ = audio_->LoadClip(folder_ / "short.wav");
        ASSERT_TRUE(tone_ && short_);
    }

    // Waits until the voice's position has moved past `than`, or a generous while.
    double AdvancedPast(engine::VoiceHandle voice, double than) {
        double now = audio_->Position(voice);
        for (const auto end = GiveUpAt(); now <= than && Before(end);) {
            std::this_thread::sleep_for(5ms);
            now = audio_->Position(voice);
        }
        return now;
    }

    sdl_test::ScratchFolder folder_;
    std::unique_ptr<SdlAudio> audio_;
    engine::ClipHandle tone_, short_;
};

TEST_F(SdlAudioVoices, PauseHoldsThePositionAndResumeGoesOnFromIt) {
    const engine::VoiceHandle voice = audio_->Play(tone_, false, 1);
    const double moving = AdvancedPast(voice, 0.05);
    ASSERT_GT(moving, 0.05);

    audio_->Resume(voice);   // resuming a playing voice changes nothing
    EXPECT_TRUE(audio_->IsPlaying(voice));
    audio_->Pause(voice);
    EXPECT_FALSE(audio_->IsPlaying(voice));
    EXPECT_TRUE(audio_->IsPaused(voice));
    const double held = audio_->Position(voice);
    EXPECT_GE(held, moving);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(audio_->Position(voice), held);
    audio_->Pause(voice);   // twice is once
    EXPECT_TRUE(audio_->IsPaused(voice));

    audio_->Resume(voice);
    EXPECT_TRUE(audio_->IsPlaying(voice));
    EXPECT_FALSE(audio_->IsPaused(voice));
    EXPECT_GE(audio_->Position(voice), held);   // never backwards
    const double later = AdvancedPast(voice, held + 0.03);
    EXPECT_GT(later, held + 0.03);
    EXPECT_LT(later, held + 0.5);                // it went on from where it stopped
}

TEST_F(SdlAudioVoices, OneShotsOverlapOnTheirOwnVoicesAndStopAlone) {
    std::vector<engine::VoiceHandle> voices;
    for (int i = 0; i < 5; ++i) voices.push_back(audio_->Play(tone_, false, 0.5f));   // more than the 2 channels
    for (std::size_t i = 0; i < voices.size(); ++i) {
        EXPECT_TRUE(audio_->IsPlaying(voices[i])) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(voices[i], voices[j]);
    }
    audio_->Stop(voices[2]);
    EXPECT_FALSE(audio_->IsPlaying(voices[2]));
    EXPECT_EQ(audio_->Position(voices[2]), 0);
    for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_TRUE(audio_->IsPlaying(voices[i])) << i;

    // The stopped voice's channel is taken by the next sound; the old handle stays stale.
    const engine::VoiceHandle next = audio_->Play(short_, false, 1);
    EXPECT_EQ(next.index, voices[2].index);
    EXPECT_TRUE(audio_->IsPlaying(next));
    EXPECT_FALSE(audio_->IsPlaying(voices[2]));
    audio_->Stop(voices[2]);   // must not stop the new sound
    EXPECT_TRUE(audio_->IsPlaying(next));
}

TEST_F(SdlAudioVoices, ALoopingVoiceWrapsItsPositionAndKeepsPlaying) {
    EXPECT_NEAR(audio_->ClipLength(short_), 0.1, 1e-9);
    const engine::VoiceHandle voice = audio_->Play(short_, true, 1);
    // Round it goes, twice, however long the device takes to play that: past its end twice
    // and still playing.
    double previous = audio_->Position(voice);
    int wraps = 0;
    for (const auto end = GiveUpAt(); wraps < 2 && Before(end);) {
        std::this_thread::sleep_for(3ms);
        const double now = audio_->Position(voice);
        EXPECT_GE(now, 0);
        EXPECT_LT(now, 0.1);
        if (now < previous) ++wraps;
        previous = now;
    }
    EXPECT_EQ(wraps, 2);
    EXPECT_TRUE(audio_->IsPlaying(voice));
}

// A second of Ogg Vorbis made with the reference encoder, as the game's songs are.
void WriteOgg(const std::filesystem::path& file, int frames) {
    const std::string bytes = test_support::EncodeOggVorbis(
        2, kRate, frames, 0.3f, [](int, long f) { return Square(static_cast<int>(f), 0) / 32768.0f; });
    ASSERT_FALSE(bytes.empty());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST_F(SdlAudioVoices, OggClipsDecodeWholeAndBadFilesGiveInvalidHandles) {
    WriteOgg(folder_ / "song.ogg", kRate);
    const engine::ClipHandle song = audio_->LoadClip(folder_ / "song.ogg");
    ASSERT_TRUE(song);
    EXPECT_NEAR(audio_->ClipLength(song), 1.0, 0.001);
    EXPECT_TRUE(audio_->IsPlaying(audio_->Play(song, false, 1)));

    std::ofstream(folder_ / "noise.ogg", std::ios::binary) << "OggS but not really";
    struct Case {
        const char* what;
        std::filesystem::path file;
    } cases[] = {{"missing", folder_ / "missing.ogg"}, {"corrupt", folder_ / "noise.ogg"}};
    for (const Case& c : cases) {
        const engine::ClipHandle bad = audio_->LoadClip(c.file);
        EXPECT_FALSE(bad) << c.what;
        EXPECT_EQ(audio_->ClipLength(bad), 0) << c.what;
        EXPECT_FALSE(audio_->Play(bad, false, 1)) << c.what;
    }
}

// A streamed song: louder by the second, so a stretch of the ring left unrefilled would show
// as the first second again.
class SdlAudioStreaming : public ::testing::Test {
protected:
    static constexpr int kSeconds = 3;
    static float Amplitude(long frame) { return 0.1f + 0.25f * static_cast<float>(frame / kRate); }

    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::sdl::SdlAudioConfig config;
        config.streamLongerThan = 1;   // the ring holds a second, so this song laps it
        audio_ = SdlAudio::Create(config);
        ::unsetenv("SDL_AUDIODRIVER");
        ASSERT_TRUE(audio_->IsOpen());
        const std::string bytes = test_support::EncodeOggVorbis(2, kRate, kSeconds * kRate, 0.3f, [](int, long f) {
            return (Square(static_cast<int>(f), 0) > 0 ? 1.0f : -1.0f) * Amplitude(f);
        });
        ASSERT_FALSE(bytes.empty());
        std::ofstream(folder_ / "long.ogg", std::ios::binary) << bytes;
        song_ = audio_->LoadClip(folder_ / "long.ogg");
        ASSERT_TRUE(song_);
        int channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&rate_, &format, &channels);
        ASSERT_EQ(format, AUDIO_S16SYS);
        ASSERT_EQ(channels, 2);
    }

    // Loudness of the device's output over each whole second since the sound began.
    std::vector<double> SecondsOfOutput(const std::vector<std::int16_t>& samples) const {
        std::vector<double> seconds;
        const std::size_t perSecond = static_cast<std::size_t>(rate_) * 2;
        for (std::size_t at = 0; at + perSecond <= samples.size(); at += perSecond) {
            double sum = 0;
            for (std::size_t i = at; i < at + perSecond; ++i) sum += std::abs(samples[i]);
            seconds.push_back(sum / perSecond / 32768.0);
        }
        return seconds;
    }

    sdl_test::ScratchFolder folder_;
    std::unique_ptr<SdlAudio> audio_;
    engine::ClipHandle song_;
    int rate_ = 0;
};

// The device's output, sample by sample, from the first buffer with sound in it.
struct Recorder {
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    bool started = false;
    static void SDLCALL Listen(void* data, Uint8* stream, int length) {
        auto& recorder = *static_cast<Recorder*>(data);
        const auto* s = reinterpret_cast<const std::int16_t*>(stream);
        const std::size_t count = static_cast<std::size_t>(length) / 2;
        std::lock_guard lock(recorder.mutex);
        if (!recorder.started && std::all_of(s, s + count, [](std::int16_t v) { return v == 0; })) return;
        recorder.started = true;
        recorder.samples.insert(recorder.samples.end(), s, s + count);
    }
};

TEST_F(SdlAudioStreaming, ASongPlaysFromItsFileWithTheSamePositionAndEndsByItself) {
    EXPECT_NEAR(audio_->ClipLength(song_), kSeconds, 0.001);
    Recorder recorder;
    Mix_SetPostMix(Recorder::Listen, &recorder);
    const engine::VoiceHandle voice = audio_->Play(song_, false, 1);
    ASSERT_TRUE(audio_->IsPlaying(voice));
    double previous = 0;
    for (const auto end = GiveUpAt(); audio_->IsPlaying(voice) && Before(end);) {
        const double now = audio_->Position(voice);
        EXPECT_GE(now, previous) << "never backwards";
        previous = now;
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_FALSE(audio_->IsPlaying(voice)) << "the song ends when its samples have gone to the device";
    EXPECT_GT(previous, kSeconds - 0.1);
    EXPECT_LE(previous, kSeconds);
    Mix_SetPostMix(nullptr, nullptr);

    // Each second as loud as the song's own, the last lap of the ring included.
    std::lock_guard lock(recorder.mutex);
    const std::vector<double> seconds = SecondsOfOutput(recorder.samples);
    ASSERT_GE(seconds.size(), static_cast<std::size_t>(kSeconds));
    for (int second = 0; second < kSeconds; ++second)
        EXPECT_NEAR(seconds[static_cast<std::size_t>(second)], Amplitude(second * kRate), 0.03) << "second " << second;
}

// Late callbacks reopen the device with a longer buffer: a song goes on from where it was
// heard, from that point of its file, on the same handle.
TEST_F(SdlAudioStreaming, AReopenedDeviceGoesOnWithTheSongWhereItWasHeard) {
    const engine::VoiceHandle voice = audio_->Play(song_, false, 1);
    while (audio_->IsPlaying(voice) && audio_->Position(voice) < 1.2) std::this_thread::sleep_for(2ms);
    const double before = audio_->Position(voice);
    ASSERT_TRUE(audio_->SetBufferFrames(1024));
    EXPECT_EQ(audio_->BufferFrames(), 1024);
    Recorder recorder;
    Mix_SetPostMix(Recorder::Listen, &recorder);
    ASSERT_TRUE(audio_->IsPlaying(voice)) << "the same handle plays on";
    EXPECT_NEAR(audio_->Position(voice), before, 0.05);
    double previous = 0;
    while (audio_->IsPlaying(voice)) {
        previous = audio_->Position(voice);
        std::this_thread::sleep_for(2ms);
    }
    Mix_SetPostMix(nullptr, nullptr);
    EXPECT_GT(previous, kSeconds - 0.1) << "and ends where the song ends";
    // The first half second after the reopening is the song's second second, not its first.
    std::lock_guard lock(recorder.mutex);
    const std::size_t half = static_cast<std::size_t>(rate_);   // half a second of stereo samples
    ASSERT_GE(recorder.samples.size(), half);
    double sum = 0;
    for (std::size_t i = 0; i < half; ++i) sum += std::abs(recorder.samples[i]);
    EXPECT_NEAR(sum / half / 32768.0, Amplitude(kRate), 0.05);
}

TEST_F(SdlAudioStreaming, ALoopingSongStartsOverFromItsFileAndWrapsItsPosition) {
    Recorder recorder;
    Mix_SetPostMix(Recorder::Listen, &recorder);
    const engine::VoiceHandle voice = audio_->Play(song_, true, 1);
    int wraps = 0;
    double previous = 0;
    for (const auto end = GiveUpAt(); wraps == 0 && Before(end);) {
        const double now = audio_->Position(voice);
        if (now < previous) ++wraps;
        previous = now;
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(wraps, 1);
    for (const auto end = GiveUpAt(); audio_->Position(voice) < 1.2 && Before(end);) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(audio_->IsPlaying(voice));
    Mix_SetPostMix(nullptr, nullptr);
    audio_->Stop(voice);
    std::lock_guard lock(recorder.mutex);
    const std::vector<double> seconds = SecondsOfOutput(recorder.samples);
    ASSERT_GE(seconds.size(), static_cast<std::size_t>(kSeconds + 1));
    EXPECT_NEAR(seconds[kSeconds], Amplitude(0), 0.03) << "the second lap starts as quiet as the first";
}

// A voice from part way and at another rate (a practice play, a song's preview): the device gets
// the song from that point, that much faster or slower (its pitch moving with it: the square's
// edges come `rate` times as often), and the position reads the song's own seconds.
TEST_F(SdlAudioStreaming, AVoiceFromPartWayAtAnotherRatePlaysThatStretchThatFastAndReadsTheSongsSeconds) {
    struct Case {
        double from, rate;
    };
    for (const Case c : {Case{1.5, 1}, Case{0, 2}, Case{2, 0.5}}) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " at " + std::to_string(c.rate));
        Recorder recorder;
        Mix_SetPostMix(Recorder::Listen, &recorder);
        const engine::VoiceHandle voice = audio_->PlayFrom(song_, false, 1, c.from, c.rate);
        ASSERT_TRUE(audio_->IsPlaying(voice));
        EXPECT_NEAR(audio_->Position(voice), c.from, 0.001);
        double previous = c.from;
        for (const auto end = GiveUpAt(); audio_->IsPlaying(voice) && Before(end);) {
            const double now = audio_->Position(voice);
            EXPECT_GE(now, previous) << "never backwards";
            previous = now;
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_FALSE(audio_->IsPlaying(voice)) << "it ends with the song";
        EXPECT_GT(previous, kSeconds - 0.1);
        EXPECT_LE(previous, kSeconds + 0.001);
        Mix_SetPostMix(nullptr, nullptr);
        std::lock_guard lock(recorder.mutex);
        std::size_t count = recorder.samples.size();
        while (count > 0 && recorder.samples[count - 1] == 0) --count;
        const double frames = static_cast<double>(count / 2);
        // (Slowed down, the converter's resampler lets go of its last few milliseconds unheard.)
        EXPECT_NEAR(frames, (kSeconds - c.from) / c.rate * rate_, 0.025 * rate_) << "the stretch, that fast";
        int edges = 0;
        for (std::size_t i = 2; i < count; i += 2) edges += (recorder.samples[i] >= 0) != (recorder.samples[i - 2] >= 0);
        const double expected = frames * c.rate / 50;   // the square turns every 50 of the song's frames
        EXPECT_NEAR(edges, expected, 0.02 * expected) << "the pitch moves with the rate";
        double sum = 0;
        const std::size_t quarter = static_cast<std::size_t>(rate_) / 2;   // a quarter second of stereo samples
        for (std::size_t i = 0; i < quarter && i < count; ++i) sum += std::abs(recorder.samples[i]);
        EXPECT_NEAR(sum / quarter / 32768.0, Amplitude(static_cast<long>(c.from * kRate)), 0.05) << "from that point";
    }
    EXPECT_FALSE(audio_->PlayFrom(song_, false, 1, 0, 0)) << "no voice at rate 0";

    // A device reopened with a longer buffer goes on with such a voice where it was heard.
    const engine::VoiceHandle voice = audio_->PlayFrom(song_, false, 1, 0.5, 2);
    for (int i = 0; i < 5000 && audio_->IsPlaying(voice) && audio_->Position(voice) < 1.5; ++i) std::this_thread::sleep_for(2ms);
    const double before = audio_->Position(voice);
    ASSERT_TRUE(audio_->SetBufferFrames(1024));
    ASSERT_TRUE(audio_->IsPlaying(voice));
    EXPECT_NEAR(audio_->Position(voice), before, 0.1);
    double last = before;
    for (int i = 0; i < 5000 && audio_->IsPlaying(voice); ++i) {
        const double now = audio_->Position(voice);
        EXPECT_GE(now, last - 1e-9) << "never backwards";
        last = now;
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_GT(last, kSeconds - 0.1) << "and on to the song's end, at its rate";
}

// The player's own music: any format, any length, any header.
class SdlAudioPlayersFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::sdl::SdlAudioConfig config;
        config.streamLongerThan = 0.5;
        audio_ = SdlAudio::Create(config);
        ::unsetenv("SDL_AUDIODRIVER");
        ASSERT_TRUE(audio_->IsOpen());
    }

    // Silence in FLAC: a few kilobytes a minute, hundreds of megabytes once decoded.
    std::filesystem::path SilentFlac(const char* name, int seconds) {
        const std::filesystem::path file = folder_ / name;
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        EXPECT_NE(out, nullptr) << sf_strerror(nullptr);
        std::vector<short> block(2 * 44100);
        for (int i = 0; out && i < seconds; ++i) sf_writef_short(out, block.data(), 44100);
        if (out) sf_close(out);
        return file;
    }

    sdl_test::ScratchFolder folder_;
    std::unique_ptr<SdlAudio> audio_;
};

// Twenty minutes of FLAC or of 8-bit WAV would be some 230 MB each in the device's format; they
// play from their files, holding a ring of a second at most, and unloading frees the clip.
TEST_F(SdlAudioPlayersFiles, ALongSongOfAnyFormatIsStreamedNeverHeldWhole) {
    std::ofstream(folder_ / "long.wav", std::ios::binary) << [] {
        std::string wav = test_support::PcmWav(8000, 1, 8000 * 1200 / 2);   // 16-bit header, then made 8-bit
        wav[34] = 8;                                                         // bits per sample
        wav[32] = 1;                                                         // block align
        for (int i = 0; i < 4; ++i) wav[28 + i] = static_cast<char>((8000 >> (8 * i)) & 0xff);   // byte rate
        return wav;
    }();
    const std::filesystem::path files[] = {SilentFlac("long.flac", 1200), folder_ / "long.wav"};
    const std::size_t ringBytes = static_cast<std::size_t>(audio_->Frequency()) * 4;
    for (const auto& file : files) {
        const engine::ClipHandle clip = audio_->LoadClip(file);
        ASSERT_TRUE(clip) << file;
        EXPECT_NEAR(audio_->ClipLength(clip), 1200, 1) << file;
        EXPECT_LT(audio_->DecodedBytes(), std::size_t{1} << 20) << file;
        const engine::VoiceHandle voice = audio_->Play(clip, false, 1);
        ASSERT_TRUE(audio_->IsPlaying(voice)) << file;
        std::this_thread::sleep_for(50ms);
        EXPECT_LE(audio_->DecodedBytes(), ringBytes) << file;
        audio_->UnloadClip(clip);
        EXPECT_FALSE(audio_->IsPlaying(voice)) << "unloading stops the voice on it";
        EXPECT_EQ(audio_->DecodedBytes(), 0u) << file;
        EXPECT_EQ(audio_->ClipLength(clip), 0) << file;
        EXPECT_FALSE(audio_->Play(clip, false, 1)) << file;
    }
}

// A last page claiming 2^40 samples (some 290 days): the song ends where its samples do.
TEST_F(SdlAudioPlayersFiles, ASongEndsWhereItsSamplesEndWhateverItsHeaderClaims) {
    const std::string honest = test_support::EncodeOggVorbis(
        2, kRate, kRate * 3 / 2, 0.3f, [](int, long f) { return Square(static_cast<int>(f), 0) / 32768.0f; });
    const std::string crafted = test_support::WithLastGranule(honest, std::uint64_t{1} << 40);
    ASSERT_FALSE(crafted.empty());
    std::ofstream(folder_ / "months.ogg", std::ios::binary) << crafted;
    const engine::ClipHandle clip = audio_->LoadClip(folder_ / "months.ogg");
    ASSERT_TRUE(clip);
    const engine::VoiceHandle voice = audio_->Play(clip, false, 1);
    double last = 0;
    for (const auto end = GiveUpAt(); audio_->IsPlaying(voice) && Before(end);) {
        last = audio_->Position(voice);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(audio_->IsPlaying(voice)) << "still playing at " << audio_->Position(voice) << " s of a 1.5 s song";
    EXPECT_LE(last, 1.5 + 1e-3);
}

// A player's file swapped for a FIFO after the list was drawn is refused at once.
TEST_F(SdlAudioPlayersFiles, AFifoIsRefusedWithoutWaiting) {
    const std::filesystem::path fifo = folder_ / "music.ogg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [&] { return static_cast<bool>(audio_->LoadClip(fifo)); });
    const bool answered = load.wait_for(5s) == std::future_status::ready;
    if (!answered) std::ofstream{fifo};   // a writer that goes at once lets the stuck open end
    ASSERT_TRUE(answered) << "the load waited on the FIFO";
    EXPECT_FALSE(load.get());
}

}  // namespace
