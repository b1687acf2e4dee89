/*
 * Builds a PNG in memory, so tests can make pictures of a chosen size without fixture files. Png
 * lays out the raw rows, wraps them in a zlib stream of uncompressed blocks, and writes the
 * chunks, using PutBig for the lengths and checksums and Crc32 for each chunk.
 */
#pragma once
// For the resource tests: a minimal valid PNG writer (stored deflate, real CRCs).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace resources_test {

inline std::uint32_t Crc32(const std::string& bytes) {
    // Built on the first call and shared by later ones.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

inline void PutBig(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// A width x height opaque grey RGBA PNG.
inline std::string Png(std::uint32_t width, std::uint32_t height) {
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');   // filter: none
        raw.append(width * 4, '\x80');
    }
    std::string zlib = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    // The stream's checksum covers the raw rows, not the block headers. Reducing at every byte
    // keeps both sums below 65521, so b fits the upper 16 bits.
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    // A stored block's length has 16 bits, so longer data is split. For 128 x 64 the rows take 64
    // * 513 = 32832 bytes, which is one block. The height must be at least 1, or no final block is
    // written.
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        zlib.push_back(at + length >= raw.size() ? '\x01' : '\x00');
        zlib.push_back(static_cast<char>(length & 0xff));
        zlib.push_back(static_cast<char>(length >> 8));
        zlib.push_back(static_cast<char>(~length & 0xff));
        zlib.push_back(static_cast<char>((~length >> 8) & 0xff));
        zlib.append(raw, at, length);
    }
    PutBig(zlib, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    auto chunk = [&](const char* type, const std::string& data) {
        PutBig(png, static_cast<std::uint32_t>(data.size()));
        // The length counts the data alone, while the CRC covers the type as well.
        const std::string body = type + data;
        png += body;
        PutBig(png, Crc32(body));
    };
    std::string header;
    PutBig(header, width);
    PutBig(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);   // 8-bit RGBA, no interlace
    chunk("IHDR", header);
    chunk("IDAT", zlib);
    chunk("IEND", "");
    return png;
}

}  // namespace resources_test
