#pragma once
// The headless backend: the whole game without a window, as fast as the CPU allows.
//
//   HeadlessPlatform    an engine::IPlatform over a virtual clock
//     Present           records the frame and moves the clock on by one frame length
//                       (plus seeded jitter when asked), feeding the same time to the audio
//     Queue / PressKey / ReleaseKey / TapKey / Pointer...   scripted input at virtual times;
//                       PollEvents hands out the events that are due, in time order
//     LastFrame()       a copy of the last presented DrawList (texts included)
//     LoadTexture       reads width and height from the PNG header; no pixels are decoded
//     SaveScreenshot    always false: there are no pixels
//
// The clock starts at 0 and only moves in Present (or AdvanceClock), so a frame's events and
// its time are exactly reproducible from the options and the script.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Platform.h"
#include "platform/headless/HeadlessAudio.h"

namespace platform::headless {

struct HeadlessOptions {
    double frameLength = 1.0 / 60.0;   // seconds of virtual time per presented frame
    double jitter = 0;                 // each frame is frameLength +- up to this much
    std::uint32_t seed = 1;            // for the jitter
    int screenWidth = 768;
    int screenHeight = 1366;
    // Seconds from a frame's start until it is seen, as a display with that delay would report
    // it (PresentationLead); 0, the default, shows each frame the moment it begins.
    double presentationLead = 0;
};

class HeadlessPlatform final : public engine::IPlatform {
public:
    // Owns a silent HeadlessAudio.
    explicit HeadlessPlatform(HeadlessOptions options = {});
    // Uses the caller's device; if it is a HeadlessAudio it is fed the virtual clock.
    HeadlessPlatform(engine::IAudioDevice& audio, HeadlessOptions options = {});
    ~HeadlessPlatform() override;

    std::string_view Name() const override { return "headless"; }
    double Now() const override { return now_; }
    void PollEvents(std::vector<engine::InputEvent>& out) override;
    int ScreenWidth() const override { return options_.screenWidth; }
    int ScreenHeight() const override { return options_.screenHeight; }
    void SetFramePacing(int targetFrameRate, bool vsync) override;
    void Present(const engine::DrawList& frame) override;
    engine::TextureHandle LoadTexture(const std::filesystem::path& png) override;
    engine::TextureInfo GetTextureInfo(engine::TextureHandle texture) const override;
    bool SaveScreenshot(const std::filesystem::path& png) override;
    engine::IAudioDevice& Audio() override { return *audio_; }
    double PresentationLead() const override { return options_.presentationLead; }

    // Scripted input. An event's `time` says when it becomes due.
    void Queue(const engine::InputEvent& event);
    void PressKey(engine::Key key, double time);
    void ReleaseKey(engine::Key key, double time);
    void PointerDown(engine::Vec2 position, double time, int pointer = 0);
    void PointerMove(engine::Vec2 position, double time, int pointer = 0);
    void PointerUp(engine::Vec2 position, double time, int pointer = 0);
    void QueueKind(engine::InputEvent::Kind kind, double time);   // Quit, AppPause, AppResume
    std::size_t PendingEventCount() const { return script_.size() - next_; }

    void SetScreenSize(int width, int height);
    void SetFrameLength(double seconds) { options_.frameLength = seconds; }
    void SetPresentationLead(double seconds) { options_.presentationLead = seconds; }
    void AdvanceClock(double seconds);

    // The record of what was presented.
    const engine::DrawList& LastFrame() const { return last_; }
    std::uint64_t PresentedFrames() const { return presented_; }
    int TargetFrameRate() const { return targetFrameRate_; }
    bool VSync() const { return vsync_; }

private:
    double NextFrameLength();

    HeadlessOptions options_;
    std::unique_ptr<HeadlessAudio> ownedAudio_;
    engine::IAudioDevice* audio_;
    HeadlessAudio* clockedAudio_;
    std::mt19937 random_;
    double now_ = 0;
    std::vector<engine::InputEvent> script_;   // sorted by time; [next_, end) not yet delivered
    std::size_t next_ = 0;
    engine::DrawList last_;
    // A deque, so that growing it in the middle of a frame moves none of the strings whose
    // text the frame's earlier commands already point at.
    std::deque<std::string> lastTexts_;
    std::uint64_t presented_ = 0;
    int targetFrameRate_ = -1;
    bool vsync_ = false;
    std::vector<engine::TextureInfo> textures_;   // index = handle id - 1
};

}  // namespace platform::headless
