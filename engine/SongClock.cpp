#include "engine/SongClock.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace engine {

SongClock::SongClock(Engine& engine) : engine_(engine) {
    engine.AddSystem(FramePhase::Input, *this, kSystemOrder);
    platformNow_ = previousPlatform_ = engine.platform().Now();
}

SongClock::~SongClock() { engine_.RemoveSystem(*this); }

void SongClock::Start(double ms, double playbackRate) {
    playbackRate_ = playbackRate > 0 && std::isfinite(playbackRate) ? playbackRate : 1;
    running_ = true;
    ms_ = previousMs_ = shownMs_ = ms;
    previousPlatform_ = platformNow_;
    kept_ = 0;   // what came before the jump is no reading of this run
    Keep();
    music_.Reset();
    following_ = false;
    rate_ = playbackRate_;
}

void SongClock::Stop() {
    running_ = false;
    music_.Reset();
    following_ = false;
    previousMs_ = ms_;
}

void SongClock::Follow(AudioSource* music, double musicZeroMs) {
    music_ = music;
    musicZeroMs_ = musicZeroMs;
    following_ = false;
    loopsMs_ = 0;
}

void SongClock::Keep() {
    history_[next_] = {platformNow_, ms_};
    next_ = (next_ + 1) % kHistoryFrames;
    kept_ = std::min(kept_ + 1, kHistoryFrames);
}

double SongClock::At(double time) const {
    if (time < previousPlatform_ && kept_ >= 2) {
        // Newest first: history_[next_ - 1] is this frame's reading.
        const auto reading = [this](std::size_t back) { return history_[(next_ + kHistoryFrames - 1 - back) % kHistoryFrames]; };
        for (std::size_t back = 1; back + 1 <= kept_ - 1; ++back) {
            const Reading newer = reading(back), older = reading(back + 1);
            if (time < older.platform) continue;
            const double span = newer.platform - older.platform;
            if (!(span > 0)) return newer.ms;
            return older.ms + (time - older.platform) / span * (newer.ms - older.ms);
        }
        return reading(kept_ - 1).ms;
    }
    const double span = platformNow_ - previousPlatform_;
    if (!(span > 0)) return ms_;
    const double t = std::clamp((time - previousPlatform_) / span, 0.0, 1.0);
    return previousMs_ + t * (ms_ - previousMs_);
}

double SongClock::PlatformTimeAt(double ms) const {
    const double span = ms_ - previousMs_;
    if (!(span > 0)) return platformNow_;
    const double t = std::clamp((ms - previousMs_) / span, 0.0, 1.0);
    return previousPlatform_ + t * (platformNow_ - previousPlatform_);
}

void SongClock::Step(Engine& engine) {
    previousPlatform_ = platformNow_;
    previousMs_ = ms_;
    platformNow_ = engine.platform().Now();
    if (!running_) {
        shownMs_ = ms_;
        Keep();
        return;
    }
    Advance(engine);
    Keep();
    // Never back: a lead measured shorter than the last one waits for the clock to pass it.
    const double lead = engine.platform().PresentationLead() * 1000 * engine.time().timeScale() * rate_;
    shownMs_ = std::max(shownMs_, ms_ + lead);
}

void SongClock::Advance(Engine& engine) {
    const double frameMs = static_cast<double>(engine.time().deltaTime()) * 1000;
    AudioSource* music = music_.Get();
    if (!music || !music->isPlaying()) {
        following_ = false;
        ms_ += frameMs * rate_;
        return;
    }
    // A looping clip's position starts again at each loop; the clock goes on through it.
    const double clipMs = music->clip.length * 1000;
    if (music->loop && clipMs > 0 && following_ && music->time() * 1000 + loopsMs_ + musicZeroMs_ < lastHeard_ - clipMs / 2)
        loopsMs_ += clipMs;
    const double reading = music->time() * 1000 + loopsMs_ + musicZeroMs_;
    const bool joining = !following_;
    if (joining) {   // the music has just started, or resumed
        following_ = true;
        spanStarted_ = false;
        lastHeard_ = reading;
        sinceHeardMoved_ = 0;
    } else if (reading != lastHeard_) {
        lastHeard_ = reading;
        sinceHeardMoved_ = 0;
        if (!spanStarted_) {   // measured from its first move: a device's first buffer sits still
            spanStarted_ = true;
            spanFrameMs_ = 0;
            spanStartHeard_ = reading;
        } else {
            spanFrameMs_ += frameMs;
        }
    } else {
        sinceHeardMoved_ += frameMs * rate_;
        if (spanStarted_) spanFrameMs_ += frameMs;
    }
    if (spanStarted_ && spanFrameMs_ >= kRateWindowMs)
        rate_ = std::clamp((reading - spanStartHeard_) / spanFrameMs_, 0.8 * playbackRate_, 1.25 * playbackRate_);
    // Until the music has moved since it (re)joined, nothing of it has been heard yet: a device
    // reports the position where a resumed voice stands until its next buffer has gone through,
    // which may be several frames, and carrying that position on would draw the notes ahead.
    const double heard = lastHeard_ + (spanStarted_ ? std::min(sinceHeardMoved_, kMaxInterpolationMs) : 0);
    double next = ms_ + frameMs * rate_;
    // Within the bound it drifts back toward the music a little each frame; on joining the
    // music, and past the bound, it takes the music's position.
    next += kPull * (heard - next);
    if (joining && next != heard) {
        next = heard;
    } else if (std::fabs(next - heard) > kMaxDriftMs) {
        ++corrections_;
        spdlog::debug("song clock: {:.2f} ms {} the music's heard position; {}", std::fabs(next - heard),
                      next > heard ? "ahead of" : "behind", next > heard && heard < ms_ ? "held until it catches up" : "set to it");
        next = heard;
    }
    ms_ = std::max(ms_, next);
}

}  // namespace engine
