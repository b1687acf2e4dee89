/*
 * Follows the highlighted row and plays a stretch of its music on a separate source, while the
 * menu music is paused. Update works out the row, and a change of row ends the old stretch and
 * lets Begin set up the next; on other frames LoopStretch handles the fade and the restart. The
 * practice bar's clicks instead edit the engine's shared Practice settings and rewrite their
 * labels from them.
 */
#include "menus/FreeplayPreview.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "gameplay/PlayServices.h"
#include "menus/MenuAudio.h"
#include "menus/MenuFocus.h"

namespace menus {

FreeplayPreview* FreeplayPreview::Find(engine::Engine& engine) {
    engine::GameObject* screen = engine.FindObject("Freeplay");
    return screen ? screen->GetComponent<FreeplayPreview>() : nullptr;
}

bool FreeplayPreview::Playing() const { return playing_ && source && source->isPlaying(); }

// Unlike End, this also sets stopped_, which makes Update return early, so a later change of
// highlight cannot start another stretch while the play loads.
void FreeplayPreview::Stop() {
    stopped_ = true;
    End();
}

void FreeplayPreview::OnDisable() { End(); }

void FreeplayPreview::End() {
    if (source) source->Stop();
    playing_ = false;
    if (txtPreview) txtPreview->text = "";
}

void FreeplayPreview::Update() {
    if (stopped_ || !order || !focus || !source) return;
    // The row of the button the focus has just moved to, or of one a pointer holds down (a
    // mouse or a finger highlights a row by pressing on it); none for the header's buttons.
    const engine::Button* focused = focus->Focused();
    const engine::Transform* highlighted = nullptr;
    bool changed = false;
    if (focused != lastFocused_) {
        lastFocused_ = focused;
        // A row is recognised by its transform being the direct parent of the focused button, so a
        // row's buttons must sit directly under it.
        highlighted = focused ? focused->transform().parent() : nullptr;
        changed = true;
    }
    // Runs after the focus check, so a pressed button wins over a focus that moved in the same
    // frame.
    for (const FreeplayOrder::Row& candidate : order->rows)
        for (const engine::Button* button : candidate.buttons)
            if (button && button->IsPressed()) {
                highlighted = candidate.row.Get();
                changed = true;
            }
    if (!changed) return LoopStretch();
    const FreeplayOrder::Row* row = nullptr;
    for (const FreeplayOrder::Row& candidate : order->rows)
        if (candidate.row && candidate.row.Get() == highlighted && candidate.preview) row = &candidate;
    const void* wanted = row ? row->row.Get() : nullptr;
    // Moving between two buttons of one row leaves wanted equal to row_, so the stretch plays on
    // without a restart.
    if (wanted != row_) {
        // A row whose music does not play is tried again only once the focus has left it.
        End();
        row_ = wanted;
        playing_ = row && Begin(row->preview());
        if (!playing_)
            if (auto* menu = MenuSoundMediator::Instance()) menu->PlayMenuSound();
        return;
    }
    LoopStretch();
}

void FreeplayPreview::LoopStretch() {
    if (!playing_) return;
    const double at = source->time();
    // The stretch starts over at its end (or the song's, if that comes first).
    if (!source->isPlaying() || at >= to_) {
        source->Stop();
        source->Play();
        ++laps_;
        return;
    }
    // The nearer end of the stretch sets the volume: 0.3 s after the start gives 0.3 / 0.6 = 0.5,
    // and from 0.6 s on the clamp holds it at 1 until the last 0.6 s.
    const double fade = std::clamp(std::min(at - from_, to_ - at) / kFadeSeconds, 0.0, 1.0);
    source->SetVolume(static_cast<float>(fade));
}

bool FreeplayPreview::Begin(const PreviewMusic& music) {
    engine::Resources& resources = engine().Extension<engine::Resources>();
    const engine::AudioClip clip = music.file.empty() ? resources.LoadAudioClip(music.clipResource) : resources.LoadAudioFile(music.file);
    // Written as a negated comparison so that a length that is not a number is refused along with
    // zero and negative ones.
    if (!clip || !(clip.length > 0)) {
        spdlog::info("freeplay: no preview for {}", music.file.empty() ? music.clipResource : music.file.string());
        return false;
    }
    const double length = clip.length;
    // A 180 s song with no given start plays from 60 to 75. A start of 200 in a 120 s song is
    // pulled back to 119, and a song shorter than a second starts at 0.
    from_ = music.startSeconds >= 0 ? std::min(music.startSeconds, std::max(length - 1, 0.0)) : length / 3;
    to_ = std::min(from_ + kStretchSeconds, length);
    laps_ = 0;
    source->clip = clip;
    source->loop = false;
    source->startAt = from_;
    source->rate = 1;
    // Starts silent; LoopStretch raises the volume on the following frames.
    source->SetVolume(0);
    source->Play();
    // The menu music is paused only once the source really plays, so a failure here does not leave
    // the screen silent.
    if (!source->isPlaying()) return false;
    if (auto* menu = MenuSoundMediator::Instance()) menu->PauseMenuSound();
    if (txtPreview) txtPreview->text = "\u266A Preview: " + music.title;
    return true;
}

void FreeplayPractice::OnPracticeClick() {
    gameplay::Practice& practice = gameplay::PracticeOf(engine());
    practice.active = !practice.active;
    practice.startMs = 0;   // a point given by `play --start` is not this list's
    ShowLabels();
}

void FreeplayPractice::OnRateClick() {
    gameplay::Practice& practice = gameplay::PracticeOf(engine());
    // Picks the first rate above the current one: 1.0 goes to 1.25, and 2.0 finds none and goes
    // back to 0.5. The small margin keeps a rate that differs only by rounding from being chosen
    // as the next one.
    const auto next = std::find_if(std::begin(kRates), std::end(kRates), [&](double r) { return r > practice.rate + 1e-9; });
    practice.rate = next == std::end(kRates) ? kRates[0] : *next;
    practice.active = true;
    ShowLabels();
}

void FreeplayPractice::OnFromClick() {
    gameplay::Practice& practice = gameplay::PracticeOf(engine());
    // The share is turned into whole tenths before stepping, so rounding errors do not add up: 0.3
    // becomes 3, then 4, then 0.4. From 0.9 the step reaches 10 and the start returns to 0.
    const int step = static_cast<int>(std::lround(practice.startShare * kStartSteps)) + 1;
    practice.startShare = step >= kStartSteps ? 0 : static_cast<double>(step) / kStartSteps;
    // Choosing a start point switches practice on as well, as choosing a rate does.
    practice.active = true;
    ShowLabels();
}

void FreeplayPractice::ShowLabels() {
    const gameplay::Practice& practice = gameplay::PracticeOf(engine());
    if (txtPractice) txtPractice->text = practice.active ? "Practice: On" : "Practice: Off";
    if (txtRate) txtRate->text = fmt::format("Rate {:.2f}x", practice.rate);
    if (txtFrom) txtFrom->text = fmt::format("From {:.0f}%", practice.startShare * 100);
}

}  // namespace menus
