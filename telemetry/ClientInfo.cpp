/*
 * Describes the machine through POSIX calls, environment variables and Linux system files.
 * FromSystem starts from the struct's defaults and overwrites a field only when its source
 * answers, with the more specific source applied last. A failed probe therefore costs one detail,
 * not the whole record. The language and time helpers keep no state and can be called on their
 * own.
 */
#include "telemetry/ClientInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <utility>

namespace BrambleSDK {

namespace {

// ISO 639-1 codes of the languages a phone offers, by English name.
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"af", "Afrikaans"}, {"ar", "Arabic"},     {"eu", "Basque"},    {"be", "Belarusian"}, {"bg", "Bulgarian"},
    {"ca", "Catalan"},   {"zh", "Chinese"},    {"cs", "Czech"},     {"da", "Danish"},     {"nl", "Dutch"},
    {"en", "English"},   {"et", "Estonian"},   {"fo", "Faroese"},   {"fi", "Finnish"},    {"fr", "French"},
    {"de", "German"},    {"el", "Greek"},      {"he", "Hebrew"},    {"hi", "Hindi"},      {"hu", "Hungarian"},
    {"is", "Icelandic"}, {"id", "Indonesian"}, {"it", "Italian"},   {"ja", "Japanese"},   {"ko", "Korean"},
    {"lv", "Latvian"},   {"lt", "Lithuanian"}, {"nb", "Norwegian"}, {"nn", "Norwegian"},  {"no", "Norwegian"},
    {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},    {"sr", "Serbian"},
    {"hr", "Croatian"}, {"bs", "Bosnian"}, {"sk", "Slovak"}, {"sl", "Slovenian"}, {"es", "Spanish"},
    {"sv", "Swedish"},   {"th", "Thai"},       {"tr", "Turkish"},   {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
};

// A file that is missing or unreadable gives an empty string, which FromSystem takes as "no
// answer".
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string OsReleaseName() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        // 12 is the length of PRETTY_NAME=, so PRETTY_NAME="Debian GNU/Linux" yields Debian
        // GNU/Linux once the quotes are off. The size test comes first because front() and back()
        // need a non-empty string.
        std::string value = line.substr(12);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

std::string LanguageName(std::string_view locale) {
    // "de_DE.UTF-8@euro" -> "de"; the C and POSIX locales speak English.
    const auto end = locale.find_first_of("_.@-");
    // With no separator, end is npos and the whole text is the code: "de" stays "de", while
    // "pt-BR" is cut to "pt".
    std::string code(locale.substr(0, end));
    // The cast to unsigned char matters because tolower is undefined for negative values.
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (code == "c" || code == "posix") return "English";
    for (const auto& [iso, name] : kLanguages) {
        if (iso == code) return std::string(name);
    }
    return "Unknown";
}

std::string SystemLanguageName() {
    // The first variable that is set and non-empty decides, even if its language turns out to be
    // unknown. With LC_ALL empty, LC_MESSAGES unset and LANG=fr_FR.UTF-8, the result is French.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return LanguageName(value);
    }
    return "Unknown";
}

int TimezoneHours() {
    const std::time_t now = std::time(nullptr);
    // The offset is taken for the present moment, so it moves with daylight saving time.
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff / 3600);  // truncates toward zero: -03:30 gives -3
}

std::string LocalDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> text{};
    // A four-digit year needs 19 characters plus the terminator, well within 32. If the text did
    // not fit, strftime would return 0 and the result would be empty.
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text.data(), length);
}

ClientInfo ClientInfo::FromSystem() {
    ClientInfo info;
    std::array<char, 256> host{};
    // Passing one byte less than the buffer keeps its last zero, so a truncated name is still
    // terminated.
    if (gethostname(host.data(), host.size() - 1) == 0) info.deviceName = host.data();
    utsname system{};
    if (uname(&system) == 0) {
        info.deviceOS = std::string(system.sysname) + " " + system.release;
        const std::string release = OsReleaseName();
        // Gives, for example, "Debian GNU/Linux (Linux 6.1.0)"; without a release name just the
        // part in parentheses remains.
        if (!release.empty()) info.deviceOS = release + " (" + info.deviceOS + ")";
        info.deviceModel = system.machine;
    }
    const std::string product = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    // The product name replaces the architecture from uname, such as x86_64, which stays where
    // this file is absent.
    if (!product.empty()) info.deviceModel = product;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) {
        // Widened before multiplying, since the byte count can exceed a 32-bit long: 2097152 pages
        // of 4096 bytes give 8192 megabytes. sysconf reports failure as -1, which the test above
        // turns into an untouched 0.
        info.systemMemorySize = static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
    }
    info.language = SystemLanguageName();
    return info;
}

}  // namespace BrambleSDK
