#pragma once
// What both backends read of a PNG before (or instead of) decoding it: its size, from the
// IHDR chunk that must follow the signature. The headless backend never decodes pictures; the
// window decodes each one only when it is first drawn, so its size has to come from here.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform {

// The width and height of a PNG from its IHDR chunk; false (reason in `error`) when the file
// is missing, short or not a PNG.
inline bool ReadPngSize(const std::filesystem::path& png, int& width, int& height, std::string& error) {
    // Signature (8 bytes), then the first chunk, which must be IHDR: length 13 (4 bytes, big
    // endian), "IHDR", width and height (4 bytes each, big endian, 1 .. 2^31-1).
    constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::ifstream in(png, std::ios::binary);
    if (!in) {
        error = "the file cannot be opened";
        return false;
    }
    std::array<unsigned char, 24> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    if (in.gcount() < static_cast<std::streamsize>(head.size())) {
        error = "the file is too short to be a PNG";
        return false;
    }
    if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) {
        error = "the file is not a PNG";
        return false;
    }
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
               (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
    };
    if (be32(8) != 13 || head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') {
        error = "the PNG does not begin with an IHDR chunk";
        return false;
    }
    const std::uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) {
        error = "the PNG's size is out of range";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace platform
