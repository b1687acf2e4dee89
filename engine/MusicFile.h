#pragma once
// Music files the player brought (OGG, MP3, WAV, FLAC, ...), decoded as they are played.
//
//   MusicDecoder          one open file: its format and its samples, a stretch at a time
//     Open                through OpenForReading: a FIFO or a device is never waited on
//     Read / Rewind       interleaved 16-bit samples, in order; back to the start
//     Seek                to a frame from the start
//   CheckMusicFile        whether a file opens and decodes as music (the reason when not)
//
// Nothing a header says is trusted: the length it claims is only a hint (a crafted header can
// claim days), the end is where the samples really end, and the samples are only ever held a
// stretch at a time, so a file of hours of silence costs no more memory than a short one.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class MusicDecoder {
public:
    // Null, with the reason, when the file is missing, not a regular file, or not music.
    static std::unique_ptr<MusicDecoder> Open(const std::filesystem::path& file, std::string& reason);
    virtual ~MusicDecoder() = default;

    int Channels() const { return channels_; }
    int Rate() const { return rate_; }
    // The length the headers claim, in frames; 0 when they do not say.
    std::int64_t ClaimedFrames() const { return claimedFrames_; }

    // Up to `frames` frames into `samples` (frames x Channels() values); 0 once the music has
    // ended or cannot be decoded further.
    virtual long Read(std::int16_t* samples, long frames) = 0;
    virtual bool Rewind() = 0;
    // To `frame` frames from the start (a song's preview, a practice play from part way); false
    // when the music ends before it. By reading what comes before where a format cannot seek.
    virtual bool Seek(std::int64_t frame);

protected:
    int channels_ = 0, rate_ = 0;
    std::int64_t claimedFrames_ = 0;
};

// Empty when `file` opens as music in a usable format and its first samples decode.
std::string CheckMusicFile(const std::filesystem::path& file);

}  // namespace engine
