#pragma once
// The one connection to the telemetry server, the session handshake and the queue of
// important messages.
//
//   NetManager::Instance / Destroy   the single manager (a plain object, not a scene object)
//   SetHost                          what it runs on: the main-thread post function, the data
//                                    folder, the client's facts, the advertising-id request
//   Start / Restart                  open the connection (query: version, platform, timezone,
//                                    language, code; later "session" = the last socket id)
//   Send                             emit, drop or queue one client message (CSMessage::Send)
//   StartSession / IsOnline          "sc_init_session" handled; session up and socket open
//   PushQueue, WriteToFile, ReadFile the important messages, kept in "ImportantMessage"
//   ReadQueue, QueueText             that file's text, both ways
//   WaitForSession, WaitForPendingEmits   bounded waits for a command-line play, pumping the queue
//
// Every message sent or received is logged at debug, one line each. A message goes out only
// while the session is up; before that it is dropped (said once as a CountedWarning: a game
// logs many before its session starts; a warning only when a server is configured), unless it is a CSInitSession (always handed to the client, held until the socket connects)
// or marked important (queued in memory and in the file, sent after the next session start).
//
// The queue file is a JSON array of {"class": <class name>, "fields": <the wire form>}, one per
// queued message in order, replaced atomically on every change so a crash mid-write keeps the
// previous queue whole. A pushed message leaves it only once the client has written it to the
// socket: as many as the client takes go out at a time, and when all of those have been
// written or lost the file is rewritten without the written ones and the next go follows. A
// message lost with the link stays for the next session (so a crash may send one twice, but
// none is lost).
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/common.h>

#include "platform/net/SocketIoClient.h"
#include "telemetry/ClientInfo.h"
#include "telemetry/Messages.h"

namespace BrambleSDK {

// The platform's asynchronous advertising-identifier request: false when the platform cannot
// supply one; otherwise the callback runs later on the main thread.
using AdvertisingIdCallback =
    std::function<void(const std::string& advertisingId, bool trackingEnabled, const std::string& error)>;
using AdvertisingIdRequest = std::function<bool(AdvertisingIdCallback)>;

// A problem that can come with every message: said at its first, then only counted, with one
// line at most every kEvery that says how many came since the last (and one more from Flush for
// those still unsaid). Each note carries its level: the same drop is expected with telemetry off
// (info) and a fault with a server configured (a warning), and the first note more severe than
// any said so far is said at once, so a server's first refusal is never hidden in a count.
class CountedWarning {
public:
    using Clock = std::chrono::steady_clock;
    using Level = spdlog::level::level_enum;
    static constexpr std::chrono::seconds kEvery{10};

    explicit CountedWarning(std::string what) : what_(std::move(what)) {}
    void Note(std::string_view className, Level level = spdlog::level::warn, Clock::time_point now = Clock::now());
    void Flush();
    std::size_t Total() const { return total_; }
    // The first line, for a message of class `className`.
    std::string FirstLine(std::string_view className) const;

private:
    std::string what_;
    std::size_t total_ = 0, unsaid_ = 0;
    std::string latest_;
    Clock::time_point saidAt_{};
    // The most severe level said so far (off: nothing said yet), and that of the unsaid notes.
    Level said_ = spdlog::level::off, unsaidLevel_ = spdlog::level::trace;
};

class NetManager {
public:
    static constexpr std::string_view kImportantMessageFile = "ImportantMessage";
    static constexpr std::string_view kNotOnline = "a message dropped: no session (the server not reached yet, or no server)";
    static constexpr std::string_view kRefused = "an important message refused by the connection and dropped";

    // The most of a message's JSON that its log line shows; a longer one is cut there and its
    // size in bytes follows.
    static constexpr std::size_t kLoggedMessageBytes = 1024;

    struct Host {
        // Where the client's callbacks run: the game's main-thread queue. Required.
        platform::net::PostFunction post;
        // The application's data folder; empty keeps the important messages in memory only.
        std::filesystem::path dataFolder;
        ClientInfo info;
        // The screen's size in pixels now; asked whenever a CSInitSession is made, so a window
        // resized since the start reports its new size. Empty: 0 x 0.
        std::function<ScreenSize()> screenSize;
        // Empty: no identifier can be made on this platform.
        AdvertisingIdRequest requestAdvertisingId;
        // The Socket.IO client's defaults (reconnection, backoff, timeout); Start sets the query.
        platform::net::SocketIoOptions options;
        std::function<int()> timezoneHours = TimezoneHours;
    };

    static NetManager& Instance();
    // Closes the connection and forgets the instance; nothing it started runs afterwards.
    static void Destroy();

    void SetHost(Host host) { host_ = std::move(host); }
    Host& host() { return host_; }

    void Start(std::string uri);
    void Restart();
    // True when the message was handed to the Socket.IO client or queued. `done`, for an emit
    // the client took, hears whether it was written.
    bool Send(std::string_view eventConst, const CSMessage& message, bool isImportant,
              platform::net::EmitDone done = {});
    void StartSession();
    bool IsOnline() const;
    void PushQueue();
    void WriteToFile();
    void ReadFile();

    // The file's text as messages. Throws for anything else: not JSON, nested too deeply, not a
    // queue, an unknown class, a value its field cannot take.
    static std::deque<std::unique_ptr<CSMessage>> ReadQueue(std::string_view text);
    static std::string QueueText(const std::deque<std::unique_ptr<CSMessage>>& queue);

    bool IsSessionStarted() const { return _isSessionStarted; }
    std::filesystem::path ImportantMessagePath() const;

    // Runs `pump` (which drains the main-thread queue) until the session has started or
    // `timeout` passes; true when it started. Without a connection it returns false at once.
    bool WaitForSession(const std::function<void()>& pump, std::chrono::milliseconds timeout);
    // Runs `pump` until every emit handed to the client has been written to the socket (or lost
    // with the link) or `timeout` passes; true when none is left waiting.
    bool WaitForPendingEmits(const std::function<void()>& pump, std::chrono::milliseconds timeout);

    // Messages dropped without a session (expected, and said at info, while telemetry is off:
    // no server URL), and important ones the connection refused.
    CountedWarning droppedNotOnline{std::string(kNotOnline)};
    CountedWarning refusedImportant{std::string(kRefused)};

    std::deque<std::unique_ptr<CSMessage>> queueImportantMessage;
    std::unique_ptr<platform::net::SocketIoClient> manager;
    std::function<void(platform::net::SocketIoClient&)> OnStartListening;
    std::string uri;

private:
    void Subscribe(platform::net::SocketIoClient& client);
    void RegisterServerMessages(platform::net::SocketIoClient& client);
    void RequestDeviceId();
    void OnConnect();
    // Hands the queue to the client, from its front, as far as it takes it.
    void PushNext();
    void OnPushed(const CSMessage* message, bool written);
    // Takes the written messages out of the queue.
    void ForgetWritten();
    static void LogMessage(std::string_view direction, std::string_view className, const nlohmann::ordered_json& json);

    bool _isSessionStarted = false;
    Host host_;
    // False after a failed write: the queue in memory is newer than the file.
    bool fileInSync_ = true;
    // Text that was not UTF-8 has been replaced and said so (once: it repeats with every message).
    bool invalidTextLogged_ = false;
    // The file's text as last written or read: a queue that has not changed is not written
    // again (every "sc_init_session" pushes the queue, and a server may send thousands).
    std::optional<std::string> fileText_;
    // CSInitSession messages handed over while the socket was not connected.
    std::vector<nlohmann::ordered_json> heldInitSessions_;  // as emitted
    std::uint64_t attempt_ = 0;
    // Queued messages handed to the client by PushQueue: false while on their way, true once
    // written (they leave the queue with the next WriteToFile). One lost with the link is
    // forgotten here and pushed again later.
    std::unordered_map<const CSMessage*, bool> pushed_;
    std::size_t onTheirWay_ = 0;
    // Callbacks that outlive the instance (the advertising id) check this first.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace BrambleSDK
