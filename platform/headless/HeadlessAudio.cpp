// Clip lengths come from the headers only: Ogg Vorbis through vorbisfile (the total PCM length
// of all logical streams over the sample rate, which it finds by seeking to the last page, not
// by decoding) and WAV from its "fmt " and "data" chunks. Voices live in a slot array with a
// generation per slot, so a handle to an ended or stopped voice is detectably stale even after
// its slot is reused.
#include "platform/headless/HeadlessAudio.h"

#include <spdlog/spdlog.h>
#include <vorbis/vorbisfile.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/DataFolder.h"

namespace platform::headless {

namespace fs = std::filesystem;

namespace {

// Outside these a header is broken or crafted, not music: a compressed WAV of under a kilobyte a
// second (8 kbit/s) would be speech at best.
constexpr std::uint32_t kMinRate = 1000, kMaxRate = 768000, kMinByteRate = 1000;

// Builds the value from the last byte down, so the bytes 10 02 (hex) give 0x0210 whatever the byte
// order of the host.
std::uint32_t LittleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

bool Read(std::FILE* in, void* into, std::size_t bytes) { return std::fread(into, 1, bytes, in) == bytes; }
bool Skip(std::FILE* in, std::uintmax_t bytes) {
    return bytes <= static_cast<std::uintmax_t>(std::numeric_limits<long>::max()) && std::fseek(in, static_cast<long>(bytes), SEEK_CUR) == 0;
}

double WavLength(std::FILE* in, std::uintmax_t fileSize, std::string& error) {
    unsigned char header[12];
    if (!Read(in, header, 12) || std::memcmp(header + 8, "WAVE", 4) != 0) {
        error = "not a WAVE file";
        return -1;
    }
    std::uint32_t byteRate = 0;
    bool haveFormat = false;
    std::uintmax_t offset = 12;
    unsigned char chunk[8];
    while (Read(in, chunk, 8)) {
        const std::uint32_t size = LittleEndian(chunk + 4, 4);
        offset += 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[16];
            if (size < 16 || !Read(in, format, 16)) break;
            // Uncompressed samples (PCM, float, or either in an extensible header) have their
            // rate from the frame size, not from the byte rate the header states: a crafted
            // byte rate of 1 would make a few megabytes last for months.
            const std::uint32_t tag = LittleEndian(format, 2), rate = LittleEndian(format + 4, 4);
            const std::uint32_t blockAlign = LittleEndian(format + 12, 2);
            const bool uncompressed = tag == 1 || tag == 3 || tag == 0xFFFE;
            byteRate = uncompressed ? rate * blockAlign : LittleEndian(format + 8, 4);
            if (rate < kMinRate || rate > kMaxRate || byteRate < kMinByteRate) {
                error = "WAV format of " + std::to_string(rate) + " Hz at " + std::to_string(byteRate) +
                        " bytes a second is not one of music";
                return -1;
            }
            haveFormat = true;
            if (!Skip(in, size - 16 + (size & 1))) break;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat || byteRate == 0) {
                error = "WAV data before a usable format chunk";
                return -1;
            }
            // A writer that never finished (or streams) leaves a size past the end of the file.
            const std::uintmax_t available = fileSize > offset ? fileSize - offset : 0;
            return static_cast<double>(std::min<std::uintmax_t>(size, available)) / byteRate;
        } else {
            if (!Skip(in, std::uintmax_t{size} + (size & 1))) break;
        }
        offset += size + (size & 1);
    }
    error = "WAV file without a data chunk";
    return -1;
}

double VorbisLength(std::FILE* in, std::string& error) {
    OggVorbis_File vorbis;
    std::rewind(in);
    if (ov_open(in, &vorbis, nullptr, 0) != 0) {   // on success the FILE is vorbisfile's to close
        std::fclose(in);
        error = "not a readable Ogg Vorbis stream";
        return -1;
    }
    const double length = ov_time_total(&vorbis, -1);
    // The length is the last page's sample count; a crafted page can claim any. Every packet
    // is at least a byte and yields at most half a long block of samples, so the file's size
    // bounds what it can really hold, and a claim past that is cut to it (the play's own bound
    // from its chart does the rest).
    const ogg_int64_t bytes = ov_raw_total(&vorbis, -1);
    vorbis_info* info = ov_info(&vorbis, -1);
    const long halfBlock = info ? vorbis_info_blocksize(info, 1) / 2 : 0;
    const double most = info && info->rate > 0 && bytes > 0 && halfBlock > 0
                            ? static_cast<double>(bytes) * static_cast<double>(halfBlock) / static_cast<double>(info->rate)
                            : -1;
    ov_clear(&vorbis);
    if (length < 0) {
        error = "Ogg Vorbis stream without a known length";
        return -1;
    }
    if (most >= 0 && length > most) return most;
    return length;
}

}  // namespace

double ReadClipLength(const fs::path& file, std::string& error) {
    // Through the engine's checked open: a player's file swapped for a FIFO never blocks.
    const int fd = engine::OpenForReading(file, error);
    if (fd < 0) return -1;
    std::FILE* in = ::fdopen(fd, "rb");
    if (!in) {
        ::close(fd);
        error = "cannot open the file";
        return -1;
    }
    char magic[4] = {};
    if (!Read(in, magic, 4)) {
        std::fclose(in);
        error = "file too short";
        return -1;
    }
    if (std::memcmp(magic, "OggS", 4) == 0) return VorbisLength(in, error);   // closes `in`
    double length = -1;
    if (std::memcmp(magic, "RIFF", 4) == 0) {
        std::error_code ignored;
        std::rewind(in);
        length = WavLength(in, fs::file_size(file, ignored), error);
    } else {
        error = "neither Ogg Vorbis nor WAV";
    }
    std::fclose(in);
    return length;
}

// Ids are the index plus one, so the first clip gets id 1 and 0 never names a clip. Clips are
// never removed, which keeps every id valid. Loading the same file twice makes two clips.
engine::ClipHandle HeadlessAudio::LoadClip(const fs::path& file) {
    std::string error;
    const double length = ReadClipLength(file, error);
    if (length < 0) {
        spdlog::error("audio: cannot load {}: {}", file.string(), error);
        return {};
    }
    clips_.push_back({length});
    return engine::ClipHandle{static_cast<std::uint32_t>(clips_.size())};
}

double HeadlessAudio::ClipLength(engine::ClipHandle clip) const {
    return clip.id >= 1 && clip.id <= clips_.size() && clips_[clip.id - 1].loaded ? clips_[clip.id - 1].length : 0;
}

void HeadlessAudio::UnloadClip(engine::ClipHandle clip) {
    if (clip.id < 1 || clip.id > clips_.size()) return;
    clips_[clip.id - 1].loaded = false;
    for (Voice& voice : voices_)
        if (voice.clip == clip) voice.state = State::Free;
}

engine::VoiceHandle HeadlessAudio::Play(engine::ClipHandle clip, bool loop, float volume) {
    return PlayFrom(clip, loop, volume, 0, 1);
}

engine::VoiceHandle HeadlessAudio::PlayFrom(engine::ClipHandle clip, bool loop, float volume, double from, double rate) {
    if (!(rate > 0) || !std::isfinite(rate) || !std::isfinite(from)) {
        spdlog::error("audio: play at rate {} from {} s", rate, from);
        return {};
    }
    if (clip.id < 1 || clip.id > clips_.size() || !clips_[clip.id - 1].loaded) {
        spdlog::error("audio: play of an unknown clip");
        return {};
    }
    std::size_t slot = 0;
    while (slot < voices_.size() && voices_[slot].state != State::Free) ++slot;
    if (slot == voices_.size()) voices_.emplace_back();
    Voice& voice = voices_[slot];
    if (++voice.generation == 0) voice.generation = 1;
    voice.state = State::Playing;
    voice.clip = clip;
    voice.loop = loop;
    voice.volume = volume;
    voice.position = std::clamp(from, 0.0, ClipLength(clip));
    voice.rate = rate;
    voice.mixed = voice.bufferStart = 0;
    voice.pass = 0;
    return {static_cast<std::uint32_t>(slot), voice.generation};
}

// Casting const away is valid because this overload runs only on a non-const device; it keeps the
// staleness test in one place.
HeadlessAudio::Voice* HeadlessAudio::Find(engine::VoiceHandle handle) {
    return const_cast<Voice*>(std::as_const(*this).Find(handle));
}

// Every control and query by handle goes through here, which is why they do nothing or return a
// zero value for a voice that has ended.
const HeadlessAudio::Voice* HeadlessAudio::Find(engine::VoiceHandle handle) const {
    if (!handle || handle.index >= voices_.size()) return nullptr;
    const Voice& voice = voices_[handle.index];
    return voice.state != State::Free && voice.generation == handle.generation ? &voice : nullptr;
}

// Freeing leaves the generation alone; the next Play in the slot raises it.
void HeadlessAudio::Stop(engine::VoiceHandle handle) {
    if (Voice* voice = Find(handle)) voice->state = State::Free;
}

// The position is kept, since Advance moves playing voices only, and Resume continues from there.
void HeadlessAudio::Pause(engine::VoiceHandle handle) {
    if (Voice* voice = Find(handle); voice && voice->state == State::Playing) voice->state = State::Paused;
}

void HeadlessAudio::Resume(engine::VoiceHandle handle) {
    if (Voice* voice = Find(handle); voice && voice->state == State::Paused) voice->state = State::Playing;
}

void HeadlessAudio::SetVolume(engine::VoiceHandle handle, float volume) {
    if (Voice* voice = Find(handle)) voice->volume = volume;
}

bool HeadlessAudio::IsPlaying(engine::VoiceHandle handle) const {
    const Voice* voice = Find(handle);
    return voice && voice->state == State::Playing;
}

bool HeadlessAudio::IsPaused(engine::VoiceHandle handle) const {
    const Voice* voice = Find(handle);
    return voice && voice->state == State::Paused;
}

double HeadlessAudio::Position(engine::VoiceHandle handle) const {
    const Voice* voice = Find(handle);
    if (!voice) return 0;
    return device_.frequency > 0 ? CardPosition(*voice) : voice->position;
}

double HeadlessAudio::CardPosition(const Voice& voice) const {
    double frames = voice.mixed;
    if (voice.state == State::Playing && voice.pass == callbacks_ && voice.pass > 0)
        frames = voice.bufferStart + std::clamp((cardNow_ - handedAt_) * device_.frequency, 0.0, voice.mixed - voice.bufferStart);
    frames = std::max(frames - device_.bufferFrames - device_.queueSeconds * device_.frequency, 0.0);
    const double length = ClipLength(voice.clip);
    const double seconds = voice.position + frames * voice.rate / device_.frequency;
    return voice.loop && length > 0 ? std::fmod(seconds, length) : std::min(seconds, length);
}

float HeadlessAudio::Volume(engine::VoiceHandle handle) const {
    const Voice* voice = Find(handle);
    return voice ? voice->volume : 0;
}

int HeadlessAudio::ActiveVoiceCount() const {
    int count = 0;
    for (const Voice& voice : voices_) count += voice.state != State::Free;
    return count;
}

void HeadlessAudio::Advance(double seconds) {
    if (!(seconds > 0)) return;
    if (device_.frequency > 0) {
        AdvanceCard(seconds);
        return;
    }
    for (Voice& voice : voices_) {
        if (voice.state != State::Playing) continue;
        const double length = ClipLength(voice.clip);
        voice.position += seconds * voice.rate;
        if (voice.position < length) continue;
        if (voice.loop && length > 0) voice.position = std::fmod(voice.position, length);
        else voice.state = State::Free;
    }
}

void HeadlessAudio::AdvanceCard(double seconds) {
    cardNow_ += seconds * device_.clockRate;
    const double period = static_cast<double>(device_.bufferFrames) / device_.frequency;
    while (nextCallback_ <= cardNow_) {
        ++callbacks_;
        for (Voice& voice : voices_) {
            if (voice.state != State::Playing) continue;
            voice.bufferStart = voice.mixed;
            voice.mixed += device_.bufferFrames;
            voice.pass = callbacks_;
            const double mixedTo = voice.position + voice.mixed * voice.rate / device_.frequency;
            if (!voice.loop && mixedTo >= ClipLength(voice.clip)) voice.state = State::Free;
        }
        handedAt_ = nextCallback_;
        nextCallback_ += period;
    }
}

}  // namespace platform::headless
