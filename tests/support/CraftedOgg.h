#pragma once
// Ogg files whose headers lie, made from an honest one: the last page's sample count replaced
// and its checksum made right again, so every reader takes the page as sound.
#include <cstdint>
#include <string>

namespace test_support {

inline std::uint32_t OggChecksum(const std::string& page) {
    std::uint32_t crc = 0;
    for (const char c : page) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// `ogg` with its last page claiming `granule` samples; empty when `ogg` is not Ogg.
inline std::string WithLastGranule(std::string ogg, std::uint64_t granule) {
    std::size_t at = 0, last = std::string::npos, lastSize = 0;
    while (at + 27 <= ogg.size() && ogg.compare(at, 4, "OggS") == 0) {
        const std::size_t segments = static_cast<unsigned char>(ogg[at + 26]);
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments && at + 27 + i < ogg.size(); ++i)
            size += static_cast<unsigned char>(ogg[at + 27 + i]);
        last = at;
        lastSize = size;
        at += size;
    }
    if (last == std::string::npos || last + lastSize > ogg.size()) return {};
    for (int i = 0; i < 8; ++i) ogg[last + 6 + static_cast<std::size_t>(i)] = static_cast<char>((granule >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) ogg[last + 22 + static_cast<std::size_t>(i)] = 0;
    const std::uint32_t crc = OggChecksum(ogg.substr(last, lastSize));
    for (int i = 0; i < 4; ++i) ogg[last + 22 + static_cast<std::size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xff);
    return ogg;
}

}  // namespace test_support
