#pragma once
// Turns a Score into a finished stereo mix.
//
// Each part is rendered note by note into its own mono buffer at the sample where the score's
// clock puts it (Score::sampleAt, the same clock the charts use). Pads, chords and bass duck
// under the kick where the style asks for it (a gain curve that dips a few milliseconds after
// each kick and recovers), which gives the groove its pulse. The parts are panned into the stereo
// bus, chords widened by a short delay on one side, and the melodic parts feed a ping-pong delay
// and a reverb. Mastering normalises, limits the peaks a few dB, and normalises again to a fixed
// ceiling with headroom for the encoder, whose reconstruction can overshoot the input's peaks.
#include <cstdint>

#include "content/music/Composer.h"
#include "content/music/Effects.h"
#include "content/music/Style.h"

namespace content::music {

// The mix's sample peak after mastering: -3 dBFS, which leaves the decoded file under -1 dBFS.
inline constexpr float kMasterPeak = 0.708f;

// Renders the whole song, including a short tail for the last chord and the reverb.
Stereo renderSong(const Score& score, const Style& style, std::uint64_t seed);

// Renders the score as a seamless loop: what rings past the last bar is folded back onto the
// start, so the file can repeat without a gap or a click.
Stereo renderLoop(const Score& score, const Style& style, std::uint64_t seed);

}  // namespace content::music
