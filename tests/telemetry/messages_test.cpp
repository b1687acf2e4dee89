// The wire forms of every message class, reading the server's events back, and the map decoder.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/telemetry/TelemetryTestSupport.h"

namespace telemetry_testing {
namespace {

using namespace BrambleSDK;

// GoogleTest builds a new fixture object for each test, so `fresh` is constructed before every
// body and destroyed after it. The tests set process-wide singletons, which is why the reset
// belongs in the fixture and not in the tests that happen to need it.
class TelemetryMessages : public ::testing::Test {
protected:
    FreshClient fresh;
};

// `make` is a factory and not a finished message because the table is filled from an initializer
// list, which copies its elements, and a unique_ptr cannot be copied.
struct ClientCase {
    std::string name;
    std::function<std::unique_ptr<CSMessage>()> make;
    std::string event;
    std::string json;  // with clientTime 1234
};

// Each row is checked in both directions: the message is turned into text, then a new message of
// the same class is filled from that text and must give it back. Comparing dumped text rather than
// parsed JSON is what makes member order, and null as against empty text, part of the check.
TEST_F(TelemetryMessages, EveryClientMessageHasItsEventAndItsMembersInFieldOrderThenClientTime) {
    NetManager::Host host;
    host.info = DeskClientInfo();
    host.screenSize = DeskScreen;
    // CSInitSession takes no arguments, so the platform, screen and device values in its row can
    // come only from this host and from the device id set next. Both have to be in place before
    // the loop makes the message.
    NetManager::Instance().SetHost(host);
    AccountManager::Instance().SetDeviceId("dev-1");

    // Some values are picked for their size: 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so a detour through floating point would change the text, and 6000000000 does not fit
    // in 32 bits.
    const std::vector<ClientCase> cases = {
        {"init session of a fresh install: code -1, no push token (null)",
         [] { return std::make_unique<CSInitSession>(); }, "cs_init_session",
         R"({"code":-1,"gameId":"game.package","deviceId":"dev-1","platform":"android","appVersion":"2.3.4",)"
         R"("deviceName":"desk","deviceOS":"Linux 6","fcmToken":null,"deviceModel":"x86_64","screenWidth":540,)"
         R"("screenHeight":960,"systemMemorySize":8000,"clientTime":1234})"},
        {"level log", [] { return std::make_unique<CSLevelLog>(3, "normal", 83, "pass", "storymode"); }, "cs_level_log",
         R"({"level":3,"difficulty":"normal","duration":83,"status":"pass","where":"storymode","clientTime":1234})"},
        {"level log made without arguments", [] { return std::make_unique<CSLevelLog>(); }, "cs_level_log",
         R"({"level":0,"difficulty":"","duration":0,"status":"","where":"","clientTime":1234})"},
        {"ad log",
         [] { return std::make_unique<CSAdLog>("s-1", "Interstitial", "net", "src", "name", "story_win", 7); },
         "cs_ad_log",
         R"({"sessionId":"s-1","type":"Interstitial","adId":"net","adSource":"src","adName":"name",)"
         R"("adWhere":"story_win","level":7,"clientTime":1234})"},
        {"update ad log with an empty session id: empty text, not null",
         [] { return std::make_unique<CSUpdateAdLog>("", "Fail"); }, "cs_update_ad_log",
         R"({"sessionId":"","status":"Fail","clientTime":1234})"},
        {"in-app log", [] { return std::make_unique<CSInAppLog>("p", "t", "tok", "EUR", "0.99", "shop", 2); },
         "cs_inapp_log",
         R"({"productId":"p","transactionId":"t","purchaseToken":"tok","currencyCode":"EUR","price":"0.99",)"
         R"("where":"shop","level":2,"clientTime":1234})"},
        {"resource log with a detail map",
         [] {
             // The pairs are given as b, a and expected as a, b, because std::map iterates in key
             // order whatever the order of insertion.
             return std::make_unique<CSResourceLog>("earn", "coin", "c", "gold", 5, 1, 10, 15,
                                                    std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}});
         },
         "cs_resource_log",
         R"({"flowType":"earn","itemType":"coin","itemId":"c","currency":"gold","amount":5,"level":1,)"
         R"("valueBefore":10,"valueAfter":15,"detail":{"a":"1","b":"2"},"clientTime":1234})"},
        {"resource log with an empty detail map (null)",
         [] { return std::make_unique<CSResourceLog>("spend", "x", "y", "z", -1, 0, 0, 0, std::map<std::string, std::string>{}); },
         "cs_resource_log",
         R"({"flowType":"spend","itemType":"x","itemId":"y","currency":"z","amount":-1,"level":0,)"
         R"("valueBefore":0,"valueAfter":0,"detail":null,"clientTime":1234})"},
        {"load game log with a 64-bit time", [] { return std::make_unique<CSLoadGameLog>(9007199254740993LL, 4); },
         "cs_load_game_log", R"({"timeLoadGame":9007199254740993,"level":4,"clientTime":1234})"},
        {"session mode log", [] { return std::make_unique<CSSessionModeLog>("story", -5, 6000000000LL, 60, 9); },
         "cs_session_mode_log",
         R"({"mode":"story","startTime":-5,"endTime":6000000000,"duration":60,"maxPassedLevel":9,"clientTime":1234})"},
        {"push received log", [] { return std::make_unique<CSFCMReceivedLog>("m", "ok", true); },
         "cs_fcm_received_log", R"({"messageId":"m","buttonClicked":"ok","gameRunning":true,"clientTime":1234})"},
        {"force close", [] { return std::make_unique<CSForceClose>(); }, "cs_force_close", R"({"clientTime":1234})"},
        {"force update version", [] { return std::make_unique<CSForceUpdateVersion>(); }, "cs_force_update_version",
         R"({"clientTime":1234})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = c.make();
        // A fixed time replaces the one taken at construction; otherwise the text would differ on
        // every run.
        message->clientTime = 1234;
        EXPECT_EQ(message->GetEvent(), c.event);
        EXPECT_EQ(message->ToJson().dump(), c.json);

        // The queue file's way back: a new message of the class, read from the wire form.
        auto copy = MakeClientMessage(message->ClassName());
        ASSERT_TRUE(copy);
        // The copy was made with a clientTime of its own, so the comparison below holds only if
        // reading replaces it with 1234. The null members must also survive: null read back has to
        // be written as null again.
        copy->FromJson(json::parse(c.json));
        EXPECT_EQ(copy->ToJson().dump(), c.json);
        EXPECT_EQ(copy->GetEvent(), c.event);
    }
    // An unknown class name gives a null pointer instead of an exception, so a caller has to test
    // the result before using it.
    EXPECT_EQ(MakeClientMessage("CSNoSuchLog"), nullptr);
}

TEST_F(TelemetryMessages, ClientTimeIsTheLocalWallClockReadAsUtcAndACopyKeepsIt) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is the zone's offset in seconds east of UTC. At UTC+7 it is 25200, so a clock
    // reading of 1700000000 gives (1700000000 + 25200) * 1000 = 1700025200000 milliseconds.
    const std::int64_t expected = (static_cast<std::int64_t>(now) + local.tm_gmtoff) * 1000;
    CSLevelLog log;
    EXPECT_NEAR(static_cast<double>(log.clientTime), static_cast<double>(expected), 5000.0);
    const std::int64_t made = log.clientTime;
    // The pause makes the clock move on, so a clone that took a new time instead of copying the
    // old one would show a different number of milliseconds.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(log.Clone()->ToJson()["clientTime"], made);
}

struct ServerCase {
    std::string name;
    std::string event;
    std::string argument;
    std::string expected;  // the message's JSON after reading; empty: reading fails
};

// Defaults are part of each expectation: a member absent from the argument still appears in the
// output as 0, false or empty text, and a member without a field, such as `extra`, disappears.
TEST_F(TelemetryMessages, ServerEventsAreReadByNameExactlyThenIgnoringCaseWithNumbersConverted) {
    // Conversion is lenient only where a whole number can be had: "12" gives 12 and 1.0 gives 1,
    // while "abc", [1], null and 1e20 throw instead of leaving a default behind.
    const std::vector<ServerCase> cases = {
        {"init session with the base fields", "sc_init_session",
         R"({"code":42,"status":0,"message":"Success","timeServer":1700000000123,"localTimeString":"now","extra":1})",
         R"({"code":42,"status":0,"message":"Success","timeServer":1700000000123,"localTimeString":"now"})"},
        {"a member spelled in another case", "sc_init_session", R"({"CODE":7,"Message":"hi"})",
         R"({"code":7,"status":0,"message":"hi","timeServer":0,"localTimeString":""})"},
        {"numbers as text and as a whole float", "sc_init_session", R"({"code":"12","status":1.0})",
         R"({"code":12,"status":1,"message":"","timeServer":0,"localTimeString":""})"},
        {"a client config missing switches: those read false", "sc_client_config", R"({"logAd":true,"logLevel":true})",
         R"({"logAd":true,"logLevel":true,"logInapp":false,"logResource":false,"logTimeLoadGame":false,)"
         R"("logSessionMode":false,"updateAccount":false,"status":0,"message":"","timeServer":0,)"
         R"("localTimeString":""})"},
        {"remote config with its record and map", "sc_remote_config",
         R"({"remoteConfigData":{"coinUpdateLevelBase":1.5},"mapKeyValue":{"coinUpdateLevelBase":"2.5"}})",
         R"({"remoteConfigData":{"coinUpdateLevelBase":1.5},"mapKeyValue":{"coinUpdateLevelBase":"2.5"},)"
         R"("status":0,"message":"","timeServer":0,"localTimeString":""})"},
        {"ad log", "sc_ad_log", R"({"sessionId":"abc"})",
         R"({"sessionId":"abc","status":0,"message":"","timeServer":0,"localTimeString":""})"},
        {"text that is no number", "sc_init_session", R"({"code":"abc"})", ""},
        {"a list where a number belongs", "sc_init_session", R"({"code":[1]})", ""},
        {"a number out of the field's range", "sc_init_session", R"({"code":1e20})", ""},
        {"null for a number", "sc_init_session", R"({"code":null})", ""},
        {"an argument that is no object", "sc_client_config", R"([true])", ""},
        {"a record field given a list", "sc_remote_config", R"({"remoteConfigData":[1]})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SCMessage> message;
        // ForEach calls the lambda once per message type and passes the type as an explicit
        // template argument. The event name known only at run time is matched against each kEvent,
        // and the type that fits is default-constructed.
        ServerMessageTypes::ForEach([&]<class T>() {
            if (T::kEvent == c.event) message = std::make_unique<T>();
        });
        ASSERT_TRUE(message);
        if (c.expected.empty()) {
            // Only ConvertError satisfies this; an exception of an unrelated type would fail the
            // row.
            EXPECT_THROW(message->FromJson(json::parse(c.argument)), ConvertError);
            continue;
        }
        message->FromJson(json::parse(c.argument));
        EXPECT_EQ(message->ToJson().dump(), c.expected);
    }
}

// Far deeper than the stack could walk: refused with a short description, never walked into.
TEST_F(TelemetryMessages, AValueNestedTooDeeplyToWalkIsRefusedWhenParsedAndDescribedWithoutRecursing) {
    constexpr int kDeep = 200000;
    json deep = json::array();
    // Each pass moves the value so far into a new one-element array. Copying instead would walk
    // every level already built, which is the very recursion this depth is meant to rule out.
    for (int i = 0; i < kDeep; ++i) deep = json::array({std::move(deep)});
    SCInitSession message;
    try {
        message.FromJson({{"message", std::move(deep)}});
        // Reached only when reading did not throw, so silent acceptance of the array is reported
        // as a failure.
        ADD_FAILURE() << "an array read as text";
    } catch (const ConvertError& e) {
        // The size is 1 because the outermost array holds a single element, however deep that
        // element goes. The description names the field and the outer type and says nothing of the
        // contents.
        EXPECT_STREQ(e.what(), "message: expected text, got array of size 1");
    }

    // nested(3) gives "[[[]]]": the count is the number of arrays inside one another, the
    // innermost being empty.
    const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // The limit is inclusive: kMaxDepth levels parse and one more is refused.
    EXPECT_NO_THROW(ParseJson(nested(kMaxDepth)));
    EXPECT_THROW(ParseJson(nested(kMaxDepth + 1)), ConvertError);
    EXPECT_THROW(ParseJson(nested(kDeep)), ConvertError);
    // Malformed text of ordinary depth raises the JSON library's own parse_error, so code that
    // reads untested text has two exception types to expect from ParseJson.
    EXPECT_THROW(ParseJson("[1,"), json::parse_error);
}

TEST_F(TelemetryMessages, ServerMessagesHaveTheirEventsTextFormAndTheProtocolConstants) {
    std::vector<std::string> events;
    // Vector equality also fixes the order in which ForEach visits the types, so adding or moving
    // a type in that list means changing this expectation.
    ServerMessageTypes::ForEach([&]<class T>() { events.emplace_back(T().GetEvent()); });
    EXPECT_EQ(events, (std::vector<std::string>{"sc_init_session", "sc_client_config", "sc_remote_config", "sc_ad_log",
                                                "sc_update_ad_log", "sc_load_game_log", "sc_session_mode_log",
                                                "sc_force_close", "sc_force_update_version"}));
    SCInitSession init;
    init.message = "ok";
    EXPECT_EQ(init.ToString(), "SCInitSession: ok");
    EXPECT_EQ(SCMessage::MESSAGE_ERROR, "Error");
    EXPECT_EQ(CoreEvents::CS_SUBSCRIBE_TOPIC_RSP, "cs_subscribe_topic_rsp");
    EXPECT_EQ(CoreEvents::SC_UPDATE_ACCOUNT_RSP, "sc_update_account_rsp");
}

// A record with a field of every kind the decoder knows.
struct Inner {
    int a = 0;
    std::string b;
    // Pairs each key with a pointer to its member. The key is matched exactly when decoding, so
    // "B" does not reach `b`.
    static constexpr auto Fields() { return std::tuple{Field("a", &Inner::a), Field("b", &Inner::b)}; }
};
struct Sample {
    int i = 0;
    std::int64_t l = 0;
    float f = 0;
    bool flag = false;
    // Starts non-empty on purpose: with an empty default, null decoded to "" would look the same
    // as a field never written.
    std::string text = "start";
    std::vector<int> numbers;
    std::vector<Inner> inners;
    std::array<std::string, 2> pair;
    std::array<Inner, 1> one;
    std::map<std::string, std::string> dict;
    nlohmann::json any;
    Inner inner;
    std::optional<Inner> maybe;
    // The order of this tuple matters to the failing cases, since decoding follows it: when
    // `inner` throws, `i` and `text` are already written and `maybe` is not.
    static constexpr auto Fields() {
        using S = Sample;
        return std::tuple{Field("i", &S::i),         Field("l", &S::l),         Field("f", &S::f),
                          Field("flag", &S::flag),   Field("text", &S::text),   Field("numbers", &S::numbers),
                          Field("inners", &S::inners), Field("pair", &S::pair), Field("one", &S::one),
                          Field("dict", &S::dict),   Field("any", &S::any),     Field("inner", &S::inner),
                          Field("maybe", &S::maybe)};
    }
};

struct DecodeCase {
    std::string name;
    std::string map;
    std::string expected;  // Encode of the target afterwards: the members that differ from a new Sample
    // A failing row still has its `expected` checked, which then holds what was written before the
    // exception.
    bool fails = false;
};

// Reduces a sample to the members that differ from a default one, so a sample with only `i` set to
// 3 gives {"i":3}. A field decoded to its default value cannot be seen this way: {"i":0} would
// give {}.
json Changed(const Sample& sample) {
    const json fresh = DictionaryUtils::Encode(Sample{});
    json now = DictionaryUtils::Encode(sample);
    json out = json::object();
    for (const auto& [key, value] : now.items()) {
        // Indexing the const `fresh` requires the key to exist. It does, because both maps are
        // encoded from the same type.
        if (value != fresh[key]) out[key] = value;
    }
    return out;
}

TEST_F(TelemetryMessages, DecodeWritesMapValuesOntoFieldsOfEveryKindByExactName) {
    // Rounding follows ties to even, so 2.5 becomes 2 and 3.5 becomes 4. In the row with
    // "inners":[1], `flag` comes before `inners` in Fields and is kept, while `pair` comes after
    // it and is never reached.
    const std::vector<DecodeCase> cases = {
        {"numbers, text and bools converted to the field types",
         R"({"i":3.0,"l":"9000000000","f":"2.5","flag":"True","text":12})",
         R"({"f":2.5,"flag":true,"i":3,"l":9000000000,"text":"12"})"},
        {"a fraction rounds to nearest, ties to even", R"({"i":2.5,"l":3.5})", R"({"i":2,"l":4})"},
        {"a number reads as a bool", R"({"flag":1})", R"({"flag":true})"},
        {"a key in another case leaves the field alone", R"({"I":3,"TEXT":"x"})", R"({})"},
        {"keys without a field are ignored", R"({"nothing":1})", R"({})"},
        {"null text is the empty string", R"({"text":null})", R"({"text":""})"},
        {"a list of primitives, each converted", R"({"numbers":[1,"2",3.0]})", R"({"numbers":[1,2,3]})"},
        {"a list of records, each decoded", R"({"inners":[{"a":1,"b":"x"},{"a":"2","B":"no"}]})",
         R"({"inners":[{"a":1,"b":"x"},{"a":2,"b":""}]})"},
        {"an array of its own length", R"({"pair":["x","y"],"one":[{"a":9}]})",
         R"({"one":[{"a":9,"b":""}],"pair":["x","y"]})"},
        {"a dictionary and an any-value taken as they stand", R"({"dict":{"k":"v"},"any":[1,{"x":2}]})",
         R"({"any":[1,{"x":2}],"dict":{"k":"v"}})"},
        {"a record from a map, exact names inside too", R"({"inner":{"a":5,"B":"ignored"},"maybe":{"b":"m"}})",
         R"({"inner":{"a":5,"b":""},"maybe":{"a":0,"b":"m"}})"},
        {"a list where a map is required fails; the fields before it stay set",
         R"({"i":1,"text":"t","inner":[1],"maybe":{"a":1}})", R"({"i":1,"text":"t"})", true},
        {"a record list item that is no map fails after the fields before it",
         R"({"flag":true,"inners":[1],"pair":["a","b"]})", R"({"flag":true})", true},
        {"an array of another length fails", R"({"pair":["x"]})", R"({})", true},
        {"text that is no number fails", R"({"i":"abc"})", R"({})", true},
        {"null for a number fails", R"({"i":null})", R"({})", true},
        {"a map for text fails", R"({"text":{}})", R"({})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample sample;
        if (c.fails) {
            EXPECT_THROW(DictionaryUtils::Decode(sample, json::parse(c.map)), ConvertError);
        } else {
            // Comparing addresses shows that Decode returns the very object it was given and not a
            // copy.
            EXPECT_EQ(&DictionaryUtils::Decode(sample, json::parse(c.map)), &sample);
        }
        EXPECT_EQ(Changed(sample), json::parse(c.expected));
    }
}

TEST_F(TelemetryMessages, EncodeIsTheMapThatDecodesBackToTheSameRecord) {
    Sample sample;
    sample.i = -4;
    // Empty text differs from the default "start", so the round trip succeeds only if decoding
    // really writes it.
    sample.text = "";
    sample.numbers = {1, 2};
    sample.inners = {{1, "x"}};
    sample.pair = {"p", "q"};
    sample.dict = {{"k", "v"}};
    sample.any = {{"deep", {1, 2}}};
    sample.maybe = Inner{3, "m"};
    const json map = DictionaryUtils::Encode(sample);
    EXPECT_EQ(map["text"], "") << "the map keeps empty text as text; only the wire writes null";
    Sample back;
    DictionaryUtils::Decode(back, map);
    // The encoded maps are compared because Sample defines no equality operator.
    EXPECT_EQ(DictionaryUtils::Encode(back), map);
}

// These checks run at compile time: a wrong answer stops the build, and the test body has nothing
// left to do. Const does not change the answer, while a fixed-length array and a string, both
// iterable like a list, are not counted as lists.
TEST_F(TelemetryMessages, OnlyTheListTypesAreGenericLists) {
    static_assert(Extension::IsGenericList<std::vector<int>>());
    static_assert(Extension::IsGenericList<std::list<std::string>>());
    static_assert(Extension::IsGenericList<std::deque<Inner>>());
    static_assert(Extension::IsGenericList<const std::vector<Inner>>());
    static_assert(!Extension::IsGenericList<std::array<int, 3>>());
    static_assert(!Extension::IsGenericList<std::string>());
    static_assert(!Extension::IsGenericList<std::map<std::string, int>>());
    static_assert(!Extension::IsGenericList<int>());
    SUCCEED();
}

}  // namespace
}  // namespace telemetry_testing
