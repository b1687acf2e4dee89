#pragma once
// Speakers through SDL2_mixer.
//
//   SdlAudioConfig   the device asked for (rate, buffer length, mixer channels)
//   SdlAudio         engine::IAudioDevice: short clips decoded whole, long songs of any format
//                    streamed from their files, voices on mixer channels, a play position
//                    of what the listener hears
//
// Play position. Every voice sits on its own mixer channel with a counting effect attached;
// the mixer runs that effect on exactly the bytes it mixes for the channel, in the device's
// format, so the count is what went to the device, pauses and loops included. Between two
// device callbacks the count advances with the performance counter from the moment the
// latest buffer was handed over (smoothed over the callbacks' rhythm, which a sound server
// wakes unevenly), never past that buffer's end, so it is smooth, monotonic and stalls when
// the device does. A buffer handed over is heard only once the one before it has played out,
// so the position is that count less one buffer, and less what a PulseAudio (or PipeWire)
// server reports of its own queue for our stream, measured once the stream has settled and
// logged; the game's audio offset setting calibrates the rest. A paused voice reads the end of
// what was already mixed, less the same latency, which is where it goes on from when resumed.
//
// Late callbacks. A callback that comes more than two buffers after the one before means the
// device ran dry (a click); when that happens three times within ten seconds, the buffer is
// doubled (up to 4096 frames), logged with the reason, and every voice goes on where it was.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Platform.h"

namespace platform::sdl {

struct SdlAudioConfig {
    static constexpr int kDefaultBufferFrames = 512;
    int frequency = 48000;       // a hint; the device may choose another rate
    // Kept exactly, so the latency we log is the real buffer. The default, 512 frames (10.7 ms
    // at 48 kHz), is the smallest that played clean on a PulseAudio server on a busy machine:
    // 128 and 256 ran dry there (press_timing_bench's AudioBuffer counts it). The
    // `audioBufferFrames` setting changes it, and late callbacks double it (see above).
    int bufferFrames = kDefaultBufferFrames;
    int mixerChannels = 32;         // grows on demand when every channel holds a voice
    // Seconds: a clip whose samples go on past this plays from its file (Ogg Vorbis through
    // vorbisfile, anything else through the engine's music decoder) and is never held whole.
    double streamLongerThan = 10;
    bool growWhenLate = true;       // double the buffer when callbacks keep coming late
};

class SdlAudio final : public engine::IAudioDevice {
public:
    // Opens the default audio driver (or the one SDL_AUDIODRIVER names); when that fails,
    // falls back to SDL's dummy driver so positions still follow a device clock. Logs the
    // device's rate, buffer and latency. Never null; a device that cannot open at all gives
    // an instance whose clips fail to load, with one logged error.
    static std::unique_ptr<SdlAudio> Create(const SdlAudioConfig& config = {});
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    engine::ClipHandle LoadClip(const std::filesystem::path& file) override;
    double ClipLength(engine::ClipHandle clip) const override;
    void UnloadClip(engine::ClipHandle clip) override;
    engine::VoiceHandle Play(engine::ClipHandle clip, bool loop, float volume) override;
    // Streamed from the file (a whole clip too), the decoder seeking to `from`, its samples fed
    // to the converter as if at `rate` times their rate: faster is higher, slower lower.
    engine::VoiceHandle PlayFrom(engine::ClipHandle clip, bool loop, float volume, double from, double rate) override;
    void Stop(engine::VoiceHandle voice) override;
    void Pause(engine::VoiceHandle voice) override;
    void Resume(engine::VoiceHandle voice) override;
    void SetVolume(engine::VoiceHandle voice, float volume) override;
    bool IsPlaying(engine::VoiceHandle voice) const override;
    bool IsPaused(engine::VoiceHandle voice) const override;
    double Position(engine::VoiceHandle voice) const override;

    bool IsOpen() const;
    std::string DriverName() const;
    int Frequency() const;          // frames per second of the opened device
    int BufferFrames() const;       // frames per device callback
    double OutputLatency() const;   // seconds taken off Position: one buffer and the server's queue
    // Device callbacks that came more than two buffers after the one before (the device ran dry).
    int LateCallbacks() const;
    // Once a frame, on the main thread: measures the sound server's latency once the device
    // has settled, and doubles the buffer when callbacks keep coming late (both logged).
    void Service();
    // Reopens the device with buffers of `frames` (what late callbacks do by themselves), every
    // voice going on as Service's doubling says. False, with the old buffer kept, when the device
    // will not open so.
    bool SetBufferFrames(int frames);
    // Bytes of decoded samples held now: whole clips and the rings of songs streaming.
    std::size_t DecodedBytes() const;

    struct Impl;

private:
    SdlAudio();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::sdl
