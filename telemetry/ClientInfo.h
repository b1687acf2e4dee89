#pragma once
// What the telemetry client tells the server about the application and the device: the
// handshake query (version, time zone, language) and the fields of "cs_init_session" (all but
// the screen size, which is read afresh for every message: NetManager::Host::screenSize).
//
//   ClientInfo::FromSystem   read from this machine: host name, OS, model, memory, locale
//   LanguageName             the English name of a locale's language ("de_DE.UTF-8" -> German)
//   SystemLanguageName       the same for the process's locale (LC_ALL, LC_MESSAGES, LANG)
//   TimezoneHours            the whole hours of the current offset from UTC (+05:30 -> 5)
//   LocalDateTime            the local date and time as the log lines show it
#include <string>
#include <string_view>

namespace BrambleSDK {

struct ClientInfo {
    std::string appVersion = "0.1.0";
    std::string packageId = "arrowfall";
    std::string deviceName;
    std::string deviceOS;
    std::string deviceModel;
    int systemMemorySize = 0;  // megabytes
    std::string language = "Unknown";

    static ClientInfo FromSystem();
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

std::string LanguageName(std::string_view locale);
std::string SystemLanguageName();
int TimezoneHours();
std::string LocalDateTime();

}  // namespace BrambleSDK
