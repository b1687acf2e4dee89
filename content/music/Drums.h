#pragma once
// Drum sounds from noise and swept sines, three kits.
//
// A kick is a sine whose pitch falls exponentially from a knock to its body, with a short noise
// click on top; toms are the same idea higher up. Snares mix a decaying tone with band-limited
// noise; claps are three quick noise bursts and a tail; hats and cymbals are high-passed noise
// with short or long decays. The chip kit holds its noise for several samples (a lower-rate,
// grainier noise) and uses the stepped triangle for its kick, for the sound of an old console.
#include <cstddef>
#include <cstdint>

namespace content::music {

enum class DrumKit { Electronic, Acoustic, Chip };
enum class DrumSound { Kick, Snare, Clap, ClosedHat, OpenHat, Crash, LowTom, HighTom, Shaker };

// Adds one hit into out[0..capacity); returns the samples it occupies.
std::size_t renderDrum(DrumKit kit, DrumSound sound, float velocity, std::uint64_t seed,
                       float* out, std::size_t capacity);

}  // namespace content::music
