#include "gameplay/Autoplay.h"

#include <charconv>
#include <cmath>

#include "engine/Engine.h"
#include "gameplay/NoteItem.h"
#include "gameplay/PlaySceneMediator.h"

std::optional<AutoplayMode> AutoplayMode::Parse(std::string_view text) {
    AutoplayMode mode;
    if (text == "none") return mode;
    if (text == "perfect") {
        mode.kind = Kind::Perfect;
        return mode;
    }
    constexpr std::string_view kRandom = "random:";
    if (text.substr(0, kRandom.size()) == kRandom) {
        const std::string_view digits = text.substr(kRandom.size());
        if (digits.empty()) return std::nullopt;
        std::uint32_t seed = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
        if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
        mode.kind = Kind::Random;
        mode.seed = seed;
        return mode;
    }
    return std::nullopt;
}

std::string AutoplayMode::Name() const {
    switch (kind) {
        case Kind::None: return "none";
        case Kind::Perfect: return "perfect";
        case Kind::Random: return "random:" + std::to_string(seed);
    }
    return "none";
}

void Autoplay::Start() { random_.seed(mode.seed); }

void Autoplay::Plan(Lane& lane, const NoteItem& note) {
    lane.decided = &note;
    lane.decidedTime = note.time;
    lane.done = false;
    lane.skip = false;
    lane.pressAt = 0;
    if (mode.kind != AutoplayMode::Kind::Random) return;
    std::uniform_real_distribution<float> unit(0, 1);
    lane.skip = unit(random_) < kRandomSkipChance;
    lane.pressAt = (unit(random_) * 2 - 1) * kRandomReach;
    lane.holdFor = note.duration / 1000 * (0.3f + 0.9f * unit(random_));
}

bool Autoplay::WantsPress(int, const NoteItem& note, float signedDistance, float step) {
    if (mode.kind == AutoplayMode::Kind::Perfect) {
        if (note.status != Status::CAN_EAT) return false;
        // Now, or never nearer: the next Update sees the note `step` further down.
        return std::fabs(signedDistance) <= std::fabs(signedDistance - step);
    }
    return false;
}

void Autoplay::Update() {
    if (!play || mode.kind == AutoplayMode::Kind::None || !play->started || play->onSumup) return;
    PlaySceneMediator& p = *play;
    const float H = p.ScreenHeight();
    const float now = static_cast<float>(engine().time().time());
    const float dt = engine().time().deltaTime();
    const float step = p.song.GetSpeedOnMilisecond(H) * dt * 1000;

    // Presses first, then lifts, then holds: the order the keys are read in.
    for (int i = 0; i < 4; ++i) {
        Lane& lane = lanes_[static_cast<std::size_t>(i)];
        if (lane.holding || p.listNodeItem.size() <= static_cast<std::size_t>(i)) continue;
        const auto& notes = p.listNodeItem[static_cast<std::size_t>(i)];
        if (notes.empty()) continue;
        const NoteItem& note = *notes.front();
        if (lane.decided != &note || lane.decidedTime != note.time) Plan(lane, note);
        if (lane.done || lane.skip) continue;
        const float above = note.transform().localPosition.y + H - 160;
        bool press = false;
        if (mode.kind == AutoplayMode::Kind::Perfect) press = WantsPress(i, note, above, step);
        else press = above <= lane.pressAt;
        if (!press) continue;
        const bool canHit = note.status == Status::CAN_EAT;
        const bool isLong = note.type == NoteType::LONG;
        lane.done = true;
        p.OnButtonClick(i);
        if (canHit && isLong) {
            lane.holding = true;
            lane.heldFor = 0;
            lane.releaseAt = -1;
        } else {
            lane.releaseAt = now + kTapSeconds;
        }
    }
    for (int i = 0; i < 4; ++i) {
        Lane& lane = lanes_[static_cast<std::size_t>(i)];
        const bool tailPassed = lane.holding && !p.clicking[static_cast<std::size_t>(i)];
        const bool letGo = lane.holding && mode.kind == AutoplayMode::Kind::Random && lane.heldFor >= lane.holdFor;
        const bool tapOver = !lane.holding && lane.releaseAt >= 0 && now >= lane.releaseAt;
        if (tailPassed || letGo || tapOver) {
            p.OnCancelClickButton(i);
            lane.holding = false;
            lane.releaseAt = -1;
        }
    }
    for (int i = 0; i < 4; ++i) {
        Lane& lane = lanes_[static_cast<std::size_t>(i)];
        if (!lane.holding && lane.releaseAt < 0) continue;
        p.OnClicking(i);
        if (lane.holding) lane.heldFor += dt;
    }
}
