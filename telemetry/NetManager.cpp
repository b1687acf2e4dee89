#include "telemetry/NetManager.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <spdlog/spdlog.h>

#include "engine/DataFolder.h"
#include "telemetry/Account.h"

namespace BrambleSDK {

using socketio::ClientEvent;
using socketio::QueryParameters;
using socketio::SocketIoClient;
using socketio::SocketIoEvent;

namespace {

std::unique_ptr<NetManager>& Slot() {
    static std::unique_ptr<NetManager> instance;
    return instance;
}

constexpr std::string_view kSendColor = "#0092cc";
constexpr std::string_view kReceiveColor = "#779933";
// A burst of CSInitSession messages while the socket is down is still one handshake's worth.
constexpr std::size_t kMaxHeldInitSessions = 8;

}  // namespace

NetManager& NetManager::Instance() {
    auto& slot = Slot();
    if (!slot) slot = std::make_unique<NetManager>();
    return *slot;
}

void NetManager::Destroy() {
    auto& slot = Slot();
    if (!slot) return;
    if (slot->manager) slot->manager->Close();
    // Destroying the client waits for its network thread; no handler of it runs afterwards.
    slot.reset();
}

void NetManager::LogMessage(std::string_view color, std::string_view className, const nlohmann::ordered_json& json) {
    spdlog::warn("<color={}>{}</color>", color, LocalDateTime());
    spdlog::warn("<color={}>{}</color>", color, className);
    spdlog::warn("<color={}>{}</color>", color, json.dump());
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

    manager.reset();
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
            LogMessage(kReceiveColor, message->ClassName(), message->ToJson());
            message->OnData();
        });
    });
}

bool NetManager::Send(std::string_view eventConst, const CSMessage& message, bool isImportant) {
    try {
        // Ordered, so the members reach the server in field order.
        const nlohmann::ordered_json json = message.ToJson();
        LogMessage(kSendColor, message.ClassName(), json);
        const bool online = IsOnline();
        const bool initSession = dynamic_cast<const CSInitSession*>(&message) != nullptr;
        if (!online && !initSession && !isImportant) {
            spdlog::warn("{}", kNotOnline);
            return false;
        }
        if (!online && isImportant) {
            if (queueImportantMessage.empty()) ReadFile();
            queueImportantMessage.push_back(message.Clone());
            WriteToFile();
            return true;
        }
        if (!manager) return false;
        if (manager->Emit(eventConst, json)) return true;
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
    ReadFile();
    // A message that cannot go out now stays queued for the next session, rather than being
    // dropped on the way: the queue exists for messages that must not be lost.
    while (!queueImportantMessage.empty() && IsOnline()) {
        auto message = std::move(queueImportantMessage.front());
        queueImportantMessage.pop_front();
        if (!Send(message->GetEvent(), *message, false) && !IsOnline()) {
            queueImportantMessage.push_front(std::move(message));
            break;
        }
    }
    WriteToFile();
}

void NetManager::ReadFile() {
    const auto path = ImportantMessagePath();
    if (path.empty()) return;
    // After a failed write the file is older than the queue in memory: keep the newer one.
    if (!fileInSync_ && !queueImportantMessage.empty()) return;
    std::error_code error;
    if (!std::filesystem::exists(path, error) || std::filesystem::file_size(path, error) == 0 || error) return;
    try {
        const auto text = engine::ReadFile(path);
        if (!text) throw std::runtime_error("cannot read " + path.string());
        const auto entries = nlohmann::json::parse(*text);
        if (!entries.is_array()) throw std::runtime_error("not a queue");
        std::deque<std::unique_ptr<CSMessage>> read;
        for (const auto& entry : entries) {
            const auto className = entry.at("class").get<std::string>();
            auto message = MakeClientMessage(className);
            if (!message) throw std::runtime_error("unknown message class " + className);
            message->FromJson(entry.at("fields"));
            read.push_back(std::move(message));
        }
        queueImportantMessage = std::move(read);
        fileInSync_ = true;
    } catch (const std::exception& e) {
        spdlog::info("Error read file");
        // Kept aside for a look, and out of the way, so one damaged file does not fail every
        // later send; the queue in memory carries on.
        auto aside = path;
        aside += ".damaged-" + std::to_string(std::time(nullptr));
        std::filesystem::rename(path, aside, error);
        spdlog::warn("important-message file unreadable ({}); moved to {}", e.what(), aside.string());
    }
}

void NetManager::WriteToFile() {
    const auto path = ImportantMessagePath();
    if (path.empty()) return;
    try {
        auto entries = nlohmann::ordered_json::array();
        for (const auto& message : queueImportantMessage) {
            entries.push_back({{"class", message->ClassName()}, {"fields", message->ToJson()}});
        }
        if (!engine::DataFolder(host_.dataFolder).Ensure() || !engine::WriteFileAtomically(path, entries.dump())) {
            throw std::runtime_error("cannot write " + path.string());
        }
        fileInSync_ = true;
    } catch (const std::exception& e) {
        fileInSync_ = false;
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
        pump();
        if (!manager || manager->PendingEmits() == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace BrambleSDK
