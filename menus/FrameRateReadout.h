#pragma once
// FrameRateReadout: the frame rate and frame time in the top left corner, on every screen,
// while the "showFps" option is on. An engine extension (made by the boot) that keeps one
// label of its own beyond every scene load; the figures are the mean over the last half
// second of real time, so they can be read.
#include "engine/Engine.h"
#include "engine/UI.h"

namespace menus {

class FrameRateReadout final : public engine::IEngineExtension, public engine::IFrameSystem {
public:
    static constexpr double kWindowSeconds = 0.5;

    explicit FrameRateReadout(engine::Engine& engine);
    ~FrameRateReadout() override;
    void Step(engine::Engine& engine) override;
    // What the label says (empty until the first half second has passed).
    const std::string& Shown() const { return shown_; }

private:
    engine::Engine& engine_;
    engine::Ref<engine::Text> label_;
    double seconds_ = 0;
    int frames_ = 0;
    std::string shown_;
};

}  // namespace menus
