// Clip lengths come from the headers only: Ogg Vorbis through vorbisfile (the total PCM length
// of all logical streams over the sample rate, which it finds by seeking to the last page, not
// by decoding) and WAV from its "fmt " and "data" chunks. Voices live in a slot array with a
// generation per slot, so a handle to an ended or stopped voice is detectably stale even after
// its slot is reused.
#include "platform/headless/HeadlessAudio.h"

#include <spdlog/spdlog.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

namespace headless {

namespace fs = std::filesystem;

namespace {

// Builds the value from the last byte down, so the bytes 10 02 (hex) give 0x0210 whatever the byte
// order of the host.
std::uint32_t LittleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Walks the chunks from just after the 12-byte header until it meets "data". `offset` mirrors the
// read position, so that the bytes really left in the file are known when that chunk is reached.
double WavLength(std::ifstream& in, std::uintmax_t fileSize, std::string& error) {
    unsigned char header[12];
    if (!in.read(reinterpret_cast<char*>(header), 12) || std::memcmp(header + 8, "WAVE", 4) != 0) {
        error = "not a WAVE file";
        return -1;
    }
    std::uint32_t byteRate = 0;
    bool haveFormat = false;
    std::uintmax_t offset = 12;
    unsigned char chunk[8];
    while (in.read(reinterpret_cast<char*>(chunk), 8)) {
        const std::uint32_t size = LittleEndian(chunk + 4, 4);
        offset += 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[16];
            if (size < 16 || !in.read(reinterpret_cast<char*>(format), 16)) break;
            byteRate = LittleEndian(format + 8, 4);
            haveFormat = true;
            // Skips whatever the format chunk holds beyond the 16 bytes just read, plus the pad
            // byte that follows an odd-sized chunk. A size of 18 skips 2 bytes, a size of 16 none.
            in.seekg(static_cast<std::streamoff>(size - 16 + (size & 1)), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The length is a division by the byte rate, so a format chunk with a nonzero rate
            // must have come first.
            if (!haveFormat || byteRate == 0) {
                error = "WAV data before a usable format chunk";
                return -1;
            }
            // A writer that never finished (or streams) leaves a size past the end of the file.
            const std::uintmax_t available = fileSize > offset ? fileSize - offset : 0;
            // At 176400 bytes per second (44.1 kHz, 16-bit stereo), 352800 bytes of data last 2
            // seconds.
            return static_cast<double>(std::min<std::uintmax_t>(size, available)) / byteRate;
        } else {
            in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
        }
        offset += size + (size & 1);
    }
    error = "WAV file without a data chunk";
    return -1;
}

// Needs ov_clear only after a successful open; that call also closes the file which ov_fopen
// opened.
double VorbisLength(const fs::path& file, std::string& error) {
    OggVorbis_File vorbis;
    if (ov_fopen(file.c_str(), &vorbis) != 0) {
        error = "not a readable Ogg Vorbis stream";
        return -1;
    }
    // The -1 asks for all logical streams together. An error comes back as a negative number,
    // which is checked after the clean-up so that the file is closed either way.
    const double length = ov_time_total(&vorbis, -1);
    ov_clear(&vorbis);
    if (length < 0) {
        error = "Ogg Vorbis stream without a known length";
        return -1;
    }
    return length;
}

}  // namespace

// Chooses the reader by the file's first four bytes, so the extension plays no part.
double ReadClipLength(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    if (!in || !in.read(magic, 4)) {
        error = in ? "file too short" : "cannot open the file";
        return -1;
    }
    if (std::memcmp(magic, "OggS", 4) == 0) return VorbisLength(file, error);
    if (std::memcmp(magic, "RIFF", 4) == 0) {
        // With an error code, file_size doesn't throw. On failure it returns the largest value,
        // and WavLength then simply goes by the chunk's own size.
        std::error_code ignored;
        // WavLength reads the header from the start, including the four bytes already consumed
        // here.
        in.seekg(0);
        return WavLength(in, fs::file_size(file, ignored), error);
    }
    error = "neither Ogg Vorbis nor WAV";
    return -1;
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
    return clip.id >= 1 && clip.id <= clips_.size() ? clips_[clip.id - 1].length : 0;
}

// Takes the first free slot and adds one only when all are in use, so the array grows to the
// largest number of voices held at once. Adding a slot can move the array, so a pointer from Find
// must not be kept across a call to Play.
engine::VoiceHandle HeadlessAudio::Play(engine::ClipHandle clip, bool loop, float volume) {
    if (clip.id < 1 || clip.id > clips_.size()) {
        spdlog::error("audio: play of an unknown clip");
        return {};
    }
    std::size_t slot = 0;
    while (slot < voices_.size() && voices_[slot].state != State::Free) ++slot;
    if (slot == voices_.size()) voices_.emplace_back();
    Voice& voice = voices_[slot];
    // The new generation makes older handles to this slot stale: after a first voice {0, 1} ends,
    // the next one in slot 0 is {0, 2}, and Find rejects the first handle. Zero is skipped when
    // the counter wraps, so no issued handle carries it.
    if (++voice.generation == 0) voice.generation = 1;
    voice.state = State::Playing;
    voice.clip = clip;
    voice.loop = loop;
    voice.volume = volume;
    voice.position = 0;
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

// A voice that has ended reads 0, not its clip's length, so use IsPlaying to tell the end from the
// start.
double HeadlessAudio::Position(engine::VoiceHandle handle) const {
    const Voice* voice = Find(handle);
    return voice ? voice->position : 0;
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
    // Written as a negated test so that NaN is rejected along with zero and negative values.
    if (!(seconds > 0)) return;
    for (Voice& voice : voices_) {
        if (voice.state != State::Playing) continue;
        const double length = ClipLength(voice.clip);
        voice.position += seconds;
        if (voice.position < length) continue;
        // The remainder keeps a loop in time even when one step passes the end: in a 2 s clip, 1.9
        // plus 0.25 becomes 0.15. A looping clip of length zero is freed instead, as fmod by zero
        // would give NaN.
        if (voice.loop && length > 0) voice.position = std::fmod(voice.position, length);
        else voice.state = State::Free;
    }
}

}  // namespace headless
