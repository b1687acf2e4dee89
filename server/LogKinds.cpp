/*
 * Turns the client's log messages into column values for the store and makes the replies some of
 * them get. Table() has an entry per message class with its event, table, columns, reader and,
 * where there is one, its reply. Columns and values both come from walking the class's Fields() in
 * the same order, so the first value belongs to the first column and so on. CSInitSession is not
 * in that table and has its own reader, ReadInitSession.
 */
#include "server/LogKinds.h"

#include <cctype>

namespace server {

using namespace BrambleSDK;
using nlohmann::json;

// Puts '_' before each capital and lowers it: "gameId" gives "game_id", "deviceOS" gives
// "device_o_s". The results are the column names, so a change here must match the tables.
std::string ColumnName(std::string_view field) {
    std::string column;
    for (char c : field) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            column += '_';
            column += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            column += c;
        }
    }
    // The ad logs' own identifier is not the connection's session.
    if (column == "session_id") return "ad_session_id";
    return column;
}

namespace {

template <class T>
Value ToValue(const T& field) {
    // bool has to be tested first because it also counts as an integral type. An optional string
    // without a value becomes an empty Value.
    if constexpr (std::is_same_v<T, bool>) return std::int64_t{field ? 1 : 0};
    else if constexpr (std::is_integral_v<T>) return static_cast<std::int64_t>(field);
    else if constexpr (std::is_floating_point_v<T>) return static_cast<double>(field);
    else if constexpr (std::is_same_v<T, std::string>) return field;
    else if constexpr (std::is_same_v<T, std::optional<std::string>>) return field ? Value{*field} : Value{};
    else return json(field).dump();  // a map of strings: its JSON text
}

template <class Message>
std::vector<std::string> Columns() {
    std::vector<std::string> columns;
    std::apply([&](const auto&... entry) { (columns.push_back(ColumnName(entry.name)), ...); }, Message::Fields());
    return columns;
}

// The class's own reading, on an object only: the client sends every message as one JSON object.
template <class Message>
std::optional<Message> ReadMessage(Message message, const json& argument, std::string* error) {
    if (!argument.is_object()) {
        *error = "the argument is not an object";
        return std::nullopt;
    }
    try {
        // Fills the copy passed by value, so the caller's starting message is untouched and a
        // half-read one is dropped on a throw.
        message.FromJson(argument);
    } catch (const std::exception& e) {
        *error = e.what();
        return std::nullopt;
    }
    return message;
}

template <class Message>
std::optional<std::vector<Value>> ReadValues(const json& argument, std::string* error) {
    auto message = ReadMessage(Message{}, argument, error);
    if (!message) return std::nullopt;
    std::vector<Value> values;
    // The comma fold runs left to right, which keeps the values in the order of Columns().
    std::apply([&](const auto&... entry) { (values.push_back(ToValue((*message).*(entry.member))), ...); },
               Message::Fields());
    return values;
}

// Without a Reply class, reply stays "" and makeReply stays empty; calling an empty std::function
// throws, so test it first.
template <class Message, class Reply = void>
LogKind Kind(std::string_view table) {
    LogKind kind{Message::kEvent, table, Columns<Message>(), &ReadValues<Message>, "", {}};
    if constexpr (!std::is_void_v<Reply>) {
        kind.reply = Reply::kEvent;
        kind.makeReply = [](const json& argument, std::int64_t now) {
            Reply reply = SuccessReply<Reply>(now);
            // This reply also carries the session id from the client's message. If the message
            // cannot be read, the id stays as SuccessReply left it.
            if constexpr (std::is_same_v<Reply, SCAdLog>) {
                std::string ignored;
                if (auto read = ReadMessage(CSAdLog{}, argument, &ignored)) reply.sessionId = read->sessionId;
            }
            return reply.ToJson();
        };
    }
    return kind;
}

const std::vector<LogKind>& Table() {
    // Built once, on the first call, and const afterwards, so the pointers FindLogKind returns
    // stay valid while the program runs.
    static const std::vector<LogKind> kinds = {
        Kind<CSLevelLog>("level_log"),
        Kind<CSAdLog, SCAdLog>("ad_log"),
        Kind<CSUpdateAdLog, SCUpdateAdLog>("update_ad_log"),
        Kind<CSInAppLog>("inapp_log"),
        Kind<CSResourceLog>("resource_log"),
        Kind<CSLoadGameLog, SCLoadGameLog>("load_game_log"),
        Kind<CSSessionModeLog, SCSessionModeLog>("session_mode_log"),
        Kind<CSFCMReceivedLog>("fcm_received_log"),
        Kind<CSForceClose, SCForceClose>("force_close_log"),
        Kind<CSForceUpdateVersion, SCForceUpdateVersion>("force_update_version_log"),
    };
    return kinds;
}

// A CSInitSession fills itself from this process's account when made; the server's reading
// must start from the class's blank values instead, so it copies one made blank at start.
const CSInitSession& BlankInitSession() {
    static const CSInitSession blank = [] {
        CSInitSession made;
        made.code = -1;
        made.gameId = made.platform = made.appVersion = made.deviceName = made.deviceOS = made.deviceModel = "";
        made.deviceId.reset();
        made.fcmToken.reset();
        made.screenWidth = made.screenHeight = made.systemMemorySize = 0;
        made.clientTime = 0;
        return made;
    }();
    return blank;
}

}  // namespace

std::span<const LogKind> LogKinds() { return Table(); }

// Returns null for an event with no entry, so the caller must check before using the result.
const LogKind* FindLogKind(std::string_view event) {
    for (const LogKind& kind : Table())
        if (kind.event == event) return &kind;
    return nullptr;
}

std::optional<CSInitSession> ReadInitSession(const json& argument, std::string* error) {
    return ReadMessage(BlankInitSession(), argument, error);
}

}  // namespace server
