/*
 * Holds the settings, counters and client list of one process and moves settings between the store
 * and the clients. The constructor settles the settings on the store directly, then gives the
 * store to a worker; from then on store work goes through submitted jobs. A change by the operator
 * and the periodic poll both end in TakeSettings, which swaps the settings in and pushes them to
 * the connections. Start begins the poll, whose rounds also flush the refusal counts. Stop ends
 * it, shuts the connections and stops the store once the last one has removed itself.
 */
#include "server/Hub.h"

#include <chrono>

#include "server/Log.h"

namespace server {

using nlohmann::json;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// Names under which the settings are stored. Under a changed name nothing would be found at the
// next start, and the file's values would overwrite the dashboard's.
constexpr const char* kSwitchesKey = "switches";
constexpr const char* kRemoteKey = "remote_config";
constexpr const char* kFileKey = "config_file";

}  // namespace

Hub::Hub(boost::asio::io_context& io, OperatorConfig config, std::unique_ptr<Store> store, std::string node,
         int configPollMs)
    : io_(io), config_(std::move(config)), node_(std::move(node)), pollTimer_(io),
      pollEvery_(configPollMs) {
    // The file's settings go into the store when the store has none yet or when the file has
    // changed since they were taken from it; otherwise the store's (the dashboard's) stand.
    const std::string fileSwitches = SwitchesToJson(config_.switches).dump();
    const std::string fileRemote = config_.remoteConfig.dump();
    // Not a hash but the full text of both parts; the JSON array keeps the border between them
    // unambiguous.
    const std::string fileDigest = json::array({fileSwitches, fileRemote}).dump();
    std::optional<std::string> switchesText, remoteText;
    store->Begin();
    try {
        if (store->Setting(kFileKey) != fileDigest || !store->Setting(kSwitchesKey) || !store->Setting(kRemoteKey)) {
            store->SetSetting(kSwitchesKey, fileSwitches);
            store->SetSetting(kRemoteKey, fileRemote);
            store->SetSetting(kFileKey, fileDigest);
        }
        // Read back in the same transaction, so both cases, file taken or store kept, go on from
        // what the store holds.
        switchesText = store->Setting(kSwitchesKey);
        remoteText = store->Setting(kRemoteKey);
        store->Commit();
    } catch (...) {
        store->Rollback();
        throw;
    }
    TakeSettings(switchesText, remoteText);
    // The worker owns the store from here on, so direct calls like those above must come before
    // this line.
    store_ = std::make_unique<StoreWorker>(std::move(store), io_.get_executor());
}

// Text equal to what is already held returns early, so a poll that reads back this node's own
// change does not push it twice. Parsing goes into locals first: if it throws, the settings in use
// stay whole.
void Hub::TakeSettings(const std::optional<std::string>& switchesText, const std::optional<std::string>& remoteText) {
    if (!switchesText || !remoteText) return;
    if (*switchesText == switchesText_ && *remoteText == remoteText_) return;
    try {
        Switches switches = SwitchesFromJson(json::parse(*switchesText));
        json remote = json::parse(*remoteText);
        DecodeRemoteConfig(remote);
        // Empty text means nothing was taken yet, as in the constructor; that first load is
        // neither logged nor pushed.
        const bool first = switchesText_.empty();
        switches_ = switches;
        remoteConfig_ = std::move(remote);
        switchesText_ = *switchesText;
        remoteText_ = *remoteText;
        if (first) return;
        Log(spdlog::level::info, "settings_changed", {{"switches", SwitchesToJson(switches_)}, {"remoteConfig", remoteConfig_}});
        for (auto& [id, connection] : connections_) connection->PushSettings();
    } catch (const std::exception& e) {
        Log(spdlog::level::err, "settings_unreadable", {{"error", e.what()}});
    }
}

void Hub::ChangeSettings(std::optional<Switches> switches, std::optional<json> remoteConfig,
                         std::function<void(bool)> done) {
    // A part that was not given is written again with its current value, so both keys are always
    // stored together.
    const std::string switchesText = SwitchesToJson(switches.value_or(switches_)).dump();
    const std::string remoteText = remoteConfig.value_or(remoteConfig_).dump();
    store_->Submit(
        [switchesText, remoteText](Store& store) {
            store.SetSetting(kSwitchesKey, switchesText);
            store.SetSetting(kRemoteKey, remoteText);
        },
        [this, switchesText, remoteText, done = std::move(done)](bool stored) {
            // Taken before done runs, so the caller's callback sees the new settings in the hub.
            if (stored) TakeSettings(switchesText, remoteText);
            done(stored);
        });
}

void Hub::PollSettings() {
    pollTimer_.expires_after(pollEvery_);
    pollTimer_.async_wait([this](const boost::system::error_code& error) {
        // Cancelling gives an error; stopping_ also catches a wait that had already expired when
        // Stop cancelled the timer.
        if (error || stopping_) return;
        FlushRefusals();
        auto read = std::make_shared<std::pair<std::optional<std::string>, std::optional<std::string>>>();
        store_->Submit([read](Store& store) { *read = {store.Setting(kSwitchesKey), store.Setting(kRemoteKey)}; },
                       [this, read](bool stored) {
                           if (stored) TakeSettings(read->first, read->second);
                       });
        PollSettings();
    });
}

// counters_ keeps the total since the start for the metrics, while unflushedRefusals_ holds only
// what the store has not been sent yet.
void Hub::Refuse(std::string_view reason) {
    ++counters_.refusals[std::string(reason)];
    ++unflushedRefusals_[std::string(reason)];
}

// Counted here and added to the store's day totals about once a second, so a flood costs one
// statement per reason rather than one per refused message.
void Hub::FlushRefusals() {
    if (unflushedRefusals_.empty()) return;
    auto counts = std::move(unflushedRefusals_);
    // A moved-from map has no promised content, so it is emptied explicitly before new counts go
    // in.
    unflushedRefusals_.clear();
    // Whole UTC days since 1970: 1700000000000 ms gives 19675. It is fixed here, so a job that
    // waits past midnight still counts for this day.
    const std::int64_t day = NowMs() / 86400000;
    store_->Submit([counts, day](Store& store) {
        for (const auto& [reason, count] : counts) store.AddRefusals(day, reason, static_cast<std::int64_t>(count));
    });
}

// The pointer is not owned: a target must call Remove with this id before it is destroyed. Ids
// count up and are not reused.
std::uint64_t Hub::Add(PushTarget* connection) {
    const std::uint64_t id = nextId_++;
    connections_[id] = connection;
    ++counters_.connections;
    ++counters_.connectionsTotal;
    return id;
}

void Hub::Remove(std::uint64_t id) {
    // erase returns 0 for an id already gone, so a repeated Remove does not lower the count twice.
    if (connections_.erase(id)) --counters_.connections;
}

void Hub::Start() { PollSettings(); }

void Hub::Stop(std::function<void()> done) {
    stopping_ = true;
    pollTimer_.cancel();
    // Walks a copy, since a Shutdown that leads to Remove would erase from the map during the
    // loop.
    auto targets = connections_;
    for (auto& [id, connection] : targets) connection->Shutdown();
    WhenIdle(std::move(done));
}

// Waits for the connections to finish their answers and close, then for the store's queue.
void Hub::WhenIdle(std::function<void()> done) {
    if (!connections_.empty()) {
        // Looks again every 20 ms; the handler holds the timer, which would otherwise be destroyed
        // and cancelled on return.
        auto timer = std::make_shared<boost::asio::steady_timer>(io_, std::chrono::milliseconds(20));
        timer->async_wait([this, timer, done = std::move(done)](const boost::system::error_code&) mutable {
            WhenIdle(std::move(done));
        });
        return;
    }
    // Has to come before the worker stops, or the last counts would have nowhere to go.
    FlushRefusals();
    store_->Stop();
    done();
}

}  // namespace server
