#pragma once
// The desktop backend: one SDL window with its renderer, the speakers and the input devices.
//
//   SdlPlatformConfig   window size and title, renderer choice, font, audio device
//   SdlPlatform         engine::IPlatform over SDL2, SDL2_image, SDL2_ttf and SDL2_mixer
//
// Clock: Now() is the performance counter since start. On X11, key and mouse button events
// carry the X server's own stamp of the moment it took them from the device, read onto Now()'s
// clock through ServerClock.h, so a press is stamped when the key went down whatever the frame
// rate. Other events, and every event elsewhere, carry SDL's stamp in milliseconds of
// SDL_GetTicks: each event's age at poll (ticks now minus its stamp) is taken off Now(). In a
// browser page every key, mouse and touch event carries instead the browser's own timeStamp of
// the DOM event SDL made it from (the moment the browser took it from the device, which can be
// a frame or more before the page gets to handle it), read onto Now()'s clock by its age on
// performance.now(), the timeStamp's own clock. Times handed out never go backwards.
//
// Presentation: PresentationLead is the vertical sync's period where presents wait for it,
// else the smoothed time from a frame's poll to the end of its present.
//
// Pointers: 0 is the mouse (left button; moves are reported while it is held, like a finger),
// 1.. are touch fingers, numbered from 1 in the order they land, a lifted finger's number
// being reused. Mouse events that SDL synthesises from touches are dropped.
//
// Controllers: every game controller is opened when it is plugged in (also after start) and
// its buttons arrive as the engine's Pad keys; d-pad, face buttons, shoulders, triggers (past
// half way), sticks' clicks, Back and Start. On Linux, a button or d-pad press of a pad whose
// evdev node can be read carries the kernel's own time of it (KernelPresses.h); triggers,
// releases and pads read some other way (HIDAPI, no permission) carry SDL's stamp.
//
// Pictures: before the first frame, LoadTexture reads a PNG's size from its header and leaves
// the decoding to the picture's first draw, so the first frame waits only for what it shows;
// the pictures it did not show are decoded in the frames after it, one a frame. Later loads,
// and image files other than PNG, are decoded at once.
//
// Text commands: the text is laid out in the command's quad (size, pivot, transform) like a
// label in its box: vertically centred, horizontally by `align`; a zero size makes the quad a
// point to align on. The font size scales with the transform's vertical scale.
#include <memory>
#include <string>

#include "engine/Platform.h"
#include "platform/sdl/SdlAudio.h"

namespace platform::sdl {

struct SdlPlatformConfig {
    std::string title = "Arrowfall";
    int width = 540, height = 960;        // window size in screen points; portrait
    bool resizable = true;
    bool softwareRenderer = false;        // else accelerated, with the software one as fallback
    bool hidden = false;                  // no window on screen (drawing still works)
    bool hostPacesFrames = false;         // Present never waits: the host's loop paces (a browser's)
    std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::size_t textCacheEntries = 256;   // rendered labels kept; the least recently used go
    // Tests: a FIFO of the kernel's input records, stamped on CLOCK_MONOTONIC, read in place of
    // every game controller's own device node (KernelPresses.h). Empty: each pad's own node.
    std::string controllerNodeStandIn;
    SdlAudioConfig audio;
};

class SdlPlatform final : public engine::IPlatform {
public:
    // Null, with the reason logged, when SDL or the window cannot start (no display).
    static std::unique_ptr<SdlPlatform> Create(const SdlPlatformConfig& config = {});
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    std::string_view Name() const override { return "sdl"; }
    double Now() const override;
    void PollEvents(std::vector<engine::InputEvent>& out) override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    void SetFramePacing(int targetFrameRate, bool vsync) override;
    void Present(const engine::DrawList& frame) override;
    double PresentationLead() const override;
    // When the latest frame's present returned (Now()'s clock).
    double LastPresentedAt() const;
    // Whether presses carry the window system's own stamps (see "Clock" above).
    bool StampsFromWindowSystem() const;
    engine::TextureHandle LoadTexture(const std::filesystem::path& png) override;
    engine::TextureInfo GetTextureInfo(engine::TextureHandle texture) const override;
    bool SaveScreenshot(const std::filesystem::path& png) override;
    engine::IAudioDevice& Audio() override;
    // Full screen on the window's display, at the desktop's size (SdlWindow.cpp).
    void SetFullscreen(bool on) override;
    bool IsFullscreen() const override;
    void WindowSize(int& width, int& height) const override;
    std::size_t ControllerCount() const;   // game controllers open now

    // Resizes the window (screen points); the drawable size follows once SDL reports it.
    void SetWindowSize(int width, int height);
    SdlAudio& Speakers();
    std::string RendererName() const;
    bool VsyncActive() const;
    // Whether a loaded picture has been decoded yet (see "Pictures" above).
    bool TextureDecoded(engine::TextureHandle texture) const;
    std::size_t CachedTextCount() const;   // rendered labels currently held

    struct Impl;

private:
    SdlPlatform();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::sdl
