// The wire format and the backoff, without a network.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "platform/net/SocketIoProtocol.h"

namespace platform::net {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The query tail is the same for all cases, so each case varies only what comes from the URL
// itself. The port falls back to 80 or 443 by scheme and stays out of the Host header when it is
// that default, even if the URL spells it out. A missing path and a bare "/" both become the
// default path, and a fragment is dropped.
TEST(HandshakeUrl, SchemeHostPortPathAndQueryInWireOrder) {
    struct Case {
        const char* url;
        bool secure;
        const char* host;
        const char* port;
        const char* hostHeader;
        const char* target;
    };
    const QueryParameters extra = {{"version", "1.2.0"}, {"platform", "android"}, {"timezone", "-3"}};
    // The fixed parameters come first, then the extra ones in the order given, not sorted.
    const char* tail = "?EIO=4&transport=websocket&version=1.2.0&platform=android&timezone=-3";
    const Case cases[] = {
        {"http://127.0.0.1:3000/publish/", false, "127.0.0.1", "3000", "127.0.0.1:3000", "/publish/"},
        {"HTTP://Example.org/publish/", false, "Example.org", "80", "Example.org", "/publish/"},
        {"https://telemetry.example.org/publish/", true, "telemetry.example.org", "443",
         "telemetry.example.org", "/publish/"},
        {"wss://h:8443", true, "h", "8443", "h:8443", "/publish/"},
        {"ws://h:80/", false, "h", "80", "h", "/publish/"},
        {"http://[::1]:3000/publish/", false, "::1", "3000", "[::1]:3000", "/publish/"},
        {"http://h/elsewhere/#frag", false, "h", "80", "h", "/elsewhere/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        const auto url = ParseServerUrl(c.url, "/publish/", &error);
        // ASSERT rather than EXPECT, because the lines below dereference the result.
        ASSERT_TRUE(url) << error;
        EXPECT_EQ(url->secure, c.secure);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(HostHeader(*url), c.hostHeader);
        EXPECT_EQ(HandshakeTarget(*url, extra), std::string(c.target) + tail);
    }
}

// The URL's own query is passed on as it stands: encoding it again would turn "a%20b" into
// "a%2520b".
TEST(HandshakeUrl, NamesAndValuesArePercentEncodedAfterTheUrlsOwnQuery) {
    const auto url = ParseServerUrl("http://h:1/publish/?token=a%20b", "/publish/", nullptr);
    ASSERT_TRUE(url);
    // Encoding works on UTF-8 bytes, so "ê" becomes %C3%AA. A space becomes %20, not "+", and
    // "~._-" stay as they are. An empty value keeps its "=".
    const QueryParameters extra = {{"language", "Português (Brasil)"}, {"a&b=c", "x/y?z#~._-"}, {"empty", ""}};
    EXPECT_EQ(HandshakeTarget(*url, extra),
              "/publish/?EIO=4&transport=websocket&token=a%20b"
              "&language=Portugu%C3%AAs%20%28Brasil%29&a%26b%3Dc=x%2Fy%3Fz%23~._-&empty=");
}

TEST(HandshakeUrl, RejectsWhatItCannotConnectTo) {
    // 0 and 65536 sit just outside the valid port range, and "12ab" must not be read as port 12.
    // An address without a scheme is refused rather than given a default one.
    for (const char* bad : {"", "127.0.0.1:3000", "ftp://h/", "http://:3000/", "http:///publish/",
                            "http://h:0/", "http://h:65536/", "http://h:12ab/", "http://[::1/", "http://u:p@h/"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(ParseServerUrl(bad, "/publish/", &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(OpenPacket, ReadsTheSessionParametersAndRefusesBrokenOnes) {
    const auto open = ParseOpenPacket(
        R"({"sid":"abc","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":1000})", nullptr);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->sid, "abc");
    EXPECT_EQ(open->pingInterval, milliseconds(300));
    EXPECT_EQ(open->pingTimeout, milliseconds(200));
    EXPECT_EQ(open->maxPayload, 1000u);

    // Beyond broken JSON, these have a missing or empty sid, an interval given as a string, a
    // negative interval and a payload limit of zero.
    for (const char* bad : {"", "{", "[]", R"({"pingInterval":1,"pingTimeout":1})",
                            R"({"sid":"","pingInterval":1,"pingTimeout":1})",
                            R"({"sid":"a","pingInterval":"25000","pingTimeout":1})",
                            R"({"sid":"a","pingInterval":-1,"pingTimeout":1})",
                            R"({"sid":"a","pingInterval":1,"pingTimeout":1,"maxPayload":0})"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(ParseOpenPacket(bad, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(SocketPacket, DecodesTypeNamespaceAckIdAndData) {
    // The text starts at the Socket.IO type digit; the Engine.IO "4" that precedes it on the wire
    // is already gone. A packet without a payload decodes to JSON null, and one without an ack id
    // to an empty optional, which keeps it apart from id 0.
    struct Case {
        const char* text;
        SocketPacketType type;
        const char* nsp;
        std::optional<std::uint64_t> ack;
        json data;
    };
    // Only the first digit is the type: "212[...]" is type 2 with ack id 12. A namespace other
    // than "/" runs up to its comma, so "/admin,7" gives "/admin" and id 7.
    const Case cases[] = {
        {"0", SocketPacketType::Connect, "/", {}, nullptr},
        {R"(0{"sid":"x"})", SocketPacketType::Connect, "/", {}, json{{"sid", "x"}}},
        {"1", SocketPacketType::Disconnect, "/", {}, nullptr},
        {R"(2["ev",{"a":1},2])", SocketPacketType::Event, "/", {}, json::array({"ev", {{"a", 1}}, 2})},
        {R"(212["ev"])", SocketPacketType::Event, "/", 12, json::array({"ev"})},
        {R"(2/admin,7["ev"])", SocketPacketType::Event, "/admin", 7, json::array({"ev"})},
        {"1/admin,", SocketPacketType::Disconnect, "/admin", {}, nullptr},
        {"3[]", SocketPacketType::Ack, "/", {}, json::array()},
        {R"(4{"message":"no"})", SocketPacketType::ConnectError, "/", {}, json{{"message", "no"}}},
        {R"(4"old style")", SocketPacketType::ConnectError, "/", {}, "old style"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto packet = DecodeSocketPacket(c.text, &error);
        ASSERT_TRUE(packet) << error;
        EXPECT_EQ(packet->type, c.type);
        EXPECT_EQ(packet->nsp, c.nsp);
        EXPECT_EQ(packet->ackId, c.ack);
        EXPECT_EQ(packet->data, c.data);
    }
}

TEST(SocketPacket, RefusesMalformedPackets) {
    // The brackets balance, so this is valid JSON 201 arrays deep; only a limit on nesting can
    // refuse it.
    const std::string deep = "2[\"ev\"," + std::string(200, '[') + std::string(200, ']') + "]";
    // The payload must suit the type: an event needs an array that starts with a string, an ack an
    // array, a connect an object, and a disconnect nothing. Types 5 and 6, the binary ones, are
    // refused, and so is an ack id too large for 64 bits.
    const std::string malformed[] = {"", "7", "x", "2", "2[", "2{\"a\":1}", "2[]", "2[1,2]", "2\"ev\"", "1{}", "3{}", "0[]", "4[1]",
          "51-[\"ev\",{\"_placeholder\":true,\"num\":0}]", "6", "299999999999999999999[\"ev\"]", deep};
    for (const std::string& bad : malformed) {
        // Cut short so that the deeply nested packet doesn't flood the failure output.
        SCOPED_TRACE(bad.substr(0, 40));
        std::string error;
        EXPECT_FALSE(DecodeSocketPacket(bad, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(SocketPacket, EventsSplitIntoNameAndArgumentsAndReservedNamesAreRefused) {
    const auto packet = DecodeSocketPacket(R"(2["sc_init_session",{"code":5},"x"])", nullptr);
    ASSERT_TRUE(packet);
    const auto event = ParseEvent(*packet, nullptr);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "sc_init_session");
    EXPECT_EQ(event->args, json::array({{{"code", 5}}, "x"}));

    // The refusal comes in the second step: such a packet still decodes, and only ParseEvent turns
    // it down.
    for (const char* reserved : {"connect", "connect_error", "disconnect", "disconnecting", "newListener",
                                 "removeListener"}) {
        SCOPED_TRACE(reserved);
        EXPECT_TRUE(IsReservedEventName(reserved));
        const auto p = DecodeSocketPacket(std::string("2[\"") + reserved + "\"]", nullptr);
        ASSERT_TRUE(p);
        EXPECT_FALSE(ParseEvent(*p, nullptr));
    }
    EXPECT_FALSE(IsReservedEventName("reconnect"));
}

TEST(EventEncoding, WritesTheFrameAndRoundTrips) {
    const json args = json::array({{{"level", 3}, {"where", "Été \"quoted\""}, {"ok", true}}, nullptr});
    const std::string frame = EncodeEvent("cs_level_log", args);
    EXPECT_EQ(frame, R"(42["cs_level_log",{"level":3,"ok":true,"where":"Été \"quoted\""},null])");
    // Drops the Engine.IO message type "4", since the decoder expects the Socket.IO digit first.
    const auto packet = DecodeSocketPacket(std::string_view(frame).substr(1), nullptr);
    ASSERT_TRUE(packet);
    const auto event = ParseEvent(*packet, nullptr);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "cs_level_log");
    EXPECT_EQ(event->args, args);

    EXPECT_EQ(EncodeEvent("empty", json::array()), R"(42["empty"])");
    // The bytes 0xff and 0xfe never occur in UTF-8, so serialising throws; a caller passing on
    // unchecked text has to expect that.
    EXPECT_THROW(EncodeEvent("bad", json::array({std::string("\xff\xfe")})), json::type_error);
}

// Expected values worked by hand from the formula: ms = 1000 * 2^n, dev = floor(r * 0.5 * ms),
// down when floor(r * 10) is even, then at most 5000.
TEST(Backoff, DelayFollowsTheFormulaForGivenDraws) {
    // Attempts count from 0. Attempt 0 with draw 0.25: dev is 125 and floor(2.5) = 2 is even, so
    // 1000 - 125 = 875. Attempt 3 with 0.875: 8000 - 3500 = 4500, which shows that the cap comes
    // after the spread. At attempt 1100 the power of two no longer fits a double, yet the delay
    // must still be 5000.
    struct Case {
        std::uint64_t attempt;
        double random;
        long expected;
    };
    // Draws are binary fractions so that the products are exact.
    const Case cases[] = {
        {0, 0.0, 1000},       {0, 0.25, 875},          {0, 0.125, 1062},       {0, 0.9990234375, 1499},
        {1, 0.375, 2375},     {1, 0.0625, 1938},       {2, 0.4375, 3125},      {2, 0.9375, 5000},
        {3, 0.8125, 4750},    {3, 0.875, 4500},        {3, 0.9375, 5000},      {4, 0.0, 5000},
        {4, 0.9990234375, 5000}, {60, 0.8125, 5000},   {60, 0.9990234375, 5000}, {1100, 0.5, 5000},
        {std::numeric_limits<std::uint64_t>::max(), 0.625, 5000},
    };
    // The expected values rest on the default settings, so changing a default means working them
    // out again.
    const BackoffSettings defaults;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "attempt " << c.attempt << " random " << c.random);
        EXPECT_EQ(ReconnectDelay(defaults, c.attempt, c.random).count(), c.expected);
    }
}

TEST(Backoff, SeededDrawsStayWithinEachAttemptsBounds) {
    struct Bounds {
        long low, high;
    };
    // Each pair is 1000 * 2^n less and plus half, then capped: n = 2 gives 2000 to 6000, cut to
    // 5000. From n = 4 even the low end, 8000, is over the cap, so the delay no longer varies.
    const Bounds bounds[] = {{500, 1500}, {1000, 3000}, {2000, 5000}, {4000, 5000}, {5000, 5000}, {5000, 5000}};
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const BackoffSettings defaults;
    for (int round = 0; round < 200; ++round) {
        for (std::uint64_t n = 0; n < std::size(bounds); ++n) {
            const long ms = ReconnectDelay(defaults, n, uniform(rng)).count();
            ASSERT_GE(ms, bounds[n].low) << "attempt " << n + 1;
            ASSERT_LE(ms, bounds[n].high) << "attempt " << n + 1;
        }
    }
}

TEST(Backoff, WithoutRandomisationItDoublesToTheCapAndNeverWrapsAround) {
    BackoffSettings exact;
    // With no spread the draw has no effect, whatever its value.
    exact.randomizationFactor = 0;
    const long expected[] = {1000, 2000, 4000, 5000, 5000};
    for (std::uint64_t n = 0; n < std::size(expected); ++n) {
        EXPECT_EQ(ReconnectDelay(exact, n, 0.7).count(), expected[n]);
    }
    exact.randomizationFactor = 1;  // the widest spread still yields a real, capped delay
    // 1000 * 2^64 overflows a 64-bit integer and 2^2000 a double. With a draw of 0.3 the spread is
    // 0.3 of the base, so either direction leaves at least 0.7 of it, far over the cap: anything
    // but 5000 means the arithmetic wrapped or broke down.
    for (std::uint64_t n : {std::uint64_t{64}, std::uint64_t{2000}, std::numeric_limits<std::uint64_t>::max()}) {
        const long ms = ReconnectDelay(exact, n, 0.3).count();
        EXPECT_GE(ms, 0);
        EXPECT_LE(ms, 5000);
        EXPECT_EQ(ms, 5000) << "attempt " << n;
    }
}

}  // namespace
}  // namespace platform::net
