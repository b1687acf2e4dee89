/*
 * Relates the X server's 32-bit millisecond stamps to the platform clock, so a key or button press
 * can be dated by the server's own time. StartX11 opens a connection of its own and takes the
 * first samples; Update adds another once kResampleSeconds have passed. Each sample brackets a
 * server stamp between two platform readings, and the kept samples together narrow the offset to
 * the range low_ to high_. ToPlatformMs applies the middle of that range, while X11PressStamp
 * extracts the stamps to convert. Built without X11, starting fails and no stamp is found.
 */
#include "platform/sdl/ServerClock.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include <SDL.h>
#if ARROWFALL_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace platform::sdl {

struct ServerClock::Connection {
#if ARROWFALL_HAVE_X11
    Display* display = nullptr;
    Window window = 0;
    Atom property = 0;
#endif
};

ServerClock::ServerClock() = default;
ServerClock::~ServerClock() { Stop(); }

// Survives the 32-bit wrap: with base_ 0xFFFFFFFE, a stamp of 3 gives 5.
double ServerClock::Unwrap(std::uint32_t serverMs) const {
    // Within 24 days either side of the first stamp, a signed difference is the true one.
    return static_cast<double>(static_cast<std::int32_t>(serverMs - base_));
}

void ServerClock::Add(const Sample& sample) {
    // The base stays fixed even when old samples are dropped, since those kept are stored relative
    // to it.
    if (!haveBase_) {
        haveBase_ = true;
        base_ = sample.serverMs;
    }
    samples_.push_back({sample.sentMs, Unwrap(sample.serverMs), sample.receivedMs});
    while (samples_.size() > kSamplesKept) samples_.pop_front();
    Recompute();
    if (low_ > high_) {   // the latest samples contradict the older ones: start again from the newest
        spdlog::info("sdl: the window system's clock moved against ours by {:.1f} ms; measuring it again", low_ - high_);
        // One sample alone cannot contradict itself: its range is its round trip plus 1 ms wide.
        samples_.erase(samples_.begin(), samples_.end() - 1);
        Recompute();
    }
}

void ServerClock::Recompute() {
    low_ = -std::numeric_limits<double>::infinity();
    high_ = std::numeric_limits<double>::infinity();
    for (const Unwrapped& s : samples_) {
        // The server truncates to whole milliseconds, so its true time lies up to 1 ms past the
        // stamp. Sent at 100.2, stamped 0 and received at 100.6, the offset lies between 99.2 and
        // 100.6.
        low_ = std::max(low_, s.sentMs - s.serverMs - 1);
        high_ = std::min(high_, s.receivedMs - s.serverMs);
    }
}

std::optional<double> ServerClock::ToPlatformMs(std::uint32_t serverMs) const {
    if (samples_.empty()) return std::nullopt;
    // The half is the mean of the truncated part. With the range 99.2 to 100.6, stamp 0 becomes 0
    // + 0.5 + 99.9 = 100.4.
    return Unwrap(serverMs) + 0.5 + (low_ + high_) / 2;
}

double ServerClock::UncertaintyMs() const {
    return samples_.empty() ? std::numeric_limits<double>::infinity() : high_ - low_;
}

void ServerClock::Update(double nowSeconds) {
    if (!connection_ || nowSeconds < nextSample_) return;
    // Set before measuring, so a failed sample also waits out the full interval.
    nextSample_ = nowSeconds + kResampleSeconds;
    Measure();
}

#if ARROWFALL_HAVE_X11

bool ServerClock::StartX11(const std::string& displayName, std::function<double()> now) {
    Stop();
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display) {
        spdlog::warn("sdl: cannot open a second connection to the X display '{}'; key presses are stamped when polled",
                     displayName);
        return false;
    }
    connection_ = std::make_unique<Connection>();
    connection_->display = display;
    XSetWindowAttributes attributes{};
    // Measure waits for this event; without the mask it would never arrive.
    attributes.event_mask = PropertyChangeMask;
    connection_->window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    connection_->property = XInternAtom(display, "ARROWFALL_CLOCK", False);
    now_ = std::move(now);
    // Spread over the millisecond, so the samples' truncations fall at different points of it:
    // steps of the golden ratio's fraction of a millisecond never line up again.
    for (int i = 0; i < kStartSamples; ++i) {
        if (!Measure()) {
            Stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(618));
    }
    nextSample_ = now_() + kResampleSeconds;
    spdlog::info("sdl: key and button presses stamped by the X server's clock (known to {:.2f} ms)", UncertaintyMs());
    return true;
}

std::optional<std::uint32_t> X11PressStamp(const SDL_Event& event) {
    // The subsystem is checked before the union's X11 member is read.
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return std::nullopt;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    switch (x.type) {
        case KeyPress:
        case KeyRelease: return static_cast<std::uint32_t>(x.xkey.time);
        case ButtonPress:
        case ButtonRelease: return static_cast<std::uint32_t>(x.xbutton.time);
        default: return std::nullopt;
    }
}

bool ServerClock::Measure() {
    Display* display = connection_->display;
    const double sent = now_() * 1000;
    // Replacing the property with no data still makes the server send a stamped PropertyNotify.
    XChangeProperty(display, connection_->window, connection_->property, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XEvent event{};
    XWindowEvent(display, connection_->window, PropertyChangeMask, &event);   // flushes, then waits for the reply
    const double received = now_() * 1000;
    if (event.type != PropertyNotify) return false;
    Add({sent, static_cast<std::uint32_t>(event.xproperty.time), received});
    return true;
}

void ServerClock::Stop() {
    if (!connection_) return;
    // The window goes first, as destroying it needs the open display.
    if (connection_->window) XDestroyWindow(connection_->display, connection_->window);
    XCloseDisplay(connection_->display);
    connection_.reset();
}

#else

bool ServerClock::StartX11(const std::string&, std::function<double()>) { return false; }
std::optional<std::uint32_t> X11PressStamp(const SDL_Event&) { return std::nullopt; }
bool ServerClock::Measure() { return false; }
void ServerClock::Stop() { connection_.reset(); }

#endif

}  // namespace platform::sdl
