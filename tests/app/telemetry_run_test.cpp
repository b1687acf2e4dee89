// The built `arrowfall` and `arrowfall play` against the real Socket.IO peer: the boot starts the
// telemetry host from the flag or the settings, and a command-line play waits for its session,
// so that the stop's level log reaches the server before the process ends.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/engine/store_support.h"
#include "tests/net/NetTestSupport.h"

namespace {

using platform::net::testing::PeerServer;
using nlohmann::json;
using namespace std::chrono_literals;
using store_test::TempFolder;

struct ProgramRun {
    int status = -1;
    std::string out;   // standard output
    std::string log;   // standard error
    std::chrono::milliseconds wall{0};
};

// The program, killed after a minute so that a run that hangs fails instead of stalling the suite.
ProgramRun Arrowfall(const std::string& arguments, const TempFolder& scratch) {
    const std::string err = (scratch / "stderr.txt").string();
    const std::string command = "timeout 60 " ARROWFALL_BINARY " " + arguments + " 2>'" + err + "'";
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int raw = ::pclose(pipe);
    run.wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    run.log.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

// Runs the program while this thread plays the server: answers the first "cs_init_session"
// with a session, as the real server does.
ProgramRun ArrowfallWithSession(PeerServer& peer, const std::string& arguments, const TempFolder& scratch) {
    ProgramRun run;
    std::thread program([&] { run = Arrowfall(arguments, scratch); });
    if (peer.WaitFor([](const json& line) { return line["type"] == "event" && line["name"] == "cs_init_session"; }, 10s))
        peer.Command({{"cmd", "emit"}, {"name", "sc_init_session"}, {"args", {{{"code", 11}}}}});
    program.join();
    return run;
}

// Every event the peer saw, in arrival order, once the client has gone (so none is still on its way).
std::vector<json> EventsAfterDisconnect(PeerServer& peer) {
    EXPECT_TRUE(peer.WaitForType("disconnect")) << "the program's end closes the connection";
    return peer.Lines("event");
}

// A port on 127.0.0.1 where nothing listens.
int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

struct LoggedPlay {
    const char* story;
    std::string arguments;   // after `play --headless --json`
    bool won;
    int level;               // the global song id: songs of the weeks before, plus the song
    std::string difficulty, status, where;
};

TEST(TelemetryPlay, AHeadlessPlayIsLoggedOnceAfterItsSessionWithWhatThePlayWas) {
    const LoggedPlay plays[] = {
        {"a freeplay win", "--autoplay perfect --week 1 --song 0 --difficulty easy", true, 1, "freeplay", "pass",
         "freeplay"},
        {"a story win, third song of a week", "--autoplay perfect --mode story --week 3 --song 2 --difficulty normal",
         true, 5, "normal", "pass", "storymode"},
        {"a trial play lost", "--autoplay none --mode trial --week 1 --song 0 --difficulty hard", false, 1, "hard",
         "fail", "freeplay"},
    };
    for (const auto& play : plays) {
        SCOPED_TRACE(play.story);
        TempFolder data;
        PeerServer peer;
        const ProgramRun run = ArrowfallWithSession(
            peer, "play --headless --json --data-dir '" + data.Path().string() + "' --telemetry-url " + peer.Url() +
                      " " + play.arguments, data);
        ASSERT_EQ(run.status, 0) << run.log;
        const json report = json::parse(run.out);
        EXPECT_EQ(report["won"], play.won);
        EXPECT_NE(run.log.find("telemetry: session started"), std::string::npos) << run.log;
        // A message that went out is no warning: the client traces it at debug, which the console
        // leaves out. Its other lines reach the console without their colour markup.
        EXPECT_EQ(run.log.find("CSLevelLog"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("color"), std::string::npos) << run.log;

        const auto events = EventsAfterDisconnect(peer);
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front()["name"], "cs_init_session");
        std::vector<json> levels;
        for (const auto& event : events)
            if (event["name"] == "cs_level_log") levels.push_back(event["args"][0]);
        ASSERT_EQ(levels.size(), 1u);
        const json& level = levels[0];
        EXPECT_EQ(level["level"], play.level);
        EXPECT_EQ(level["difficulty"], play.difficulty);
        EXPECT_EQ(level["status"], play.status);
        EXPECT_EQ(level["where"], play.where);
        // Whole seconds of play on the game's own clock, which the wait for the session does not move.
        const int simulated = static_cast<int>(report["simulatedSeconds"].get<double>());
        EXPECT_GE(level["duration"].get<int>(), simulated - 1);
        EXPECT_LE(level["duration"].get<int>(), simulated);
        // Made at the stop: after the session's first message, within this run.
        const auto initTime = events.front()["args"][0]["clientTime"].get<std::int64_t>();
        const auto levelTime = level["clientTime"].get<std::int64_t>();
        EXPECT_GE(levelTime, initTime);
        EXPECT_LE(levelTime, initTime + run.wall.count());
    }
}

TEST(TelemetryPlay, WithNoServerListeningThePlayStillRunsToItsEndAfterTheBoundedWait) {
    TempFolder data;
    const std::string url = "http://127.0.0.1:" + std::to_string(UnusedPort());
    const ProgramRun run = Arrowfall("play --headless --json --autoplay perfect --week 1 --song 0 --difficulty easy --data-dir '" +
                                  data.Path().string() + "' --telemetry-url " + url, data);
    ASSERT_EQ(run.status, 0) << run.log;   // 124: killed, it hung
    EXPECT_EQ(json::parse(run.out)["won"], true);
    EXPECT_NE(run.log.find("telemetry: no session within 5000 ms"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("still unwritten"), std::string::npos) << "a dropped log leaves nothing to wait for";
}

struct Boot {
    const char* story;
    std::optional<std::string> settingsUrl;   // written to settings.json; "{url}" is the peer's
    std::string flags;                        // "{url}" is the peer's
    bool connects;
};

TEST(TelemetryBoot, TheGameStartsTheClientFromTheFlagOrTheSettingsAndAnEmptyFlagTurnsItOff) {
    const Boot boots[] = {
        {"the flag", std::nullopt, "--telemetry-url {url}", true},
        {"the settings file", "{url}", "", true},
        {"a setting on the command line", std::nullopt, "--set telemetryUrl={url}", true},
        {"an empty flag over the settings file", "{url}", "--telemetry-url ''", false},
    };
    for (const auto& boot : boots) {
        SCOPED_TRACE(boot.story);
        TempFolder data;
        PeerServer peer;
        auto withUrl = [&](std::string text) {
            if (const auto at = text.find("{url}"); at != std::string::npos) text.replace(at, 5, peer.Url());
            return text;
        };
        if (boot.settingsUrl) std::ofstream(data / "settings.json") << json{{"telemetryUrl", withUrl(*boot.settingsUrl)}};
        const std::string arguments =
            "--headless --quit-after 20 --data-dir '" + data.Path().string() + "' " + withUrl(boot.flags);
        const ProgramRun run = boot.connects ? ArrowfallWithSession(peer, arguments, data) : Arrowfall(arguments, data);
        ASSERT_EQ(run.status, 0) << run.out << run.log;
        const std::string log = run.out + run.log;   // the game logs to standard output
        if (!boot.connects) {
            EXPECT_NE(log.find("Telemetry off: no server URL"), std::string::npos) << log;
            EXPECT_TRUE(peer.Lines("connection").empty());
            continue;
        }
        EXPECT_NE(log.find("Start Connect With: " + peer.Url()), std::string::npos) << log;
        const auto events = EventsAfterDisconnect(peer);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front()["name"], "cs_init_session");
        // A fresh folder: the id the game just made and stored for this installation.
        std::ifstream stored(data / "advertising_id");
        std::string id;
        std::getline(stored, id);
        EXPECT_EQ(events.front()["args"][0]["deviceId"], id.substr(0, 36));
    }
}

}  // namespace
