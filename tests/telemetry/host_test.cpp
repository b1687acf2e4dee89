// The single-instance bases and the telemetry host object on a headless engine, and the
// desktop advertising identifier.
#include <gtest/gtest.h>

#include "engine/DataFolder.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/services/AdvertisingId.h"
#include "tests/telemetry/TelemetryTestSupport.h"

using namespace state;

namespace telemetry_testing {
namespace {

using namespace BrambleSDK;
using BrambleSDK::Singleton::BSDK_PersistentHumbleSingleton;
using BrambleSDK::Singleton::BSDK_PersistentSingleton;
using BrambleSDK::Singleton::BSDK_Singleton;

// Tests how single-instance components live across scene loads, how the telemetry host ties the
// client to an engine, how repeated warnings are counted, and how the advertising identifier is
// kept. Engine time moves only when a test calls Frame, so loads and starts are stepped by hand,
// and one test drains the main-thread queue without any frame. Host tests that use an engine
// create the fresh client first, so the engine is torn down while the store and folder still
// exist. The warning tests pass in made-up times and need no waiting.
class Kept : public BSDK_PersistentSingleton<Kept> {
public:
    int awakened = 0;

protected:
    void Awake() override {
        // An override replaces the base's Awake, so the base's work on the instance happens only
        // through this call. The counter belongs to the object, so it shows how often this very
        // one woke.
        BSDK_PersistentSingleton::Awake();
        ++awakened;
    }
};
class Humble : public BSDK_PersistentHumbleSingleton<Humble> {};
class Local : public BSDK_Singleton<Local> {};

// Looks in both the persistent and the active scene, since a persistent instance leaves the active
// one and would be missed by counting there alone.
template <class T>
std::size_t LiveCount(engine::Engine& engine) {
    std::size_t n = 0;
    for (const engine::Scene* scene : {&engine.scenes().PersistentScene(), &engine.scenes().ActiveScene()}) {
        for (engine::GameObject* root : scene->roots()) n += root->GetComponentsInChildren<T>().size();
    }
    return n;
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        engine.scenes().RegisterScene("Plain", [](engine::Engine&) {});
        // Each load of this scene makes a new object of both kinds, while "Plain" adds nothing and
        // so shows what survives a load.
        engine.scenes().RegisterScene("WithOwn", [](engine::Engine& e) {
            e.CreateObject("own kept").AddComponent<Kept>();
            e.CreateObject("own local").AddComponent<Local>();
        });
    }
    // The load is only requested here and carried out as frames run, so the frames must follow
    // before a test looks at the result.
    void Load(const std::string& name) {
        engine.scenes().LoadSceneAsync(name);
        engine.Frame();
        engine.Frame();
    }
    platform::headless::HeadlessPlatform platform;
    // Built from the platform, so it must be declared after it: members are built in order and
    // destroyed in reverse.
    engine::Engine engine{platform};
};

TEST_F(SingleInstance, APersistentInstanceIsMadeOnDemandSurvivesLoadsAndANewcomerIsDestroyed) {
    Kept& first = Kept::Instance(engine);
    EXPECT_EQ(first.gameObject().scene(), &engine.scenes().PersistentScene());
    // An instance made on demand takes the class name for its object, which tells it apart from
    // the scene's "own kept".
    EXPECT_EQ(first.gameObject().name, "Kept");
    EXPECT_EQ(&Kept::Instance(engine), &first);

    Load("WithOwn");
    EXPECT_EQ(LiveCount<Kept>(engine), 1u) << "the scene's own copy went";
    EXPECT_EQ(&Kept::Instance(engine), &first);
    Load("Plain");
    EXPECT_EQ(&Kept::Instance(engine), &first);
    // The newcomer's Awake counts on its own object, so 1 here means that neither load woke the
    // survivor again.
    EXPECT_EQ(first.awakened, 1);
}

TEST_F(SingleInstance, TheFirstOfAScenesOwnBecomesThePersistentOne) {
    // Nothing has asked for an instance yet, so the scene's own object is adopted and moved to the
    // persistent scene. Its name shows that no second one was made.
    Load("WithOwn");
    Kept& found = Kept::Instance(engine);
    EXPECT_EQ(found.gameObject().name, "own kept");
    EXPECT_EQ(found.gameObject().scene(), &engine.scenes().PersistentScene());
    Load("Plain");
    EXPECT_EQ(&Kept::Instance(engine), &found);
}

TEST_F(SingleInstance, AHumbleInstanceGivesWayToANewerOne) {
    Humble& older = Humble::Instance(engine);
    // The frames let engine time pass, so that the newer instance gets a strictly later
    // initialization time.
    engine.Frame();
    engine.Frame();
    Humble& newer = engine.CreateObject("newer").AddComponent<Humble>();
    EXPECT_GT(newer.InitializationTime, older.InitializationTime);
    // The older one is gone after a further frame; the count is not checked before it.
    engine.Frame();
    EXPECT_EQ(LiveCount<Humble>(engine), 1u);
    EXPECT_EQ(&Humble::Instance(engine), &newer);
    EXPECT_EQ(newer.gameObject().scene(), &engine.scenes().PersistentScene());
}

TEST_F(SingleInstance, APlainInstanceIsTheLastMadeAndGoesWithItsScene) {
    Load("WithOwn");
    Local& own = Local::Instance(engine);
    EXPECT_EQ(own.gameObject().name, "own local");
    // Unlike the persistent kind, the latest plain instance takes over from the one already there.
    Local& later = engine.CreateObject("later").AddComponent<Local>();
    EXPECT_EQ(&Local::Instance(engine), &later);
    Load("Plain");
    // Both objects went with their scene, so the references own and later dangle from here on and
    // must not be used.
    EXPECT_EQ(LiveCount<Local>(engine), 0u);
    // The base must have forgotten the destroyed instance, or this would return a dead object
    // instead of making one in the active scene.
    Local& made = Local::Instance(engine);
    EXPECT_EQ(made.gameObject().scene(), &engine.scenes().ActiveScene());
}

TEST(TelemetryHost, StartsTheClientOnTheEnginesQueueWithAStableAdvertisingIdAndClosesItWithTheEngine) {
    FreshClient fresh;
    LogCapture logs;
    // Outlives the engine's block below, so the peer can still be asked about the disconnect after
    // the engine has gone.
    PeerServer peer;
    std::string advertisingId;
    {
        platform::headless::HeadlessPlatform platform;
        engine::Engine engine{platform};
        engine.app().dataFolder = fresh.Folder();
        engine.scenes().RegisterScene("Plain", [](engine::Engine&) {});
        // Making the host does not connect yet; the start comes with a later frame, so the address
        // can still be set here.
        NetMonobehavior::Instance(engine).uri = peer.Url();

        // Reads the peer's output afresh on each call and gives the first argument of every init
        // message so far.
        auto initSessions = [&] {
            std::vector<json> out;
            for (const auto& line : peer.Lines("event")) {
                if (line["name"] == "cs_init_session") out.push_back(line["args"][0]);
            }
            return out;
        };
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (initSessions().empty() && std::chrono::steady_clock::now() < deadline) {
            engine.Frame();
            // The network works on other threads, so the loop yields briefly between frames
            // instead of spinning until the deadline.
            std::this_thread::sleep_for(2ms);
        }
        // Stops the test here if nothing came, since back() below needs a non-empty list.
        ASSERT_FALSE(initSessions().empty());
        EXPECT_EQ(logs.Count("Start Connect With: " + peer.Url()), 1u);
        const auto stored = engine::ReadFile(fresh.Folder() / "advertising_id");
        ASSERT_TRUE(stored);
        // An identifier in UUID form is 36 characters, 32 digits and 4 dashes; anything after it
        // in the file is dropped.
        advertisingId = stored->substr(0, 36);
        EXPECT_EQ(initSessions().back()["deviceId"], advertisingId);
        EXPECT_EQ(AccountManager::Instance().DeviceId(), advertisingId);
        const auto connection = peer.WaitForType("connection");
        ASSERT_TRUE(connection);
        EXPECT_EQ((*connection)["query"]["version"], engine.app().version);
        EXPECT_EQ(initSessions().back()["screenWidth"], platform.ScreenWidth());

        engine.scenes().LoadSceneAsync("Plain");
        for (int i = 0; i < 5; ++i) engine.Frame();
        EXPECT_TRUE(NetManager::Instance().manager && NetManager::Instance().manager->IsConnected())
            << "the host survives the scene change";
    }
    // The fresh client is still alive at this point, so the disconnect comes from the engine's
    // teardown and not from the client's reset.
    EXPECT_TRUE(peer.WaitForType("disconnect")) << "the engine's end closes the connection";
    // One connection in all also shows that the scene change did not make the client reconnect.
    EXPECT_EQ(peer.Lines("connection").size(), 1u);
    EXPECT_EQ(NetManager::Instance().manager, nullptr) << "a new, unstarted manager";
}

// A window resized after the start (or a reconnect long after it) reports the size it has now.
TEST(TelemetryHost, AnInitSessionCarriesTheScreenSizeOfTheMomentItIsMade) {
    FreshClient fresh;
    platform::headless::HeadlessPlatform platform;
    platform.SetScreenSize(540, 960);
    engine::Engine engine{platform};
    engine.app().dataFolder = fresh.Folder();
    // The host is handed over without starting a connection, so no peer is needed to build the
    // message.
    NetManager::Instance().SetHost(NetMonobehavior::Instance(engine).MakeHost());
    for (const auto& [width, height] : {std::pair{540, 960}, std::pair{720, 1600}, std::pair{1920, 1080}}) {
        platform.SetScreenSize(width, height);
        // Made anew for each size. Had the host copied the size when it was made, the second round
        // would still report 540 by 960.
        const CSInitSession init;
        EXPECT_EQ(init.screenWidth, width);
        EXPECT_EQ(init.screenHeight, height);
    }
}

TEST(TelemetryHost, ACommandLinePlayCanStartAtOnceWaitForTheSessionAndForItsLastLogWithoutRunningFrames) {
    FreshClient fresh;
    LogCapture logs;
    PeerServer peer;
    platform::headless::HeadlessPlatform platform;
    engine::Engine engine{platform};
    engine.app().dataFolder = fresh.Folder();
    // Runs queued main-thread work without a frame, so the waits can make progress while the game
    // clock stands still.
    auto drain = [&] { engine.mainThread().Drain(); };

    NetMonobehavior& host = NetMonobehavior::Instance(engine);
    host.uri = peer.Url();
    host.StartNow();
    // Answers from its own thread because the test's thread is blocked in WaitForSession, which
    // needs this reply before it can succeed.
    std::thread responder([&] {
        if (peer.WaitFor([](const json& line) { return line.value("name", "") == "cs_init_session"; })) {
            peer.Command({{"cmd", "emit"}, {"name", "sc_init_session"}, {"args", {{{"code", 3}}}}});
        }
    });
    const bool online = NetManager::Instance().WaitForSession(drain, 5s);
    // Joined before the assertion, which returns from the test on failure: destroying a thread
    // that is still joinable ends the process.
    responder.join();
    ASSERT_TRUE(online);
    EXPECT_EQ(engine.time().frameCount(), 0u) << "no game time passed while waiting";

    LogManager::LogLevel(5, LevelDifficulty::Hard, 30, PassLevelStatus::Pass, "freeplay");
    // Draining continues until the log has been handed on, since no frame will run to do it.
    EXPECT_TRUE(NetManager::Instance().WaitForPendingEmits(drain, 2s));
    EXPECT_TRUE(peer.WaitFor([](const json& line) { return line.value("name", "") == "cs_level_log"; }, 2s));
    // The host's ordinary start would come with this frame, so it has to notice that StartNow
    // already did the work.
    engine.Frame();
    EXPECT_EQ(logs.Count("Start Connect With: " + peer.Url()), 1u) << "the first frame does not start it again";
}

TEST(TelemetryHost, WithoutAUrlTelemetryStaysOffAndTheWaitsReturnAtOnce) {
    FreshClient fresh;
    LogCapture logs;
    platform::headless::HeadlessPlatform platform;
    engine::Engine engine{platform};
    engine.app().dataFolder = fresh.Folder();
    NetMonobehavior::Instance(engine);
    engine.Frame();
    engine.Frame();
    EXPECT_EQ(logs.Count("Telemetry off: no server URL (setting \"telemetryUrl\" or --telemetry-url)"), 1u);
    EXPECT_EQ(NetManager::Instance().manager, nullptr);
    // The long limits make a missing early return obvious. No session can come, so this wait
    // fails, while the next succeeds because nothing is pending.
    EXPECT_FALSE(NetManager::Instance().WaitForSession([] {}, 60s));
    EXPECT_TRUE(NetManager::Instance().WaitForPendingEmits([] {}, 60s));
    logs.Clear();
    LogManager::LogLevel(1, LevelDifficulty::Easy, 1, PassLevelStatus::Fail, "storymode");  // dropped, quietly
    LogManager::LogLevel(2, LevelDifficulty::Easy, 1, PassLevelStatus::Pass, "storymode");
    // Destroyed before the log is examined, so that whatever the manager says at its end is held
    // to the level check as well.
    NetManager::Destroy();
    // Two messages were dropped but the opening line appears once. The new manager made by this
    // call serves only to supply the wording.
    EXPECT_EQ(logs.Count(NetManager::Instance().droppedNotOnline.FirstLine("CSLevelLog")), 1u);
    for (const LogLine& line : logs.Lines()) EXPECT_LT(line.level, spdlog::level::warn) << line.text;
}

// A game logs a message at every step; without a session each is dropped, and the log says so
// once, then counts them.
TEST(TelemetryHost, AProblemWithEveryMessageIsWarnedOfOnceThenCountedAtMostOnceAWindow) {
    LogCapture logs;
    CountedWarning warning("a message dropped");
    // Times are counted from a made-up start, so whole windows pass without any waiting.
    const auto t0 = CountedWarning::Clock::time_point{} + std::chrono::hours(1);
    const auto every = CountedWarning::kEvery;
    struct Step {
        CountedWarning::Clock::duration at;
        const char* className;
        std::vector<std::string> newLines;
    };
    // The first note speaks at once. The two around half a window are only counted, and the one at
    // the full window reports them with itself: 3 more, 4 in all. That opens a new window, so the
    // fifth is silent again.
    const std::vector<Step> steps{
        {{}, "CSLevelLog", {"telemetry: a message dropped (CSLevelLog); more are counted, not each logged"}},
        {every / 2, "CSAdLog", {}},
        {every / 2 + std::chrono::seconds(1), "CSAdLog", {}},
        {every, "CSResourceLog", {"telemetry: a message dropped: 3 more since the last warning (4 in all, the latest CSResourceLog)"}},
        {every + std::chrono::seconds(1), "CSAdLog", {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.className);
        // The capture is not cleared between steps, so the lines added by this step are those past
        // the earlier count.
        const std::size_t before = logs.Lines().size();
        warning.Note(step.className, spdlog::level::warn, t0 + step.at);
        std::vector<std::string> added;
        for (std::size_t i = before; i < logs.Lines().size(); ++i) {
            EXPECT_EQ(logs.Lines()[i].level, spdlog::level::warn);
            added.push_back(logs.Lines()[i].text);
        }
        EXPECT_EQ(added, step.newLines);
    }
    // Reports the fifth note without waiting for its window to end. A second flush has nothing
    // left to report and must add no line.
    warning.Flush();
    EXPECT_EQ(logs.Lines().back().text, "telemetry: a message dropped: 1 more since the last warning (5 in all, the latest CSAdLog)");
    const std::size_t lines = logs.Lines().size();
    warning.Flush();
    EXPECT_EQ(logs.Lines().size(), lines) << "nothing left unsaid";
    EXPECT_EQ(warning.Total(), 5u);
}

// The same drop is expected with telemetry off and a fault with a server: a run that logs only
// expected ones warns of nothing, and the first fault is warned of at once, not counted among them.
TEST(TelemetryHost, AnExpectedProblemIsSaidAtItsOwnLevelAndTheFirstWorseOneIsWarnedOfAtOnce) {
    LogCapture logs;
    CountedWarning warning("a message dropped");
    const auto t0 = CountedWarning::Clock::time_point{} + std::chrono::hours(1);
    const auto every = CountedWarning::kEvery;
    using spdlog::level::info;
    using spdlog::level::warn;
    // The level is part of both the input and the expected lines, since a summary may be logged at
    // another level than the note that triggers it.
    struct Step {
        CountedWarning::Clock::duration at;
        spdlog::level::level_enum level;
        const char* className;
        std::vector<LogLine> newLines;
    };
    // By the fourth step one info note is unsaid. The first warning brings that out at info, 3 in
    // all, and then speaks for itself at warn, though the window has barely begun. The last two
    // are only counted: a warning has now been given, so a further one waits like the others.
    const std::vector<Step> steps{
        {{}, info, "CSLevelLog", {{info, "telemetry: a message dropped (CSLevelLog); more are counted, not each logged"}}},
        {every, info, "CSAdLog", {{info, "telemetry: a message dropped: 1 more since the last warning (2 in all, the latest CSAdLog)"}}},
        {every + std::chrono::seconds(1), info, "CSAdLog", {}},
        {every + std::chrono::seconds(2), warn, "CSResourceLog",
         {{info, "telemetry: a message dropped: 1 more since the last warning (3 in all, the latest CSAdLog)"},
          {warn, "telemetry: a message dropped (CSResourceLog); more are counted, not each logged"}}},
        {every + std::chrono::seconds(3), info, "CSAdLog", {}},
        {every + std::chrono::seconds(4), warn, "CSLevelLog", {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.className);
        const std::size_t before = logs.Lines().size();
        warning.Note(step.className, step.level, t0 + step.at);
        const std::vector<LogLine> lines = logs.Lines();
        // Must stop the test on a mismatch, because the loop below indexes the new lines by the
        // expected count.
        ASSERT_EQ(lines.size() - before, step.newLines.size());
        for (std::size_t i = 0; i < step.newLines.size(); ++i) {
            EXPECT_EQ(lines[before + i].level, step.newLines[i].level) << lines[before + i].text;
            EXPECT_EQ(lines[before + i].text, step.newLines[i].text);
        }
    }
    // Two notes are left, one info and one warn. The summary takes the higher level and brings the
    // total to 6.
    warning.Flush();
    EXPECT_EQ(logs.Lines().back().level, warn) << "the unsaid ones held a warning";
    EXPECT_EQ(logs.Lines().back().text, "telemetry: a message dropped: 2 more since the last warning (6 in all, the latest CSLevelLog)");
}

TEST(AdvertisingIdentifier, IsRandomStableAcrossRunsDeliveredThroughThePostAndUnsupportedWithoutAFolder) {
    FreshClient fresh;
    std::vector<std::function<void()>> posted;
    // Stores the tasks instead of running them, so the test decides when the answer is delivered.
    auto post = [&](std::function<void()> task) { posted.push_back(std::move(task)); };

    std::string first;
    platform::services::AdvertisingId service(fresh.Folder(), post);
    ASSERT_TRUE(service.RequestAsync([&](const std::string& id, bool tracking, const std::string& error) {
        first = id;
        EXPECT_TRUE(tracking);
        EXPECT_EQ(error, "");
    }));
    EXPECT_EQ(first, "") << "the answer comes later, through the post function";
    ASSERT_EQ(posted.size(), 1u);
    // Only now does the callback run and fill in the identifier.
    posted[0]();
    EXPECT_TRUE(platform::services::AdvertisingId::IsWellFormed(first)) << first;
    // Eight digits, a dash, four digits and a dash come before index 14, which holds the UUID's
    // version digit; 4 marks a random one.
    EXPECT_EQ(first[14], '4');

    // A later run reads the same identifier; another folder gets another one.
    platform::services::AdvertisingId again(fresh.Folder(), post);
    // This object has made no request, so an equal identifier must have come from the file in the
    // folder.
    EXPECT_EQ(again.LoadOrCreate(), first);
    // Nested inside the first client: its store becomes the current one, and its destructor, which
    // runs first, puts the earlier store back.
    FreshClient other;
    platform::services::AdvertisingId elsewhere(other.Folder(), post);
    EXPECT_NE(elsewhere.LoadOrCreate(), first);

    // A damaged file gives way to a fresh identifier.
    ASSERT_TRUE(engine::WriteFileAtomically(other.Folder() / "advertising_id", "garbage"));
    platform::services::AdvertisingId repaired(other.Folder(), post);
    const auto fixed = repaired.LoadOrCreate();
    ASSERT_TRUE(fixed);
    EXPECT_TRUE(platform::services::AdvertisingId::IsWellFormed(*fixed));

    // Where no identifier can be kept (the folder's place is taken by a file), there is none.
    const auto blocked = fresh.Folder() / "not-a-folder";
    ASSERT_TRUE(engine::WriteFileAtomically(blocked, "x"));
    platform::services::AdvertisingId none(blocked / "data", post);
    // Drops the task of the first request, so the final check speaks only of the refused one.
    posted.clear();
    // A false result is the whole answer: the callback is neither called nor posted.
    EXPECT_FALSE(none.RequestAsync([](const std::string&, bool, const std::string&) { FAIL(); }));
    EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace telemetry_testing
