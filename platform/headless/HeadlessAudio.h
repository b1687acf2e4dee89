#pragma once
// Silent audio with a real play position, for running the whole game without a sound device.
//
//   HeadlessAudio       an engine::IAudioDevice that plays nothing but keeps time
//     LoadClip          reads a clip's true length (Ogg Vorbis or WAV) without decoding it
//     Advance(dt)       moves every playing voice on by dt seconds of unscaled time (times
//                       its rate)
//
// The owner feeds it time: the headless platform calls Advance with each frame's length from
// its Present, so a voice's position follows the virtual clock exactly, the way a real device
// follows the wall clock. A voice that reaches the end of its clip ends (its handle then reads
// as stale) unless it loops.
//
// With a DeviceModel the positions are instead those the game reads of a sound card behind
// the SDL backend, so that what is timed against the music can be checked on the virtual
// clock against what a player hears: the card takes a buffer of samples at each callback, on
// its own clock; a voice reads the start of the latest buffer it was mixed into plus the time
// since that buffer was handed over, never past its end, less the buffer that plays before it
// and the sound server's queue. So a new voice sits at its start until its first buffer has
// gone through; a paused voice reads the end of what was mixed, and goes on from there with the
// next callback after it is resumed; and a voice ends once its last samples are mixed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Platform.h"

namespace platform::headless {

struct DeviceModel {
    int frequency = 0;          // frames a second; 0: no card, positions follow the clock exactly
    int bufferFrames = 512;     // frames taken at each callback
    double queueSeconds = 0;    // a sound server's own queue between our buffer and the speakers
    double clockRate = 1;       // the card's seconds per second of the clock fed to it
};

class HeadlessAudio final : public engine::IAudioDevice {
public:
    explicit HeadlessAudio(DeviceModel device = {}) : device_(device) {}

    engine::ClipHandle LoadClip(const std::filesystem::path& file) override;
    double ClipLength(engine::ClipHandle clip) const override;
    void UnloadClip(engine::ClipHandle clip) override;   // its voices stop; the handle goes invalid
    engine::VoiceHandle Play(engine::ClipHandle clip, bool loop, float volume) override;
    engine::VoiceHandle PlayFrom(engine::ClipHandle clip, bool loop, float volume, double from, double rate) override;
    void Stop(engine::VoiceHandle voice) override;
    void Pause(engine::VoiceHandle voice) override;
    void Resume(engine::VoiceHandle voice) override;
    void SetVolume(engine::VoiceHandle voice, float volume) override;
    bool IsPlaying(engine::VoiceHandle voice) const override;
    bool IsPaused(engine::VoiceHandle voice) const override;
    double Position(engine::VoiceHandle voice) const override;

    // Moves every playing voice on by `seconds` (negative values are ignored).
    void Advance(double seconds);

    // For tests and the recorded output of a headless run.
    float Volume(engine::VoiceHandle voice) const;   // 0 for a stale handle
    int ActiveVoiceCount() const;                     // playing or paused

private:
    enum class State : std::uint8_t { Free, Playing, Paused };
    struct Clip {
        double length = 0;
        bool loaded = true;
    };
    struct Voice {
        std::uint32_t generation = 0;
        State state = State::Free;
        engine::ClipHandle clip;
        bool loop = false;
        float volume = 1;
        double position = 0;   // with a card: where it started
        double rate = 1;
        // With a card: frames mixed so far, where the latest buffer began, and the callback
        // that mixed it.
        double mixed = 0, bufferStart = 0;
        std::uint64_t pass = 0;
    };
    Voice* Find(engine::VoiceHandle voice);
    const Voice* Find(engine::VoiceHandle voice) const;
    void AdvanceCard(double seconds);
    double CardPosition(const Voice& voice) const;

    DeviceModel device_;
    double cardNow_ = 0, nextCallback_ = 0, handedAt_ = 0;
    std::uint64_t callbacks_ = 0;

    std::vector<Clip> clips_;
    std::vector<Voice> voices_;
};

// The length in seconds of an Ogg Vorbis or WAV file, read from its headers; a negative value
// when the file cannot be read or is neither (the reason goes to `error`).
double ReadClipLength(const std::filesystem::path& file, std::string& error);

}  // namespace platform::headless
