// Coins survive a killed process: a child plays song after song and collects each win through
// the count-up, reporting every balance it has stored; the parent kills it with SIGKILL at a
// random moment and then reads the preference store the child left behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "sumup_fixture.h"

using namespace state;

namespace {

// Runs in the child; never returns.
[[noreturn]] void PlayAndCollect(const std::filesystem::path& storeFile, int reportFd) {
    {
        engine::Preferences store(storeFile);
        sumup_test::FlowOptions options;
        options.ads.fillRate = 0;   // no interstitial stops the count
        sumup_test::FlowGame game(store, options);
        game.RunUntilScene("SelectModeScene");
        for (int play = 0; play < 50; ++play) {
            GameConfig::SelectingMode = 1;
            GameConfig::SelectingWeek = 1;
            GameConfig::SelectingSong = 0;
            GameConfig::CurrentReward = 0;
            game.engine().scenes().LoadSceneAsync("PlayScene");
            game.Frame();
            if (!game.RunUntil([&] { return game.Shown("BtnMenu"); })) break;
            game.Sumup()->OnMenuClick();
            if (!game.RunUntilScene("FreeplayScene", 10)) break;
            const std::string line = std::to_string(store.GetInt("Coin", 0)) + "\n";
            if (write(reportFd, line.data(), line.size()) < 0) break;
        }
    }
    _exit(0);
}

}  // namespace

TEST(SumupKill, AKilledGameNeverLosesACoinAlreadyStoredAndItsStoreStaysReadable) {
    std::mt19937 random(20261223);
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto folder = std::filesystem::temp_directory_path() / ("arrowfall-kill-" + std::to_string(getpid()) + "-" +
                                                                      std::to_string(run));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const auto storeFile = folder / "prefs.sqlite3";

        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        std::fflush(stdout);   // the child must not repeat what is still buffered
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            PlayAndCollect(storeFile, pipeFds[1]);
        }
        close(pipeFds[1]);
        // Let it get through a few plays, then kill it wherever it is: mid-song, mid-count, mid-write.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(150, 900)(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        std::string reported;
        char buffer[256];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, static_cast<std::size_t>(n));
        close(pipeFds[0]);
        int lastReported = 0, reports = 0;
        for (std::size_t at = 0, end; (end = reported.find('\n', at)) != std::string::npos; at = end + 1, ++reports)
            lastReported = std::stoi(reported.substr(at, end - at));

        // The game's next start opens the store for writing, which also rolls back a write the
        // kill cut short; nothing may be moved aside as damaged.
        int storedCoin = -1;
        {
            engine::Preferences reopened(storeFile);
            storedCoin = reopened.GetInt("Coin", 0);
            EXPECT_TRUE(reopened.IsPersistent());
        }
        for (const auto& file : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(file.path().filename().string().find("corrupt"), std::string::npos) << file.path();
        EXPECT_GE(storedCoin, lastReported) << reports << " collections reported before the kill";
        if (reports > 0) {
            EXPECT_GT(storedCoin, 0);
        }
        std::string error;
        const auto entries = engine::Preferences::ReadEntries(storeFile, &error);
        ASSERT_TRUE(entries.has_value()) << "store unreadable after the restart: " << error;
        std::printf("run %d: %d collections reported, last %d, stored %d\n", run, reports, lastReported, storedCoin);
        std::filesystem::remove_all(folder);
    }
}
