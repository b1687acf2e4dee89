/*
 * Encodes samples to Ogg Vorbis in memory, measures the result by decoding it, and writes bytes to
 * disk. encodeOggUnder ties the first two together: it encodes, asks decodedPeak for the loudest
 * decoded sample, and repeats with quieter input while that is too high. Encoding runs as a
 * pipeline in which samples become blocks, blocks become packets and packets become pages appended
 * to one vector. File writing is separate and takes any bytes or text.
 */
#include "content/music/OggEncoder.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "content/music/Synth.h"

namespace content::music {

namespace {

// The page only points into the stream's own storage, so its bytes are copied out before the next
// libogg call.
void appendPage(const ogg_page& page, std::vector<unsigned char>& out) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

// Passes the channels on without copying them. Both must have the same length, since frames()
// looks only at the left one.
std::vector<unsigned char> encodeOgg(const Stereo& audio, std::uint32_t serial, float quality) {
    const float* const channels[] = {audio.left.data(), audio.right.data()};
    return encodeOgg(channels, audio.frames(), kSampleRate, serial, quality);
}

std::vector<unsigned char> encodeOgg(std::span<const float* const> channels, std::size_t frames, long rate,
                                     std::uint32_t serial, float quality) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Nothing but `info` has been set up at this point, so it is all that needs clearing before
    // the throw.
    if (vorbis_encode_init_vbr(&info, static_cast<long>(channels.size()), rate, quality) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbis encoder refused its settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The mask keeps the serial non-negative as an int: 0x80000001 becomes 1.
    ogg_stream_init(&stream, static_cast<int>(serial & 0x7fffffff));

    std::vector<unsigned char> out;
    ogg_packet header, headerComment, headerCode;
    // A decoder needs these three packets first and in this order. They are flushed rather than
    // paged out normally, so that audio begins on a fresh page as Vorbis requires.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(page, out);

    // Takes out all the encoder can produce so far. Packets come through the bitrate calls, which
    // is why vorbis_analysis gets no packet of its own. Only filled pages are emitted here; a
    // partly filled one waits for more packets or the final flush.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) appendPage(page, out);
            }
        }
    };

    // Short chunks keep the encoder's buffer small: 10000 frames go in as 4096, 4096 and 1808.
    constexpr std::size_t kChunk = 4096;
    for (std::size_t pos = 0; pos < frames; pos += kChunk) {
        const std::size_t n = std::min(kChunk, frames - pos);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (std::size_t c = 0; c < channels.size(); ++c) std::copy_n(channels[c] + pos, n, buffer[c]);
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    // Writing zero samples marks the end of the input, which releases the last blocks; the flush
    // after the drain then emits the unfilled final page.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(page, out);

    // `info` goes last because the analysis state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

namespace {

// A read cursor over bytes it does not own; the vector must outlive it.
struct MemoryFile {
    const std::vector<unsigned char>* bytes;
    std::size_t position = 0;
};

// Follows fread: returns whole items, and 0 at the end. Asked for 4096 single bytes with 100 left,
// it copies and returns 100. `position` never passes the size, so the subtraction cannot wrap.
std::size_t readMemory(void* out, std::size_t size, std::size_t count, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    const std::size_t wanted = size * count;
    const std::size_t left = file->bytes->size() - file->position;
    const std::size_t n = std::min(wanted, left);
    std::copy_n(file->bytes->data() + file->position, n, static_cast<unsigned char*>(out));
    file->position += n;
    return size == 0 ? 0 : n / size;
}

}  // namespace

float decodedPeak(const std::vector<unsigned char>& bytes) {
    MemoryFile file{&bytes};
    // With no seek function the stream is read once from front to back, and with no close function
    // the vector is left alone.
    ov_callbacks callbacks{readMemory, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) throw std::runtime_error("cannot decode our own stream");
    const int channels = ov_info(&vf, -1)->channels;
    float peak = 0.0f;
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0) break;
        for (int c = 0; c < channels; ++c)
            for (long i = 0; i < n; ++i) peak = std::max(peak, std::fabs(pcm[c][i]));
    }
    ov_clear(&vf);
    return peak;
}

// Takes the audio by value because it scales it in place. The gain builds up over the attempts,
// and the loop is bounded at four re-encodes.
std::vector<unsigned char> encodeOggUnder(Stereo audio, std::uint32_t serial, float ceiling) {
    auto bytes = encodeOgg(audio, serial);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const float peak = decodedPeak(bytes);
        if (peak <= ceiling) break;
        // The extra 2 percent allows for the codec's overshoot changing with the new input. A peak
        // of 1.0 against a ceiling of 0.87 gives a gain of about 0.853.
        const float gain = ceiling / peak * 0.98f;
        for (std::size_t i = 0; i < audio.frames(); ++i) {
            audio.left[i] *= gain;
            audio.right[i] *= gain;
        }
        bytes = encodeOgg(audio, serial);
    }
    return bytes;
}

namespace {

template <typename Bytes>
void writeBytes(const std::string& path, const Bytes& bytes) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(path).parent_path());
    // Sits in the target's own directory, so the rename stays within one file system.
    const std::string temporary = path + ".part";
    {
        // The inner scope closes the file before the rename, which some platforms refuse on an
        // open file.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing first brings buffered write failures into the stream's state, so the check
        // below throws while the old target is still untouched.
        file.flush();
        if (!file) throw std::runtime_error("cannot write " + temporary);
    }
    fs::rename(temporary, path);
}

}  // namespace

void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    writeBytes(path, bytes);
}

void writeFileAtomically(const std::string& path, const std::string& text) { writeBytes(path, text); }

}  // namespace content::music
