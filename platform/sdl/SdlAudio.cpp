#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::sdl {
namespace {

constexpr int kMaxMixerChannels = 256;

// A song played from its file as it goes. The mixer plays a ring of a second of samples in the
// device's format as a looping chunk; the counting effect runs on each piece just after the
// mixer has copied that piece out of the ring, so the piece's place is free, and the effect
// decodes the next stretch of the song into it. Once playing, only the audio thread touches
// the ring and the decoder, and the frames counted are counted as for a whole clip, so the
// play position means the same.
class Stream {
public:
    ~Stream() {
        if (chunk_) Mix_FreeChunk(chunk_);   // ours is the ring; the chunk only points at it
        if (convert_) SDL_FreeAudioStream(convert_);
        if (open_) ov_clear(&file_);
    }

    // Null, with the reason logged, when the file no longer opens as it did at load.
    static std::unique_ptr<Stream> Open(const std::string& path, bool loop, Uint16 format, int channels, int frequency) {
        auto stream = std::make_unique<Stream>();
        stream->loop_ = loop;
        if (ov_fopen(path.c_str(), &stream->file_) != 0) {
            spdlog::error("audio: cannot stream '{}': not an Ogg Vorbis file", path);
            return nullptr;
        }
        stream->open_ = true;
        const vorbis_info* info = ov_info(&stream->file_, -1);
        stream->convert_ = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(info->channels), static_cast<int>(info->rate),
                                              format, static_cast<Uint8>(channels), frequency);
        if (!stream->convert_) {
            spdlog::error("audio: cannot stream '{}': {}", path, SDL_GetError());
            return nullptr;
        }
        stream->frameBytes_ = SDL_AUDIO_BITSIZE(format) / 8 * channels;
        stream->ring_.resize(static_cast<std::size_t>(frequency) * static_cast<std::size_t>(stream->frameBytes_));
        stream->Fill(stream->ring_.data(), static_cast<int>(stream->ring_.size()));
        stream->chunk_ = Mix_QuickLoad_RAW(stream->ring_.data(), static_cast<Uint32>(stream->ring_.size()));
        if (!stream->chunk_) {
            spdlog::error("audio: cannot stream '{}': {}", path, Mix_GetError());
            return nullptr;
        }
        return stream;
    }

    Mix_Chunk* chunk() const { return chunk_; }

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
        int filled = 0;
        while (filled < length) {
            const int got = SDL_AudioStreamGet(convert_, into + filled, length - filled);
            if (got > 0) {
                filled += got;
                continue;
            }
            if (ended_) {
                std::memset(into + filled, 0, static_cast<std::size_t>(length - filled));
                return;
            }
            char pcm[4096];
            int section = 0;
            const long read = ov_read(&file_, pcm, sizeof pcm, SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &section);
            if (read > 0) {
                SDL_AudioStreamPut(convert_, pcm, static_cast<int>(read));
                decodedSinceStart_ = true;
            } else if (read == OV_HOLE) {
                continue;   // a gap in the file's pages: the decoder goes on after it
            } else if (read == 0 && loop_ && decodedSinceStart_ && ov_pcm_seek(&file_, 0) == 0) {
                decodedSinceStart_ = false;
            } else {
                SDL_AudioStreamFlush(convert_);   // what the converter still holds, then silence
                ended_ = true;
            }
        }
    }

    OggVorbis_File file_{};
    bool open_ = false;
    SDL_AudioStream* convert_ = nullptr;
    std::vector<Uint8> ring_;
    Mix_Chunk* chunk_ = nullptr;
    int frameBytes_ = 4;
    bool loop_ = false, ended_ = false, decodedSinceStart_ = false;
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
    std::uint64_t bufferStartCounter = 0;  // performance counter when that buffer was mixed
    std::uint64_t pass = ~std::uint64_t{0};

    // A streamed voice's song: set before the channel plays and dropped only once it has been
    // halted, so the audio thread never sees it change.
    std::unique_ptr<Stream> stream;
};

// A whole clip's samples in a chunk, or (no chunk) a song streamed from its file.
struct Clip {
    Mix_Chunk* chunk = nullptr;
    std::int64_t frames = 0;
    std::string streamFile;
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
    std::vector<Clip> clips;
    std::vector<std::unique_ptr<Channel>> mixerChannels;

    bool Open(const SdlAudioConfig& config);
    void Close();
    Channel* Live(engine::VoiceHandle voice) const;
    Channel* FreeChannel();
    bool EndIfStreamFinished(Channel& channel) const;
    std::int64_t StreamFrames(const std::string& path) const;
};

namespace {

void SDLCALL CountFrames(int, void*, int length, void* data) {
    auto& channel = *static_cast<Channel*>(data);
    const std::uint64_t pass = channel.owner->pass.load(std::memory_order_relaxed);
    std::int64_t before = 0;
    {
        std::lock_guard lock(channel.mutex);
        if (channel.pass != pass) {   // first piece of a new device buffer (a loop may add a second)
            channel.pass = pass;
            channel.bufferStartFrames = channel.framesMixed;
            channel.bufferStartCounter = SDL_GetPerformanceCounter();
        }
        before = channel.framesMixed;
        channel.framesMixed += length / channel.owner->frameBytes;
    }
    if (channel.stream) channel.stream->Refill(before, length);
}

void SDLCALL EffectRemoved(int, void* data) { static_cast<Channel*>(data)->done.store(true); }

void SDLCALL EndOfPass(int, void*, int, void* data) {
    static_cast<SdlAudio::Impl*>(data)->pass.fetch_add(1, std::memory_order_relaxed);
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
    counterFrequency = static_cast<double>(SDL_GetPerformanceFrequency());
    driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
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
                 "output latency {:.1f} ms (one buffer, taken off the play position; SDL does not report "
                 "the driver's own queue)",
                 driver, frequency, channels, SDL_AUDIO_BITSIZE(format), SDL_AUDIO_ISFLOAT(format) ? " float" : "",
                 bufferFrames, 1000.0 * bufferFrames / frequency, 1000.0 * bufferFrames / frequency);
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
        Mix_CloseAudio();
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
    {
        std::lock_guard lock(channel.mutex);
        if (channel.framesMixed < channel.clipFrames) return false;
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

// The song's length in device frames when it is an Ogg Vorbis file long enough to stream;
// 0 when it is to be decoded whole (short, or not Ogg Vorbis).
std::int64_t SdlAudio::Impl::StreamFrames(const std::string& path) const {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return 0;
    const vorbis_info* info = ov_info(&file, -1);
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    std::int64_t frames = 0;
    if (info && info->rate > 0 && total > 0 && static_cast<double>(total) / info->rate > streamLongerThan)
        frames = static_cast<std::int64_t>(std::llround(static_cast<double>(total) * frequency / info->rate));
    ov_clear(&file);
    return frames;
}

engine::ClipHandle SdlAudio::LoadClip(const std::filesystem::path& file) {
    if (!impl_->open) {
        spdlog::error("audio: cannot load '{}': no audio device", file.string());
        return {};
    }
    if (const std::int64_t frames = impl_->StreamFrames(file.string()); frames > 0) {
        impl_->clips.push_back({nullptr, frames, file.string()});
        return engine::ClipHandle{static_cast<std::uint32_t>(impl_->clips.size())};
    }
    Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
    if (!chunk) {
        spdlog::error("audio: cannot load '{}': {}", file.string(), Mix_GetError());
        return {};
    }
    impl_->clips.push_back({chunk, static_cast<std::int64_t>(chunk->alen) / impl_->frameBytes, {}});
    return engine::ClipHandle{static_cast<std::uint32_t>(impl_->clips.size())};
}

double SdlAudio::ClipLength(engine::ClipHandle clip) const {
    if (!clip || clip.id > impl_->clips.size()) return 0;
    return static_cast<double>(impl_->clips[clip.id - 1].frames) / impl_->frequency;
}

engine::VoiceHandle SdlAudio::Play(engine::ClipHandle clip, bool loop, float volume) {
    if (!impl_->open || !clip || clip.id > impl_->clips.size()) return {};
    const Clip& source = impl_->clips[clip.id - 1];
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
    Mix_Chunk* chunk = source.chunk;
    if (!chunk) {
        channel->stream = Stream::Open(source.streamFile, loop, impl_->format, impl_->channels, impl_->frequency);
        if (!channel->stream) return {};
        chunk = channel->stream->chunk();
    }
    {
        std::lock_guard lock(channel->mutex);
        channel->framesMixed = channel->bufferStartFrames = 0;
        channel->bufferStartCounter = 0;
        channel->pass = ~std::uint64_t{0};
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
        if (!channel->paused && channel->bufferStartCounter != 0) {
            const double elapsed =
                static_cast<double>(SDL_GetPerformanceCounter() - channel->bufferStartCounter) / impl_->counterFrequency;
            const auto played = static_cast<std::int64_t>(elapsed * impl_->frequency);
            frames = channel->bufferStartFrames + std::clamp<std::int64_t>(played, 0, channel->framesMixed - channel->bufferStartFrames);
        }
    }
    // What is heard now was handed to the device one buffer ago.
    frames = std::max<std::int64_t>(frames - impl_->bufferFrames, 0);
    frames = channel->loop ? frames % channel->clipFrames : std::min(frames, channel->clipFrames);
    return static_cast<double>(frames) / impl_->frequency;
}

bool SdlAudio::IsOpen() const { return impl_->open; }
std::string SdlAudio::DriverName() const { return impl_->driver; }
int SdlAudio::Frequency() const { return impl_->frequency; }
int SdlAudio::BufferFrames() const { return impl_->bufferFrames; }
double SdlAudio::OutputLatency() const {
    return impl_->frequency > 0 ? static_cast<double>(impl_->bufferFrames) / impl_->frequency : 0;
}

}  // namespace platform::sdl
