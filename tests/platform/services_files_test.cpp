// The desktop services' files in the data folder when they are not what they should be: a
// FIFO where the analytics log or the advertising id should be, and a log line torn by a full
// disk.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/DataFolder.h"
#include "platform/services/AdvertisingId.h"
#include "platform/services/AnalyticsSink.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/ExitStatusInTime.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using test_support::ExitStatusInTime;
using test_support::TempFolder;

TEST(ServiceFiles, AFifoInTheDataFolderIsRefusedAndTheGameGoesOn) {
    TempFolder temp;
    const fs::path log = temp / std::string(platform::services::JsonLinesAnalyticsSink::kFileName);
    const fs::path id = temp / std::string(platform::services::AdvertisingId::kFileName);
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(id.c_str(), 0600), 0);

    // The start-up check's worker opened the log and waited there for a reader for ever.
    ASSERT_EQ(ExitStatusInTime([&] {
        platform::services::JsonLinesAnalyticsSink sink(log);
        platform::services::DependencyStatus seen = platform::services::DependencyStatus::Available;
        sink.CheckAndFixDependenciesAsync([&](platform::services::DependencyStatus status) { seen = status; });
        sink.WaitForCheck();
        sink.LogEvent("install_custom");
        return seen == platform::services::DependencyStatus::Unavailable ? 0 : 1;
    }), 0) << "the analytics log: blocked (no status) or usable (1)";
    test_support::CapturedLog captured;
    {
        platform::services::JsonLinesAnalyticsSink sink(log);
        sink.LogEvent("install_custom");
        sink.LogEvent("install_custom");
    }
    ASSERT_EQ(captured.Lines().size(), 1u) << "said once";
    EXPECT_NE(captured.Lines()[0].find("a FIFO"), std::string::npos) << captured.Lines()[0];

    // An advertising id that cannot be read is made afresh, as for a damaged file.
    EXPECT_EQ(ExitStatusInTime([&] {
        const auto made = platform::services::AdvertisingId(temp.Path(), nullptr).LoadOrCreate();
        return made && platform::services::AdvertisingId::IsWellFormed(*made) ? 0 : 1;
    }), 0) << "the advertising id: blocked (no status) or none made (1)";
}

TEST(ServiceFiles, AnEventAfterALineTornByAFullDiskStandsOnItsOwnLine) {
    TempFolder temp;
    const fs::path log = temp / "analytics.jsonl";
    ASSERT_TRUE(engine::WriteFileAtomically(log, R"({"name":"win_story_week_1","ti)"));
    {
        platform::services::JsonLinesAnalyticsSink sink(log);
        sink.LogEvent("lose_story_week_1");
        sink.LogEvent("install_custom");
    }
    std::ifstream in(log);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        const auto event = nlohmann::json::parse(line, nullptr, false);
        if (!event.is_discarded()) names.push_back(event["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"lose_story_week_1", "install_custom"}));
}
