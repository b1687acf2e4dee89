#pragma once
// Ogg Vorbis encoding through libvorbisenc, in variable bit rate at a fixed quality. The stream's
// serial number comes from the caller (a hash of the resource path) rather than from a clock or
// a random source, and no comment carries a date or a version, so the same samples always give
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "content/music/Effects.h"

namespace content::music {

inline constexpr float kVorbisQuality = 0.3f;

// Encodes the stereo samples; returns the file's bytes.
std::vector<unsigned char> encodeOgg(const Stereo& audio, std::uint32_t serial,
                                     float quality = kVorbisQuality);
// Any channel count and rate: `channels` points at one run of `frames` samples per channel.
// Throws std::runtime_error when the encoder refuses the settings.
std::vector<unsigned char> encodeOgg(std::span<const float* const> channels, std::size_t frames, long rate,
                                     std::uint32_t serial, float quality);

// The largest sample magnitude of the decoded stream: what a player will actually output, which
// for a lossy codec can exceed the peak of the samples that went in.
float decodedPeak(const std::vector<unsigned char>& bytes);

// Encodes, then checks the decoded peak; while it is above `ceiling` the samples are scaled down
// by the overshoot and encoded again.
std::vector<unsigned char> encodeOggUnder(Stereo audio, std::uint32_t serial, float ceiling);

// Writes beside the target and renames over it, so a reader never sees half a file.
void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes);
void writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace content::music
