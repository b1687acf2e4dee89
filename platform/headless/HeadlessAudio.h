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
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Platform.h"

namespace platform::headless {

class HeadlessAudio final : public engine::IAudioDevice {
public:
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
        double position = 0;
        double rate = 1;
    };
    Voice* Find(engine::VoiceHandle voice);
    const Voice* Find(engine::VoiceHandle voice) const;

    std::vector<Clip> clips_;
    std::vector<Voice> voices_;
};

// The length in seconds of an Ogg Vorbis or WAV file, read from its headers; a negative value
// when the file cannot be read or is neither (the reason goes to `error`).
double ReadClipLength(const std::filesystem::path& file, std::string& error);

}  // namespace platform::headless
