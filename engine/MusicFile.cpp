// Decoding goes through libsndfile, which reads every format a player is likely to bring (WAV,
// FLAC, Ogg Vorbis and Opus, MP3, AIFF) from a descriptor we opened ourselves, so the checks of
// OpenForReading hold for the decoder too. A build without it (the browser's) decodes nothing
// here; its own music is the catalogue's.
#include "engine/MusicFile.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "engine/DataFolder.h"

#if ARROWFALL_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace engine {

namespace {

#if ARROWFALL_HAVE_SNDFILE
// Outside these a file is broken or hostile, not music: the converter's arithmetic and the
// device's channel layouts hold within them.
constexpr int kMinRate = 1000, kMaxRate = 768000;
constexpr int kMaxChannels = 8;

class SndfileDecoder final : public MusicDecoder {
public:
    explicit SndfileDecoder(SNDFILE* file, const SF_INFO& info) : file_(file) {
        channels_ = info.channels;
        rate_ = info.samplerate;
        claimedFrames_ = info.frames > 0 ? info.frames : 0;
    }
    ~SndfileDecoder() override { sf_close(file_); }

    long Read(std::int16_t* samples, long frames) override {
        const sf_count_t got = sf_readf_short(file_, samples, frames);
        return got > 0 ? static_cast<long>(got) : 0;
    }
    bool Rewind() override { return sf_seek(file_, 0, SEEK_SET) == 0; }
    bool Seek(std::int64_t frame) override {
        // A format without a seek table (or a file that lies in it) is read up to the frame.
        return sf_seek(file_, static_cast<sf_count_t>(frame), SEEK_SET) == frame || MusicDecoder::Seek(frame);
    }

private:
    SNDFILE* file_;
};
#endif

}  // namespace

bool MusicDecoder::Seek(std::int64_t frame) {
    if (!Rewind()) return false;
    std::vector<std::int16_t> skipped(static_cast<std::size_t>(4096 * std::max(channels_, 1)));
    while (frame > 0) {
        const long got = Read(skipped.data(), static_cast<long>(std::min<std::int64_t>(frame, 4096)));
        if (got <= 0) return false;
        frame -= got;
    }
    return true;
}

std::unique_ptr<MusicDecoder> MusicDecoder::Open(const std::filesystem::path& file, std::string& reason) {
    const int fd = OpenForReading(file, reason);
    if (fd < 0) return nullptr;
#if ARROWFALL_HAVE_SNDFILE
    SF_INFO info{};
    SNDFILE* sound = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);   // closes fd from here on
    if (!sound) {
        reason = "not a music file this game reads (" + std::string(sf_strerror(nullptr)) + ")";
        return nullptr;
    }
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < kMinRate || info.samplerate > kMaxRate) {
        reason = "its format (" + std::to_string(info.channels) + " channels at " + std::to_string(info.samplerate) +
                 " Hz) is not one of music";
        sf_close(sound);
        return nullptr;
    }
    return std::make_unique<SndfileDecoder>(sound, info);
#else
    ::close(fd);
    reason = "this build decodes no music files";
    return nullptr;
#endif
}

std::string CheckMusicFile(const std::filesystem::path& file) {
    std::string reason;
    const auto decoder = MusicDecoder::Open(file, reason);
    if (!decoder) return reason;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(1024 * decoder->Channels()));
    if (decoder->Read(samples.data(), 1024) <= 0) return "holds no sound that decodes";
    return {};
}

}  // namespace engine
