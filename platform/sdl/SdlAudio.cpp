#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace platform::sdl {
namespace {

constexpr int kMaxMixerChannels = 256;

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
};

struct Clip {
    Mix_Chunk* chunk = nullptr;
    std::int64_t frames = 0;
};

}  // namespace

struct SdlAudio::Impl {
    bool open = false;
    bool ownsSubsystem = false;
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
};

namespace {

void SDLCALL CountFrames(int, void*, int length, void* data) {
    auto& channel = *static_cast<Channel*>(data);
    const std::uint64_t pass = channel.owner->pass.load(std::memory_order_relaxed);
    std::lock_guard lock(channel.mutex);
    if (channel.pass != pass) {   // first piece of a new device buffer (a loop may add a second)
        channel.pass = pass;
        channel.bufferStartFrames = channel.framesMixed;
        channel.bufferStartCounter = SDL_GetPerformanceCounter();
    }
    channel.framesMixed += length / channel.owner->frameBytes;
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
        for (auto& clip : clips) Mix_FreeChunk(clip.chunk);
        clips.clear();
        Mix_CloseAudio();
        Mix_Quit();
        open = false;
    }
    if (ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem = false;
}

Channel* SdlAudio::Impl::Live(engine::VoiceHandle voice) const {
    if (!voice || voice.index >= mixerChannels.size()) return nullptr;
    Channel* channel = mixerChannels[voice.index].get();
    if (channel->generation != voice.generation || channel->done.load()) return nullptr;
    return channel;
}

Channel* SdlAudio::Impl::FreeChannel() {
    for (auto& channel : mixerChannels)
        if (channel->done.load()) return channel.get();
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

engine::ClipHandle SdlAudio::LoadClip(const std::filesystem::path& file) {
    if (!impl_->open) {
        spdlog::error("audio: cannot load '{}': no audio device", file.string());
        return {};
    }
    Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
    if (!chunk) {
        spdlog::error("audio: cannot load '{}': {}", file.string(), Mix_GetError());
        return {};
    }
    impl_->clips.push_back({chunk, static_cast<std::int64_t>(chunk->alen) / impl_->frameBytes});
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
        Mix_PlayChannel(channel->index, source.chunk, loop ? -1 : 0) < 0) {
        spdlog::error("audio: cannot play a clip: {}", Mix_GetError());
        Mix_UnregisterAllEffects(channel->index);
        channel->done.store(true);
        return {};
    }
    return engine::VoiceHandle{static_cast<std::uint32_t>(channel->index), channel->generation};
}

void SdlAudio::Stop(engine::VoiceHandle voice) {
    if (Channel* channel = impl_->Live(voice)) {
        Mix_HaltChannel(channel->index);   // drops the effect, which marks the voice done
        channel->done.store(true);
        channel->paused = false;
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
