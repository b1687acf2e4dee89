/*
 * Runs a game loop on a clock that moves by computed steps instead of real time. Scripted events
 * wait in a time-sorted list until PollEvents finds them due. Present copies the frame and then
 * advances the clock, and the audio with it, so input that becomes due during a step is seen by
 * the next poll. Textures are known only by their size.
 */
#include "platform/headless/HeadlessPlatform.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace headless {

// `width` and `height` are written only after every check has passed, so on failure the caller's
// values are unchanged.
bool ReadPngSize(const std::filesystem::path& png, int& width, int& height, std::string& error) {
    // Signature (8 bytes), then the first chunk, which must be IHDR: length 13 (4 bytes, big
    // endian), "IHDR", width and height (4 bytes each, big endian, 1 .. 2^31-1).
    constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::ifstream in(png, std::ios::binary);
    if (!in) {
        error = "the file cannot be opened";
        return false;
    }
    std::array<unsigned char, 24> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // The 24 bytes end exactly after the height, so everything needed is in this one read.
    if (in.gcount() < static_cast<std::streamsize>(head.size())) {
        error = "the file is too short to be a PNG";
        return false;
    }
    if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) {
        error = "the file is not a PNG";
        return false;
    }
    // Each byte is widened to 32 unsigned bits before the shift, since shifting a promoted int by
    // 24 could reach its sign bit. The bytes 00 00 03 00 give 768.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
               (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
    };
    if (be32(8) != 13 || head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') {
        error = "the PNG does not begin with an IHDR chunk";
        return false;
    }
    const std::uint32_t w = be32(16), h = be32(20);
    // The upper bound also ensures that both values fit the int results.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) {
        error = "the PNG's size is out of range";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// The two raw pointers are taken from `ownedAudio_`, so that member must stay declared before
// them: members are initialised in order of declaration.
HeadlessPlatform::HeadlessPlatform(HeadlessOptions options)
    : options_(options), ownedAudio_(std::make_unique<HeadlessAudio>()), audio_(ownedAudio_.get()),
      clockedAudio_(ownedAudio_.get()), random_(options.seed) {
    last_.commands.reserve(256);
}

// The device stays the caller's and must outlive the platform. For any other kind of device the
// cast gives null, and AdvanceClock then moves only the platform's own time.
HeadlessPlatform::HeadlessPlatform(engine::IAudioDevice& audio, HeadlessOptions options)
    : options_(options), audio_(&audio), clockedAudio_(dynamic_cast<HeadlessAudio*>(&audio)), random_(options.seed) {
    last_.commands.reserve(256);
}

HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::PollEvents(std::vector<engine::InputEvent>& out) {
    while (next_ < script_.size() && script_[next_].time <= now_) out.push_back(script_[next_++]);
    // Delivered events stay in front of `next_` until the whole script has been handed out, and
    // are then dropped together.
    if (next_ == script_.size()) {
        script_.clear();
        next_ = 0;
    }
}

// The search starts at `next_`, so an event queued with a time already past still lands among the
// pending ones and goes out at the next poll. Using the upper bound keeps events of equal time in
// the order they were queued, so a press and release at 2.0 stay in that order.
void HeadlessPlatform::Queue(const engine::InputEvent& event) {
    auto at = std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(next_), script_.end(), event.time,
                               [](double t, const engine::InputEvent& e) { return t < e.time; });
    script_.insert(at, event);
}

namespace {
engine::InputEvent MakeEvent(engine::InputEvent::Kind kind, double time) {
    engine::InputEvent e;
    e.kind = kind;
    e.time = time;
    return e;
}
engine::InputEvent KeyEvent(engine::InputEvent::Kind kind, engine::Key key, double time) {
    engine::InputEvent e = MakeEvent(kind, time);
    e.key = key;
    return e;
}
engine::InputEvent PointerEvent(engine::InputEvent::Kind kind, engine::Vec2 position, double time, int pointer) {
    engine::InputEvent e = MakeEvent(kind, time);
    e.position = position;
    e.pointer = pointer;
    return e;
}
}  // namespace

// Queues the press alone; the key's release has to be queued separately.
void HeadlessPlatform::PressKey(engine::Key key, double time) {
    Queue(KeyEvent(engine::InputEvent::Kind::KeyDown, key, time));
}

void HeadlessPlatform::ReleaseKey(engine::Key key, double time) {
    Queue(KeyEvent(engine::InputEvent::Kind::KeyUp, key, time));
}

void HeadlessPlatform::PointerDown(engine::Vec2 position, double time, int pointer) {
    Queue(PointerEvent(engine::InputEvent::Kind::PointerDown, position, time, pointer));
}

void HeadlessPlatform::PointerMove(engine::Vec2 position, double time, int pointer) {
    Queue(PointerEvent(engine::InputEvent::Kind::PointerMove, position, time, pointer));
}

void HeadlessPlatform::PointerUp(engine::Vec2 position, double time, int pointer) {
    Queue(PointerEvent(engine::InputEvent::Kind::PointerUp, position, time, pointer));
}

void HeadlessPlatform::QueueKind(engine::InputEvent::Kind kind, double time) {
    Queue(MakeEvent(kind, time));
}

// The values are only recorded for the getters. The virtual frame length comes from the options
// and doesn't follow the target rate.
void HeadlessPlatform::SetFramePacing(int targetFrameRate, bool vsync) {
    targetFrameRate_ = targetFrameRate;
    vsync_ = vsync;
}

void HeadlessPlatform::SetScreenSize(int width, int height) {
    options_.screenWidth = std::max(width, 1);
    options_.screenHeight = std::max(height, 1);
}

// Without jitter the generator isn't touched and the length is exact. With it, the draws come from
// the seeded member, so the same seed and calls repeat the same lengths. A length of 0.016 with
// jitter 0.02 could draw -0.004, which is raised to 0.0008.
double HeadlessPlatform::NextFrameLength() {
    if (options_.jitter <= 0) return options_.frameLength;
    std::uniform_real_distribution<double> spread(-options_.jitter, options_.jitter);
    // A frame never runs backwards or takes no time, however large the jitter.
    return std::max(options_.frameLength + spread(random_), options_.frameLength * 0.05);
}

// Also usable on its own to let time pass without a frame, in which case the frame count stays
// put. The clock can't be turned back.
void HeadlessPlatform::AdvanceClock(double seconds) {
    if (seconds <= 0) return;
    now_ += seconds;
    if (clockedAudio_) clockedAudio_->Advance(seconds);
}

void HeadlessPlatform::Present(const engine::DrawList& frame) {
    last_.viewHeight = frame.viewHeight;
    last_.clearColor = frame.clearColor;
    // Assigning into the kept vector reuses its storage from frame to frame.
    last_.commands.assign(frame.commands.begin(), frame.commands.end());
    // Texts are views into the caller's storage, valid only until we return: keep copies.
    std::size_t texts = 0;
    for (engine::DrawCommand& c : last_.commands) {
        if (c.text.empty()) continue;
        if (texts == lastTexts_.size()) lastTexts_.emplace_back();
        lastTexts_[texts].assign(c.text);
        c.text = lastTexts_[texts];
        ++texts;
    }
    ++presented_;
    // Comes last, so the recorded frame belongs to the time before the step. At 60 frames per
    // second the first Present moves the clock from 0 to about 0.0167, and an event set for 0.01
    // is delivered by the poll after it.
    AdvanceClock(NextFrameLength());
}

engine::TextureHandle HeadlessPlatform::LoadTexture(const std::filesystem::path& png) {
    int width = 0, height = 0;
    std::string error;
    if (!ReadPngSize(png, width, height, error)) {
        spdlog::error("Texture '{}' couldn't be loaded: {}", png.string(), error);
        return {};
    }
    // The size is taken after the push, so the first texture gets id 1 and a failed load uses up
    // no id.
    textures_.push_back({width, height});
    return {static_cast<std::uint32_t>(textures_.size())};
}

// An empty or unknown handle gives a default TextureInfo instead of reading outside the list.
engine::TextureInfo HeadlessPlatform::GetTextureInfo(engine::TextureHandle texture) const {
    if (!texture || texture.id > textures_.size()) return {};
    return textures_[texture.id - 1];
}

bool HeadlessPlatform::SaveScreenshot(const std::filesystem::path& png) {
    spdlog::warn("Screenshot '{}' not written: the headless backend draws no pixels", png.string());
    return false;
}

}  // namespace headless
