/*
 * Turns the kernel's input records into timed presses that later SDL button events can claim. Open
 * builds a node whose key and hat lists follow SDL's numbering, so ButtonPress and
 * HatDirectionPress give the same press codes that Take makes from records. Drain reads the
 * descriptor, measures the clock offset and passes each complete record to Take, which queues
 * presses in PendingPresses; Claim then removes the match. Drain therefore has to run before the
 * claims that depend on its records. Without evdev, the same methods exist but yield no node and
 * no presses.
 */
#include "platform/sdl/KernelPresses.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define ARROWFALL_EVDEV 1
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>
#else
#define ARROWFALL_EVDEV 0
#endif

namespace platform::sdl {

namespace {

// This bit lies above the 16 bits KeyPress keeps, so a hat press can never equal a key press.
constexpr std::uint32_t kHatPress = 0x10000;
// The clock mapping's own error is microseconds; a press read a moment after it came may map
// a hair past the moment of its claim.
constexpr double kFutureSlackSeconds = 0.001;

}  // namespace

std::uint32_t KeyPress(int code) { return static_cast<std::uint32_t>(code) & 0xffffu; }

// The lowest bit holds the direction and the axis sits above it: axis 16 gives 0x10021 for
// positive and 0x10020 for negative.
std::uint32_t HatPress(int absAxis, bool positive) {
    return kHatPress | (static_cast<std::uint32_t>(absAxis) << 1) | (positive ? 1u : 0u);
}

void PendingPresses::Add(int device, std::uint32_t press, double time) {
    if (waiting_.size() >= kMaxWaiting) waiting_.pop_front();
    waiting_.push_back({device, press, time});
}

// Scans in arrival order, so the first match is the oldest. With now at 10.0, times from 9.9 to
// 10.001 qualify. An entry outside that window is passed over, not removed, so a stale one cannot
// block a newer press of the same key.
std::optional<double> PendingPresses::Claim(int device, std::uint32_t press, double now) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->device != device || it->press != press) continue;
        if (it->time > now + kFutureSlackSeconds || it->time < now - kMaxAgeSeconds) continue;
        const double time = it->time;
        waiting_.erase(it);
        return time;
    }
    return std::nullopt;
}

void PendingPresses::Forget(int device) {
    // Otherwise presses left by a removed pad could still be claimed under the same device number
    // until they aged out.
    std::erase_if(waiting_, [&](const Entry& w) { return w.device == device; });
}

void PendingPresses::Expire(double now) {
    // Uses the same age limit as Claim, so nothing still claimable at this moment is dropped.
    std::erase_if(waiting_, [&](const Entry& w) { return w.time < now - kMaxAgeSeconds; });
}

std::optional<std::uint32_t> EvdevNode::ButtonPress(int button) const {
    if (button < 0 || static_cast<std::size_t>(button) >= keys_.size()) return std::nullopt;
    return KeyPress(keys_[static_cast<std::size_t>(button)]);
}

std::optional<std::uint32_t> EvdevNode::HatDirectionPress(int hat, int direction) const {
    if (hat < 0 || static_cast<std::size_t>(hat) >= hatPairs_.size()) return std::nullopt;
    const int x = hatPairs_[static_cast<std::size_t>(hat)];
    // Takes one direction at a time: a diagonal such as 3 (up and right) yields nothing. The Y
    // axis is the code right after X.
    switch (direction) {
        case 1: return HatPress(x + 1, false);   // up: Y towards its minimum
        case 2: return HatPress(x, true);
        case 4: return HatPress(x + 1, true);
        case 8: return HatPress(x, false);
        default: return std::nullopt;
    }
}

#if ARROWFALL_EVDEV

namespace {

constexpr std::size_t kLongBits = sizeof(unsigned long) * 8;
// Rounds up to whole words: with 64-bit longs, 64 bits need one and 65 need two.
constexpr std::size_t Longs(std::size_t bits) { return (bits + kLongBits - 1) / kLongBits; }
bool Bit(const unsigned long* bits, std::size_t i) { return (bits[i / kLongBits] >> (i % kLongBits)) & 1ul; }

// Which way a hat axis points, as SDL reads it: past a third of its travel towards an end.
int Direction(int value, int minimum, int maximum) {
    // Integer division matters here: for a minimum of -1 the threshold is 0, so -1 counts; for
    // -127 it is -42, so -43 counts and -42 does not.
    if (value < 0) return value <= minimum || value < minimum / 3 ? -1 : 0;
    if (value > 0) return value >= maximum || value > maximum / 3 ? 1 : 0;
    return 0;
}

double ToSeconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

// Platform time minus `clock`'s, read between two readings of the platform clock.
double ClockOffset(clockid_t clock, const std::function<double()>& now) {
    timespec there{};
    const double before = now();
    clock_gettime(clock, &there);
    const double after = now();
    // The midpoint halves the effect of the time the calls take: readings of 5.000 and 5.002
    // around a clock at 3.001 give an offset of 2.000.
    return (before + after) / 2 - ToSeconds(there);
}

double RecordSeconds(const input_event& record) {
#ifdef input_event_sec
    return static_cast<double>(record.input_event_sec) + static_cast<double>(record.input_event_usec) * 1e-6;
#else
    return static_cast<double>(record.time.tv_sec) + static_cast<double>(record.time.tv_usec) * 1e-6;
#endif
}

}  // namespace

std::unique_ptr<EvdevNode> EvdevNode::Open(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    int version = 0;
    // Until the node is built nothing owns the descriptor, so each failure path from here must
    // close it.
    if (ioctl(fd, EVIOCGVERSION, &version) < 0) {
        ::close(fd);
        why = "not an evdev node";
        return nullptr;
    }
    int monotonic = CLOCK_MONOTONIC;
    // The node remembers which clock was granted, because Drain must measure its offset against
    // the clock that stamps the records.
    const clockid_t clock = ioctl(fd, EVIOCSCLOCKID, &monotonic) == 0 ? CLOCK_MONOTONIC : CLOCK_REALTIME;

    unsigned long keyBits[Longs(KEY_MAX + 1)] = {};
    unsigned long absBits[Longs(ABS_MAX + 1)] = {};
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keyBits), keyBits) < 0 ||
        ioctl(fd, EVIOCGBIT(EV_ABS, sizeof absBits), absBits) < 0) {
        ::close(fd);
        why = "its keys cannot be listed";
        return nullptr;
    }
    // SDL's order: the joystick and gamepad buttons first, then the codes below them.
    std::vector<int> keys;
    for (int code = BTN_JOYSTICK; code < KEY_MAX; ++code)
        if (Bit(keyBits, static_cast<std::size_t>(code))) keys.push_back(code);
    for (int code = 0; code < BTN_JOYSTICK; ++code)
        if (Bit(keyBits, static_cast<std::size_t>(code))) keys.push_back(code);
    // SDL takes a pair of hat axes for a hat when both span -1 to 1, or when neither has the
    // fuzz, flat or resolution an analog axis would; other pairs are plain axes to it.
    std::vector<int> hatAxes;
    for (int x = ABS_HAT0X; x <= ABS_HAT3Y; x += 2) {
        input_absinfo info[2]{};
        bool has[2] = {false, false};
        for (int i = 0; i < 2; ++i)
            has[i] = Bit(absBits, static_cast<std::size_t>(x + i)) && ioctl(fd, EVIOCGABS(x + i), &info[i]) >= 0;
        // An axis the node lacks passes both tests below, so a lone X or Y can still make a hat;
        // only a pair with neither is skipped.
        if (!has[0] && !has[1]) continue;
        auto spansOne = [&](int i) { return !has[i] || (info[i].minimum == -1 && info[i].maximum == 1); };
        auto plain = [&](int i) { return !has[i] || (!info[i].fuzz && !info[i].flat && !info[i].resolution); };
        if ((spansOne(0) && spansOne(1)) || (plain(0) && plain(1))) hatAxes.push_back(x);
    }
    // The node owns the descriptor from here and closes it in its destructor.
    auto node = std::make_unique<EvdevNode>(fd, clock, std::move(keys), std::move(hatAxes));
    for (int axis = ABS_HAT0X; axis <= ABS_HAT3Y; ++axis) {
        input_absinfo info{};
        if (!Bit(absBits, static_cast<std::size_t>(axis)) || ioctl(fd, EVIOCGABS(axis), &info) < 0) continue;
        const int i = axis - ABS_HAT0X;
        // Starting from the present value keeps a direction already held at opening from counting
        // as a new press.
        node->hatValues_[i] = info.value;
        // A range that does not reach below zero keeps the default -1, so 0 to 255 is stored as -1
        // to 255.
        if (info.minimum < 0) node->hatMinimum_[i] = info.minimum;
        if (info.maximum > 0) node->hatMaximum_[i] = info.maximum;
    }
    return node;
}

std::unique_ptr<EvdevNode> EvdevNode::OpenStandIn(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    std::vector<int> keys;
    for (int code = BTN_SOUTH; code <= BTN_THUMBR; ++code) keys.push_back(code);
    return std::make_unique<EvdevNode>(fd, CLOCK_MONOTONIC, std::move(keys), std::vector<int>{ABS_HAT0X});
}

EvdevNode::EvdevNode(int fd, clockid_t clock, std::vector<int> keys, std::vector<int> hatAxes)
    : fd_(fd), clock_(clock), keys_(std::move(keys)), hatPairs_(std::move(hatAxes)) {
    // A descriptor handed in may be blocking, and Drain would then stall in read once the waiting
    // records ran out.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

EvdevNode::~EvdevNode() {
    if (fd_ >= 0) ::close(fd_);
}

bool EvdevNode::Drain(const std::function<double()>& now, int device, PendingPresses& into) {
    unsigned char buffer[64 * sizeof(input_event)];
    std::optional<double> offset;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;   // else gone (ENODEV: unplugged)
        }
        if (got == 0) return false;   // a pipe whose writer has gone
        // Measured once per call and only when data came, so an idle poll costs a single read.
        if (!offset) offset = ClockOffset(clock_, now);
        // A read may end inside a record. With 24-byte records, 60 bytes give two records and
        // leave 12 bytes for the next read to complete.
        partial_.insert(partial_.end(), buffer, buffer + got);
        std::size_t used = 0;
        for (; partial_.size() - used >= sizeof(input_event); used += sizeof(input_event))
            Take(partial_.data() + used, device, *offset, into);
        partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(used));
        // A short read means the queue was emptied; a full buffer may have left more, so the loop
        // reads again.
        if (static_cast<std::size_t>(got) < sizeof buffer) return true;
    }
}

void EvdevNode::Take(const void* bytes, int device, double offset, PendingPresses& into) {
    input_event record{};
    // Copied because the bytes in the buffer need not be aligned for the struct.
    std::memcpy(&record, bytes, sizeof record);
    if (record.type == EV_SYN) {
        // After an overflow, everything up to the next SYN_REPORT belongs to an incomplete report
        // and is discarded.
        if (record.code == SYN_DROPPED) {
            dropped_ = true;
        } else if (record.code == SYN_REPORT && dropped_) {
            // What was lost is gone; the hats' state is asked for again.
            dropped_ = false;
            for (int axis = ABS_HAT0X; axis <= ABS_HAT3Y; ++axis) {
                input_absinfo info{};
                // With a stale value, the next hat record could be missed as a press or taken for
                // one that never happened.
                if (ioctl(fd_, EVIOCGABS(axis), &info) >= 0) hatValues_[axis - ABS_HAT0X] = info.value;
            }
        }
        return;
    }
    if (dropped_) return;
    const double time = RecordSeconds(record) + offset;
    if (record.type == EV_KEY && record.value == 1) {   // 2 is the kernel's key repeat
        into.Add(device, KeyPress(record.code), time);
    } else if (record.type == EV_ABS && record.code >= ABS_HAT0X && record.code <= ABS_HAT3Y) {
        const int i = record.code - ABS_HAT0X;
        int& last = hatValues_[i];
        const int was = Direction(last, hatMinimum_[i], hatMaximum_[i]);
        const int is = Direction(record.value, hatMinimum_[i], hatMaximum_[i]);
        last = record.value;
        // Compares directions, not values: moving further the same way adds nothing, returning to
        // centre adds nothing, and jumping from -1 to 1 is a new press.
        if (is != 0 && is != was) into.Add(device, HatPress(record.code, is > 0), time);
    }
}

#else

std::unique_ptr<EvdevNode> EvdevNode::Open(const std::string&, std::string& why) {
    why = "evdev is Linux's";
    return nullptr;
}

std::unique_ptr<EvdevNode> EvdevNode::OpenStandIn(const std::string& path, std::string& why) { return Open(path, why); }

EvdevNode::EvdevNode(int fd, clockid_t clock, std::vector<int> keys, std::vector<int> hatAxes)
    : fd_(fd), clock_(clock), keys_(std::move(keys)), hatPairs_(std::move(hatAxes)) {}

EvdevNode::~EvdevNode() = default;

// False tells the caller the node is gone, which fits a build where none can be opened.
bool EvdevNode::Drain(const std::function<double()>&, int, PendingPresses&) { return false; }

void EvdevNode::Take(const void*, int, double, PendingPresses&) {}

#endif

}  // namespace platform::sdl
