#pragma once
// Files the SDL tests make for themselves: PNG images, WAV clips, a scratch folder, and a
// way to read pixels back from a saved screenshot.
#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/Wav.h"

namespace sdl_test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

class ScratchFolder : public test_support::TempFolder {
public:
    ScratchFolder() : TempFolder("arrowfall-sdl") {}
};

// Writes a width x height RGBA PNG through SDL_image, colour per pixel from `paint`.
inline bool WritePng(const std::filesystem::path& file, int width, int height,
                     const std::function<SDL_Color(int x, int y)>& paint) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<Uint8*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < width; ++x) {
            const SDL_Color color = paint(x, y);
            row[x * 4 + 0] = color.r;
            row[x * 4 + 1] = color.g;
            row[x * 4 + 2] = color.b;
            row[x * 4 + 3] = color.a;
        }
    }
    const bool saved = IMG_SavePNG(surface, file.string().c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

// A decoded image held as RGB.
class Image {
public:
    explicit Image(const std::filesystem::path& file) {
        if (SDL_Surface* loaded = IMG_Load(file.string().c_str())) {
            if (SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0)) {
                width_ = rgb->w;
                height_ = rgb->h;
                pixels_.resize(static_cast<std::size_t>(width_) * height_ * 3);
                for (int y = 0; y < height_; ++y)
                    std::memcpy(&pixels_[static_cast<std::size_t>(y) * width_ * 3],
                                static_cast<Uint8*>(rgb->pixels) + y * rgb->pitch, static_cast<std::size_t>(width_) * 3);
                SDL_FreeSurface(rgb);
            }
            SDL_FreeSurface(loaded);
        }
    }
    bool Loaded() const { return width_ > 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgb At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
        const auto* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
        return {p[0], p[1], p[2]};
    }

private:
    int width_ = 0, height_ = 0;
    std::vector<Uint8> pixels_;
};

// A 16-bit PCM WAV file; `sample(frame, channel)` gives each value.
inline void WriteWav(const std::filesystem::path& file, int frames, int rate, int channels,
                     const std::function<std::int16_t(int frame, int channel)>& sample) {
    std::ofstream(file, std::ios::binary) << test_support::PcmWav(rate, channels, static_cast<std::uint32_t>(frames), sample);
}

}  // namespace sdl_test
