/*
 * Produces one lasting identifier per data folder and hands it to a callback. RequestAsync asks
 * LoadOrCreate, which answers from memory, then from the file, and otherwise stores a new
 * identifier from MakeRandom. Nothing is cached until it has been read from disk or written there,
 * so a failed attempt is made again at the next request.
 */
#include "platform/services/AdvertisingId.h"

#include <array>
#include <cstdint>
#include <random>

#include <spdlog/spdlog.h>

#include "engine/DataFolder.h"

namespace platform::services {

AdvertisingId::AdvertisingId(std::filesystem::path dataFolder, Post post)
    : folder_(std::move(dataFolder)), post_(std::move(post)) {}

// Upper-case digits are refused; the version and variant digits are not checked.
bool AdvertisingId::IsWellFormed(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string AdvertisingId::MakeRandom() {
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // The mask keeps the random low bits: 0xab becomes 0x4b, so the third group starts with 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // the standard variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Four bytes give eight digits, so the first hyphen lands at index 8, where IsWellFormed
        // expects it; the others land at 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0f];
    }
    return text;
}

std::optional<std::string> AdvertisingId::LoadOrCreate() {
    if (cached_) return cached_;
    if (folder_.empty()) return std::nullopt;
    const auto file = folder_ / kFileName;
    if (auto stored = engine::ReadFile(file)) {
        while (!stored->empty() && (stored->back() == '\n' || stored->back() == '\r')) stored->pop_back();
        if (IsWellFormed(*stored)) return cached_ = *stored;
        spdlog::warn("advertising id file {} is damaged; making a new identifier", file.string());
    }
    if (!engine::DataFolder(folder_).Ensure()) return std::nullopt;
    const std::string made = MakeRandom();
    // An identifier that cannot be kept would change every run: none is better than that.
    if (!engine::WriteFileAtomically(file, made + "\n")) return std::nullopt;
    return cached_ = made;
}

bool AdvertisingId::RequestAsync(Callback callback) {
    const auto id = LoadOrCreate();
    if (!id) return false;
    if (!callback) return true;
    // The task owns copies of the callback and the identifier and no pointer to this object, so it
    // may outlive it.
    auto deliver = [callback = std::move(callback), id = *id] { callback(id, true, std::string()); };
    // Without a post function the callback runs before RequestAsync returns.
    if (post_) post_(std::move(deliver));
    else deliver();
    return true;
}

}  // namespace platform::services
