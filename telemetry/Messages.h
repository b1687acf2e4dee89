/*
 * Describes the telemetry protocol as types whose static kEvent, kClassName and Fields() supply
 * everything the shared code needs. The two template bases answer the virtual calls from those
 * statics, so code holding just a base reference can name, write or read the real message. An
 * outgoing message is stamped with the time when built and handed to NetManager by Send; an
 * incoming one is filled by FromJson, after which OnData acts on the values. The type lists near
 * the end let one templated visitor run for each listed class, which is how a stored class name
 * becomes an object again.
 */
#pragma once
// Every message the telemetry client sends or receives, and the protocol's event names.
//
//   IMessage, CSMessage, SCMessage      the bases: GetEvent, Send / OnData, the JSON forms
//   CS...                               client to server: init session, level, ad, update ad,
//                                       in-app, resource, load game, session mode, push received,
//                                       force close, force update version
//   SC...                               server to client: init session, client config, remote
//                                       config, ad, update ad, load game, session mode, force
//                                       close, force update version
//   CoreEvents                          the protocol's event names
//   ExtServerData, ExtClientData, ExtConfigData, ExtEvents   records of the protocol, unused
//   ClientMessageTypes, ServerMessageTypes, MakeClientMessage   every class, for registration
//                                       and for reading the important-message file back
//   ClientTimeNow                       the clock of `clientTime`
//
// Each class names its event and its class name and lists its fields once (Fields()); the
// CSMessageOf / SCMessageOf bases turn that list into the JSON writing and reading, so no
// class has conversion code of its own. Wire member order: the class's own fields, then the
// base's (clientTime; or status, message, timeServer, localTimeString).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "telemetry/Account.h"
#include "telemetry/FieldList.h"

namespace BrambleSDK {

// The device's local wall-clock time read as if it were UTC, in milliseconds since
// 1970-01-01 00:00:00 (so it is offset from Unix time by the time-zone offset).
std::int64_t ClientTimeNow();

class IMessage {
public:
    // Messages are held as std::unique_ptr<CSMessage>, by Clone and MakeClientMessage for
    // instance, so deleting through a base pointer has to reach the derived class's strings.
    virtual ~IMessage() = default;
    virtual std::string_view GetEvent() const = 0;
};

class CSMessage : public IMessage {
public:
    // Set when the message is built, not when it is sent. It is also part of each client class's
    // field list, so FromJson can put back the time saved with a message in place of the fresh
    // stamp.
    std::int64_t clientTime;

    CSMessage() : clientTime(ClientTimeNow()) {}
    // A copy takes over the original's clientTime instead of reading the clock again. Clone
    // depends on this: the copy still tells when the event happened.
    CSMessage(const CSMessage&) = default;
    CSMessage& operator=(const CSMessage&) = default;

    std::string_view GetEvent() const override = 0;
    // The C++ class name, such as "CSAdLog", as opposed to the event "cs_ad_log".
    // MakeClientMessage looks classes up by this text, so renaming one makes names already saved
    // under the old text unknown.
    virtual std::string_view ClassName() const = 0;
    // The wire form, members in field order: the one argument of the message's event.
    virtual nlohmann::ordered_json ToJson() const = 0;
    // Reads a wire form back onto this message (the important-message file).
    virtual void FromJson(const nlohmann::json& object) = 0;
    // Makes an independent copy of the full derived object. The log operations call Send on
    // temporaries that die at the end of the statement, so code that keeps a message longer needs
    // its own copy, not a reference.
    virtual std::unique_ptr<CSMessage> Clone() const = 0;

    // Hands the message to NetManager::Instance().Send(GetEvent(), *this, isImportant).
    void Send(bool isImportant);
};

// Derived must be the very class that inherits from this base, as in `class CSAdLog :
// CSMessageOf<CSAdLog>`; the static_casts below are undefined for another type. Derived is still
// incomplete when this base is instantiated, which is why its statics are used inside function
// bodies and not in the class's own declarations.
template <class Derived>
class CSMessageOf : public CSMessage {
public:
    std::string_view GetEvent() const override { return Derived::kEvent; }
    std::string_view ClassName() const override { return Derived::kClassName; }
    // The cast hands WriteJson the concrete type, and with it that class's Fields(); through a
    // CSMessage reference the list could not be found.
    nlohmann::ordered_json ToJson() const override { return WriteJson(static_cast<const Derived&>(*this)); }
    void FromJson(const nlohmann::json& object) override { ReadJson(static_cast<Derived&>(*this), object); }
    std::unique_ptr<CSMessage> Clone() const override {
        // Runs Derived's copy constructor, so each member is copied along with clientTime.
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

class SCMessage : public IMessage {
public:
    // The values for `status`, with matching texts for `message` below. A new server message
    // starts with status 0, which equals SUCCESS.
    static constexpr int SUCCESS = 0;
    static constexpr int ERROR = 1;
    static constexpr std::string_view MESSAGE_SUCCESS = "Success";
    static constexpr std::string_view MESSAGE_ERROR = "Error";

    int status = 0;
    std::string message;
    std::int64_t timeServer = 0;
    std::string localTimeString;

    // The class name, ": " and `message`.
    virtual std::string ToString() const;
    std::string_view GetEvent() const override = 0;
    // Applies the message to the client. It works on the members, so FromJson has to have run
    // first; otherwise it acts on the defaults.
    virtual void OnData() = 0;
    virtual std::string_view ClassName() const = 0;
    virtual nlohmann::ordered_json ToJson() const = 0;
    // Reads the event's argument onto this message; throws ConvertError when it does not fit.
    virtual void FromJson(const nlohmann::json& object) = 0;
};

// The server-side twin of CSMessageOf, with the same demand that Derived names itself. It has no
// Clone.
template <class Derived>
class SCMessageOf : public SCMessage {
public:
    std::string_view GetEvent() const override { return Derived::kEvent; }
    std::string_view ClassName() const override { return Derived::kClassName; }
    // Arrival has no effect by default. SCInitSession, SCClientConfig and SCRemoteConfig override
    // this; the other server messages keep the empty body.
    void OnData() override {}
    nlohmann::ordered_json ToJson() const override { return WriteJson(static_cast<const Derived&>(*this)); }
    void FromJson(const nlohmann::json& object) override { ReadJson(static_cast<Derived&>(*this), object); }
};

// The base fields, appended to every class's own list.
#define BSDK_CS_BASE_FIELDS(Class) Field("clientTime", &Class::clientTime)
// A macro because it has to expand to several comma-separated entries inside a std::tuple{...}
// list, which a function's single return value could not do. &Class::status is typed as a pointer
// to a member of SCMessage even when Class is derived, so the field code has to accept base-class
// member pointers.
#define BSDK_SC_BASE_FIELDS(Class)                                                          \
    Field("status", &Class::status), Field("message", &Class::message),                    \
        Field("timeServer", &Class::timeServer), Field("localTimeString", &Class::localTimeString)

// ---------------------------------------------------------------------------------------------
// Client to server

class CSInitSession final : public CSMessageOf<CSInitSession> {
public:
    static constexpr std::string_view kEvent = "cs_init_session";
    static constexpr std::string_view kClassName = "CSInitSession";

    // The constructor replaces this with the account's current code.
    int code = -1;
    // Filled from the host's packageId.
    std::string gameId;
    // Optional so that "no id" can be told apart from an empty text: the account stores an empty
    // string for it, and the constructor turns that into nullopt.
    std::optional<std::string> deviceId;  // null until the device has an id
    std::string platform;
    std::string appVersion;
    std::string deviceName;
    std::string deviceOS;
    std::optional<std::string> fcmToken;  // null unless a token is stored
    std::string deviceModel;
    int screenWidth = 0;
    int screenHeight = 0;
    int systemMemorySize = 0;

    // Fills itself from the account and the client's facts (NetManager's host), the screen size
    // as it is at this moment.
    CSInitSession();

    // The one link between members and JSON. A member added to the class but not listed here is
    // neither written nor read, and reordering the entries reorders the wire form. The entries
    // point at members of different types, hence a tuple and not an array. No object is needed to
    // call it.
    static constexpr auto Fields() {
        using C = CSInitSession;
        return std::tuple{Field("code", &C::code), Field("gameId", &C::gameId), Field("deviceId", &C::deviceId),
                          Field("platform", &C::platform), Field("appVersion", &C::appVersion),
                          Field("deviceName", &C::deviceName), Field("deviceOS", &C::deviceOS),
                          Field("fcmToken", &C::fcmToken), Field("deviceModel", &C::deviceModel),
                          Field("screenWidth", &C::screenWidth), Field("screenHeight", &C::screenHeight),
                          Field("systemMemorySize", &C::systemMemorySize), BSDK_CS_BASE_FIELDS(C)};
    }
};

class CSLevelLog final : public CSMessageOf<CSLevelLog> {
public:
    static constexpr std::string_view kEvent = "cs_level_log";
    static constexpr std::string_view kClassName = "CSLevelLog";

    int level = 0;
    // Text, not the enum: LogManager passes the result of Name, for example "hard". The same holds
    // for `status`, for example "pass".
    std::string difficulty;
    // Whole seconds when the value comes from LogManager::LevelLogFor.
    int duration = 0;
    std::string status;
    std::string where;

    // Has to be spelled out, since the constructor below suppresses the implicit one, and
    // MakeClientMessage builds an object without arguments before its values are read in.
    CSLevelLog() = default;
    // The strings are taken by value and moved into place, so a caller passing temporaries pays
    // for no second copy. In `level(level)` the outer name is the member and the inner one the
    // parameter.
    CSLevelLog(int level, std::string difficulty, int duration, std::string status, std::string where)
        : level(level), difficulty(std::move(difficulty)), duration(duration), status(std::move(status)),
          where(std::move(where)) {}

    static constexpr auto Fields() {
        using C = CSLevelLog;
        return std::tuple{Field("level", &C::level), Field("difficulty", &C::difficulty),
                          Field("duration", &C::duration), Field("status", &C::status), Field("where", &C::where),
                          BSDK_CS_BASE_FIELDS(C)};
    }
};

class CSAdLog final : public CSMessageOf<CSAdLog> {
public:
    static constexpr std::string_view kEvent = "cs_ad_log";
    static constexpr std::string_view kClassName = "CSAdLog";

    // The key that ties this message to later CSUpdateAdLog messages. LogManager draws a new one
    // for each ad it logs.
    std::string sessionId;
    // Capitalised as LogManager::Name gives it, "Interstitial" or "RewardedVideo", unlike the
    // lower-case texts of the level log.
    std::string type;
    std::string adId;
    std::string adSource;
    std::string adName;
    std::string adWhere;
    int level = 0;

    CSAdLog() = default;
    // Six strings in a row have the same type, so the compiler cannot notice two swapped
    // arguments; the order follows the member order above.
    CSAdLog(std::string sessionId, std::string type, std::string adId, std::string adSource, std::string adName,
            std::string adWhere, int level)
        : sessionId(std::move(sessionId)), type(std::move(type)), adId(std::move(adId)),
          adSource(std::move(adSource)), adName(std::move(adName)), adWhere(std::move(adWhere)), level(level) {}

    static constexpr auto Fields() {
        using C = CSAdLog;
        return std::tuple{Field("sessionId", &C::sessionId), Field("type", &C::type), Field("adId", &C::adId),
                          Field("adSource", &C::adSource), Field("adName", &C::adName),
                          Field("adWhere", &C::adWhere), Field("level", &C::level), BSDK_CS_BASE_FIELDS(C)};
    }
};

class CSUpdateAdLog final : public CSMessageOf<CSUpdateAdLog> {
public:
    static constexpr std::string_view kEvent = "cs_update_ad_log";
    static constexpr std::string_view kClassName = "CSUpdateAdLog";

    // The same text as in the CSAdLog it follows up. No ad details are repeated here, so this id
    // is the sole link to them.
    std::string sessionId;
    // "Open", "Fail" or "Success" when sent through LogManager::UpdateLogAds.
    std::string status;

    CSUpdateAdLog() = default;
    CSUpdateAdLog(std::string sessionId, std::string status)
        : sessionId(std::move(sessionId)), status(std::move(status)) {}

    static constexpr auto Fields() {
        using C = CSUpdateAdLog;
        return std::tuple{Field("sessionId", &C::sessionId), Field("status", &C::status), BSDK_CS_BASE_FIELDS(C)};
    }
};

class CSInAppLog final : public CSMessageOf<CSInAppLog> {
public:
    // "inapp" is one word here, while the class and method names write InApp.
    static constexpr std::string_view kEvent = "cs_inapp_log";
    static constexpr std::string_view kClassName = "CSInAppLog";

    std::string productId;
    std::string transactionId;
    std::string purchaseToken;
    std::string currencyCode;
    // Kept as text and passed on as the caller formatted it, so there is no rounding and no
    // parsing that could fail.
    std::string price;
    std::string where;
    int level = 0;

    CSInAppLog() = default;
    // Here too the six leading strings can be swapped without a compile error.
    CSInAppLog(std::string productId, std::string transactionId, std::string purchaseToken, std::string currencyCode,
               std::string price, std::string where, int level)
        : productId(std::move(productId)), transactionId(std::move(transactionId)),
          purchaseToken(std::move(purchaseToken)), currencyCode(std::move(currencyCode)), price(std::move(price)),
          where(std::move(where)), level(level) {}

    static constexpr auto Fields() {
        using C = CSInAppLog;
        return std::tuple{Field("productId", &C::productId), Field("transactionId", &C::transactionId),
                          Field("purchaseToken", &C::purchaseToken), Field("currencyCode", &C::currencyCode),
                          Field("price", &C::price), Field("where", &C::where), Field("level", &C::level),
                          BSDK_CS_BASE_FIELDS(C)};
    }
};

class CSResourceLog final : public CSMessageOf<CSResourceLog> {
public:
    static constexpr std::string_view kEvent = "cs_resource_log";
    static constexpr std::string_view kClassName = "CSResourceLog";

    std::string flowType;
    std::string itemType;
    std::string itemId;
    std::string currency;
    int amount = 0;
    int level = 0;
    // The balances around the change come from the caller as they are; nothing compares their
    // difference with `amount`.
    int valueBefore = 0;
    int valueAfter = 0;
    // Free-form extra entries. A std::map holds each key once and iterates in key order, so equal
    // details are listed in the same order whatever the order of insertion.
    std::map<std::string, std::string> detail;

    CSResourceLog() = default;
    // LogManager lower-cases the first three strings before they get here; the constructor itself
    // stores what it is given. The four ints also share a type, so their order needs care: amount,
    // level, before, after.
    CSResourceLog(std::string flowType, std::string itemType, std::string itemId, std::string currency, int amount,
                  int level, int valueBefore, int valueAfter, std::map<std::string, std::string> detail)
        : flowType(std::move(flowType)), itemType(std::move(itemType)), itemId(std::move(itemId)),
          currency(std::move(currency)), amount(amount), level(level), valueBefore(valueBefore),
          valueAfter(valueAfter), detail(std::move(detail)) {}

    static constexpr auto Fields() {
        using C = CSResourceLog;
        return std::tuple{Field("flowType", &C::flowType), Field("itemType", &C::itemType),
                          Field("itemId", &C::itemId), Field("currency", &C::currency), Field("amount", &C::amount),
                          Field("level", &C::level), Field("valueBefore", &C::valueBefore),
                          Field("valueAfter", &C::valueAfter), Field("detail", &C::detail), BSDK_CS_BASE_FIELDS(C)};
    }
};

class CSLoadGameLog final : public CSMessageOf<CSLoadGameLog> {
public:
    static constexpr std::string_view kEvent = "cs_load_game_log";
    static constexpr std::string_view kClassName = "CSLoadGameLog";

    // 64 bits wide, like the time arguments of the session message, and passed through without
    // conversion.
    std::int64_t timeLoadGame = 0;
    int level = 0;

    CSLoadGameLog() = default;
    CSLoadGameLog(std::int64_t timeLoadGame, int level) : timeLoadGame(timeLoadGame), level(level) {}

    static constexpr auto Fields() {
        using C = CSLoadGameLog;
        return std::tuple{Field("timeLoadGame", &C::timeLoadGame), Field("level", &C::level), BSDK_CS_BASE_FIELDS(C)};
    }
};

class CSSessionModeLog final : public CSMessageOf<CSSessionModeLog> {
public:
    static constexpr std::string_view kEvent = "cs_session_mode_log";
    static constexpr std::string_view kClassName = "CSSessionModeLog";

    std::string mode;
    std::int64_t startTime = 0;
    std::int64_t endTime = 0;
    // Supplied separately by the caller and not derived from startTime and endTime, so the three
    // values can disagree.
    int duration = 0;
    int maxPassedLevel = 0;

    CSSessionModeLog() = default;
    CSSessionModeLog(std::string mode, std::int64_t startTime, std::int64_t endTime, int duration, int maxPassedLevel)
        : mode(std::move(mode)), startTime(startTime), endTime(endTime), duration(duration),
          maxPassedLevel(maxPassedLevel) {}

    static constexpr auto Fields() {
        using C = CSSessionModeLog;
        return std::tuple{Field("mode", &C::mode), Field("startTime", &C::startTime), Field("endTime", &C::endTime),
                          Field("duration", &C::duration), Field("maxPassedLevel", &C::maxPassedLevel),
                          BSDK_CS_BASE_FIELDS(C)};
    }
};

// LogManager has no operation for this message, so a caller builds it and calls Send directly,
// choosing the importance itself.
class CSFCMReceivedLog final : public CSMessageOf<CSFCMReceivedLog> {
public:
    static constexpr std::string_view kEvent = "cs_fcm_received_log";
    static constexpr std::string_view kClassName = "CSFCMReceivedLog";

    std::string messageId;
    std::string buttonClicked;
    bool gameRunning = false;

    CSFCMReceivedLog() = default;
    CSFCMReceivedLog(std::string messageId, std::string buttonClicked, bool gameRunning)
        : messageId(std::move(messageId)), buttonClicked(std::move(buttonClicked)), gameRunning(gameRunning) {}

    static constexpr auto Fields() {
        using C = CSFCMReceivedLog;
        return std::tuple{Field("messageId", &C::messageId), Field("buttonClicked", &C::buttonClicked),
                          Field("gameRunning", &C::gameRunning), BSDK_CS_BASE_FIELDS(C)};
    }
};

// Has no data of its own: the event name says it all and clientTime is the one member on the wire.
// With no constructor declared, the implicit default one runs CSMessage's and stamps the time.
class CSForceClose final : public CSMessageOf<CSForceClose> {
public:
    static constexpr std::string_view kEvent = "cs_force_close";
    static constexpr std::string_view kClassName = "CSForceClose";
    static constexpr auto Fields() { return std::tuple{BSDK_CS_BASE_FIELDS(CSForceClose)}; }
};

class CSForceUpdateVersion final : public CSMessageOf<CSForceUpdateVersion> {
public:
    static constexpr std::string_view kEvent = "cs_force_update_version";
    static constexpr std::string_view kClassName = "CSForceUpdateVersion";
    // A tuple of one entry, so the shared JSON code handles this class like those with long lists.
    static constexpr auto Fields() { return std::tuple{BSDK_CS_BASE_FIELDS(CSForceUpdateVersion)}; }
};

// ---------------------------------------------------------------------------------------------
// Server to client

class SCInitSession final : public SCMessageOf<SCInitSession> {
public:
    static constexpr std::string_view kEvent = "sc_init_session";
    static constexpr std::string_view kClassName = "SCInitSession";

    // Starts at 0, while CSInitSession's starts at -1. OnData stores whatever value is here.
    int code = 0;

    // Stores the code, then starts the session (the important messages go out).
    void OnData() override;

    static constexpr auto Fields() {
        using C = SCInitSession;
        return std::tuple{Field("code", &C::code), BSDK_SC_BASE_FIELDS(C)};
    }
};

class SCClientConfig final : public SCMessageOf<SCClientConfig> {
public:
    static constexpr std::string_view kEvent = "sc_client_config";
    static constexpr std::string_view kClassName = "SCClientConfig";

    // False unless the server's message names them: a switch it leaves out is turned off.
    bool logAd = false;
    // These names are the JSON keys as well, through Fields(), and differ slightly from the
    // LogConfig switches they set: logAd sets LogAds and logInapp sets LogInApp.
    bool logLevel = false;
    bool logInapp = false;
    bool logResource = false;
    bool logTimeLoadGame = false;
    bool logSessionMode = false;
    // Copied to LogConfig with the others, though no LogManager operation is guarded by it.
    bool updateAccount = false;

    // Copies all seven switches at once, so each config message replaces the former state
    // completely and does not merge with it.
    void OnData() override;

    static constexpr auto Fields() {
        using C = SCClientConfig;
        return std::tuple{Field("logAd", &C::logAd),
                          Field("logLevel", &C::logLevel),
                          Field("logInapp", &C::logInapp),
                          Field("logResource", &C::logResource),
                          Field("logTimeLoadGame", &C::logTimeLoadGame),
                          Field("logSessionMode", &C::logSessionMode),
                          Field("updateAccount", &C::updateAccount),
                          BSDK_SC_BASE_FIELDS(C)};
    }
};

class SCRemoteConfig final : public SCMessageOf<SCRemoteConfig> {
public:
    static constexpr std::string_view kEvent = "sc_remote_config";
    static constexpr std::string_view kClassName = "SCRemoteConfig";

    // Absent unless the server's message carries it: then there is nothing to decode onto.
    std::optional<RemoteConfigData> remoteConfigData;
    // Raw JSON, because the keys are matched against the configuration when OnData decodes them,
    // not when the message is read. It starts as an empty object instead of null, so there is an
    // object to decode even if nothing fills it.
    nlohmann::json mapKeyValue = nlohmann::json::object();

    // Decodes mapKeyValue onto remoteConfigData and stores the result as the configuration.
    void OnData() override;

    static constexpr auto Fields() {
        using C = SCRemoteConfig;
        return std::tuple{Field("remoteConfigData", &C::remoteConfigData), Field("mapKeyValue", &C::mapKeyValue),
                          BSDK_SC_BASE_FIELDS(C)};
    }
};

class SCAdLog final : public SCMessageOf<SCAdLog> {
public:
    static constexpr std::string_view kEvent = "sc_ad_log";
    static constexpr std::string_view kClassName = "SCAdLog";
    // The one value this reply adds to the base fields. OnData is not overridden, so it is read
    // from the message but not compared with LogManager's current id.
    std::string sessionId;
    static constexpr auto Fields() {
        return std::tuple{Field("sessionId", &SCAdLog::sessionId), BSDK_SC_BASE_FIELDS(SCAdLog)};
    }
};

class SCUpdateAdLog final : public SCMessageOf<SCUpdateAdLog> {
public:
    static constexpr std::string_view kEvent = "sc_update_ad_log";
    static constexpr std::string_view kClassName = "SCUpdateAdLog";
    // The wire form is just the four base members: status, message, timeServer and
    // localTimeString.
    static constexpr auto Fields() { return std::tuple{BSDK_SC_BASE_FIELDS(SCUpdateAdLog)}; }
};

class SCLoadGameLog final : public SCMessageOf<SCLoadGameLog> {
public:
    static constexpr std::string_view kEvent = "sc_load_game_log";
    static constexpr std::string_view kClassName = "SCLoadGameLog";
    static constexpr auto Fields() { return std::tuple{BSDK_SC_BASE_FIELDS(SCLoadGameLog)}; }
};

class SCSessionModeLog final : public SCMessageOf<SCSessionModeLog> {
public:
    static constexpr std::string_view kEvent = "sc_session_mode_log";
    static constexpr std::string_view kClassName = "SCSessionModeLog";
    static constexpr auto Fields() { return std::tuple{BSDK_SC_BASE_FIELDS(SCSessionModeLog)}; }
};

class SCForceClose final : public SCMessageOf<SCForceClose> {
public:
    static constexpr std::string_view kEvent = "sc_force_close";
    static constexpr std::string_view kClassName = "SCForceClose";
    static constexpr auto Fields() { return std::tuple{BSDK_SC_BASE_FIELDS(SCForceClose)}; }
};

class SCForceUpdateVersion final : public SCMessageOf<SCForceUpdateVersion> {
public:
    static constexpr std::string_view kEvent = "sc_force_update_version";
    static constexpr std::string_view kClassName = "SCForceUpdateVersion";
    static constexpr auto Fields() { return std::tuple{BSDK_SC_BASE_FIELDS(SCForceUpdateVersion)}; }
};

#undef BSDK_CS_BASE_FIELDS
#undef BSDK_SC_BASE_FIELDS

// ---------------------------------------------------------------------------------------------

struct CoreEvents {
    // These constants repeat the kEvent texts as separate literals. Changing one does not change
    // the other, so both have to be edited together to stay equal.
    static constexpr std::string_view CS_INIT_SESSION = "cs_init_session";
    static constexpr std::string_view SC_INIT_SESSION = "sc_init_session";
    // This name and its response below have no message class in the type lists, and neither do the
    // two subscribe-topic names at the end. The reverse occurs too: "sc_remote_config" and
    // "cs_fcm_received_log" have classes but no constant here.
    static constexpr std::string_view CS_UPDATE_ACCOUNT = "cs_update_account";
    static constexpr std::string_view SC_UPDATE_ACCOUNT_RSP = "sc_update_account_rsp";
    static constexpr std::string_view SC_CLIENT_CONFIG = "sc_client_config";
    static constexpr std::string_view CS_LEVEL_LOG = "cs_level_log";
    static constexpr std::string_view CS_INAPP_LOG = "cs_inapp_log";
    static constexpr std::string_view CS_RESOURCE_LOG = "cs_resource_log";
    static constexpr std::string_view CS_AD_LOG = "cs_ad_log";
    static constexpr std::string_view SC_AD_LOG = "sc_ad_log";
    static constexpr std::string_view CS_SESSION_MODE_LOG = "cs_session_mode_log";
    static constexpr std::string_view SC_SESSION_MODE_LOG = "sc_session_mode_log";
    static constexpr std::string_view CS_UPDATE_AD_LOG = "cs_update_ad_log";
    static constexpr std::string_view SC_UPDATE_AD_LOG = "sc_update_ad_log";
    static constexpr std::string_view CS_LOAD_GAME_LOG = "cs_load_game_log";
    static constexpr std::string_view SC_LOAD_GAME_LOG = "sc_load_game_log";
    static constexpr std::string_view CS_FORCE_UPDATE_VERSION = "cs_force_update_version";
    static constexpr std::string_view SC_FORCE_UPDATE_VERSION = "sc_force_update_version";
    static constexpr std::string_view CS_FORCE_CLOSE = "cs_force_close";
    static constexpr std::string_view SC_FORCE_CLOSE = "sc_force_close";
    static constexpr std::string_view SC_SUBSCRIBE_TOPIC = "sc_subscribe_topic";
    static constexpr std::string_view CS_SUBSCRIBE_TOPIC_RSP = "cs_subscribe_topic_rsp";
};

// A plain record with neither a message base nor an event name. It follows the same Fields()
// convention as the messages.
struct ExtServerData {
    bool blacklist = false;
    bool whitelist = false;
    bool reset = false;
    static constexpr auto Fields() {
        return std::tuple{Field("blacklist", &ExtServerData::blacklist), Field("whitelist", &ExtServerData::whitelist),
                          Field("reset", &ExtServerData::reset)};
    }
};
struct ExtClientData {
    // std::tuple{} deduces the empty tuple type, so this describes a record without members.
    static constexpr auto Fields() { return std::tuple{}; }
};
struct ExtConfigData {
    static constexpr auto Fields() { return std::tuple{}; }
};
struct ExtEvents {
    static constexpr auto Fields() { return std::tuple{}; }
};

// ---------------------------------------------------------------------------------------------

template <class... T>
struct TypeList {
    // Calls the visitor once per type, left to right in list order, through a fold over the comma
    // operator. The type is passed as an explicit template argument, so a visitor looks like
    // `[&]<class T>() { ... }`; the `template` keyword is required because Visit is a dependent
    // type. A client class missing from ClientMessageTypes can still be built and sent, but
    // MakeClientMessage returns null for its name.
    template <class Visit>
    static void ForEach(Visit&& visit) {
        (visit.template operator()<T>(), ...);
    }
};

using ClientMessageTypes =
    TypeList<CSInitSession, CSLevelLog, CSAdLog, CSUpdateAdLog, CSInAppLog, CSResourceLog, CSLoadGameLog,
             CSSessionModeLog, CSFCMReceivedLog, CSForceClose, CSForceUpdateVersion>;
using ServerMessageTypes = TypeList<SCInitSession, SCClientConfig, SCRemoteConfig, SCAdLog, SCUpdateAdLog,
                                    SCLoadGameLog, SCSessionModeLog, SCForceClose, SCForceUpdateVersion>;

// A new, default-made client message of the named class, or nothing for an unknown name.
std::unique_ptr<CSMessage> MakeClientMessage(std::string_view className);

}  // namespace BrambleSDK
