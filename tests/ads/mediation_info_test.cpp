// The native module's answer read into network records, on strings in its own format.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ads/MediationInfo.h"
#include "tests/support/CapturedLog.h"

using BrambleSDK::AdsInformation;
using BrambleSDK::MediationInfo;

namespace {

// A native module that answers with fixed strings per method, or throws.
class ScriptedNativeModule final : public platform::services::INativeAdNetworkModule {
public:
    // An answer left unset stands for a native method that returned null.
    std::optional<std::string> rewarded, interstitial;
    bool fail = false;
    std::vector<std::string> calls;

    // Notes the call before it may throw, so failed calls are listed too. Any method other than
    // RewardedMethod gets the interstitial answer.
    std::optional<std::string> CallStaticString(std::string_view className, std::string_view method) override {
        calls.push_back(std::string(className) + "." + std::string(method));
        if (fail) throw std::runtime_error("ClassNotFoundException");
        return method == MediationInfo::RewardedMethod ? rewarded : interstitial;
    }
};

// Builds one network in the answer's format: Record("0", "A", "1", "{}") gives 0~~~A~~~1~~~{}.
// Tests join several with $$$.
std::string Record(const std::string& index, const std::string& name, const std::string& state,
                   const std::string& json) {
    return index + "~~~" + name + "~~~" + state + "~~~" + json;
}

// A network's JSON with no id member at its top level, so the id must come from the instances: r0
// and r1 for rewarded video, i0 alone for interstitials. The differing counts show when each list
// runs out.
const std::string kNoIds =
    R"({"controllerConfig":{"instancesMap":{"rewardedVideo":[{"demandGroupName":"g","instances":["r0","r1"]}],)"
    R"("interstitial":[{"demandGroupName":"h","instances":["i0"]}]}}})";

}  // namespace

TEST(MediationInfo, ReadsEachNetworkOfAnAnswer) {
    struct Case {
        const char* what;
        std::string answer;
        std::vector<AdsInformation> expected;
    };
    // The position in the instances list is shared by all networks of one answer: with r0 and r1,
    // networks A and B take one each and C, the third, gets "default". A null instance uses up its
    // turn, so A gets "default" and B still gets r1. A state that is no integer is stored as -1,
    // while 2 is kept as it is; both count as unavailable.
    const std::vector<Case> cases = {
        {"the first present id member wins, in the record's order",
         Record("0", "UnityAds", "1", R"({"zoneId":"z","adUnitId":"u","PlacementId":"P"})"),
         {{"UnityAds", 1, "P", R"({"zoneId":"z","adUnitId":"u","PlacementId":"P"})"}}},
        {"a state other than 1, or no integer, is unavailable",
         Record("1", "A", "2", R"({"unitId":"a"})") + "$$$" + Record("2", "B", "yes", R"({"unitId":"b"})"),
         {{"A", 2, "a", R"({"unitId":"a"})"}, {"B", -1, "b", R"({"unitId":"b"})"}}},
        {"empty pieces are dropped at both levels",
         "$$$$$$" + std::string("0~~~~~~N~~~~~~1~~~") + R"({"placementId":"x"})" + "$$$",
         {{"N", 1, "x", R"({"placementId":"x"})"}}},
        {"networks without ids take the instances in turn, then default",
         Record("0", "A", "1", kNoIds) + "$$$" + Record("1", "B", "1", kNoIds) + "$$$" +
             Record("2", "C", "1", kNoIds),
         {{"A", 1, "r0", kNoIds}, {"B", 1, "r1", kNoIds}, {"C", 1, "default", kNoIds}}},
        {"a white-space id falls back; a null instance gives default but moves the cursor",
         Record("0", "A", "1", R"({"placementId":"  ","controllerConfig":{"instancesMap":{"rewardedVideo":[{"instances":[null,"r1"]}]}}})") +
             "$$$" + Record("1", "B", "1", R"({"controllerConfig":{"instancesMap":{"rewardedVideo":[{"instances":[null,"r1"]}]}}})"),
         {{"A", 1, "default", R"({"placementId":"  ","controllerConfig":{"instancesMap":{"rewardedVideo":[{"instances":[null,"r1"]}]}}})"},
          {"B", 1, "r1", R"({"controllerConfig":{"instancesMap":{"rewardedVideo":[{"instances":[null,"r1"]}]}}})"}}},
        {"a missing or null first demand group gives default",
         Record("0", "A", "1", R"({"controllerConfig":{"instancesMap":{"rewardedVideo":[null]}}})") + "$$$" +
             Record("0", "B", "1", R"({"controllerConfig":{"instancesMap":{}}})"),
         {{"A", 1, "default", R"({"controllerConfig":{"instancesMap":{"rewardedVideo":[null]}}})"},
          {"B", 1, "default", R"({"controllerConfig":{"instancesMap":{}}})"}}},
        {"a bad network is skipped, the others stay",
         Record("x", "BadIndex", "1", "{}") + "$$$" + "0~~~Short~~~1" + "$$$" +
             Record("0", "BadJson", "1", "{not json") + "$$$" + Record("0", "WrongKind", "1", R"({"zoneId":[1]})") +
             "$$$" + Record(" 7 ", "Good", "1", R"({"zoneId":5})"),
         {{"Good", 1, "5", R"({"zoneId":5})"}}},
    };
    // Every case is read as a rewarded answer. `what` names the failing row, and the ASSERT ends
    // the test before an empty optional could be dereferenced.
    for (const auto& c : cases) {
        const auto got = MediationInfo::Parse(c.answer, false);
        ASSERT_TRUE(got.has_value()) << c.what;
        EXPECT_EQ(*got, c.expected) << c.what;
    }
}

TEST(MediationInfo, InterstitialTwinTakesItsFallbackFromTheInterstitialGroups) {
    // The true picks the interstitial groups. They hold i0 alone, so A takes it and B is left with
    // "default", where the rewarded groups would have given r0 and r1.
    const auto got = MediationInfo::Parse(Record("0", "A", "1", kNoIds) + "$$$" + Record("1", "B", "1", kNoIds), true);
    ASSERT_TRUE(got);
    // Checked with ASSERT because the next lines index both records.
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].Id, "i0");
    EXPECT_EQ((*got)[1].Id, "default");
}

TEST(MediationInfo, NullOrEmptyAnswerGivesNoRecords) {
    // A null answer and an empty string both give no list at all, unlike an answer whose networks
    // are all bad.
    EXPECT_FALSE(MediationInfo::Parse(std::nullopt, false));
    EXPECT_FALSE(MediationInfo::Parse(std::string(), false));
    // Two of the four fields are there, so the one network is dropped.
    const auto allBad = MediationInfo::Parse(std::string("0~~~A"), false);
    ASSERT_TRUE(allBad);   // an answer whose every network fails is an empty list, not nothing
    EXPECT_TRUE(allBad->empty());
}

TEST(MediationInfo, LookupsAskTheNativeClassAndPickTheFirstAvailable) {
    ScriptedNativeModule module;
    // Off has state 0 and is passed over. On and Later both have state 1, and On wins because it
    // comes first in the answer.
    module.rewarded = Record("0", "Off", "0", R"({"unitId":"a"})") + "$$$" + Record("1", "On", "1", R"({"unitId":"b"})") +
                      "$$$" + Record("2", "Later", "1", R"({"unitId":"c"})");
    module.interstitial = Record("0", "Inter", "1", R"({"unitId":"i"})");

    const auto rewarded = MediationInfo::GetAvailableAdsInformation(module);
    ASSERT_TRUE(rewarded);
    // The text form is name, availability and id, so one comparison checks all three.
    EXPECT_EQ(rewarded->ToString(), "On;True;b");
    const auto inter = MediationInfo::GetAvailableInterstitialInformation(module);
    ASSERT_TRUE(inter);
    EXPECT_EQ(inter->Name, "Inter");
    // One native call per lookup, in the order made. The class and method names must match the
    // native side exactly, so they are spelled out here.
    EXPECT_EQ(module.calls, (std::vector<std::string>{"bramble.mediationinfo.AdsInformation.GetAdsInformation",
                                                      "bramble.mediationinfo.AdsInformation.GetInterstitialInformation"}));

    // The answer still parses into a record, but none is available, so the lookup has nothing to
    // give.
    module.rewarded = Record("0", "Off", "0", R"({"unitId":"a"})");
    EXPECT_FALSE(MediationInfo::GetAvailableAdsInformation(module));
}

// The desktop has no native module: that is its normal state, so it is no error, only a
// debug line, while a module that is there and fails is still an error.
TEST(MediationInfo, AbsentNativeModuleFailsQuietly) {
    platform::services::AbsentNativeAdNetworkModule desktop;
    // Has to exist before the first lookup, or that lookup's line would be missed in the counts
    // below.
    test_support::CapturedLog log;
    EXPECT_FALSE(MediationInfo::GetAdsInformationString(desktop));
    EXPECT_FALSE(MediationInfo::GetAdsInformation(desktop));
    EXPECT_FALSE(MediationInfo::GetAvailableAdsInformation(desktop));
    EXPECT_FALSE(MediationInfo::GetAvailableInterstitialInformation(desktop));
    EXPECT_EQ(log.Lines(spdlog::level::info), std::vector<std::string>{});
    // Four lookups were made above and each leaves one debug line, including those that go through
    // another lookup to get the string.
    EXPECT_EQ(log.Lines(spdlog::level::debug).size(), 4u);

    ScriptedNativeModule failing;
    // The module now throws. The exception must not reach the caller: the lookup gives nothing and
    // leaves one error line.
    failing.fail = true;
    EXPECT_FALSE(MediationInfo::GetAdsInformationString(failing));
    EXPECT_EQ(log.Lines(spdlog::level::err).size(), 1u);
}

TEST(MediationInfo, TextFormOfARecord) {
    // State 1 alone reads as True; the 3 in the next line gives False. The JSON is left out of the
    // text.
    EXPECT_EQ(AdsInformation("Net", 1, "id7", "{}").ToString(), "Net;True;id7");
    EXPECT_EQ(AdsInformation("Net", 3, "id7", "{}").ToString(), "Net;False;id7");
}
