/*
 * Processes whole buffers in two ways. The delay and the reverb read a mono send and add their
 * sound to the stereo output, stopping at the shorter of the two, so a tail needs room in both.
 * The limiter and the normaliser rewrite the audio in place, with one gain for both channels to
 * keep the stereo balance.
 */
#include "content/music/Effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "content/music/Synth.h"

namespace content::music {

// The send enters the left line, which feeds the right line, which feeds back into the left. A
// click is heard on the left after d samples, on the right after 2d, then on the left at 3d,
// scaled by feedback.
void addPingPongDelay(const std::vector<float>& send, float delaySeconds, float feedback,
                      float level, Stereo& out) {
    const std::size_t d = std::max<std::size_t>(1, static_cast<std::size_t>(delaySeconds * kSampleRate));
    std::vector<float> left(d, 0.0f), right(d, 0.0f);
    std::size_t pos = 0;
    const std::size_t n = std::min(send.size(), out.frames());
    float damp = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        float l = left[pos];
        float r = right[pos];
        // A gentle low-pass in the loop so each repeat is darker than the one before.
        damp += 0.35f * (send[i] + r * feedback - damp);
        left[pos] = damp;
        right[pos] = l;
        out.left[i] += l * level;
        out.right[i] += r * level;
        pos = pos + 1 == d ? 0 : pos + 1;
    }
}

namespace {

class Comb {
public:
    explicit Comb(std::size_t length) : buffer_(length, 0.0f) {}
    float process(float x, float feedback, float damping) {
        float y = buffer_[pos_];
        // A damping of 0 leaves the echo unfiltered; values nearer 1 dull it more on each pass.
        store_ = y * (1.0f - damping) + store_ * damping;
        buffer_[pos_] = x + store_ * feedback;
        pos_ = pos_ + 1 == buffer_.size() ? 0 : pos_ + 1;
        return y;
    }

private:
    std::vector<float> buffer_;
    std::size_t pos_ = 0;
    float store_ = 0.0f;
};

// A single 1 comes out as -1 at once, then 1, 0.5, 0.25 and so on, one buffer length apart, which
// thickens the echoes.
class AllPass {
public:
    explicit AllPass(std::size_t length) : buffer_(length, 0.0f) {}
    float process(float x) {
        float b = buffer_[pos_];
        float y = b - x;
        buffer_[pos_] = x + b * 0.5f;
        pos_ = pos_ + 1 == buffer_.size() ? 0 : pos_ + 1;
        return y;
    }

private:
    std::vector<float> buffer_;
    std::size_t pos_ = 0;
};

constexpr std::array<std::size_t, 8> kCombLengths{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<std::size_t, 4> kAllPassLengths{556, 441, 341, 225};
// Longer lines on the right make its echoes differ from the left's, though both take the same mono
// send.
constexpr std::size_t kStereoSpread = 23;

}  // namespace

void addReverb(const std::vector<float>& send, float roomSize, float damping, float level,
               Stereo& out) {
    std::vector<Comb> combsL, combsR;
    std::vector<AllPass> passL, passR;
    for (auto len : kCombLengths) {
        combsL.emplace_back(len);
        combsR.emplace_back(len + kStereoSpread);
    }
    for (auto len : kAllPassLengths) {
        passL.emplace_back(len);
        passR.emplace_back(len + kStereoSpread);
    }
    // The clamp keeps feedback between 0.7 and 0.98, below 1 so that the tail dies away.
    const float feedback = 0.7f + 0.28f * std::clamp(roomSize, 0.0f, 1.0f);
    const std::size_t n = std::min(send.size(), out.frames());
    for (std::size_t i = 0; i < n; ++i) {
        // At feedback 0.98 each of the eight combs can build up a steady input 50 times, hence the
        // small input gain.
        float x = send[i] * 0.015f;
        float l = 0.0f, r = 0.0f;
        for (auto& c : combsL) l += c.process(x, feedback, damping);
        for (auto& c : combsR) r += c.process(x, feedback, damping);
        for (auto& a : passL) l = a.process(l);
        for (auto& a : passR) r = a.process(r);
        out.left[i] += l * level;
        out.right[i] += r * level;
    }
}

void limitPeaks(Stereo& audio, float ceiling, float lookAheadSeconds, float releaseSeconds) {
    const std::size_t n = audio.frames();
    if (n == 0) return;
    const std::size_t look = std::max<std::size_t>(1, static_cast<std::size_t>(lookAheadSeconds * kSampleRate));
    std::vector<float> need(n);
    for (std::size_t i = 0; i < n; ++i) {
        float peak = std::max(std::fabs(audio.left[i]), std::fabs(audio.right[i]));
        need[i] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    // Minimum over [i, i + look], with a monotonic deque walked from the end.
    std::vector<float> minimum(n);
    std::deque<std::size_t> window;
    for (std::size_t k = n; k-- > 0;) {
        while (!window.empty() && need[window.back()] >= need[k]) window.pop_back();
        // Needs rise from front to back, so the front is the minimum. Pushing k before trimming
        // means the deque has an element when front is read.
        window.push_back(k);
        while (window.front() > k + look) window.pop_front();
        minimum[k] = need[window.front()];
    }
    // Moving average over [i - look, i]: at a peak every term is at most the gain it needs.
    const float release = std::exp(-1.0f / (releaseSeconds * kSampleRate));
    // Samples before the start count as unity gain, so the first ramp also starts from 1.
    double sum = static_cast<double>(look);
    float gain = 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        sum += minimum[i];
        if (i > 0) sum -= i > look ? minimum[i - look - 1] : 1.0;
        float smooth = static_cast<float>(sum / static_cast<double>(look + 1));
        float recovered = 1.0f - (1.0f - gain) * release;
        // The gain drops as fast as the ramp asks but climbs back towards 1 no faster than the
        // release allows.
        gain = std::min(smooth, recovered);
        audio.left[i] *= gain;
        audio.right[i] *= gain;
    }
}

float peakOf(const Stereo& audio) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < audio.frames(); ++i)
        peak = std::max({peak, std::fabs(audio.left[i]), std::fabs(audio.right[i])});
    return peak;
}

void normalise(Stereo& audio, float targetPeak) {
    float peak = peakOf(audio);
    // Silence or an empty buffer gives a peak of 0, which cannot be divided by, so the audio stays
    // as it is.
    if (peak <= 0.0f) return;
    float g = targetPeak / peak;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        audio.left[i] *= g;
        audio.right[i] *= g;
    }
}

}  // namespace content::music
