#pragma once
// Shared by the content tests: where the generated resources are, and decoding of Ogg Vorbis
// files through libvorbisfile (the same library family a player would use, independent of the
// generator's own encoder code).
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace content_test {

// resources/ beside the test binary, as the build lays it out.
inline std::filesystem::path resourceRoot() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "resources";
}

struct Decoded {
    int channels = 0;
    long rate = 0;
    std::vector<float> mono;   // the channels averaged
    float peak = 0.0f;         // largest sample magnitude over all channels
    double seconds() const { return rate ? static_cast<double>(mono.size()) / rate : 0.0; }
};

inline std::optional<Decoded> decodeOgg(const std::filesystem::path& file) {
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) return std::nullopt;
    const vorbis_info* info = ov_info(&vf, -1);
    Decoded out;
    out.channels = info->channels;
    out.rate = info->rate;
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (total > 0) out.mono.reserve(static_cast<std::size_t>(total));
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&vf);
            return std::nullopt;
        }
        if (n == 0) break;
        for (long i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < out.channels; ++c) {
                float v = pcm[c][i];
                sum += v;
                out.peak = std::max(out.peak, v < 0 ? -v : v);
            }
            out.mono.push_back(sum / static_cast<float>(out.channels));
        }
    }
    ov_clear(&vf);
    return out;
}

}  // namespace content_test
