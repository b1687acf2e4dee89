#pragma once
// The advertising identifier on desktop: a random identifier made once and kept in the data
// folder, so it stays the same across runs, as a phone's does until the player resets it.
//
//   AdvertisingId::RequestAsync   false when no identifier can be made (the caller then says
//                                 "UnSupported"); otherwise the callback runs later, through
//                                 the post function, with the identifier
//
// The identifier's text is 32 lower-case hexadecimal digits in groups of 8-4-4-4-12 (a random
// version-4 UUID), stored in the file "advertising_id" of the data folder. A file holding
// anything else is replaced by a fresh identifier.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::services {

class AdvertisingId {
public:
    using Post = std::function<void(std::function<void()>)>;
    // advertisingId, trackingEnabled, error (empty on success).
    using Callback = std::function<void(const std::string& advertisingId, bool trackingEnabled,
                                        const std::string& error)>;

    static constexpr std::string_view kFileName = "advertising_id";

    // `post` hands the callback to the thread that must run it (the game's main thread).
    AdvertisingId(std::filesystem::path dataFolder, Post post);

    bool RequestAsync(Callback callback);

    // The stored identifier, made and stored first when there is none; nothing when the data
    // folder cannot hold one.
    std::optional<std::string> LoadOrCreate();

    static bool IsWellFormed(std::string_view text);
    static std::string MakeRandom();

private:
    std::filesystem::path folder_;
    Post post_;
    std::optional<std::string> cached_;
};

}  // namespace platform::services
