#pragma once
// What the connections of one process share: the settings they send, the counters, the store's
// thread, and the list of who is connected (to push a changed setting at once).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "server/Config.h"
#include "server/StoreWorker.h"

namespace server {

std::int64_t NowMs();

class PushTarget {
public:
    virtual ~PushTarget() = default;
    virtual void PushSettings() = 0;
    virtual void Shutdown() = 0;
};

struct Counters {
    std::uint64_t connections = 0;       // open now
    std::uint64_t connectionsTotal = 0;
    std::uint64_t sessionsStarted = 0;
    std::map<std::string, std::uint64_t> messages;  // stored, by event
    std::map<std::string, std::uint64_t> refusals;  // by reason
};

class Hub {
public:
    Hub(boost::asio::io_context& io, OperatorConfig config, std::unique_ptr<Store> store, std::string node,
        int configPollMs);

    boost::asio::io_context& io() { return io_; }
    const OperatorConfig& config() const { return config_; }
    const std::string& node() const { return node_; }
    StoreWorker& store() { return *store_; }
    Counters& counters() { return counters_; }

    // The settings as this node last read them from the store.
    const Switches& switches() const { return switches_; }
    const nlohmann::json& remoteConfig() const { return remoteConfig_; }
    // Writes new settings to the store; once stored they go to every connected client here,
    // and the other nodes pick them up on their next read. `done` hears whether it was stored.
    void ChangeSettings(std::optional<Switches> switches, std::optional<nlohmann::json> remoteConfig,
                        std::function<void(bool)> done);

    void Refuse(std::string_view reason);

    std::uint64_t Add(PushTarget* connection);
    void Remove(std::uint64_t id);

    void Start();
    // Shuts every connection; `done` runs once the store has what they received.
    void Stop(std::function<void()> done);
    bool stopping() const { return stopping_; }

private:
    void TakeSettings(const std::optional<std::string>& switches, const std::optional<std::string>& remote);
    void PollSettings();
    void FlushRefusals();
    void WhenIdle(std::function<void()> done);

    boost::asio::io_context& io_;
    OperatorConfig config_;
    std::string node_;
    std::unique_ptr<StoreWorker> store_;
    Counters counters_;
    Switches switches_;
    nlohmann::json remoteConfig_ = nlohmann::json::object();
    std::string switchesText_, remoteText_;
    std::map<std::string, std::uint64_t> unflushedRefusals_;
    std::unordered_map<std::uint64_t, PushTarget*> connections_;
    std::uint64_t nextId_ = 1;
    boost::asio::steady_timer pollTimer_;
    std::chrono::milliseconds pollEvery_;
    bool stopping_ = false;
};

}  // namespace server
