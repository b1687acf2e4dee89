#pragma once
// 16-bit PCM WAV files made in the test.
#include <cstdint>
#include <functional>
#include <string>

namespace test_support {

struct WavLayout {
    std::string chunksBeforeData;          // spliced between the "fmt " and "data" chunks
    std::uint32_t declaredDataBytes = 0;   // the data size the header claims; 0: the real one
};

// The bytes of a WAV of `frames` frames; `sample(frame, channel)` gives each value, and
// without it the clip is silent.
inline std::string PcmWav(int rate, int channels, std::uint32_t frames,
                          const std::function<std::int16_t(int frame, int channel)>& sample = nullptr,
                          const WavLayout& layout = {}) {
    std::string out;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels) * 2;
    const std::uint32_t dataBytes = frames * blockAlign;
    out += "RIFF";
    put(36 + static_cast<std::uint32_t>(layout.chunksBeforeData.size()) + dataBytes, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);   // PCM
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate) * blockAlign, 4);
    put(blockAlign, 2);
    put(16, 2);
    out += layout.chunksBeforeData;
    out += "data";
    put(layout.declaredDataBytes ? layout.declaredDataBytes : dataBytes, 4);
    if (!sample) {
        out.append(dataBytes, '\0');
        return out;
    }
    out.reserve(out.size() + dataBytes);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) put(static_cast<std::uint16_t>(sample(static_cast<int>(f), c)), 2);
    return out;
}

}  // namespace test_support
