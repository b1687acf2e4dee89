#pragma once
// The seam between the engine and a backend (platform/headless, platform/sdl).
//
//   IPlatform       one per process: real clock, events, frame pacing, drawing, audio, files
//   InputEvent      one key or pointer event, stamped on the platform clock
//   DrawList        what the engine wants on screen this frame, in layout units
//   IAudioDevice    decoded clips and playing voices with a play position
//
// Layout units: the view is 768 units wide and `viewHeight` units tall, origin at its centre,
// y up. A backend maps that view onto its window (letterboxed) and maps pointer positions
// back into it. Nothing here knows about any game.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Input
enum class Key : std::uint16_t {
    None = 0,
    A, S, W, D,
    Left, Down, Up, Right,
    Space, Enter, Escape, Backspace, P,
    // The rest of a keyboard, so that any key can be bound to a lane.
    B, C, E, F, G, H, I, J, K, L, M, N, O, Q, R, T, U, V, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Semicolon, Apostrophe, Comma, Period, Slash, Backslash, LeftBracket, RightBracket, Minus, Equals, Grave, Tab,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Home, End, PageUp, PageDown, Insert, Delete,
    // A game controller's buttons, read as keys (the triggers press past half way).
    PadA, PadB, PadX, PadY, PadBack, PadStart, PadLeftStick, PadRightStick,
    PadLeftShoulder, PadRightShoulder, PadLeftTrigger, PadRightTrigger,
    PadUp, PadDown, PadLeft, PadRight,
    Count
};

struct InputEvent {
    enum class Kind : std::uint8_t {
        KeyDown, KeyUp,
        PointerDown, PointerMove, PointerUp,
        Quit,          // window closed or the process asked to stop
        AppPause,      // focus lost / minimised
        AppResume,
        Wheel,         // mouse wheel; `wheel` says how far
    };
    Kind kind = Kind::KeyDown;
    Key key = Key::None;     // key events
    int pointer = 0;         // pointer events: 0 mouse, 1.. touch fingers
    Vec2 position;           // pointer events, layout units
    double time = 0;         // seconds on IPlatform::Now()'s clock, when it happened
    float wheel = 0;         // wheel events: notches, positive away from the player (scroll up)
};

// ---------------------------------------------------------------------------------------------
// Drawing
struct TextureHandle {
    std::uint32_t id = 0;   // 0 = none
    constexpr explicit operator bool() const { return id != 0; }
    constexpr bool operator==(const TextureHandle&) const = default;
};

struct TextureInfo {
    int width = 0, height = 0;   // pixels
};

// A 2x3 affine transform in layout units: world = (m00*x + m01*y + tx, m10*x + m11*y + ty).
struct Affine2 {
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1, tx = 0, ty = 0;
    constexpr Vec2 Apply(Vec2 p) const { return {m00 * p.x + m01 * p.y + tx, m10 * p.x + m11 * p.y + ty}; }
};

enum class TextAlign : std::uint8_t { Left, Center, Right };

struct DrawCommand {
    enum class Kind : std::uint8_t { Sprite, Quad, Text };
    Kind kind = Kind::Sprite;
    // Sprite: a source rectangle of a texture (pixels, y down as in the image file).
    TextureHandle texture;
    float srcX = 0, srcY = 0, srcW = 0, srcH = 0;
    // The unit quad [-0.5,0.5]^2 is scaled by `size`, shifted by -pivot*size, then transformed.
    Vec2 size;
    Vec2 pivot;                 // (0,0) centre; (-0.5,-0.5) bottom left
    Affine2 transform;
    Color color;                // tint times alpha (canvas groups already folded in)
    bool clipped = false;       // sprite masks: only the part inside `clip` (layout units) shows
    Rect clip;
    // Text: UTF-8, valid until the backend's Present returns.
    std::string_view text;
    float fontSize = 32;        // layout units
    TextAlign align = TextAlign::Center;
    bool fitWidth = false;      // a line wider than `size.x` is drawn smaller to fit it
};

struct DrawList {
    float viewHeight = 1366;    // the view is 768 x viewHeight layout units
    Color clearColor{0, 0, 0, 1};
    std::vector<DrawCommand> commands;   // back to front
};

// ---------------------------------------------------------------------------------------------
// Audio
struct ClipHandle {
    std::uint32_t id = 0;
    constexpr explicit operator bool() const { return id != 0; }
    constexpr bool operator==(const ClipHandle&) const = default;
};

// A playing sound. The generation makes a handle to a finished or reused voice detectably stale.
struct VoiceHandle {
    std::uint32_t index = 0, generation = 0;   // generation 0 = none
    constexpr explicit operator bool() const { return generation != 0; }
    constexpr bool operator==(const VoiceHandle&) const = default;
};

class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    // Decodes a whole clip (Ogg Vorbis or WAV). An invalid handle and one logged error on failure.
    virtual ClipHandle LoadClip(const std::filesystem::path& file) = 0;
    virtual double ClipLength(ClipHandle clip) const = 0;   // seconds; 0 for an invalid clip
    // Frees what a clip holds (a voice still playing it stops); its handle then reads as an
    // invalid clip. A device that holds nothing per clip need not override it.
    virtual void UnloadClip(ClipHandle) {}
    virtual VoiceHandle Play(ClipHandle clip, bool loop, float volume) = 0;
    // A voice from `from` seconds into the clip, played `rate` times as fast (the pitch moves
    // with it); its Position reads seconds of the clip, which then pass `rate` times as fast as
    // the listener's. A device that can neither seek nor change the rate plays only (0, 1).
    virtual VoiceHandle PlayFrom(ClipHandle clip, bool loop, float volume, double from, double rate) {
        return from == 0 && rate == 1 ? Play(clip, loop, volume) : VoiceHandle{};
    }
    virtual void Stop(VoiceHandle voice) = 0;
    virtual void Pause(VoiceHandle voice) = 0;
    virtual void Resume(VoiceHandle voice) = 0;        // only resumes a paused voice
    virtual void SetVolume(VoiceHandle voice, float volume) = 0;
    virtual bool IsPlaying(VoiceHandle voice) const = 0;   // false once paused, stopped or ended
    virtual bool IsPaused(VoiceHandle voice) const = 0;
    // Seconds into the clip of what the listener is hearing now (device-accurate on a real
    // device, never a frame clock). A stale handle reads 0.
    virtual double Position(VoiceHandle voice) const = 0;
};

// ---------------------------------------------------------------------------------------------
class IPlatform {
public:
    virtual ~IPlatform() = default;
    virtual std::string_view Name() const = 0;            // "headless", "sdl"
    // Seconds since the platform started; the clock of frames and input events.
    virtual double Now() const = 0;
    // Appends every event since the last call, oldest first.
    virtual void PollEvents(std::vector<InputEvent>& out) = 0;
    // Screen size in pixels (the engine derives the layout height from it).
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual void SetFramePacing(int targetFrameRate, bool vsync) = 0;   // <= 0: unlimited
    // Draws the frame and waits as the pacing asks. The headless backend advances its
    // virtual clock here instead of waiting.
    virtual void Present(const DrawList& frame) = 0;
    // Seconds from a frame's start (its PollEvents) to the moment its picture is seen, as
    // measured over recent frames: how far ahead of the frame's start things are drawn for.
    // 0 where a frame is seen the moment it begins (the headless backend's virtual clock).
    virtual double PresentationLead() const { return 0; }
    virtual TextureHandle LoadTexture(const std::filesystem::path& png) = 0;
    virtual TextureInfo GetTextureInfo(TextureHandle texture) const = 0;
    // Writes the last presented frame as PNG; false (and a logged error) when it cannot.
    virtual bool SaveScreenshot(const std::filesystem::path& png) = 0;
    virtual IAudioDevice& Audio() = 0;

    // The window, where there is one. A backend without a window only keeps the flag, and its
    // window size is its screen.
    virtual void SetFullscreen(bool on) { fullscreen_ = on; }
    virtual bool IsFullscreen() const { return fullscreen_; }
    // The window's size in screen points when it is not full screen (what is worth keeping for
    // the next start).
    virtual void WindowSize(int& width, int& height) const {
        width = ScreenWidth();
        height = ScreenHeight();
    }

private:
    bool fullscreen_ = false;
};

}  // namespace engine
