// The client against servers that break the rules on purpose (tests/net/HostilePeer.h): what
// the client holds stays bounded whatever the server sends or declares.
#include <gtest/gtest.h>

#include "tests/net/HostilePeer.h"
#include "tests/net/NetTestSupport.h"

namespace platform::net::testing {
namespace {

using Link = HostilePeer::Link;

class HostileServer : public ::testing::Test {
protected:
    void Make(const std::string& url, SocketIoOptions options, const std::vector<std::string>& events = {}) {
        client = std::make_unique<SocketIoClient>(url, std::move(options), main.Poster());
        recorder.Attach(*client, events);
    }
    bool WaitCount(const std::string& name, std::size_t count, std::chrono::milliseconds timeout = 10s) {
        return main.RunUntil([&] { return recorder.Count(name) >= count; }, timeout);
    }
    // Waits without running the main-thread queue, as a game busy elsewhere would.
    static bool WaitWithoutHandling(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    MainQueue main;
    Recorder recorder;
    std::unique_ptr<SocketIoClient> client;
};

SocketIoOptions SmallQueues() {
    SocketIoOptions options;
    options.reconnectionDelay = 20ms;
    options.reconnectionDelayMax = 50ms;
    options.maxPendingBytes = 256u << 10;
    return options;
}

struct FloodCase {
    const char* story;
    std::string frame;  // sent over and over on the first connection
    int count;
};

// Each case floods the first connection with frames that make the client queue something; a
// client with a bound on it drops the link and comes back on the second connection, one
// without grows until the flood ends.
TEST_F(HostileServer, AServerThatMakesUsQueueFasterThanItTakesIsDroppedAndReconnected) {
    const FloodCase cases[] = {
        // Each ping asks for a pong of the same size; the server never reads them.
        {"large pings whose answers it never reads", "2" + std::string(100000, 'p'), 2000},
        // Events wait in the main-thread queue until the game takes them.
        {"events faster than the game handles them", "42[\"flood\",\"" + std::string(20000, 'e') + "\"]", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        HostilePeer peer([&](Link& link) {
            if (!link.Accept()) return;
            if (link.Number() > 1) return link.Drain();
            for (int i = 0; i < c.count && !link.Stopping(); ++i) {
                if (!link.Send(c.frame)) return;
            }
            while (!link.Stopping()) std::this_thread::sleep_for(5ms);  // and never reads
        });
        recorder = Recorder();
        Make(peer.Url(), SmallQueues(), {"flood"});
        client->Open();
        const bool dropped = WaitWithoutHandling([&] { return peer.Connections() >= 2; });
        EXPECT_TRUE(dropped) << "the flood went on unchecked";
        if (dropped && WaitCount("disconnect", 1)) {
            EXPECT_EQ(recorder.Named("disconnect").at(0).args.at(0), "transport error");
            EXPECT_TRUE(WaitCount("connect", 2));
        }
        EXPECT_LT(recorder.Count("flood"), static_cast<std::size_t>(c.count));
        client.reset();
    }
}

TEST_F(HostileServer, AServerCannotRaiseTheFrameLimitPastOurOwn) {
    HostilePeer peer([](Link& link) {
        if (!link.Accept({{"maxPayload", 1 << 30}})) return;
        if (link.Number() > 1) return link.Drain();
        if (!link.ReadUntil("42[\"go\"")) return;
        link.Send("42[\"big\",\"" + std::string(2000000, 'b') + "\"]");
        link.Drain();
    });
    Make(peer.Url(), SmallQueues(), {"big"});
    client->Open();
    ASSERT_TRUE(WaitCount("connect", 1));
    EXPECT_FALSE(client->Emit("out", std::string(1500000, 'o'))) << "over our own limit, whatever the server allows";
    EXPECT_TRUE(client->Emit("go", 1));

    // Beast refuses the frame from its header, before holding any of it, and the link goes.
    ASSERT_TRUE(WaitCount("disconnect", 1));
    EXPECT_EQ(recorder.Count("big"), 0u);
    EXPECT_TRUE(WaitCount("connect", 2));
}

}  // namespace
}  // namespace platform::net::testing
