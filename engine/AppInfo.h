#pragma once
// What the game may ask about the application it runs in.
//   version        the build's version string
//   platformName   the backend's name ("headless", "sdl")
//   dataFolder     where player data lives (set by the app at start-up)
//   isPaused       between an AppPause and the next AppResume event; every running behaviour
//                  hears OnApplicationPause(true/false) when it changes
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class AppInfo {
public:
    std::string version = "0.1.0";
    std::filesystem::path dataFolder;

    std::string_view platformName() const { return platformName_; }
    bool isPaused() const { return paused_; }

private:
    friend class Engine;
    std::string_view platformName_;
    bool paused_ = false;
};

}  // namespace engine
