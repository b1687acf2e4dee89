// Presses stamped when the key went down. ServerClock's reading of the X server's clock, from
// made-up samples; then real key presses through the X server (XTest) into the window, polled
// long after they happened, as a slow frame polls them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/SdlPlatform.h"
#include "platform/sdl/ServerClock.h"
#include "sdl_xvfb.h"
// Last: Xlib's macros (None, True, ...) would rewrite the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using platform::sdl::ServerClock;

// A server whose clock reads platform time minus `differenceMs`, truncated to whole
// milliseconds and kept in 32 bits, answering each sample after a random round trip.
struct FakeServer {
    double differenceMs;
    std::mt19937 random{5};
    ServerClock::Sample SampleAt(double platformMs) {
        const double there = std::uniform_real_distribution<double>(0.01, 0.06)(random);
        const double back = std::uniform_real_distribution<double>(0.01, 0.06)(random);
        return {platformMs, Stamp(platformMs + there), platformMs + there + back};
    }
    std::uint32_t Stamp(double platformMs) const {
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(platformMs - differenceMs)));
    }
};

TEST(ServerClockReading, PressesReadOntoThePlatformClockWithinHalfAMillisecond) {
    struct Case {
        const char* name;
        double differenceMs;   // platform minus server
    };
    const Case cases[] = {
        {"server far behind", 3'600'000.25},
        {"server ahead", -12'345.875},
        {"server's 32-bit milliseconds wrap during the run", 1000.0 - 4294967296.0 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server{c.differenceMs};
        ServerClock clock;
        EXPECT_FALSE(clock.ToPlatformMs(0).has_value());
        double now = 1000;
        for (int i = 0; i < ServerClock::kStartSamples; ++i, now += 0.618) clock.Add(server.SampleAt(now));
        EXPECT_LT(clock.UncertaintyMs(), 0.2);
        std::mt19937 random(9);
        for (int i = 0; i < 200; ++i) {
            now += std::uniform_real_distribution<double>(1, 100)(random);
            if (i % 10 == 0) clock.Add(server.SampleAt(now));
            const double pressed = now + 0.5;
            const std::optional<double> read = clock.ToPlatformMs(server.Stamp(pressed));
            ASSERT_TRUE(read.has_value());
            EXPECT_NEAR(*read, pressed, 0.6);
        }
    }
}

TEST(ServerClockReading, FollowsAServerClockThatIsSetAnew) {
    FakeServer server{500};
    ServerClock clock;
    double now = 0;
    for (int i = 0; i < ServerClock::kStartSamples; ++i, now += 0.41) clock.Add(server.SampleAt(now));
    server.differenceMs = 470;   // the server's clock jumped 30 ms ahead
    clock.Add(server.SampleAt(now += 1000));
    for (int i = 0; i < 10; ++i, now += 0.29) clock.Add(server.SampleAt(now));
    EXPECT_NEAR(*clock.ToPlatformMs(server.Stamp(now + 3)), now + 3, 0.6);
}

// A real press, sent through the X server at a known moment and polled 40 ms or more later, carries
// the moment the server took it, not the poll's.
TEST(SdlPressStamps, AKeyPressedThroughTheServerCarriesTheMomentItWentDown) {
    const std::string failure = sdl_test::EnsureDisplay();
    ASSERT_TRUE(failure.empty()) << failure;
    auto platform = platform::sdl::SdlPlatform::Create({});
    ASSERT_NE(platform, nullptr);
    ASSERT_TRUE(platform->StampsFromWindowSystem());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    const Screen* screen = DefaultScreenOfDisplay(display);
    XTestFakeMotionEvent(display, -1, screen->width / 2, screen->height / 2, 0);   // over the window
    XSync(display, False);
    std::vector<engine::InputEvent> events;
    for (int i = 0; i < 20; ++i) {   // the window's own start-up events go by
        platform->PollEvents(events);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    const KeyCode key = XKeysymToKeycode(display, XK_a);
    struct Press {
        double sent, taken;
    };
    std::vector<Press> presses;
    std::vector<double> stamps;
    for (int i = 0; i < 5; ++i) {
        const double sent = platform->Now();
        XTestFakeKeyEvent(display, key, True, 0);
        XSync(display, False);   // the server has taken it once this returns
        presses.push_back({sent, platform->Now()});
        XTestFakeKeyEvent(display, key, False, 0);
        XSync(display, False);
        // Polled until the press has come through, however long a busy machine takes to bring
        // it: its stamp must still be the moment the server took it. The deadline only ends a
        // press that never comes.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::size_t had = stamps.size();
        while (stamps.size() == had && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            events.clear();
            platform->PollEvents(events);
            for (const engine::InputEvent& e : events)
                if (e.kind == engine::InputEvent::Kind::KeyDown && e.key == engine::Key::A) stamps.push_back(e.time);
        }
    }
    XCloseDisplay(display);
    ASSERT_EQ(stamps.size(), presses.size());
    for (std::size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE(i);
        // A millisecond either side: the server's whole-millisecond stamp. The poll came 40 ms or more on.
        EXPECT_GE(stamps[i], presses[i].sent - 0.001);
        EXPECT_LE(stamps[i], presses[i].taken + 0.001);
    }
}

}  // namespace
