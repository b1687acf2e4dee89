#pragma once
// Ogg Vorbis clips made in the test with the reference encoder (link vorbisenc, vorbis, ogg).
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <functional>
#include <string>

namespace test_support {

// `frames` frames at `rate` per second, `sample(channel, frame)` giving each value in [-1, 1];
// it is called frame by frame in order. Empty when the encoder refuses the settings.
inline std::string EncodeOggVorbis(int channels, long rate, long frames, float quality,
                                   const std::function<float(int channel, long frame)>& sample) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    std::string out;
    ogg_page page;
    auto flush = [&](bool all) {
        while (all ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            out.append(reinterpret_cast<const char*>(page.header), page.header_len);
            out.append(reinterpret_cast<const char*>(page.body), page.body_len);
        }
    };
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    flush(true);

    ogg_packet packet;
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                flush(false);
            }
        }
    };
    for (long done = 0; done < frames;) {
        const long chunk = std::min(4096L, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
        for (long i = 0; i < chunk; ++i)
            for (int c = 0; c < channels; ++c) buffer[c][i] = sample(c, done + i);
        vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
        drain();
        done += chunk;
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    flush(true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace test_support
