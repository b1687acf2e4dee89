#pragma once
// Ogg Vorbis clips made in the test with the encoder the game's songs are made with.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/music/OggEncoder.h"

namespace test_support {

// `frames` frames at `rate` per second, `sample(channel, frame)` giving each value in [-1, 1];
// it is called frame by frame in order. Empty when the encoder refuses the settings.
inline std::string EncodeOggVorbis(int channels, long rate, long frames, float quality,
                                   const std::function<float(int channel, long frame)>& sample) {
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels),
                                           std::vector<float>(static_cast<std::size_t>(frames)));
    for (long f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            planes[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] = sample(c, f);
    std::vector<const float*> pointers;
    for (const auto& plane : planes) pointers.push_back(plane.data());
    try {
        const auto bytes = content::music::encodeOgg(pointers, static_cast<std::size_t>(frames), rate, 7, quality);
        return {bytes.begin(), bytes.end()};
    } catch (const std::runtime_error&) {
        return {};
    }
}

}  // namespace test_support
