// The account, the remote configuration store, the log operations' guards and arguments, and
// the client's facts (time zone, language).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tests/telemetry/TelemetryTestSupport.h"

using namespace state;

namespace telemetry_testing {
namespace {

using namespace BrambleSDK;

// Checks the client's cached, stored and reported state without a server. The fixture tests start
// from an empty store and reset statics, drive the client through its static calls, and judge them
// by what reaches the store, the cache or the captured log. A log call writes its "sent" trace
// even when no session exists to carry the message, so the JSON can be read back from the log
// lines. The last test needs no client state, only the process's TZ variable, which it puts back.
class TelemetryAccount : public ::testing::Test {
protected:
    // Declared before the capture, so it is built first and destroyed last: whatever its resets
    // log falls outside the captured lines.
    FreshClient fresh;
    LogCapture logs;
};

TEST_F(TelemetryAccount, TheServersCodeIsCachedStoredAndReadBackAfterARestart) {
    EXPECT_EQ(AccountManager::Instance().Code(), -1);
    // Reading the code gives -1 for a missing key but does not write that default to the store.
    EXPECT_FALSE(fresh.Store().HasKey("bsdk_key_code"));
    AccountManager::Instance().SetCode(42);
    EXPECT_EQ(fresh.Store().GetInt("bsdk_key_code"), 42);
    // The reset destroys the manager but leaves the store, so the 42 read next can only come from
    // the stored key.
    FreshClient::Reset();
    EXPECT_EQ(AccountManager::Instance().Code(), 42);

    // The string values load from the store only while the cache is empty.
    EXPECT_EQ(AccountManager::Instance().DeviceId(), "");
    // The device id was already asked for once and came back empty. An empty answer is not final:
    // the next read looks in the store again.
    fresh.Store().SetString("bsdk_key_device_id", "from-store");
    fresh.Store().SetString("bsdk_key_fcm_token", "token");
    EXPECT_EQ(AccountManager::Instance().DeviceId(), "from-store");
    EXPECT_EQ(AccountManager::Instance().FcmToken(), "token");
    fresh.Store().SetString("bsdk_key_device_id", "changed behind its back");
    EXPECT_EQ(AccountManager::Instance().DeviceId(), "from-store");
    AccountManager::Instance().SetCountry("NZ");
    EXPECT_EQ(fresh.Store().GetString("bsdk_key_country"), "NZ");
    EXPECT_EQ(AccountManager::Instance().Platform(), "android");
}

TEST_F(TelemetryAccount, RemoteConfigStartsAsAStoredDefaultAndAnUnreadableOneIsReplaced) {
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 0.0f);
    // Merely asking for the configuration writes the default record. Both sides are parsed, so
    // spacing and 0 against 0.0 make no difference.
    EXPECT_EQ(json::parse(fresh.Store().GetString("bramble_sc_remote_config")), json::parse(R"({"coinUpdateLevelBase":0})"));

    // 3.5 is exact in binary, so it can be compared for equality after its trip through text.
    RemoteConfigManager::SetConfig(RemoteConfigData{3.5f});
    RemoteConfigManager::Reset();  // a restart reads the stored record
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 3.5f);

    // The reset after this is needed, or the cached 3.5 would answer and the bad text would never
    // be read.
    fresh.Store().SetString("bramble_sc_remote_config", "{not json");
    RemoteConfigManager::Reset();
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 0.0f);
    EXPECT_EQ(json::parse(fresh.Store().GetString("bramble_sc_remote_config")), json::parse(R"({"coinUpdateLevelBase":0})"));
}

TEST_F(TelemetryAccount, RemoteConfigMessageDecodesItsMapOntoItsRecordOrFailsWithoutOne) {
    SCRemoteConfig withRecord;
    withRecord.remoteConfigData = RemoteConfigData{1};
    // The value is text and has to be converted to a float. The second key differs only in case,
    // and its 1 must not win: the result is 7.25, which also replaces the record's own 1.
    withRecord.mapKeyValue = {{"coinUpdateLevelBase", "7.25"}, {"CoinUpdateLevelBase", 1}};
    withRecord.OnData();
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 7.25f);

    SCRemoteConfig without;
    without.mapKeyValue = {{"coinUpdateLevelBase", 9}};
    // With no record to decode onto, the call throws before changing anything: the configuration
    // keeps 7.25 and does not become 9.
    EXPECT_THROW(without.OnData(), ConvertError);
    EXPECT_EQ(RemoteConfigManager::Config().coinUpdateLevelBase, 7.25f);
}

// One log operation with the switch that guards it. The toggle points at the client's own static,
// so writing through it changes what the call sees.
struct GuardCase {
    std::string name;
    bool* toggle;
    std::function<void()> call;
    std::string warning;
    std::string className;
};

TEST_F(TelemetryAccount, EachLogIsGuardedByItsSwitchAndOtherwiseMeetsTheOfflineDrop) {
    const std::vector<GuardCase> cases = {
        {"level", &LogConfig::LogLevel,
         [] { LogManager::LogLevel(1, LevelDifficulty::Easy, 2, PassLevelStatus::Pass, "storymode"); },
         "Server Config Turn Off Log Level", "CSLevelLog"},
        {"in-app", &LogConfig::LogInApp, [] { LogManager::LogInApp("p", "t", "k", "EUR", "1", "w", 3); },
         "Server Config Turn Off Log In-App", "CSInAppLog"},
        {"resource", &LogConfig::LogResource,
         [] { LogManager::LogResource("Earn", "Coin", "ID", "Gold", 1, 2, 3, 4, {}); },
         "Server Config Turn Off Log Resource", "CSResourceLog"},
        {"ads", &LogConfig::LogAds, [] { LogManager::LogAds(AdsType::RewardedVideo, "a", "b", "c", "d", 1); },
         "Server Config Turn Off Log Ads", "CSAdLog"},
        {"ad update", &LogConfig::LogAds, [] { LogManager::UpdateLogAds(AdsStatus::Fail); },
         "Server Config Turn Off Log Ads", "CSUpdateAdLog"},
        {"load time", &LogConfig::LogTimeLoadGame, [] { LogManager::LogTimeLoadGame(1500, 2); },
         "Server Config Turn Off Log Time Load Game", "CSLoadGameLog"},
        {"session mode", &LogConfig::LogSessionMode, [] { LogManager::LogSessionMode("story", 1, 2, 3, 4); },
         "Server Config Turn Off Log Session Mode", "CSSessionModeLog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The switches are shared statics, so each case starts from the same settings whatever the
        // one before left.
        LogConfig::Reset();
        *c.toggle = false;
        logs.Clear();
        c.call();
        // The level counts too: the same text logged below warn would not satisfy this.
        EXPECT_EQ(logs.CountAtLeast(spdlog::level::warn, c.warning), 1u);
        EXPECT_EQ(logs.Traced("sent", c.className).size(), 0u) << "nothing was sent";

        *c.toggle = true;
        logs.Clear();
        // The manager lives through the whole loop and its total keeps growing, so only the
        // difference across this one call is compared.
        const std::size_t dropped = NetManager::Instance().droppedNotOnline.Total();
        c.call();
        EXPECT_EQ(logs.Count(c.warning), 0u);
        EXPECT_EQ(logs.Traced("sent", c.className).size(), 1u);
        EXPECT_EQ(NetManager::Instance().droppedNotOnline.Total(), dropped + 1) << "no session: dropped";
    }
}

TEST_F(TelemetryAccount, TheSentFormsLowerCaseWhatTheyShouldAndAnUpdateBeforeAnyAdCarriesTheZeroId) {
    // Gives the first message of the class since the capture began, or a null JSON value when
    // there is none, so front() is never called on an empty list.
    auto sentJson = [&](const std::string& className) {
        const auto sent = logs.Traced("sent", className);
        return sent.empty() ? json() : json::parse(sent.front());
    };
    // This has to come before any ad is logged. The ad session is a static that the fixture has
    // just reset, so the update has no ad to refer to.
    LogManager::UpdateLogAds(AdsStatus::Success);
    EXPECT_EQ(sentJson("CSUpdateAdLog")["sessionId"], "00000000-0000-0000-0000-000000000000");
    // Flow, item type and item id are lowered, as "Gem_1" to "gem_1", while the currency and the
    // keys and values of the detail keep their case.
    LogManager::LogResource("Earn", "Coin", "Gem_1", "Gold", 1, 2, 3, 4, {{"Key", "Value"}});
    const json resource = sentJson("CSResourceLog");
    EXPECT_EQ(resource["flowType"], "earn");
    EXPECT_EQ(resource["itemType"], "coin");
    EXPECT_EQ(resource["itemId"], "gem_1");
    EXPECT_EQ(resource["currency"], "Gold");
    EXPECT_EQ(resource["detail"], json::parse(R"({"Key":"Value"})"));

    // These are views, not copies, so the text that Name gives must outlive the call.
    struct Named {
        std::string_view got, want;
    };
    const Named names[] = {
        {LogManager::Name(LevelDifficulty::Easy), "easy"},       {LogManager::Name(LevelDifficulty::Alt), "alt"},
        {LogManager::Name(LevelDifficulty::Freeplay), "freeplay"}, {LogManager::Name(PassLevelStatus::FailAfterPassed), "failafterpassed"},
        {LogManager::Name(PassLevelStatus::Repass), "repass"},    {LogManager::Name(AdsType::RewardedVideo), "RewardedVideo"},
        {LogManager::Name(AdsType::Interstitial), "Interstitial"}, {LogManager::Name(AdsStatus::Open), "Open"},
        {LogManager::Name(AdsStatus::Fail), "Fail"},              {LogManager::Name(AdsStatus::Success), "Success"},
    };
    for (const auto& n : names) EXPECT_EQ(n.got, n.want);
}

// The mode, week, song and difficulty go into GameConfig, the seconds and health are passed as
// arguments, and the rest is the expected result.
struct PlayEnd {
    std::string name;
    int mode, week, song, difficulty;
    double seconds;
    float health;
    int level;
    LevelDifficulty reported;
    int duration;
    PassLevelStatus status;
    std::string where;
};

TEST_F(TelemetryAccount, TheEndOfAPlayReportsSongDifficultyWholeSecondsStatusAndWhere) {
    // Seconds are cut, not rounded: 83.9 gives 83 and 0.99 gives 0. Health must be above zero to
    // pass, so exactly 0.0 fails. Mode 1 hides difficulty 2 behind Freeplay, while mode -1 still
    // reports it as Hard, though both say "freeplay" for where.
    const std::vector<PlayEnd> cases = {
        {"story win", 0, 3, 1, 1, 83.9, 0.5f, 4, LevelDifficulty::Normal, 83, PassLevelStatus::Pass, "storymode"},
        {"story loss at an empty bar", 0, 9, 3, 3, 12.0, 0.0f, 28, LevelDifficulty::Alt, 12, PassLevelStatus::Fail, "storymode"},
        {"freeplay reports Freeplay", 1, 2, 0, 2, 0.99, 1.0f, 2, LevelDifficulty::Freeplay, 0, PassLevelStatus::Pass, "freeplay"},
        {"a trial play reports its difficulty", -1, 5, 2, 2, 61.5, -3.0f, 13, LevelDifficulty::Hard, 61, PassLevelStatus::Fail, "freeplay"},
        {"a difficulty outside 0..3 reports Easy", 0, 0, 0, 7, 5.0, 2.0f, 0, LevelDifficulty::Easy, 5, PassLevelStatus::Pass, "storymode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameConfig::Reset();
        GameConfig::SelectingMode = c.mode;
        GameConfig::SelectingWeek = c.week;
        GameConfig::SelectingSong = c.song;
        GameConfig::SelectingDifficult = c.difficulty;
        const auto arguments = LogManager::LevelLogFor(c.seconds, c.health);
        EXPECT_EQ(arguments.level, c.level);
        EXPECT_EQ(arguments.difficulty, c.reported);
        EXPECT_EQ(arguments.duration, c.duration);
        EXPECT_EQ(arguments.status, c.status);
        EXPECT_EQ(arguments.where, c.where);
    }
    // FreshClient does not reset GameConfig, so without this the last row's difficulty 7 would
    // leak into later tests of the process.
    GameConfig::Reset();
}

TEST(TelemetryClientInfo, TimezoneIsTheWholeHoursOfTheOffsetAndLanguageItsEnglishName) {
    const char* previous = std::getenv("TZ");
    // Copied at once because setenv may invalidate the pointer from getenv. Afterwards the pointer
    // serves only to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    struct Zone {
        const char* tz;
        int hours;
    };
    // POSIX zone strings count west as positive: "XST-5:30" is five and a half hours east.
    for (const Zone zone : {Zone{"UTC0", 0}, Zone{"XST-5:30", 5}, Zone{"YST3:30", -3}, Zone{"ZST-14", 14}, Zone{"WST11", -11}}) {
        setenv("TZ", zone.tz, 1);
        tzset();
        // The offset is cut toward zero on both sides: 5:30 east gives 5, and 3:30 west gives -3,
        // not -4.
        EXPECT_EQ(TimezoneHours(), zone.hours) << zone.tz;
    }
    if (previous) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    // The C library keeps the last zone it read, so restoring the variable alone could leave WST11
    // in force.
    tzset();

    struct Locale {
        const char* locale;
        const char* name;
    };
    // The encoding and the "@" modifier are ignored, and so is case, as "JA" shows. "C" and
    // "POSIX" count as English, while an empty or unlisted language gives "Unknown".
    for (const Locale l : {Locale{"en_US.UTF-8", "English"}, Locale{"de_DE.UTF-8@euro", "German"}, Locale{"pt_BR", "Portuguese"},
                           Locale{"C.UTF-8", "English"}, Locale{"POSIX", "English"}, Locale{"zz_ZZ", "Unknown"},
                           Locale{"", "Unknown"}, Locale{"JA", "Japanese"}}) {
        EXPECT_EQ(LanguageName(l.locale), l.name) << l.locale;
    }
}

}  // namespace
}  // namespace telemetry_testing
