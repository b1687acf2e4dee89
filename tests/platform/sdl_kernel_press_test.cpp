// Controller presses stamped by the kernel: SDL presses paired with the kernel's, the node's
// records read onto the platform clock (over a pipe: this machine has no input devices), and a
// pad's press carried end to end through SDL (its virtual joystick, a FIFO for its node).
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/KernelPresses.h"
#include "platform/sdl/SdlPlatform.h"
#include "sdl_support.h"
#include "sdl_xvfb.h"

namespace {

using engine::InputEvent;
using engine::Key;
using Kind = engine::InputEvent::Kind;
using platform::sdl::EvdevNode;
using platform::sdl::HatPress;
using platform::sdl::KeyPress;
using platform::sdl::PendingPresses;

double ClockNow(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

input_event Record(double seconds, int type, int code, int value) {
    input_event record{};
    const double whole = std::floor(seconds);
    record.input_event_sec = static_cast<decltype(record.input_event_sec)>(whole);
    record.input_event_usec = static_cast<decltype(record.input_event_usec)>(std::lround((seconds - whole) * 1e6));
    record.type = static_cast<__u16>(type);
    record.code = static_cast<__u16>(code);
    record.value = value;
    return record;
}

bool Write(int fd, const void* bytes, std::size_t size) {
    return ::write(fd, bytes, size) == static_cast<ssize_t>(size);
}

TEST(KernelPressPairing, EachPadPressTakesTheKernelsTimeOfTheSameKeyOrNone) {
    const std::uint32_t a = KeyPress(BTN_SOUTH), x = KeyPress(BTN_WEST), trigger = KeyPress(BTN_TL2);
    const std::uint32_t up = HatPress(ABS_HAT0Y, false), down = HatPress(ABS_HAT0Y, true);
    struct Kernel {
        int device;
        std::uint32_t press;
        double time;
    };
    struct Sdl {
        int device;
        std::uint32_t press;
        std::optional<double> expected;   // nothing: the press keeps the poll's stamp
    };
    struct Case {
        const char* name;
        std::vector<Kernel> kernel;
        std::vector<Sdl> sdl;
    };
    const double now = 50.0;
    const Case cases[] = {
        {"two presses of one key within a poll take the kernel's in turn",
         {{1, a, 49.990}, {1, a, 49.996}},
         {{1, a, 49.990}, {1, a, 49.996}}},
        {"a press the kernel never read keeps the poll's stamp", {}, {{1, a, std::nullopt}}},
        {"a kernel press older than the bound is not taken", {{1, a, 49.899}, {1, a, 49.950}},
         {{1, a, 49.950}, {1, a, std::nullopt}}},
        {"a kernel press after the claim is not taken", {{1, a, 50.002}}, {{1, a, std::nullopt}}},
        {"a trigger's click SDL makes no button of lends its time to no other button",
         {{1, trigger, 49.980}, {1, a, 49.992}},
         {{1, x, std::nullopt}, {1, a, 49.992}}},
        {"two pads keep their own presses", {{1, a, 49.981}, {2, a, 49.987}},
         {{2, a, 49.987}, {1, a, 49.981}, {2, a, std::nullopt}}},
        {"the d-pad's hat directions are told apart", {{1, up, 49.970}, {1, down, 49.985}},
         {{1, down, 49.985}, {1, up, 49.970}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PendingPresses pending;
        for (const Kernel& k : c.kernel) pending.Add(k.device, k.press, k.time);
        for (const Sdl& s : c.sdl) {
            const std::optional<double> got = pending.Claim(s.device, s.press, now);
            ASSERT_EQ(got.has_value(), s.expected.has_value());
            if (got) {
                EXPECT_DOUBLE_EQ(*got, *s.expected);
            }
        }
    }

    // A pad unplugged takes its waiting presses with it; the old ones go at the poll's end.
    PendingPresses pending;
    pending.Add(1, a, 49.99);
    pending.Add(2, a, 49.99);
    pending.Add(2, x, 49.80);
    pending.Forget(1);
    EXPECT_FALSE(pending.Claim(1, a, now).has_value());
    pending.Expire(now);
    EXPECT_EQ(pending.Waiting(), 1u);
}

// Over a pipe the kernel cannot be asked for a clock, so the records are written on the clock
// the node is said to have; the platform clock here runs on the same ticks from another origin.
TEST(KernelPressNode, RecordsBecomePressesAtTheKernelsTimeOnThePlatformClock) {
    for (const clockid_t clock : {CLOCK_MONOTONIC, CLOCK_REALTIME}) {
        SCOPED_TRACE(clock == CLOCK_MONOTONIC ? "monotonic" : "realtime");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        EvdevNode node(ends[0], clock, {BTN_SOUTH, BTN_EAST}, {ABS_HAT0X});
        constexpr double kOrigin = 777.25;   // platform time minus the node's clock
        const auto platformNow = [clock] { return ClockNow(clock) + kOrigin; };
        const int pad = 3;

        const double t = ClockNow(clock) - 0.040;
        const input_event records[] = {
            Record(t, EV_KEY, BTN_SOUTH, 1),
            Record(t, EV_SYN, SYN_REPORT, 0),
            Record(t + 0.001, EV_KEY, BTN_SOUTH, 2),   // the kernel's repeat: no press
            Record(t + 0.002, EV_KEY, BTN_SOUTH, 0),   // a release: no press
            Record(t + 0.010, EV_ABS, ABS_HAT0Y, -1),  // up
            Record(t + 0.012, EV_ABS, ABS_HAT0Y, 1),   // straight over to down
            Record(t + 0.014, EV_ABS, ABS_HAT0Y, 0),
            Record(t + 0.016, EV_ABS, ABS_HAT0X, 1),   // right
            Record(t + 0.017, EV_ABS, ABS_HAT0X, 1),   // still right: no press
            Record(t + 0.018, EV_SYN, SYN_DROPPED, 0),   // lost records: what follows until
            Record(t + 0.019, EV_KEY, BTN_EAST, 1),      // the next report is passed over
            Record(t + 0.020, EV_SYN, SYN_REPORT, 0),
            Record(t + 0.025, EV_KEY, BTN_EAST, 1),
        };
        ASSERT_TRUE(Write(ends[1], records, sizeof records));
        // The last record comes in two halves, a read apart.
        const input_event split = Record(t + 0.030, EV_KEY, BTN_SOUTH, 1);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&split);
        ASSERT_TRUE(Write(ends[1], bytes, 10));
        PendingPresses pending;
        ASSERT_TRUE(node.Drain(platformNow, pad, pending));
        ASSERT_TRUE(Write(ends[1], bytes + 10, sizeof split - 10));
        ASSERT_TRUE(node.Drain(platformNow, pad, pending));
        EXPECT_EQ(pending.Waiting(), 6u);

        // Claimed as at a poll 50 ms after the first press, however long the reads took.
        const double now = t + kOrigin + 0.050;
        auto claim = [&](std::optional<std::uint32_t> press) -> double {
            if (!press) return -1;
            return pending.Claim(pad, *press, now).value_or(-1);
        };
        constexpr double kWithin = 1e-4;
        EXPECT_NEAR(claim(node.ButtonPress(0)), t + kOrigin, kWithin);
        EXPECT_NEAR(claim(node.ButtonPress(0)), t + 0.030 + kOrigin, kWithin);
        EXPECT_NEAR(claim(node.HatDirectionPress(0, SDL_HAT_DOWN)), t + 0.012 + kOrigin, kWithin);
        EXPECT_NEAR(claim(node.HatDirectionPress(0, SDL_HAT_UP)), t + 0.010 + kOrigin, kWithin);
        EXPECT_NEAR(claim(node.HatDirectionPress(0, SDL_HAT_RIGHT)), t + 0.016 + kOrigin, kWithin);
        EXPECT_NEAR(claim(node.ButtonPress(1)), t + 0.025 + kOrigin, kWithin);
        EXPECT_EQ(pending.Waiting(), 0u);
        EXPECT_FALSE(node.ButtonPress(2).has_value());
        EXPECT_FALSE(node.HatDirectionPress(1, SDL_HAT_UP).has_value());

        ::close(ends[1]);   // the pad unplugged
        EXPECT_FALSE(node.Drain(platformNow, pad, pending));
    }
}

TEST(KernelPressNode, ANodeThatIsNoEvdevNodeIsRefusedWithItsReason) {
    sdl_test::ScratchFolder folder;
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string why;
    EXPECT_EQ(EvdevNode::Open(fifo, why), nullptr);
    EXPECT_EQ(why, "not an evdev node");
    EXPECT_EQ(EvdevNode::Open((folder / "gone").string(), why), nullptr);
    EXPECT_FALSE(why.empty());
}

template <class F> std::vector<InputEvent> PollUntil(platform::sdl::SdlPlatform& platform, F done) {
    std::vector<InputEvent> got;
    for (int i = 0; i < 400 && !done(got); ++i) {
        platform.PollEvents(got);
        SDL_Delay(5);
    }
    return got;
}

const InputEvent* Find(const std::vector<InputEvent>& events, Kind kind, Key key) {
    for (const InputEvent& e : events)
        if (e.kind == kind && e.key == key) return &e;
    return nullptr;
}

// SDL's virtual joystick is the pad; a FIFO stands for its node, fed the records its kernel
// would give. What is checked is the stamp the press reaches the game with.
TEST(KernelPressPad, APadsButtonReachesTheGameAtTheKernelsTimeOfItsOwnKey) {
    const std::string failure = sdl_test::EnsureDisplay();
    ASSERT_TRUE(failure.empty()) << failure;
    sdl_test::ScratchFolder folder;
    const std::string fifo = (folder / "event0").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);   // never blocks, as a reader would
    ASSERT_GE(writer, 0);
    platform::sdl::SdlPlatformConfig config;
    config.controllerNodeStandIn = fifo;
    auto platform = platform::sdl::SdlPlatform::Create(config);
    ASSERT_NE(platform, nullptr);

    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    PollUntil(*platform, [&](const auto&) { return platform->ControllerCount() == 1; });
    ASSERT_EQ(platform->ControllerCount(), 1u);
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    SDL_GameController* controller = SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(joystick));
    ASSERT_NE(controller, nullptr);
    // The stand-in node's keys are BTN_SOUTH up, in SDL's button order.
    auto codeOf = [&](SDL_GameControllerButton button) {
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(controller, button);
        EXPECT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_BUTTON);
        return BTN_SOUTH + bind.value.button;
    };
    const int codeX = codeOf(SDL_CONTROLLER_BUTTON_X), codeA = codeOf(SDL_CONTROLLER_BUTTON_A);
    // Earlier events' stamps are a floor for later ones; let them lie well in the past.
    const double quiet = platform->Now() + 0.3;
    PollUntil(*platform, [&](const auto&) { return platform->Now() > quiet; });

    struct Case {
        const char* name;
        double kernelAge;   // seconds before the press is made
        bool stampedByKernel;
    };
    const Case cases[] = {
        {"a press the kernel stamped 10 ms before it reached SDL", 0.010, true},
        {"a press whose record is older than the bound", 0.150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kernel's clock read between two readings of the platform's.
        const double before = platform->Now();
        const double kernelTime = ClockNow(CLOCK_MONOTONIC) - c.kernelAge;
        const double after = platform->Now();
        // Another key went down just before, and SDL makes no X of it.
        const input_event records[] = {Record(kernelTime - 0.005, EV_KEY, codeA, 1),
                                       Record(kernelTime - 0.005, EV_SYN, SYN_REPORT, 0),
                                       Record(kernelTime, EV_KEY, codeX, 1), Record(kernelTime, EV_SYN, SYN_REPORT, 0)};
        ASSERT_TRUE(Write(writer, records, sizeof records));
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, 1);
        std::vector<InputEvent> got =
            PollUntil(*platform, [](const auto& events) { return Find(events, Kind::KeyDown, Key::PadX) != nullptr; });
        const InputEvent* press = Find(got, Kind::KeyDown, Key::PadX);
        ASSERT_NE(press, nullptr);
        if (c.stampedByKernel) {
            EXPECT_GE(press->time, before - c.kernelAge - 0.001);
            EXPECT_LE(press->time, after - c.kernelAge + 0.001);
        } else {
            EXPECT_GE(press->time, after - 0.002);   // the poll's stamp (SDL's is in whole ms)
        }
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, 0);
        PollUntil(*platform, [](const auto& events) { return Find(events, Kind::KeyUp, Key::PadX) != nullptr; });
    }
    SDL_JoystickClose(joystick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    PollUntil(*platform, [&](const auto&) { return platform->ControllerCount() == 0; });
    ::close(writer);
}

}  // namespace
