#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>
#include <spdlog/spdlog.h>
#include <vorbis/vorbisfile.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/sdl/PulseLatency.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "engine/DataFolder.h"
#include "engine/MusicFile.h"

namespace platform::sdl {
namespace {

constexpr int kMaxMixerChannels = 256;

// Ogg Vorbis through vorbisfile, the decoder of the game's own songs (and the only one the
// browser build has); every other format through the engine's music decoder. Both read from a
// descriptor opened by OpenForReading, so a player's file swapped for a FIFO never blocks.
class VorbisDecoder final : public engine::MusicDecoder {
public:
    ~VorbisDecoder() override {
        if (open_) ov_clear(&file_);   // closes the FILE too
    }

    static std::unique_ptr<engine::MusicDecoder> Open(int fd, std::string& reason) {
        std::FILE* stream = ::fdopen(fd, "rb");
        if (!stream) {
            ::close(fd);
            reason = std::strerror(errno);
            return nullptr;
        }
        auto decoder = std::unique_ptr<VorbisDecoder>(new VorbisDecoder());
        if (ov_open(stream, &decoder->file_, nullptr, 0) != 0) {
            std::fclose(stream);
            reason = "not an Ogg Vorbis file";
            return nullptr;
        }
        decoder->open_ = true;
        const vorbis_info* info = ov_info(&decoder->file_, -1);
        if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 768000) {
            reason = "an Ogg Vorbis stream of an unusable format";
            return nullptr;
        }
        decoder->channels_ = info->channels;
        decoder->rate_ = static_cast<int>(info->rate);
        const ogg_int64_t total = ov_pcm_total(&decoder->file_, -1);
        decoder->claimedFrames_ = total > 0 ? total : 0;
        return decoder;
    }

    long Read(std::int16_t* samples, long frames) override {
        const int frameBytes = 2 * channels_;
        long bytes = frames * frameBytes, done = 0;
        while (done < bytes) {
            int section = 0;
            const long got = ov_read(&file_, reinterpret_cast<char*>(samples) + done, static_cast<int>(bytes - done),
                                     SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &section);
            if (got == OV_HOLE) continue;   // a gap in the file's pages: the decoder goes on after it
            if (got <= 0) break;
            done += got;
            // A chained stream that changes its layout is not music this device can follow.
            if (const vorbis_info* info = ov_info(&file_, -1); !info || info->channels != channels_) break;
        }
        return done / frameBytes;
    }
    bool Rewind() override { return ov_pcm_seek(&file_, 0) == 0; }
    bool Seek(std::int64_t frame) override { return ov_pcm_seek(&file_, frame) == 0; }

private:
    VorbisDecoder() = default;
    OggVorbis_File file_{};
    bool open_ = false;
};

std::unique_ptr<engine::MusicDecoder> OpenDecoder(const std::string& path, std::string& reason) {
    const int fd = engine::OpenForReading(path, reason);
    if (fd < 0) return nullptr;
    char magic[4] = {};
    const bool ogg = ::pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    if (ogg) {
        std::string vorbisReason;
        if (auto decoder = VorbisDecoder::Open(fd, vorbisReason)) return decoder;
#if !ARROWFALL_HAVE_SNDFILE
        reason = vorbisReason;
        return nullptr;
#endif
        // Ogg that is not Vorbis (Opus, FLAC in Ogg): the engine's decoder may read it.
    } else {
        ::close(fd);
    }
    return engine::MusicDecoder::Open(path, reason);
}

// The decoder's samples in the device's format, through an SDL converter. Told the samples
// come at `sourceRate` rather than the decoder's own rate, it plays them that much faster or
// slower, the pitch moving with the speed.
class Converter {
public:
    Converter(const engine::MusicDecoder& decoder, Uint16 format, int channels, int frequency, int sourceRate = 0)
        : convert_(SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(decoder.Channels()),
                                      sourceRate > 0 ? sourceRate : decoder.Rate(), format,
                                      static_cast<Uint8>(channels), frequency)) {}
    ~Converter() {
        if (convert_) SDL_FreeAudioStream(convert_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    explicit operator bool() const { return convert_ != nullptr; }
    SDL_AudioStream* get() const { return convert_; }

private:
    SDL_AudioStream* convert_;
};

// A song played from its file as it goes. The mixer plays a ring of a second of samples in the
// device's format as a looping chunk; the counting effect runs on each piece just after the
// mixer has copied that piece out of the ring, so the piece's place is free, and the effect
// decodes the next stretch of the song into it. Once playing, only the audio thread touches
// the ring and the decoder, and the frames counted are counted as for a whole clip, so the
// play position means the same. The song ends where its samples really end, whatever length
// its header claimed: the fill records that frame, and the voice ends once it has been mixed.
class Stream {
public:
    ~Stream() {
        if (chunk_) Mix_FreeChunk(chunk_);   // ours is the ring; the chunk only points at it
    }

    // Null, with the reason logged, when the file no longer opens as it did at load.
    // `startFrame` (device frames) is where in the song it begins; or else `fromSeconds`, where
    // the decoder seeks to before anything is converted. At `rate` the song's samples go to
    // the converter as if recorded that much faster (Rate() says how much exactly).
    static std::unique_ptr<Stream> Open(const std::string& path, bool loop, Uint16 format, int channels, int frequency,
                                        std::int64_t startFrame = 0, double fromSeconds = 0, double rate = 1) {
        auto stream = std::make_unique<Stream>();
        stream->loop_ = loop;
        std::string reason;
        stream->decoder_ = OpenDecoder(path, reason);
        if (!stream->decoder_) {
            spdlog::error("audio: cannot stream '{}': {}", path, reason);
            return nullptr;
        }
        const int sourceRate = static_cast<int>(std::lround(stream->decoder_->Rate() * rate));
        stream->rate_ = static_cast<double>(sourceRate) / stream->decoder_->Rate();
        if (fromSeconds > 0 && !stream->decoder_->Seek(static_cast<std::int64_t>(fromSeconds * stream->decoder_->Rate()))) {
            // Past its end: the song plays nothing but ends at once, as one played to its end.
            spdlog::warn("audio: '{}' does not reach {:.2f} s; nothing of it plays", path, fromSeconds);
            stream->ended_ = true;
        }
        stream->convert_ = std::make_unique<Converter>(*stream->decoder_, format, channels, frequency, sourceRate);
        if (!*stream->convert_) {
            spdlog::error("audio: cannot stream '{}': {}", path, SDL_GetError());
            return nullptr;
        }
        stream->frameBytes_ = SDL_AUDIO_BITSIZE(format) / 8 * channels;
        stream->ring_.resize(static_cast<std::size_t>(frequency) * static_cast<std::size_t>(stream->frameBytes_));
        // A song going on from part way: what comes before is decoded and let go (rare: only
        // when the device reopens).
        for (std::int64_t skip = startFrame * stream->frameBytes_; skip > 0;) {
            const int piece = static_cast<int>(std::min<std::int64_t>(skip, static_cast<std::int64_t>(stream->ring_.size())));
            stream->Fill(stream->ring_.data(), piece);
            skip -= piece;
        }
        stream->Fill(stream->ring_.data(), static_cast<int>(stream->ring_.size()));
        stream->chunk_ = Mix_QuickLoad_RAW(stream->ring_.data(), static_cast<Uint32>(stream->ring_.size()));
        if (!stream->chunk_) {
            spdlog::error("audio: cannot stream '{}': {}", path, Mix_GetError());
            return nullptr;
        }
        return stream;
    }

    Mix_Chunk* chunk() const { return chunk_; }
    std::size_t RingBytes() const { return ring_.size(); }
    double Rate() const { return rate_; }   // seconds of the song to a second heard
    // The frame where the song's samples end, once the decoder has reached it; -1 before.
    std::int64_t EndFrames() const { return endFrames_.load(std::memory_order_acquire); }

    // The mixer has taken `length` bytes from the ring, starting `framesBefore` frames into
    // the song: their place gets what comes a ring later.
    void Refill(std::int64_t framesBefore, int length) {
        const std::int64_t ringFrames = static_cast<std::int64_t>(ring_.size()) / frameBytes_;
        const auto at = static_cast<std::size_t>(framesBefore % ringFrames) * static_cast<std::size_t>(frameBytes_);
        Fill(ring_.data() + at, std::min(length, static_cast<int>(ring_.size() - at)));
    }

private:
    // The song's next bytes in the device's format; silence once it has ended.
    void Fill(Uint8* into, int length) {
        SDL_AudioStream* convert = convert_->get();
        int filled = 0;
        while (filled < length) {
            const int got = SDL_AudioStreamGet(convert, into + filled, length - filled);
            if (got > 0) {
                filled += got;
                filledBytes_ += got;
                continue;
            }
            if (ended_) {
                if (EndFrames() < 0) endFrames_.store(filledBytes_ / frameBytes_, std::memory_order_release);
                std::memset(into + filled, 0, static_cast<std::size_t>(length - filled));
                return;
            }
            std::int16_t pcm[2048];
            const long frames = decoder_->Read(pcm, static_cast<long>(std::size(pcm)) / decoder_->Channels());
            if (frames > 0) {
                SDL_AudioStreamPut(convert, pcm, static_cast<int>(frames * decoder_->Channels() * 2));
                decodedSinceStart_ = true;
            } else if (loop_ && decodedSinceStart_ && decoder_->Rewind()) {
                decodedSinceStart_ = false;
            } else {
                SDL_AudioStreamFlush(convert);   // what the converter still holds, then silence
                ended_ = true;
            }
        }
    }

    std::unique_ptr<engine::MusicDecoder> decoder_;
    std::unique_ptr<Converter> convert_;
    std::vector<Uint8> ring_;
    Mix_Chunk* chunk_ = nullptr;
    int frameBytes_ = 4;
    bool loop_ = false, ended_ = false, decodedSinceStart_ = false;
    double rate_ = 1;
    std::int64_t filledBytes_ = 0;
    std::atomic<std::int64_t> endFrames_{-1};
};

// One mixer channel and the voice on it. The audio thread writes the counters (under the
// mutex) from the counting effect; everything else is the main thread's.
struct Channel {
    SdlAudio::Impl* owner = nullptr;
    int index = 0;
    std::uint32_t generation = 0;
    engine::ClipHandle clip;
    std::int64_t clipFrames = 0;
    bool loop = false;
    bool paused = false;
    std::atomic<bool> done{true};   // set when the mixer drops our effect: ended or halted

    mutable std::mutex mutex;
    std::int64_t framesMixed = 0;          // since Play
    std::int64_t bufferStartFrames = 0;    // framesMixed before the latest device buffer
    std::uint64_t pass = ~std::uint64_t{0};   // the device callback that mixed that buffer
    std::int64_t previousStartFrames = 0;  // the same for the buffer before it
    std::uint64_t previousPass = ~std::uint64_t{0};

    // A streamed voice's song: set before the channel plays and dropped only once it has been
    // halted, so the audio thread never sees it change.
    std::unique_ptr<Stream> stream;
    std::int64_t streamBase = 0;   // framesMixed when the stream's ring started playing
    // A voice started part way or at another rate (always streamed): where in the clip its
    // frame 0 is, and seconds of the clip to a second heard.
    double startSeconds = 0, rate = 1;
    bool Shifted() const { return startSeconds != 0 || rate != 1; }
};

// A whole clip's samples in a chunk, or (no chunk) a song streamed from its file. A whole
// clip's chunk points into `samples`, which it owns.
struct Clip {
    Mix_Chunk* chunk = nullptr;
    std::int64_t frames = 0;
    std::string streamFile;
    std::unique_ptr<Uint8[]> samples;
    std::size_t sampleBytes = 0;
    std::string file;   // where it was loaded from: a whole clip played part way streams from it
};

// When each device callback handed its buffer over, smoothed where a sound server drives
// them. A sound server wakes the callback when it has room, which on PulseAudio jitters by a
// millisecond or two against the steady rate the samples are really played at; a position
// read from raw callback moments jitters with it. (Drivers that take each buffer at the
// callback itself, such as SDL's dummy and disk drivers, keep their raw moments.) A delay-locked loop (second order, a bandwidth of about one hertz) follows
// the callbacks' true rhythm and phase instead; after a stall it starts again from the next
// callback. The latest few callbacks' smoothed moments are kept for the positions of voices
// whose buffers they mixed.
class CallbackClock {
public:
    static constexpr double kBandwidthHz = 1.0;
    static constexpr std::size_t kKept = 8;

    // From the audio thread at the end of each callback: `now` seconds, `period` the buffer's length.
    // Returns the gap since the previous callback (0 for the first after a stall).
    double Tick(std::uint64_t pass, double now, double period, bool smooth) {
        double gap = 0;
        std::lock_guard lock(mutex_);
        if (!smooth) {   // a driver whose callbacks are its device's own moments
            gap = running_ ? now - last_ : 0;
            running_ = true;
            last_ = now;
            kept_[pass % kKept] = {pass, now};
            return gap;
        }
        if (!running_ || now - last_ > 8 * period || std::fabs(now - next_) > 4 * period) {
            running_ = true;
            smoothed_ = now;
            step_ = period;
            next_ = now + period;
        } else {
            gap = now - last_;
            const double omega = 2 * 3.14159265358979 * kBandwidthHz * period;
            const double error = now - next_;
            smoothed_ = next_;
            next_ += std::sqrt(2.0) * omega * error + step_;
            step_ += omega * omega * error;
        }
        last_ = now;
        kept_[pass % kKept] = {pass, smoothed_};
        return gap;
    }
    // The smoothed moment of callback `pass`, if it is among the latest.
    bool Moment(std::uint64_t pass, double& at) const {
        std::lock_guard lock(mutex_);
        const Kept& k = kept_[pass % kKept];
        if (k.pass != pass) return false;
        at = k.at;
        return true;
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        running_ = false;
        kept_ = {};
    }

private:
    struct Kept {
        std::uint64_t pass = ~std::uint64_t{0};
        double at = 0;
    };
    mutable std::mutex mutex_;
    bool running_ = false;
    double smoothed_ = 0, next_ = 0, step_ = 0, last_ = 0;
    std::array<Kept, kKept> kept_{};
};

}  // namespace

struct SdlAudio::Impl {
    bool open = false;
    bool ownsSubsystem = false;
    double streamLongerThan = 0;
    std::string driver;
    int frequency = 0, channels = 0, bufferFrames = 0, frameBytes = 0;
    Uint16 format = 0;
    double counterFrequency = 1;
    std::atomic<std::uint64_t> pass{0};   // device callbacks so far; bumped after each mix
    CallbackClock callbacks;
    // Callbacks that came more than two buffers after the one before: the device ran dry.
    std::atomic<int> lateCallbacks{0};
    std::atomic<int> lateSinceCheck{0};
    std::atomic<double> worstGap{0};
    double serverLatency = 0;   // seconds the sound server reports of its own queue, beyond our model
    static constexpr int kLatencySamples = 8;
    static constexpr int kLateCallbacksToGrow = 3;     // within one check window
    static constexpr double kLateCheckSeconds = 10;
    static constexpr int kMaxBufferFrames = 4096;
    std::vector<double> latencySamples;
    bool growWhenLate = true;
    bool smoothCallbacks = false;   // a sound server's driver: its callbacks jitter against its device
    double openedAt = 0, lateWindowStart = 0;
    std::vector<Clip> clips;
    std::vector<std::unique_ptr<Channel>> mixerChannels;

    bool Open(const SdlAudioConfig& config);
    void Service();
    void MeasureServerLatency();
#ifdef __EMSCRIPTEN__
    void MeasureBrowserLatency();
    double browserRunningSince = -1;   // when the page's AudioContext was first seen running
    double loggedBase = -1, loggedOutput = -1;
    static constexpr double kBrowserLatencySettleSeconds = 0.5;
#endif
    bool Reopen(int frames);   // the device at a new buffer length, every voice going on
    void Close();
    Channel* Live(engine::VoiceHandle voice) const;
    Channel* FreeChannel();
    bool EndIfStreamFinished(Channel& channel) const;
};

namespace {

void SDLCALL CountFrames(int, void*, int length, void* data) {
    auto& channel = *static_cast<Channel*>(data);
    const std::uint64_t pass = channel.owner->pass.load(std::memory_order_relaxed);
    std::int64_t before = 0;
    {
        std::lock_guard lock(channel.mutex);
        if (channel.pass != pass) {   // first piece of a new device buffer (a loop may add a second)
            channel.previousPass = channel.pass;
            channel.previousStartFrames = channel.bufferStartFrames;
            channel.pass = pass;
            channel.bufferStartFrames = channel.framesMixed;
        }
        before = channel.framesMixed;
        channel.framesMixed += length / channel.owner->frameBytes;
    }
    if (channel.stream) channel.stream->Refill(before - channel.streamBase, length);
}

void SDLCALL EffectRemoved(int, void* data) { static_cast<Channel*>(data)->done.store(true); }

void SDLCALL EndOfPass(int, void*, int, void* data) {
    auto& impl = *static_cast<SdlAudio::Impl*>(data);
    const double period = static_cast<double>(impl.bufferFrames) / impl.frequency;
    const double now = static_cast<double>(SDL_GetPerformanceCounter()) / impl.counterFrequency;
    const double gap = impl.callbacks.Tick(impl.pass.load(std::memory_order_relaxed), now, period, impl.smoothCallbacks);
    if (gap > 2 * period) {
        impl.lateCallbacks.fetch_add(1, std::memory_order_relaxed);
        impl.lateSinceCheck.fetch_add(1, std::memory_order_relaxed);
        if (gap > impl.worstGap.load(std::memory_order_relaxed)) impl.worstGap.store(gap, std::memory_order_relaxed);
    }
    impl.pass.fetch_add(1, std::memory_order_relaxed);
}

// A browser may still deliver a sound event that a closed device had queued, and SDL then
// feeds the device it has freed (and traps dividing by its zeroed frame size). The handler
// goes before the device does; elsewhere there is nothing queued to outlive a close.
void CloseDevice() {
#ifdef __EMSCRIPTEN__
    EM_ASM({
        const sound = Module["SDL2"] && Module["SDL2"]["audio"];
        if (sound && sound["scriptProcessorNode"]) sound["scriptProcessorNode"]["onaudioprocess"] = null;
    });
#endif
    Mix_CloseAudio();
}

int MixerVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

bool SdlAudio::Impl::Open(const SdlAudioConfig& config) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        spdlog::error("audio: SDL audio did not start: {}", SDL_GetError());
        return false;
    }
    ownsSubsystem = true;
    const int allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    if (Mix_OpenAudioDevice(config.frequency, MIX_DEFAULT_FORMAT, 2, config.bufferFrames, nullptr, allowed) != 0) {
        const char* current = SDL_GetCurrentAudioDriver();
        spdlog::warn("audio: no device on driver '{}' ({}); continuing silent on the dummy driver",
                     current ? current : "none", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!started || Mix_OpenAudioDevice(config.frequency, MIX_DEFAULT_FORMAT, 2, config.bufferFrames, nullptr,
                                            allowed) != 0) {
            spdlog::error("audio: the dummy driver failed too: {}", Mix_GetError());
            if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
            ownsSubsystem = false;
            return false;
        }
    }
    Mix_Init(MIX_INIT_OGG);
    Mix_QuerySpec(&frequency, &format, &channels);
    frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    bufferFrames = config.bufferFrames;
    streamLongerThan = config.streamLongerThan;
    growWhenLate = config.growWhenLate;
    counterFrequency = static_cast<double>(SDL_GetPerformanceFrequency());
    openedAt = lateWindowStart = static_cast<double>(SDL_GetPerformanceCounter()) / counterFrequency;
    driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    smoothCallbacks = driver == "pulseaudio" || driver == "pipewire";
    open = true;

    const int count = std::clamp(config.mixerChannels, 1, kMaxMixerChannels);
    Mix_AllocateChannels(count);
    for (int i = 0; i < count; ++i) {
        auto channel = std::make_unique<Channel>();
        channel->owner = this;
        channel->index = i;
        mixerChannels.push_back(std::move(channel));
    }
    Mix_RegisterEffect(MIX_CHANNEL_POST, EndOfPass, nullptr, this);

    spdlog::info("audio: driver '{}', {} Hz, {} channels, {}-bit{}, buffer {} frames ({:.1f} ms); "
                 "output latency {:.1f} ms (one buffer, taken off the play position; a sound server's own "
                 "queue is added once it has settled)",
                 driver, frequency, channels, SDL_AUDIO_BITSIZE(format), SDL_AUDIO_ISFLOAT(format) ? " float" : "",
                 bufferFrames, 1000.0 * bufferFrames / frequency, 1000.0 * bufferFrames / frequency);
    return true;
}

static double Seconds(double counterFrequency) { return static_cast<double>(SDL_GetPerformanceCounter()) / counterFrequency; }

void SdlAudio::Impl::Service() {
    if (!open) return;
    MeasureServerLatency();
    const double now = Seconds(counterFrequency);
    if (now - lateWindowStart >= kLateCheckSeconds) {
        lateWindowStart = now;
        lateSinceCheck.store(0);
        worstGap.store(0);
    }
    const int late = lateSinceCheck.load();
    if (!growWhenLate || late < kLateCallbacksToGrow || bufferFrames * 2 > kMaxBufferFrames) return;
    spdlog::warn("audio: {} device callbacks came late within {:.0f} s (the longest {:.1f} ms after the one before, "
                 "against buffers of {:.1f} ms): the device ran dry; doubling the buffer to {} frames",
                 late, now - lateWindowStart, 1000 * worstGap.load(), 1000.0 * bufferFrames / frequency, bufferFrames * 2);
    Reopen(bufferFrames * 2);
    lateWindowStart = Seconds(counterFrequency);
    lateSinceCheck.store(0);
    worstGap.store(0);
}

// The server's queue, against our model of one buffer: at the moment of a query, what the
// server holds of our stream is what was written (every callback's buffer) less what has
// been heard, and our model says what has been heard is the latest callback's buffer start,
// plus the time since its smoothed moment, less one buffer. The difference is what the model
// lacks; the mean of a few queries, taken once the stream has settled, goes into Position.
void SdlAudio::Impl::MeasureServerLatency() {
#ifdef __EMSCRIPTEN__
    if (driver == "emscripten") {
        MeasureBrowserLatency();
        return;
    }
#endif
    if (driver != "pulseaudio" || static_cast<int>(latencySamples.size()) >= kLatencySamples) return;
    const double sinceOpen = Seconds(counterFrequency) - openedAt;
    if (sinceOpen < 2) return;   // a server may take the first second or so to settle its queue
    const std::uint64_t done = pass.load();
    double handedAt = 0;
    if (done == 0 || !callbacks.Moment(done - 1, handedAt)) return;
    const double before = Seconds(counterFrequency);
    const std::optional<PulseStreamLatency> reported = QueryPulseStreamLatency();
    const double after = Seconds(counterFrequency);
    if (!reported || pass.load() != done) {   // no answer, or a callback came in between: try next frame
        if (!reported && sinceOpen > 5 && latencySamples.empty()) {
            spdlog::info("audio: the sound server does not report our stream's latency; one buffer is taken off the play position");
            latencySamples.assign(kLatencySamples, 0.0);
        }
        return;
    }
    const double period = static_cast<double>(bufferFrames) / frequency;
    const double queued = reported->bufferSeconds + reported->sinkSeconds;
    latencySamples.push_back(queued - 2 * period + ((before + after) / 2 - handedAt));
    if (static_cast<int>(latencySamples.size()) < kLatencySamples) return;
    double sum = 0;
    for (double sample : latencySamples) sum += sample;
    serverLatency = std::max(sum / kLatencySamples, -period);
    spdlog::info("audio: the sound server reports {:.1f} ms queued for our stream ({:.1f} ms in its buffer, {:.1f} ms in "
                 "the sink); output latency {:.1f} ms, taken off the play position (the audio offset setting still applies)",
                 1000 * queued, 1000 * reported->bufferSeconds, 1000 * reported->sinkSeconds, 1000 * (period + serverLatency));
}

#ifdef __EMSCRIPTEN__
// clang-format off
// The page's AudioContext's own figures, in seconds, once it has run for a moment (a browser
// may settle them when the output starts): -1 while it is not running or not there yet, NaN for
// a figure this browser does not report.
EM_JS(double, arrowfall_audio_base_latency, (), {
    var context = Module['SDL2'] && Module['SDL2']['audioContext'];
    if (!context || context.state !== 'running') return -1;
    return typeof context.baseLatency === 'number' ? context.baseLatency : NaN;
});
EM_JS(double, arrowfall_audio_output_latency, (), {
    var context = Module['SDL2'] && Module['SDL2']['audioContext'];
    if (!context || context.state !== 'running') return -1;
    return typeof context.outputLatency === 'number' ? context.outputLatency : NaN;
});
// clang-format on

// In a page, what is heard lags what the audio node was handed by the browser's own path:
// the AudioContext's baseLatency (its processing) and outputLatency (from the audio system to
// the speaker, far more over Bluetooth). Where it reports them, both are taken off the play
// position on top of the one buffer; where it does not, the buffer alone is.
void SdlAudio::Impl::MeasureBrowserLatency() {
    if (!latencySamples.empty()) return;
    const double now = Seconds(counterFrequency);
    const double base = arrowfall_audio_base_latency();
    if (base == -1) {
        browserRunningSince = -1;
        return;
    }
    if (browserRunningSince < 0) browserRunningSince = now;
    if (now - browserRunningSince < kBrowserLatencySettleSeconds) return;
    const double output = arrowfall_audio_output_latency();
    const auto reported = [](double seconds) { return std::isfinite(seconds) && seconds >= 0 ? seconds : 0.0; };
    serverLatency = reported(base) + reported(output);
    latencySamples.assign(kLatencySamples, 0.0);   // measured: not again until the device reopens
    const auto shown = [](double seconds) {
        if (!std::isfinite(seconds)) return std::string("not reported");
        char text[32];
        std::snprintf(text, sizeof text, "%.1f ms", 1000 * seconds);
        return std::string(text);
    };
    // Logged when first measured and when the browser's figures change, not at every reopen.
    if (base == loggedBase && output == loggedOutput) return;
    loggedBase = base;
    loggedOutput = output;
    spdlog::info("audio: the browser reports a base latency of {} and an output latency of {}; output latency {:.1f} ms, "
                 "taken off the play position (the audio offset setting still applies)",
                 shown(base), shown(output), 1000 * (static_cast<double>(bufferFrames) / frequency + serverLatency));
}
#endif

// Every voice goes on where it was heard: a streamed song from that point of its file, a
// looping clip from its start (its loop is short), a one-off sound not at all (it was short
// and nearly done). Handles stay good: each voice keeps its channel and generation.
bool SdlAudio::Impl::Reopen(int frames) {
    struct Held {
        Channel* channel;
        bool paused;
        int volume;
        std::int64_t heard;
        double heardSeconds;   // into the clip, for a shifted voice
    };
    std::vector<Held> held;
    for (auto& channel : mixerChannels) {
        if (EndIfStreamFinished(*channel) || channel->done.load()) continue;
        std::lock_guard lock(channel->mutex);
        const std::int64_t heard = std::max<std::int64_t>(channel->framesMixed - bufferFrames, 0);
        held.push_back({channel.get(), channel->paused, Mix_Volume(channel->index, -1), heard,
                        channel->startSeconds + static_cast<double>(heard) * channel->rate / frequency});
    }
    Mix_HaltChannel(-1);
    Mix_UnregisterAllEffects(MIX_CHANNEL_POST);
    for (auto& channel : mixerChannels) {
        channel->stream.reset();
        channel->done.store(true);
    }
    CloseDevice();
    callbacks.Reset();
    // The same rate and format exactly, so every decoded clip stays good as it is.
    const int previous = bufferFrames;
    if (Mix_OpenAudioDevice(frequency, format, channels, frames, nullptr, 0) != 0) {
        spdlog::error("audio: the device does not open with {} frames ({}); staying at {}", frames, Mix_GetError(), previous);
        frames = previous;
        if (Mix_OpenAudioDevice(frequency, format, channels, frames, nullptr, 0) != 0) {
            spdlog::error("audio: the device does not open again: {}", Mix_GetError());
            open = false;
            return false;
        }
    }
    bufferFrames = frames;
    Mix_AllocateChannels(static_cast<int>(mixerChannels.size()));
    Mix_RegisterEffect(MIX_CHANNEL_POST, EndOfPass, nullptr, this);
    openedAt = Seconds(counterFrequency);
    latencySamples.clear();
    serverLatency = 0;
    for (const Held& h : held) {
        Channel& channel = *h.channel;
        const Clip& source = clips[channel.clip.id - 1];
        Mix_Chunk* chunk = source.chunk;
        std::int64_t from = 0;
        if (channel.Shifted()) {
            const double clipSeconds = static_cast<double>(source.frames) / frequency;
            channel.startSeconds = channel.loop && clipSeconds > 0 ? std::fmod(h.heardSeconds, clipSeconds) : h.heardSeconds;
            channel.stream = Stream::Open(source.file, channel.loop, format, channels, frequency, 0, channel.startSeconds,
                                          channel.rate);
            if (!channel.stream) continue;
            chunk = channel.stream->chunk();
        } else if (!chunk) {
            from = channel.loop ? h.heard % std::max<std::int64_t>(source.frames, 1) : h.heard;
            channel.stream = Stream::Open(source.streamFile, channel.loop, format, channels, frequency, from);
            if (!channel.stream) continue;
            chunk = channel.stream->chunk();
        } else if (!channel.loop) {
            continue;
        }
        {
            std::lock_guard lock(channel.mutex);
            channel.framesMixed = channel.bufferStartFrames = channel.previousStartFrames = channel.streamBase = from;
            channel.pass = channel.previousPass = ~std::uint64_t{0};
        }
        channel.done.store(false);
        Mix_Volume(channel.index, h.volume);
        if (Mix_RegisterEffect(channel.index, CountFrames, EffectRemoved, &channel) == 0 ||
            Mix_PlayChannel(channel.index, chunk, -1) < 0) {
            channel.done.store(true);
            channel.stream.reset();
            continue;
        }
        if (h.paused) Mix_Pause(channel.index);
    }
    spdlog::info("audio: buffer now {} frames ({:.1f} ms); {} voices went on", bufferFrames, 1000.0 * bufferFrames / frequency,
                 held.size());
    return true;
}

void SdlAudio::Impl::Close() {
    if (open) {
        Mix_HaltChannel(-1);
        Mix_UnregisterAllEffects(MIX_CHANNEL_POST);
        for (auto& channel : mixerChannels) channel->stream.reset();
        for (auto& clip : clips)
            if (clip.chunk) Mix_FreeChunk(clip.chunk);
        clips.clear();
        CloseDevice();
        Mix_Quit();
        open = false;
    }
    if (ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem = false;
}

// A streamed song's ring plays on after the song has ended (as silence), so its end is seen
// here, from the frames counted, and the channel halted as the mixer halts a whole clip's.
bool SdlAudio::Impl::EndIfStreamFinished(Channel& channel) const {
    if (!channel.stream || channel.loop || channel.done.load()) return false;
    const std::int64_t end = channel.stream->EndFrames();
    if (end < 0) return false;
    {
        std::lock_guard lock(channel.mutex);
        if (channel.framesMixed < end) return false;
    }
    Mix_HaltChannel(channel.index);   // waits out a callback in progress
    channel.done.store(true);
    channel.stream.reset();
    return true;
}

Channel* SdlAudio::Impl::Live(engine::VoiceHandle voice) const {
    if (!voice || voice.index >= mixerChannels.size()) return nullptr;
    Channel* channel = mixerChannels[voice.index].get();
    if (channel->generation != voice.generation) return nullptr;
    EndIfStreamFinished(*channel);
    return channel->done.load() ? nullptr : channel;
}

Channel* SdlAudio::Impl::FreeChannel() {
    for (auto& channel : mixerChannels)
        if (EndIfStreamFinished(*channel) || channel->done.load()) return channel.get();
    const int oldCount = static_cast<int>(mixerChannels.size());
    const int newCount = std::min(oldCount * 2, kMaxMixerChannels);
    if (newCount <= oldCount) return nullptr;
    Mix_AllocateChannels(newCount);
    for (int i = oldCount; i < newCount; ++i) {
        auto channel = std::make_unique<Channel>();
        channel->owner = this;
        channel->index = i;
        mixerChannels.push_back(std::move(channel));
    }
    return mixerChannels[oldCount].get();
}

SdlAudio::SdlAudio() : impl_(std::make_unique<Impl>()) {}

SdlAudio::~SdlAudio() { impl_->Close(); }

std::unique_ptr<SdlAudio> SdlAudio::Create(const SdlAudioConfig& config) {
    std::unique_ptr<SdlAudio> audio(new SdlAudio());
    audio->impl_->Open(config);
    return audio;
}

// Decodes the first stretch of the file: a clip that ends within it is kept whole, in the
// device's format; a longer one is played from its file. The header's length is never what
// decides, so a file that claims a second and holds hours is streamed all the same.
engine::ClipHandle SdlAudio::LoadClip(const std::filesystem::path& file) {
    if (!impl_->open) {
        spdlog::error("audio: cannot load '{}': no audio device", file.string());
        return {};
    }
    std::string reason;
    const auto decoder = OpenDecoder(file.string(), reason);
    if (!decoder) {
        spdlog::error("audio: cannot load '{}': {}", file.string(), reason);
        return {};
    }
    const int channels = decoder->Channels();
    const auto wholeFrames = static_cast<long>(std::ceil(std::max(impl_->streamLongerThan, 0.0) * decoder->Rate()));
    std::vector<std::int16_t> pcm;
    bool ended = false;
    while (!ended) {
        const long room = wholeFrames + 1 - static_cast<long>(pcm.size()) / channels;
        if (room <= 0) break;
        const std::size_t at = pcm.size();
        pcm.resize(at + static_cast<std::size_t>(std::min(room, 4096L) * channels));
        const long got = decoder->Read(pcm.data() + at, std::min(room, 4096L));
        pcm.resize(at + static_cast<std::size_t>(std::max(got, 0L) * channels));
        ended = got <= 0;
    }
    const double toDevice = static_cast<double>(impl_->frequency) / decoder->Rate();
    if (!ended) {
        // Streamed: the claimed length is shown, the real end is found as it plays.
        const auto claimed = std::max<std::int64_t>(decoder->ClaimedFrames(), wholeFrames + 1);
        impl_->clips.push_back({nullptr, static_cast<std::int64_t>(std::llround(static_cast<double>(claimed) * toDevice)),
                                file.string(), nullptr, 0, file.string()});
        return engine::ClipHandle{static_cast<std::uint32_t>(impl_->clips.size())};
    }
    if (pcm.empty()) {
        spdlog::error("audio: cannot load '{}': it holds no sound", file.string());
        return {};
    }
    Converter convert(*decoder, impl_->format, impl_->channels, impl_->frequency);
    if (!convert || SDL_AudioStreamPut(convert.get(), pcm.data(), static_cast<int>(pcm.size() * 2)) != 0 ||
        SDL_AudioStreamFlush(convert.get()) != 0) {
        spdlog::error("audio: cannot load '{}': {}", file.string(), SDL_GetError());
        return {};
    }
    const auto bytes = static_cast<std::size_t>(SDL_AudioStreamAvailable(convert.get()));
    auto samples = std::make_unique<Uint8[]>(std::max<std::size_t>(bytes, 1));
    const int got = SDL_AudioStreamGet(convert.get(), samples.get(), static_cast<int>(bytes));
    Mix_Chunk* chunk = got > 0 ? Mix_QuickLoad_RAW(samples.get(), static_cast<Uint32>(got)) : nullptr;
    if (!chunk) {
        spdlog::error("audio: cannot load '{}': {}", file.string(), got > 0 ? Mix_GetError() : "no samples after conversion");
        return {};
    }
    impl_->clips.push_back({chunk, got / impl_->frameBytes, {}, std::move(samples), static_cast<std::size_t>(got), file.string()});
    return engine::ClipHandle{static_cast<std::uint32_t>(impl_->clips.size())};
}

void SdlAudio::UnloadClip(engine::ClipHandle clip) {
    if (!clip || clip.id > impl_->clips.size()) return;
    Clip& loaded = impl_->clips[clip.id - 1];
    // A voice still on it stops first: the mixer must never read samples that are gone.
    for (auto& channel : impl_->mixerChannels)
        if (channel->clip == clip && !channel->done.load()) {
            Mix_HaltChannel(channel->index);
            channel->done.store(true);
            channel->paused = false;
            channel->stream.reset();
        }
    if (loaded.chunk) Mix_FreeChunk(loaded.chunk);
    loaded = Clip{};   // the handle now reads as an invalid clip
}

std::size_t SdlAudio::DecodedBytes() const {
    std::size_t bytes = 0;
    for (const Clip& clip : impl_->clips) bytes += clip.sampleBytes;
    for (const auto& channel : impl_->mixerChannels)
        if (channel->stream && !channel->done.load()) bytes += channel->stream->RingBytes();
    return bytes;
}

double SdlAudio::ClipLength(engine::ClipHandle clip) const {
    if (!clip || clip.id > impl_->clips.size()) return 0;
    return static_cast<double>(impl_->clips[clip.id - 1].frames) / impl_->frequency;
}

engine::VoiceHandle SdlAudio::Play(engine::ClipHandle clip, bool loop, float volume) {
    return PlayFrom(clip, loop, volume, 0, 1);
}

engine::VoiceHandle SdlAudio::PlayFrom(engine::ClipHandle clip, bool loop, float volume, double from, double rate) {
    if (!impl_->open || !clip || clip.id > impl_->clips.size()) return {};
    if (!(rate > 0) || !std::isfinite(rate) || !std::isfinite(from) || from < 0) {
        spdlog::error("audio: cannot play a clip from {} s at rate {}", from, rate);
        return {};
    }
    const bool shifted = from != 0 || rate != 1;
    const Clip& source = impl_->clips[clip.id - 1];
    if (!source.chunk && source.streamFile.empty()) return {};   // unloaded
    Channel* channel = impl_->FreeChannel();
    if (!channel) {
        spdlog::warn("audio: all {} mixer channels are busy; a sound was dropped", kMaxMixerChannels);
        return {};
    }
    // Whatever the channel held is gone for good (a second counting effect would count
    // twice), and ours goes on before the channel starts, so the very first buffer counts.
    Mix_HaltChannel(channel->index);
    Mix_UnregisterAllEffects(channel->index);
    channel->stream.reset();
    // Part way or at another rate, even a whole clip plays from its file, through the converter.
    Mix_Chunk* chunk = shifted ? nullptr : source.chunk;
    if (!chunk) {
        channel->stream = Stream::Open(shifted ? source.file : source.streamFile, loop, impl_->format, impl_->channels,
                                       impl_->frequency, 0, from, rate);
        if (!channel->stream) return {};
        chunk = channel->stream->chunk();
    }
    channel->startSeconds = from;
    channel->rate = channel->stream ? channel->stream->Rate() : 1;
    {
        std::lock_guard lock(channel->mutex);
        channel->framesMixed = channel->bufferStartFrames = channel->previousStartFrames = channel->streamBase = 0;
        channel->pass = channel->previousPass = ~std::uint64_t{0};
    }
    if (++channel->generation == 0) channel->generation = 1;
    channel->clip = clip;
    channel->clipFrames = source.frames;
    channel->loop = loop;
    channel->paused = false;
    channel->done.store(false);
    Mix_Volume(channel->index, MixerVolume(volume));
    if (Mix_RegisterEffect(channel->index, CountFrames, EffectRemoved, channel) == 0 ||
        Mix_PlayChannel(channel->index, chunk, loop || channel->stream ? -1 : 0) < 0) {
        spdlog::error("audio: cannot play a clip: {}", Mix_GetError());
        Mix_UnregisterAllEffects(channel->index);
        channel->done.store(true);
        channel->stream.reset();
        return {};
    }
    return engine::VoiceHandle{static_cast<std::uint32_t>(channel->index), channel->generation};
}

void SdlAudio::Stop(engine::VoiceHandle voice) {
    if (Channel* channel = impl_->Live(voice)) {
        Mix_HaltChannel(channel->index);   // drops the effect, which marks the voice done
        channel->done.store(true);
        channel->paused = false;
        channel->stream.reset();
    }
}

void SdlAudio::Pause(engine::VoiceHandle voice) {
    Channel* channel = impl_->Live(voice);
    if (!channel || channel->paused) return;
    Mix_Pause(channel->index);
    channel->paused = true;
}

void SdlAudio::Resume(engine::VoiceHandle voice) {
    Channel* channel = impl_->Live(voice);
    if (!channel || !channel->paused) return;
    Mix_Resume(channel->index);
    channel->paused = false;
}

void SdlAudio::SetVolume(engine::VoiceHandle voice, float volume) {
    if (Channel* channel = impl_->Live(voice)) Mix_Volume(channel->index, MixerVolume(volume));
}

bool SdlAudio::IsPlaying(engine::VoiceHandle voice) const {
    const Channel* channel = impl_->Live(voice);
    return channel && !channel->paused;
}

bool SdlAudio::IsPaused(engine::VoiceHandle voice) const {
    const Channel* channel = impl_->Live(voice);
    return channel && channel->paused;
}

double SdlAudio::Position(engine::VoiceHandle voice) const {
    const Channel* channel = impl_->Live(voice);
    if (!channel || channel->clipFrames <= 0) return 0;
    std::int64_t frames;
    {
        std::lock_guard lock(channel->mutex);
        frames = channel->framesMixed;
        if (!channel->paused) {
            // From the latest buffer whose callback has finished (one may be mixing now).
            double handedAt = 0;
            std::int64_t start = channel->bufferStartFrames, end = channel->framesMixed;
            bool timed = impl_->callbacks.Moment(channel->pass, handedAt);
            if (!timed) {
                start = channel->previousStartFrames;
                end = channel->bufferStartFrames;
                timed = impl_->callbacks.Moment(channel->previousPass, handedAt);
            }
            if (timed) {
                const double now = static_cast<double>(SDL_GetPerformanceCounter()) / impl_->counterFrequency;
                const auto played = static_cast<std::int64_t>((now - handedAt) * impl_->frequency);
                frames = start + std::clamp<std::int64_t>(played, 0, end - start);
            }
        }
    }
    // What is heard now was handed to the device one buffer ago, and then waited in the sound
    // server's own queue as long as it reports.
    frames = std::max<std::int64_t>(frames - impl_->bufferFrames - std::llround(impl_->serverLatency * impl_->frequency), 0);
    // A streamed song's end is where its samples end, not the length its header claims.
    const std::int64_t end = channel->stream ? channel->stream->EndFrames() : channel->clipFrames;
    if (channel->Shifted()) {
        if (!channel->loop && end >= 0) frames = std::min(frames, end);
        const double seconds = channel->startSeconds + static_cast<double>(frames) * channel->rate / impl_->frequency;
        const double clipSeconds = static_cast<double>(channel->clipFrames) / impl_->frequency;
        return channel->loop ? std::fmod(seconds, clipSeconds) : seconds;
    }
    frames = channel->loop ? frames % channel->clipFrames
                           : std::min(frames, end >= 0 ? end : std::numeric_limits<std::int64_t>::max());
    return static_cast<double>(frames) / impl_->frequency;
}

bool SdlAudio::IsOpen() const { return impl_->open; }
std::string SdlAudio::DriverName() const { return impl_->driver; }
int SdlAudio::Frequency() const { return impl_->frequency; }
int SdlAudio::BufferFrames() const { return impl_->bufferFrames; }
double SdlAudio::OutputLatency() const {
    return impl_->frequency > 0 ? static_cast<double>(impl_->bufferFrames) / impl_->frequency + impl_->serverLatency : 0;
}
int SdlAudio::LateCallbacks() const { return impl_->lateCallbacks.load(); }
void SdlAudio::Service() { impl_->Service(); }
bool SdlAudio::SetBufferFrames(int frames) {
    if (!impl_->open || frames <= 0) return false;
    return impl_->Reopen(frames) && impl_->bufferFrames == frames;
}

}  // namespace platform::sdl
