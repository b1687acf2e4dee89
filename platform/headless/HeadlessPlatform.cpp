/*
 * Stands in for a real platform by letting time move only when a frame is presented or the clock
 * is advanced by hand. Scripted input waits in one list sorted by time, and a poll hands out
 * whatever the clock has reached. Presenting copies the frame first and moves the clock last, so
 * input falling due within that step shows up at the next poll. Textures are kept only as sizes,
 * looked up by handle.
 */
#include "platform/headless/HeadlessPlatform.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/PngHeader.h"

namespace platform::headless {

HeadlessPlatform::HeadlessPlatform(HeadlessOptions options)
    : options_(options), ownedAudio_(std::make_unique<HeadlessAudio>()), audio_(ownedAudio_.get()),
      clockedAudio_(ownedAudio_.get()), random_(options.seed) {
    last_.commands.reserve(256);
}

// The caller keeps ownership, so the device must outlive this object. The cast gives null for any
// other kind of device, and then only the clock moves.
HeadlessPlatform::HeadlessPlatform(engine::IAudioDevice& audio, HeadlessOptions options)
    : options_(options), audio_(&audio), clockedAudio_(dynamic_cast<HeadlessAudio*>(&audio)), random_(options.seed) {
    last_.commands.reserve(256);
}

HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::PollEvents(std::vector<engine::InputEvent>& out) {
    while (next_ < script_.size() && script_[next_].time <= now_) out.push_back(script_[next_++]);
    // Delivered events stay in front of next_ until the whole script is used up, which spares
    // shifting the list at every poll.
    if (next_ == script_.size()) {
        script_.clear();
        next_ = 0;
    }
}

void HeadlessPlatform::Queue(const engine::InputEvent& event) {
    // Searching from next_ keeps a late event out of the delivered part, so it still goes out at
    // the next poll. Equal times keep their queueing order: with 1, 2, 2 pending, another 2 goes
    // last.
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

// Only recorded for the getters; virtual frame lengths don't depend on it.
void HeadlessPlatform::SetFramePacing(int targetFrameRate, bool vsync) {
    targetFrameRate_ = targetFrameRate;
    vsync_ = vsync;
}

void HeadlessPlatform::SetScreenSize(int width, int height) {
    options_.screenWidth = std::max(width, 1);
    options_.screenHeight = std::max(height, 1);
}

double HeadlessPlatform::NextFrameLength() {
    if (options_.jitter <= 0) return options_.frameLength;
    // With a frame of 0.016 and a jitter of 0.02 the sum can fall to -0.004; the floor then gives
    // 0.0008.
    std::uniform_real_distribution<double> spread(-options_.jitter, options_.jitter);
    // A frame never runs backwards or takes no time, however large the jitter.
    return std::max(options_.frameLength + spread(random_), options_.frameLength * 0.05);
}

void HeadlessPlatform::AdvanceClock(double seconds) {
    if (seconds <= 0) return;
    now_ += seconds;
    if (clockedAudio_) clockedAudio_->Advance(seconds);
}

void HeadlessPlatform::Present(const engine::DrawList& frame) {
    last_.viewHeight = frame.viewHeight;
    last_.clearColor = frame.clearColor;
    last_.commands.assign(frame.commands.begin(), frame.commands.end());
    // Texts are views into the caller's storage, valid only until we return: keep copies.
    std::size_t texts = 0;
    // Each non-empty text is copied into the next string slot and the command pointed at that
    // copy. Slots are reused by the next frame, so texts read from LastFrame() hold only until
    // then.
    for (engine::DrawCommand& c : last_.commands) {
        if (c.text.empty()) continue;
        if (texts == lastTexts_.size()) lastTexts_.emplace_back();
        lastTexts_[texts].assign(c.text);
        c.text = lastTexts_[texts];
        ++texts;
    }
    ++presented_;
    AdvanceClock(NextFrameLength());
}

engine::TextureHandle HeadlessPlatform::LoadTexture(const std::filesystem::path& png) {
    int width = 0, height = 0;
    std::string error;
    if (!platform::ReadPngSize(png, width, height, error)) {
        spdlog::error("Texture '{}' couldn't be loaded: {}", png.string(), error);
        return {};
    }
    textures_.push_back({width, height});
    // The size is already stored, so the first texture gets id 1 and sits at index 0.
    return {static_cast<std::uint32_t>(textures_.size())};
}

engine::TextureInfo HeadlessPlatform::GetTextureInfo(engine::TextureHandle texture) const {
    // Must come before the lookup, where an id of 0 would wrap around.
    if (!texture || texture.id > textures_.size()) return {};
    return textures_[texture.id - 1];
}

bool HeadlessPlatform::SaveScreenshot(const std::filesystem::path& png) {
    spdlog::warn("Screenshot '{}' not written: the headless backend draws no pixels", png.string());
    return false;
}

}  // namespace platform::headless
