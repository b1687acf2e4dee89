#pragma once
// The window system's clock, read onto ours. An X server stamps every key and button event
// with its own time, in whole milliseconds, the moment it takes the event from the device; SDL
// drops that stamp and gives each event the moment it was pumped, which is the next frame's
// poll. ServerClock measures how the server's clock stands against the platform clock, so an
// event's server stamp tells when, on the platform clock, the key went down.
//
// Algorithm. On a connection of its own, it changes a property of a small window of its own
// and waits for the server's notification, which carries the server's time of the change.
// The change happened between sending it (a, platform clock) and receiving the notification
// (b); the server's time S of it is truncated to the millisecond, so the true server time lay
// in [S, S + 1). The difference D = platform time - server time, the same at every moment
// for two clocks that run at one rate, therefore lies in (a - S - 1, b - S]. Each sample
// narrows the interval; a few dozen samples taken at different points of the millisecond pin
// it to a tenth of one. One sample a second keeps it up to date; the interval is taken over
// the latest samples only, so two clocks that drift apart slowly are followed, and when the
// samples disagree (a clock was stepped) it starts again from the newest.
//
// An event stamped S by the server happened in [S, S + 1) on its clock: at S + 0.5 + D on ours,
// within half a millisecond.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

union SDL_Event;

namespace platform::sdl {

class ServerClock {
public:
    // The interval of D is taken over this many of the latest samples.
    static constexpr std::size_t kSamplesKept = 32;
    // Samples taken when the clock starts.
    static constexpr int kStartSamples = 24;
    static constexpr double kResampleSeconds = 1.0;

    // One measurement: the platform time before sending, the server's stamp, the platform time
    // once the reply was in (milliseconds; the server's stamp as it came, 32 bits that wrap).
    struct Sample {
        double sentMs = 0;
        std::uint32_t serverMs = 0;
        double receivedMs = 0;
    };

    // Folds one sample into the estimate (public so the estimate can be tested on its own).
    void Add(const Sample& sample);
    // Platform milliseconds of an event the server stamped `serverMs`, or nothing before the
    // first sample.
    std::optional<double> ToPlatformMs(std::uint32_t serverMs) const;
    // The width of the interval D is known to lie in, milliseconds; infinity before a sample.
    double UncertaintyMs() const;
    std::size_t SampleCount() const { return samples_.size(); }

    // X11: a connection of its own to the display `displayName`; `now` is the platform clock
    // in seconds. False, with the reason logged, when it cannot open.
    bool StartX11(const std::string& displayName, std::function<double()> now);
    void Stop();
    bool Started() const { return connection_ != nullptr; }
    // Takes a sample when one is due.
    void Update(double nowSeconds);

    ServerClock();
    ~ServerClock();
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

private:
    struct Unwrapped {
        double sentMs, serverMs, receivedMs;
    };
    double Unwrap(std::uint32_t serverMs) const;
    void Recompute();
    bool Measure();

    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::function<double()> now_;
    std::deque<Unwrapped> samples_;
    bool haveBase_ = false;
    std::uint32_t base_ = 0;   // the first server stamp seen; the others unwrap around it
    double low_ = 0, high_ = 0;
    double nextSample_ = 0;
};

// The X server's stamp of a key or button event, from the window-manager event SDL hands on
// just before the key or button event it makes of it; nothing for any other event.
std::optional<std::uint32_t> X11PressStamp(const SDL_Event& event);

}  // namespace platform::sdl
