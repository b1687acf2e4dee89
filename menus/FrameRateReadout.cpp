/*
 * Averages real frame time over a window and writes the result to a label it creates itself. The
 * constructor registers the object as a late frame system and the destructor takes it out again;
 * in between, Step counts frames whether or not the option is on, so a figure may be ready when
 * the label first appears.
 */
#include "menus/FrameRateReadout.h"

#include <fmt/format.h>

#include "state/Options.h"

using namespace state;

namespace menus {

FrameRateReadout::FrameRateReadout(engine::Engine& engine) : engine_(engine) {
    engine.AddSystem(engine::FramePhase::Late, *this, 1'000'000);
}

FrameRateReadout::~FrameRateReadout() { engine_.RemoveSystem(*this); }

void FrameRateReadout::Step(engine::Engine& engine) {
    const bool show = OptionsOf(engine).settings().showFps;
    seconds_ += engine.time().unscaledDeltaTime();
    ++frames_;
    if (seconds_ >= kWindowSeconds) {
        // With 30 frames in 0.5 s this reads 60 fps and 16.7 ms. frames_ was raised just above, so
        // it is at least 1 here.
        shown_ = fmt::format("{:.0f} fps  {:.1f} ms", frames_ / seconds_, 1000 * seconds_ / frames_);
        seconds_ = 0;
        frames_ = 0;
    }
    if (show && !label_) {
        engine::GameObject& object = engine.CreateObject("FrameRate");
        engine.scenes().DontDestroyOnLoad(object);
        auto& text = object.AddComponent<engine::Text>();
        text.fontSize = 22;
        text.color = {1, 1, 0.4f, 1};
        text.alignment = engine::TextAlign::Left;
        text.size = {260, 30};
        text.sortingOrder = 1'000'000;
        label_ = text;
    }
    if (!label_) return;
    engine::Text& text = *label_;
    text.transform().localPosition = {-384 + 140, engine.ViewHeight() / 2 - 22, 0};
    if (text.gameObject().activeSelf() != show) text.gameObject().SetActive(show);
    if (show) text.text = shown_;
}

}  // namespace menus
