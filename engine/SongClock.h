#pragma once
// SongClock: one clock for everything timed against a piece of music.
//
//   engine.Extension<SongClock>()   the engine's own; advanced once a frame in the input phase,
//                                   before any input is handled or anything placed
//   Start / Stop / Follow           run from a time, on the frame clock; then lead by a music
//                                   source, whose position 0 is a given time on this clock (a
//                                   looping source's loops follow one another on it)
//   Now                             milliseconds, this frame
//   ShownNow                        the clock at the moment this frame's picture will be seen:
//                                   what things are drawn for
//   At / PlatformTimeAt             the clock at a moment of the frame just begun (an input
//                                   event's stamp) and back; At also reads the frames kept
//                                   before it (kHistoryFrames), for an event the host handed on
//                                   a frame or more after it happened
//
// Algorithm. Each frame the clock moves on by the frame's scaled time (so a pause stops it),
// times the music's measured rate once the music has played for a while (a device's clock
// runs a little apart from the frame clock). While the music plays, its heard position is the
// truth: the clock is drawn a tenth of the way back to it every frame, set to it when it
// joins the music, and set to it whenever it strays by more than kMaxDriftMs, each such
// correction logged at debug. A device that reports its position only now and
// then is interpolated between its reports with the frame clock, once it has moved since the
// music (re)started: before that, nothing of the music has been heard. The clock never steps
// backward: a correction that would is held where it is until the music catches up, which is
// also how the clock joins music that starts a little behind it. So before the music starts
// (a countdown, a lead-in) the clock runs on the frame clock, and once it plays, the clock is
// the music's heard position within kMaxDriftMs. With the headless backend's silent audio,
// which advances exactly by the frame clock, the two never part.
//
// Between two frames the clock is taken as linear in the platform's time, so an event stamped
// between them reads the song time of its own moment, not the frame's. The last frames' readings
// are kept, so an event that reaches the game late (a browser hands touches on when its page's
// thread is free, which can be two or three frames after the finger landed) still reads its
// own moment; one older than all of them reads the oldest, and one after the frame began reads
// the frame's start (the clock is not guessed ahead).
//
// A frame is seen some time after it begins (drawing, presenting, the display's refresh): the
// platform measures that lead, and ShownNow is the clock that much further on, at the clock's
// pace (not at all while the time scale holds it), so what is drawn stands where the music will
// be heard when the picture is. Judging stays on Now and At: a press is judged at its moment.
#include <array>
#include <cstddef>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Object.h"

namespace engine {

class SongClock : public IEngineExtension, public IFrameSystem {
public:
    static constexpr double kMaxDriftMs = 1.5;
    // The share of a smaller difference taken back each frame.
    static constexpr double kPull = 0.1;
    // The music's rate is measured once it has played this long since it (re)started.
    static constexpr double kRateWindowMs = 1000;
    // A device position that has not moved is carried on by the frame clock up to this far.
    static constexpr double kMaxInterpolationMs = 100;
    // Frames' readings kept for At: about a second at 60 frames a second.
    static constexpr std::size_t kHistoryFrames = 64;
    // Runs before everything else in the input phase.
    static constexpr int kSystemOrder = -1000;

    explicit SongClock(Engine& engine);
    ~SongClock() override;

    // Runs from `ms` on the frame clock, following no music, `playbackRate` clock milliseconds
    // to a real one (music played faster or slower, which the clock then follows).
    void Start(double ms, double playbackRate = 1);
    // Stands still and follows nothing until started again.
    void Stop();
    bool Running() const { return running_; }
    // While `music` plays, the clock is its heard position; its position 0 is `musicZeroMs`.
    void Follow(AudioSource* music, double musicZeroMs);

    double Now() const { return ms_; }
    double ShownNow() const { return shownMs_; }
    // The clock at platform time `time` (IPlatform::Now's clock) within the frame just begun or
    // the frames kept before it; earlier times read the oldest kept, later ones this frame's.
    double At(double time) const;
    // The platform time within the frame just begun at which the clock read `ms`.
    double PlatformTimeAt(double ms) const;
    // Corrections made so far (for tests and benchmarks).
    int Corrections() const { return corrections_; }

    void Step(Engine& engine) override;

private:
    void Advance(Engine& engine);
    void Keep();   // this frame's reading, into the history

    struct Reading {
        double platform = 0, ms = 0;
    };
    std::array<Reading, kHistoryFrames> history_{};
    std::size_t kept_ = 0, next_ = 0;   // readings held; where the next goes

    Engine& engine_;
    Ref<AudioSource> music_;
    double musicZeroMs_ = 0;
    bool running_ = false;
    double ms_ = 0, previousMs_ = 0, shownMs_ = 0;
    double platformNow_ = 0, previousPlatform_ = 0;
    // The music's progress since it last started sounding.
    bool following_ = false;
    double rate_ = 1;
    double playbackRate_ = 1;
    bool spanStarted_ = false;
    double spanFrameMs_ = 0, spanStartHeard_ = 0;
    double lastHeard_ = 0, sinceHeardMoved_ = 0;
    double loopsMs_ = 0;   // whole loops of a looping clip heard so far
    int corrections_ = 0;
};

}  // namespace engine
