#pragma once
// A small deterministic random source. The standard distributions are free to differ between
// library versions, so every draw here is our own arithmetic on splitmix64: the same seed gives
// the same song on every machine and every build.
#include <cstdint>
#include <string_view>

namespace content::music {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform integer in [lo, hi].
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }
    // Uniform in [-1, 1), for noise.
    float bipolar() { return static_cast<float>(unit() * 2.0 - 1.0); }

private:
    std::uint64_t state_;
};

// FNV-1a: turns a title into a seed, so a song's sound depends only on its name.
inline std::uint64_t hashName(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace content::music
