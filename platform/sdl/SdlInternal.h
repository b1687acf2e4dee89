#pragma once
// The insides of SdlPlatform, shared by its source files and nobody else.
#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sdl/KernelPresses.h"
#include "platform/sdl/Letterbox.h"
#include "platform/sdl/LruCache.h"
#include "platform/sdl/SdlPlatform.h"
#include "platform/sdl/ServerClock.h"

namespace platform::sdl {

// Room every cached label's text has from the start: a score line fits, so a new one takes
// the place of the oldest without allocating.
inline constexpr std::size_t kTextKeyReserve = 128;

struct TextKey {
    std::string text;
    int pixelSize = 0;
    engine::TextAlign align = engine::TextAlign::Center;   // lines of a multi-line label
    bool operator==(const TextKey&) const = default;
};

struct TextKeyHash {
    std::size_t operator()(const TextKey& key) const {
        return std::hash<std::string>{}(key.text) ^ (static_cast<std::size_t>(key.pixelSize) * 0x9e3779b97f4a7c15ull) ^
               static_cast<std::size_t>(key.align);
    }
};

// White text; the command's colour is applied with colour and alpha modulation, so a label
// that fades or changes colour reuses one texture.
struct TextTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
};

// A loaded picture: its texture once decoded; until then the file it will be decoded from.
struct Picture {
    SDL_Texture* texture = nullptr;
    std::string file;
    bool undecodable = false;   // decoding failed (logged once); it draws nothing
};

// Which pointer number each finger holds.
class FingerSlots {
public:
    int Press(SDL_FingerID finger);    // a new number, lowest free from 1
    int Find(SDL_FingerID finger) const;   // 0 when unknown
    int Lift(SDL_FingerID finger);     // its number, now free; 0 when unknown

private:
    std::vector<std::pair<SDL_FingerID, int>> held_;
};

// The game controllers plugged in, opened as they arrive and closed as they leave
// (SdlControllers.cpp). Their buttons become the engine's Pad keys; a trigger is a button that
// goes down past half way and up again below a quarter. A pad whose evdev node can be read has
// its button presses stamped by the kernel (KernelPresses.h).
class Controllers {
public:
    // The controller subsystem; false (logged) when it cannot start. `now` reads the platform
    // clock; `nodeStandIn`, when not empty, is read in place of every pad's own node (tests).
    bool Start(std::function<double()> now, std::string nodeStandIn);
    void Stop();    // closes every controller, then the subsystem
    // Controller events into engine events; false when `event` is not a controller's.
    bool Translate(const SDL_Event& event, double time, std::vector<engine::InputEvent>& out);
    std::size_t OpenCount() const { return open_.size(); }
    // Reads what every pad's node has; called just after SDL has pumped, so it has every press
    // SDL has read.
    void ReadNodes();
    // The kernel's time of a controller button-down, when its pad's node had the press.
    std::optional<double> PressTime(const SDL_Event& event);
    void EndPoll(double now) { pending_.Expire(now); }

private:
    struct Open {
        SDL_JoystickID id = -1;
        SDL_GameController* controller = nullptr;
        bool triggerHeld[2] = {false, false};
        std::unique_ptr<EvdevNode> node;
        // The kernel press each SDL button stands for, where its binding leads to one.
        std::array<std::optional<std::uint32_t>, SDL_CONTROLLER_BUTTON_MAX> pressOf{};
    };
    Open* Find(SDL_JoystickID id);
    void OpenNode(Open& pad);
    void ReadNode(Open& pad);
    std::vector<Open> open_;
    PendingPresses pending_;
    std::function<double()> now_;
    std::string nodeStandIn_;
    bool started_ = false;
};

struct SdlPlatform::Impl {
    SdlPlatformConfig config;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    TTF_Font* font = nullptr;
    int fontPixelSize = 0;
    bool sdlStarted = false, imageStarted = false, ttfStarted = false;
    // The software renderer filters a scaled, blended copy through a temporary surface, which
    // costs it about a third of a busy frame; there, sharp scaling is the better trade.
    SDL_ScaleMode textureScaleMode = SDL_ScaleModeLinear;
    std::unique_ptr<SdlAudio> audio;

    // Clock and pacing.
    static constexpr double kCoarseSleepMargin = 0.002;    // seconds left to short sleeps
    static constexpr double kFinalWaitSlack = 0.0001;      // close enough to the deadline
    static constexpr int kDisplayPacingCheckFrames = 20;   // frames watched before vsync is trusted
    std::uint64_t startCounter = 0;
    double counterFrequency = 1;
    int targetFrameRate = 0;
    bool vsyncWanted = false, vsyncActive = false;
    double nextFrameTime = 0;
    bool displayPacingChecked = false;
    double lastPresentEnd = 0, pacingIntervals = 0;
    int pacingFrames = 0;
    // From a frame's poll to its picture on screen (SdlPlatform::PresentationLead).
    static constexpr double kLeadSmoothing = 0.1;   // share of each new frame's measure
    double frameStart = -1, presentedAt = 0, presentationLead = 0;
    bool haveLead = false;

    // Pictures: handle id - 1 indexes `pictures` and `textureInfo`. Until the first frame is
    // out, a PNG is only opened for its size; it is decoded when first drawn, and the ones the
    // first frame did not show are decoded one a frame after it, so that the start waits only
    // for what it shows and no later screen meets a picture still to decode. Pictures loaded
    // once frames are under way are decoded at once, as their screen is being built.
    std::vector<Picture> pictures;
    std::vector<engine::TextureInfo> textureInfo;
    std::unordered_map<std::string, engine::TextureHandle> texturesByPath;
    std::size_t picturesWaiting = 0;   // neither decoded nor found undecodable
    std::size_t nextWaiting = 0;       // no picture before this index is waiting
    std::unique_ptr<LruCache<TextKey, TextTexture, TextKeyHash>> textCache;
    TextKey textLookup;   // the key being looked up, in storage reused from label to label

    // The last presented frame, with its own copy of every text, for screenshots. The copies
    // are reused frame to frame (a deque never moves what it holds, so views stay good).
    static constexpr std::size_t kDrawCommandsReserved = 1024;   // a busy play draws a few hundred
    engine::DrawList lastFrame;
    std::deque<std::string> lastFrameTexts;
    bool havePresented = false;

    // Input. The X server's stamp of the key or button event SDL hands on next, when the
    // window system is X11 and its clock is known (ServerClock.h).
    ServerClock serverClock;
    std::optional<std::uint32_t> pendingServerStamp;
    // In a browser: the DOM event's timeStamp (performance.now() milliseconds) of each input
    // event SDL queued, in the order it queued them, with the event's type and tick stamp to
    // pair them again at poll.
    struct PageStamp {
        Uint32 type = 0, ticks = 0;
        double pageMs = 0;
    };
    std::deque<PageStamp> pageStamps;
    FingerSlots fingers;
    double lastEventTime = 0;
    bool appPaused = false;
    bool mouseHeld = false;
    Controllers controllers;
    // Full screen (SdlWindow.cpp): the desktop's size, the windowed size kept for the way back.
    bool fullscreen = false;
    int windowedWidth = 0, windowedHeight = 0;

    double Now() const;
    Letterbox CurrentLetterbox() const;
    void OutputSize(int& width, int& height) const;

    void Render(const engine::DrawList& frame);          // SdlDraw.cpp
    const TextTexture* Text(std::string_view text, int pixelSize, engine::TextAlign align);   // SdlDraw.cpp
    void Translate(const SDL_Event& event, double time, std::vector<engine::InputEvent>& out);   // SdlInput.cpp
    // The picture's texture, decoded now if it has not been yet; null if it cannot be.
    SDL_Texture* Decoded(engine::TextureHandle texture);
    void Decode(Picture& picture);
    void DecodeOneWaiting();   // the oldest waiting picture, if any
    void WaitForNextFrame();
    void MeasurePresentation(double shown);
    double EventTime(const SDL_Event& event, Uint32 ticksNow, double now);
    std::optional<double> PageStampTime(const SDL_Event& event);
    bool CheckDisplayPacing(double now, double period);
};

// Lowers an engine colour channel (0..1) to a byte.
inline Uint8 ToByte(float value) {
    const float clamped = value < 0 ? 0 : (value > 1 ? 1 : value);
    return static_cast<Uint8>(clamped * 255.0f + 0.5f);
}

}  // namespace platform::sdl
