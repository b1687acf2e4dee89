#pragma once
// The platform's native ad-network module: a class of the host platform with static string
// methods that describe the mediated ad networks (which are loaded, their ids, their
// configuration).
//
//   INativeAdNetworkModule        CallStaticString(class, method): makes a native object of
//                                 the class, calls the static method, disposes of the object;
//                                 throws std::runtime_error when any of that fails; nothing
//                                 (nullopt) when the method answered with no string
//   AbsentNativeAdNetworkModule   the desktop's: there is no such native class, every call
//                                 throws NativeModuleAbsent (a normal condition there, not
//                                 a failure of a module that exists)
//
// Main thread only.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::services {

class INativeAdNetworkModule {
public:
    virtual ~INativeAdNetworkModule() = default;
    virtual std::optional<std::string> CallStaticString(std::string_view className, std::string_view method) = 0;
};

class NativeModuleAbsent final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AbsentNativeAdNetworkModule final : public INativeAdNetworkModule {
public:
    std::optional<std::string> CallStaticString(std::string_view className, std::string_view) override {
        throw NativeModuleAbsent("native class " + std::string(className) + " is not available on this platform");
    }
};

}  // namespace platform::services
