#pragma once
// Game controller presses at the moment the kernel took them. SDL stamps a controller's events
// when it pumps them, which is the next frame's poll, up to a frame after the button went down.
// On Linux a pad's buttons come from an evdev node, and every record there carries the kernel's
// own time of the change. So each opened pad whose node we can read gets an EvdevNode of its
// own, read without blocking at each poll just after SDL has pumped: the kernel hands every
// reader of a node the same records at once, so each press SDL has read is in our copy too.
//
// Pairing. Each SDL button-down of a pad claims the oldest waiting kernel press of that pad for
// the same evdev key (or the same direction of the same hat axis) that is neither newer than the
// moment of the claim nor older than kMaxAgeSeconds; with none, the press keeps the poll's
// stamp. Matching by key, not only by order, keeps a kernel press SDL makes no button of (a
// trigger's digital click beside its axis, a key the mapping leaves out) from lending its time
// to the next button pressed.
//
// Which key an SDL button stands for: the pad's mapping binds the button to a joystick button
// or a hat. SDL's Linux driver numbers a node's buttons by key code, from BTN_JOYSTICK up to
// KEY_MAX and then those below BTN_JOYSTICK, and its hats in the order of the hat axes the
// node has; EvdevNode numbers them the same way.
//
// The clock. The kernel is asked to stamp the node's records on CLOCK_MONOTONIC (it stamps on
// CLOCK_REALTIME where it will not). Each read measures that clock against the platform's
// between two readings of the latter, so the stamps land on the platform clock to within a few
// microseconds, whichever clock SDL's counter runs on.
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::sdl {

// One kind of press on a node: an evdev key code, or one direction of one hat axis.
std::uint32_t KeyPress(int code);
std::uint32_t HatPress(int absAxis, bool positive);

// Kernel presses read but not yet claimed by an SDL press, of every pad.
class PendingPresses {
public:
    static constexpr double kMaxAgeSeconds = 0.1;
    static constexpr std::size_t kMaxWaiting = 256;   // a node flooding us loses its oldest

    void Add(int device, std::uint32_t press, double time);
    // The time of the oldest waiting press `press` of `device` in [now - kMaxAgeSeconds, now],
    // which it takes; nothing when there is none.
    std::optional<double> Claim(int device, std::uint32_t press, double now);
    void Forget(int device);   // its pad is gone
    void Expire(double now);   // presses too old to be claimed
    std::size_t Waiting() const { return waiting_.size(); }

private:
    struct Entry {
        int device;
        std::uint32_t press;
        double time;
    };
    std::deque<Entry> waiting_;
};

// One evdev node read without blocking (Linux; elsewhere Open always fails).
class EvdevNode {
public:
    // `path` read-only, its stamps on CLOCK_MONOTONIC where the kernel allows. Null, with the
    // reason in `why`, when it cannot be opened or is no evdev node (a hidraw node, a pipe).
    static std::unique_ptr<EvdevNode> Open(const std::string& path, std::string& why);
    // For tests: a file of records (a FIFO) stamped on CLOCK_MONOTONIC, standing for a pad's
    // node with the gamepad keys BTN_SOUTH to BTN_THUMBR and one hat.
    static std::unique_ptr<EvdevNode> OpenStandIn(const std::string& path, std::string& why);
    // A descriptor already open (taken over; a pipe in tests) whose records are stamped on
    // `clock`, standing for a node with these keys and hat axes.
    EvdevNode(int fd, clockid_t clock, std::vector<int> keys, std::vector<int> hatAxes);
    ~EvdevNode();
    EvdevNode(const EvdevNode&) = delete;
    EvdevNode& operator=(const EvdevNode&) = delete;

    // Reads every record waiting and adds each press, under `device`, at its time on the
    // platform clock that `now` reads (seconds). False once the node has gone (unplugged).
    bool Drain(const std::function<double()>& now, int device, PendingPresses& into);
    // The press SDL's joystick button `button` stands for; nothing past the node's keys.
    std::optional<std::uint32_t> ButtonPress(int button) const;
    // The press of one direction (SDL_HAT_UP 1, RIGHT 2, DOWN 4, LEFT 8) of SDL's hat `hat`.
    std::optional<std::uint32_t> HatDirectionPress(int hat, int direction) const;
    clockid_t Clock() const { return clock_; }

private:
    void Take(const void* record, int device, double offset, PendingPresses& into);

    int fd_ = -1;
    clockid_t clock_;
    std::vector<int> keys_;       // in SDL's button order
    std::vector<int> hatPairs_;   // each hat's X axis, in SDL's hat order
    int hatValues_[8] = {};       // ABS_HAT0X .. ABS_HAT3Y as last read
    int hatMinimum_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int hatMaximum_[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    bool dropped_ = false;        // records were lost: skip to the next full report
    std::vector<unsigned char> partial_;
};

}  // namespace platform::sdl
