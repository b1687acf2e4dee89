#pragma once
// The client's messages as the server takes them: for every event name the client sends, the
// message class that reads it (the client's own, from telemetry/), the table it goes to, and
// the event the client expects back, if any.
//
//   LogKind, FindLogKind, LogKinds      one entry per log event (cs_init_session is the handshake
//                                       and has no table)
//   ReadInitSession                     "cs_init_session" read by CSInitSession
//   ColumnName                          a field's column: clientTime -> client_time
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Store.h"
#include "telemetry/Messages.h"

namespace server {

struct LogKind {
    std::string_view event;
    std::string_view table;
    std::vector<std::string> columns;
    // The event's one argument read by its message class: the column values in order, or
    // nothing (and why) when the class cannot take it.
    std::function<std::optional<std::vector<Value>>(const nlohmann::json&, std::string*)> read;
    // The answer the client expects after it was stored ("" when none), made from the message.
    std::string_view reply;
    std::function<nlohmann::ordered_json(const nlohmann::json& argument, std::int64_t now)> makeReply;
};

std::span<const LogKind> LogKinds();
const LogKind* FindLogKind(std::string_view event);

std::optional<BrambleSDK::CSInitSession> ReadInitSession(const nlohmann::json& argument, std::string* error);

std::string ColumnName(std::string_view field);

// The SC base fields as a successful answer fills them.
template <class Message>
Message SuccessReply(std::int64_t now) {
    Message message;
    message.status = BrambleSDK::SCMessage::SUCCESS;
    message.message = std::string(BrambleSDK::SCMessage::MESSAGE_SUCCESS);
    message.timeServer = now;
    return message;
}

}  // namespace server
