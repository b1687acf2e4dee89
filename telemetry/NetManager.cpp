#include "telemetry/NetManager.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <spdlog/spdlog.h>

#include "engine/DataFolder.h"
#include "engine/Utf8.h"
#include "telemetry/Account.h"

namespace BrambleSDK {

using platform::net::ClientEvent;
using platform::net::QueryParameters;
using platform::net::SocketIoClient;
using platform::net::SocketIoEvent;

namespace {

std::unique_ptr<NetManager>& Slot() {
    static std::unique_ptr<NetManager> instance;
    return instance;
}

constexpr std::string_view kSent = "sent";
constexpr std::string_view kReceived = "received";
// A burst of CSInitSession messages while the socket is down is still one handshake's worth.
constexpr std::size_t kMaxHeldInitSessions = 8;

// Replaces, in place, each text of `json` (member names too) that is not UTF-8, which no JSON
// writer can put on the wire (a host name in a legacy encoding, bytes from a stored value).
// True when anything was replaced.
bool ReplaceInvalidUtf8(nlohmann::ordered_json& json) {
    bool any = false;
    if (json.is_string()) {
        bool replaced = false;
        std::string valid = engine::ValidUtf8(json.get_ref<const std::string&>(), &replaced);
        if (replaced) json = std::move(valid);
        return replaced;
    }
    if (json.is_array()) {
        for (auto& element : json) any |= ReplaceInvalidUtf8(element);
        return any;
    }
    if (!json.is_object()) return false;
    auto rebuilt = nlohmann::ordered_json::object();
    for (auto& [key, value] : json.items()) {
        bool replaced = false;
        std::string validKey = engine::ValidUtf8(key, &replaced);
        any |= replaced;
        any |= ReplaceInvalidUtf8(value);
        rebuilt[std::move(validKey)] = std::move(value);
    }
    json = std::move(rebuilt);
    return any;
}

}  // namespace

NetManager& NetManager::Instance() {
    auto& slot = Slot();
    if (!slot) slot = std::make_unique<NetManager>();
    return *slot;
}

std::string CountedWarning::FirstLine(std::string_view className) const {
    return "telemetry: " + what_ + " (" + std::string(className) + "); more are counted, not each logged";
}

void CountedWarning::Note(std::string_view className, Level level, Clock::time_point now) {
    if (said_ == spdlog::level::off || level > said_) {
        Flush();   // what came before is counted as what it was
        ++total_;
        latest_ = className;
        spdlog::log(level, "{}", FirstLine(className));
        said_ = level;
        saidAt_ = now;
        return;
    }
    ++total_;
    latest_ = className;
    ++unsaid_;
    unsaidLevel_ = std::max(unsaidLevel_, level);
    if (now - saidAt_ >= kEvery) {
        Flush();
        saidAt_ = now;
    }
}

void CountedWarning::Flush() {
    if (unsaid_ == 0) return;
    spdlog::log(unsaidLevel_, "telemetry: {}: {} more since the last warning ({} in all, the latest {})", what_, unsaid_,
                total_, latest_);
    unsaid_ = 0;
    unsaidLevel_ = spdlog::level::trace;
}

void NetManager::Destroy() {
    auto& slot = Slot();
    if (!slot) return;
    slot->droppedNotOnline.Flush();
    slot->refusedImportant.Flush();
    if (slot->manager) slot->manager->Close();
    // Destroying the client waits for its network thread; no handler of it runs afterwards.
    slot.reset();
}

void NetManager::LogMessage(std::string_view direction, std::string_view className, const nlohmann::ordered_json& json) {
    if (!spdlog::should_log(spdlog::level::debug)) return;
    std::string text = json.dump();
    // A server may send messages near the frame limit, many a second: the log keeps their start
    // and their size, not the whole of each.
    if (text.size() > kLoggedMessageBytes) {
        std::size_t cut = kLoggedMessageBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;   // not inside a character
        const std::size_t size = text.size();
        text.resize(cut);
        text += "... (" + std::to_string(size) + " bytes)";
    }
    spdlog::debug("telemetry: {} {} {}", direction, className, text);
}

std::filesystem::path NetManager::ImportantMessagePath() const {
    if (host_.dataFolder.empty()) return {};
    return host_.dataFolder / kImportantMessageFile;
}

void NetManager::Start(std::string uri) {
    this->uri = std::move(uri);
    OnStartListening = [this](SocketIoClient& client) { Subscribe(client); };
    if (!host_.post) {
        spdlog::error("telemetry: no main-thread queue to deliver to; not connecting");
        return;
    }

    QueryParameters query = {
        {"version", host_.info.appVersion},
        {"platform", "android"},
        {"timezone", std::to_string(host_.timezoneHours ? host_.timezoneHours() : TimezoneHours())},
        {"language", host_.info.language},
        {"code", std::to_string(AccountManager::Instance().Code())},
    };
    auto options = host_.options;
    options.query = std::move(query);
    options.queryProvider = nullptr;  // the query changes only through SetQuery

    // The old client's emits will never report back: what it wrote leaves the file now.
    if (!pushed_.empty()) WriteToFile();
    manager.reset();
    pushed_.clear();
    onTheirWay_ = 0;
    heldInitSessions_.clear();
    attempt_ = 0;
    manager = std::make_unique<SocketIoClient>(this->uri, std::move(options), host_.post);
    OnStartListening(*manager);
    RegisterServerMessages(*manager);
    manager->Open();

    if (AccountManager::Instance().DeviceId().empty()) RequestDeviceId();
}

void NetManager::RequestDeviceId() {
    const std::weak_ptr<int> alive = lifetime_;
    auto stored = [alive](const std::string& advertisingId, bool, const std::string& error) {
        if (alive.expired()) return;
        if (!error.empty()) spdlog::info("advertising id: {}", error);
        AccountManager::Instance().SetDeviceId(advertisingId.empty() ? "UnSupported" : advertisingId);
        auto& self = Instance();
        if (self.manager && self.manager->IsConnected()) CSInitSession().Send(false);
    };
    const bool supported = host_.requestAdvertisingId && host_.requestAdvertisingId(std::move(stored));
    if (!supported) {
        AccountManager::Instance().SetDeviceId("UnSupported");
        if (manager && manager->IsConnected()) CSInitSession().Send(false);
    }
}

void NetManager::Restart() {
    if (manager) manager->Close();
    Start(uri);
}

void NetManager::Subscribe(SocketIoClient& client) {
    client.On(ClientEvent::Connect, [this](const SocketIoEvent&) { OnConnect(); });
    client.On(ClientEvent::Disconnect, [](const SocketIoEvent&) { spdlog::info("OnDisconnect"); });
    client.On(ClientEvent::Error, [this](const SocketIoEvent&) {
        // While retrying, one line per attempt is enough (the attempt's own).
        spdlog::log(attempt_ > 1 ? spdlog::level::debug : spdlog::level::info, "OnError");
    });
    client.On(ClientEvent::Reconnect, [](const SocketIoEvent&) { spdlog::info("Reconnected"); });
    client.On(ClientEvent::Reconnecting, [this](const SocketIoEvent&) {
        _isSessionStarted = false;
        spdlog::debug("Reconnecting");
    });
    client.On(ClientEvent::ReconnectAttempt, [this](const SocketIoEvent& event) {
        attempt_ = event.args.size() == 1 && event.args[0].is_number_unsigned() ? event.args[0].get<std::uint64_t>()
                                                                                 : attempt_ + 1;
        spdlog::log(attempt_ > 1 ? spdlog::level::debug : spdlog::level::info, "ReconnectAttempt");
    });
    client.On(ClientEvent::ReconnectFailed, [](const SocketIoEvent&) { spdlog::info("ReconnectFailed"); });
}

void NetManager::OnConnect() {
    attempt_ = 0;
    // What was handed over before the socket connected goes first, as a client buffer would.
    for (const auto& held : heldInitSessions_) {
        manager->Emit(CSInitSession::kEvent, held);
    }
    heldInitSessions_.clear();

    spdlog::info("Connected");
    spdlog::info(manager->IsConnected() ? "True" : "False");
    auto query = manager->Query();
    std::erase_if(query, [](const auto& parameter) { return parameter.first == "session"; });
    query.emplace_back("session", manager->Id());
    manager->SetQuery(std::move(query));
    if (!AccountManager::Instance().DeviceId().empty()) CSInitSession().Send(false);
}

void NetManager::RegisterServerMessages(SocketIoClient& client) {
    ServerMessageTypes::ForEach([&]<class T>() {
        const T probe;
        client.On(std::string(probe.GetEvent()), [](const SocketIoEvent& event) {
            // A failure here (no argument, a value its field cannot take) reaches the client,
            // which logs it and goes on with the next event.
            if (!event.args.is_array() || event.args.empty()) throw std::runtime_error("the event has no argument");
            auto message = std::make_unique<T>();
            message->FromJson(event.args[0]);
            LogMessage(kReceived, message->ClassName(), message->ToJson());
            message->OnData();
        });
    });
}

bool NetManager::Send(std::string_view eventConst, const CSMessage& message, bool isImportant,
                      platform::net::EmitDone done) {
    try {
        // Ordered, so the members reach the server in field order.
        nlohmann::ordered_json json = message.ToJson();
        if (ReplaceInvalidUtf8(json) && !invalidTextLogged_) {
            invalidTextLogged_ = true;
            spdlog::warn("telemetry: {} holds text that is not UTF-8 (a host name in another encoding?); sent with "
                         "U+FFFD in its place",
                         message.ClassName());
        }
        LogMessage(kSent, message.ClassName(), json);
        const bool online = IsOnline();
        const bool initSession = dynamic_cast<const CSInitSession*>(&message) != nullptr;
        if (!online && !initSession && !isImportant) {
            // Without a server URL nothing was ever going to be sent: no fault of anyone's.
            droppedNotOnline.Note(message.ClassName(), uri.empty() ? spdlog::level::info : spdlog::level::warn);
            return false;
        }
        if (!online && isImportant) {
            if (queueImportantMessage.empty()) ReadFile();
            queueImportantMessage.push_back(message.Clone());
            WriteToFile();
            return true;
        }
        if (!manager) return false;
        if (manager->Emit(eventConst, json, std::move(done))) return true;
        if (initSession && !manager->IsConnected()) {
            if (heldInitSessions_.size() == kMaxHeldInitSessions) heldInitSessions_.erase(heldInitSessions_.begin());
            heldInitSessions_.push_back(json);
            return true;
        }
        return false;
    } catch (const std::exception& e) {
        spdlog::info("<color=#0092cc>Send --- Exception: {}</color>", e.what());
        return false;
    }
}

void NetManager::StartSession() {
    _isSessionStarted = true;
    PushQueue();
}

bool NetManager::IsOnline() const { return _isSessionStarted && manager && manager->IsConnected(); }

void NetManager::PushQueue() {
    // While a go is on its way, its end pushes the rest.
    if (onTheirWay_ > 0) return;
    ReadFile();
    PushNext();
}

void NetManager::PushNext() {
    std::vector<const CSMessage*> refused;
    for (const auto& message : queueImportantMessage) {
        if (!IsOnline()) break;
        const CSMessage* key = message.get();
        if (pushed_.contains(key)) continue;  // written already
        pushed_[key] = false;
        ++onTheirWay_;
        if (Send(message->GetEvent(), *message, false, [this, key](bool written) { OnPushed(key, written); })) {
            continue;
        }
        pushed_.erase(key);
        --onTheirWay_;
        // No room now (or the link went): the rest follow when this go ends, or next session.
        if (onTheirWay_ > 0 || !IsOnline() || manager->PendingEmits() > 0) break;
        // Refused online with nothing waiting at all: too large or not encodable, it never will go.
        refusedImportant.Note(message->ClassName());
        refused.push_back(key);
    }
    for (const CSMessage* key : refused) pushed_[key] = true;
    WriteToFile();
}

void NetManager::OnPushed(const CSMessage* message, bool written) {
    const auto it = pushed_.find(message);
    if (it == pushed_.end()) return;
    --onTheirWay_;
    if (written) it->second = true;
    else pushed_.erase(it);
    if (onTheirWay_ > 0) return;
    WriteToFile();
    if (IsOnline()) PushNext();
}

void NetManager::ForgetWritten() {
    std::erase_if(queueImportantMessage, [&](const std::unique_ptr<CSMessage>& message) {
        const auto it = pushed_.find(message.get());
        if (it == pushed_.end() || !it->second) return false;
        pushed_.erase(it);
        return true;
    });
}

std::deque<std::unique_ptr<CSMessage>> NetManager::ReadQueue(std::string_view text) {
    const auto entries = ParseJson(text);
    if (!entries.is_array()) throw std::runtime_error("not a queue");
    std::deque<std::unique_ptr<CSMessage>> read;
    for (const auto& entry : entries) {
        if (!entry.is_object()) throw std::runtime_error("an entry that is no object");
        const auto className = entry.at("class").get<std::string>();
        auto message = MakeClientMessage(className);
        if (!message) throw std::runtime_error("unknown message class " + className);
        message->FromJson(entry.at("fields"));
        read.push_back(std::move(message));
    }
    return read;
}

std::string NetManager::QueueText(const std::deque<std::unique_ptr<CSMessage>>& queue) {
    auto entries = nlohmann::ordered_json::array();
    for (const auto& message : queue) {
        entries.push_back({{"class", message->ClassName()}, {"fields", message->ToJson()}});
    }
    return entries.dump();
}

void NetManager::ReadFile() {
    const auto path = ImportantMessagePath();
    if (path.empty()) return;
    // After a failed write the file is older than the queue in memory, and while pushed
    // messages are on their way the queue in memory is the one they belong to: keep it.
    if ((!fileInSync_ && !queueImportantMessage.empty()) || !pushed_.empty()) return;
    std::error_code error;
    if (!std::filesystem::exists(path, error) || std::filesystem::file_size(path, error) == 0 || error) return;
    try {
        const auto text = engine::ReadFile(path);
        if (!text) throw std::runtime_error("cannot read " + path.string());
        queueImportantMessage = ReadQueue(*text);
        fileInSync_ = true;
        fileText_ = QueueText(queueImportantMessage);
    } catch (const std::exception& e) {
        spdlog::info("Error read file");
        // Kept aside for a look, and out of the way, so one damaged file does not fail every
        // later send; the queue in memory carries on.
        auto aside = path;
        aside += ".damaged-" + std::to_string(std::time(nullptr));
        std::filesystem::rename(path, aside, error);
        fileText_.reset();   // the next write puts a good file back
        spdlog::warn("important-message file unreadable ({}); moved to {}", e.what(), aside.string());
    }
}

void NetManager::WriteToFile() {
    const auto path = ImportantMessagePath();
    ForgetWritten();
    if (path.empty()) return;
    try {
        std::string text = QueueText(queueImportantMessage);
        if (fileInSync_ && fileText_ == text) return;
        if (!engine::DataFolder(host_.dataFolder).Ensure() || !engine::WriteFileAtomically(path, text)) {
            throw std::runtime_error("cannot write " + path.string());
        }
        fileInSync_ = true;
        fileText_ = std::move(text);
    } catch (const std::exception& e) {
        fileInSync_ = false;
        fileText_.reset();
        std::cout << "Exception caught in process: " << e.what() << std::endl;
    }
}

bool NetManager::WaitForSession(const std::function<void()>& pump, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!IsOnline()) {
        if (!manager || std::chrono::steady_clock::now() >= deadline) return false;
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool NetManager::WaitForPendingEmits(const std::function<void()>& pump, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The client reports an emit's end before it stops counting it, so once the count is
        // zero one more pump runs every report (which may hand over more).
        const bool none = !manager || manager->PendingEmits() == 0;
        pump();
        if (none && (!manager || manager->PendingEmits() == 0)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace BrambleSDK
