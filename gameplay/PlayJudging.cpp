// The play controller's judging: a lane's press, hold and lift from the keys (read every
// frame), the on-screen controls or an autoplay source; the grade of a press by its distance
// from the hit line (gameplay/Judging.h), what each grade does to the score, the combo, the
// health bar and the coins, a long note judged by the share of its duration held, misses and
// the opponent's notes, and each judged press's timing for the result screens.
#include "gameplay/PlaySceneMediator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/Physics.h"
#include "engine/Pool.h"
#include "engine/SongClock.h"
#include "engine/UI.h"
#include "gameplay/CharacterMediator.h"
#include "gameplay/EatEffect.h"
#include "gameplay/HitboxMediator.h"
#include "gameplay/Judging.h"
#include "gameplay/NoteItem.h"
#include "gameplay/PlayServices.h"
#include "state/GameConfig.h"
#include "state/Options.h"
#include "state/Utils.h"

namespace gameplay {

using namespace state;

namespace {

constexpr float kResetSeconds = 0.5f;

// Whether any key or button bound to the lane reads so (GetKeyDown, GetKeyUp or GetKey).
template <class Read> bool AnyBound(const LaneBindings& bindings, int lane, Read read) {
    for (engine::Key key : bindings.slots[static_cast<std::size_t>(lane)])
        if (key != engine::Key::None && read(key)) return true;
    return false;
}

// One row of a judgement table: what a hit of that quality does.
struct Outcome {
    int score;            // added; kLoseScore for the score loss
    int combo;            // +1, 0 unchanged, kResetCombo
    float health;
    int reward;           // besides the coins per note
};
constexpr int kLoseScore = -1;
constexpr int kResetCombo = -1;
// Short notes by grade; long notes by the share of their duration held (same four rows).
constexpr Outcome kOutcomes[4] = {
    {350, 1, 0.2f, 10},
    {200, 0, 0.1f, 5},
    {0, 0, -0.02f, 0},
    {kLoseScore, kResetCombo, -0.05f, 0},
};

void AppendNumber(std::string& out, int value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void Remove(std::vector<NoteItem*>& lane, NoteItem* note) {
    const auto found = std::find(lane.begin(), lane.end(), note);
    if (found != lane.end()) lane.erase(found);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Input

void PlaySceneMediator::Update() {
    StartDue();
    // A replay played back takes its presses from the replay alone (ReplayPlayer).
    if (playback_) return;
    const engine::Input& input = engine().input();
    if (JudgedAtPress()) ReadKeys();
    else ReadKeysByFrame();
    // Testers' shortcut, off for players: Space ends the song as it stands.
    if (input.GetKeyUp(engine::Key::Space) && OptionsOf(engine()).settings().debugKeys) OnStopGame();
}

// Every key event of the frame in order, at its own time: a lane is pressed when the first of
// the keys and buttons bound to it goes down and let go when the last comes up, so a tap inside
// one frame is a press and a lift, and two taps are two of each.
void PlaySceneMediator::ReadKeys() {
    const engine::Input& input = engine().input();
    const LaneBindings& bindings = OptionsOf(engine()).bindings();
    for (const engine::InputEvent& event : input.Events()) {
        const bool down = event.kind == engine::InputEvent::Kind::KeyDown;
        if ((!down && event.kind != engine::InputEvent::Kind::KeyUp) || event.key == engine::Key::None) continue;
        for (int lane = 0; lane < 4; ++lane) {
            const auto& slots = bindings.slots[static_cast<std::size_t>(lane)];
            unsigned bit = 0;
            for (std::size_t slot = 0; slot < slots.size(); ++slot)
                if (slots[slot] == event.key) bit |= 1u << slot;
            unsigned& held = laneKeysDown_[static_cast<std::size_t>(lane)];
            if (bit == 0 || down == ((held & bit) != 0)) continue;   // not this lane's, or a repeat
            const bool wasHeld = held != 0;
            held ^= bit;
            if (down && !wasHeld) OnButtonClickAt(lane, event.time);
            if (!down && held == 0) OnCancelClickButtonAt(lane, event.time);
        }
    }
    for (int lane = 0; lane < 4; ++lane) {
        unsigned& held = laneKeysDown_[static_cast<std::size_t>(lane)];
        if (held != 0 && !AnyBound(bindings, lane, [&](engine::Key k) { return input.GetKey(k); })) {
            // Let go with no event of its own (focus lost).
            double liftedAt = -1;
            for (engine::Key key : bindings.slots[static_cast<std::size_t>(lane)])
                if (key != engine::Key::None) liftedAt = std::max(liftedAt, input.KeyUpTime(key));
            held = 0;
            OnCancelClickButtonAt(lane, liftedAt);
        }
        if (held != 0) OnClicking(lane);
    }
}

// The literal rule: the frame's presses, then its lifts, then its holds, each lane once.
void PlaySceneMediator::ReadKeysByFrame() {
    const engine::Input& input = engine().input();
    // The player's bindings: two keys and the controller's buttons per lane (state/Options.h).
    const LaneBindings& bindings = OptionsOf(engine()).bindings();
    for (int lane = 0; lane < 4; ++lane)
        if (AnyBound(bindings, lane, [&](engine::Key k) { return input.GetKeyDown(k); })) OnButtonClick(lane);
    for (int lane = 0; lane < 4; ++lane)
        if (AnyBound(bindings, lane, [&](engine::Key k) { return input.GetKeyUp(k); })) OnCancelClickButton(lane);
    for (int lane = 0; lane < 4; ++lane)
        if (AnyBound(bindings, lane, [&](engine::Key k) { return input.GetKey(k); })) OnClicking(lane);
}

bool PlaySceneMediator::JudgedAtPress() const {
    if (playback_) return playback_->judging.judgeAtPress;
    return gameplay::JudgeRuleOf(engine()).judgeAt == gameplay::JudgeAt::Press;
}

float PlaySceneMediator::JudgedDistance(const NoteItem& note) const {
    return std::fabs(note.transform().localPosition.y + screenHeight_ - gameplay::kHitLine);
}

float PlaySceneMediator::JudgedDistance(const NoteItem& note, double ms) const {
    return std::fabs(note.HeightAt(ms) + screenHeight_ - gameplay::kHitLine);
}

bool PlaySceneMediator::CanHit(const NoteItem& note, int lane, double ms) const {
    const engine::Collider2D* area = listActivator[static_cast<std::size_t>(lane)].Get();
    if (!JudgedAtPress() || !area) return note.status == Status::CAN_EAT;
    return note.status != Status::EATING && note.OverlapsAt(*area, ms);
}

int PlaySceneMediator::Grade(float d) { return gameplay::GradeOf(d); }

void PlaySceneMediator::OnButtonClick(int direct) { Press(direct, engine().Extension<engine::SongClock>().Now()); }

void PlaySceneMediator::OnButtonClickAt(int direct, double eventTime) {
    Press(direct, engine().Extension<engine::SongClock>().At(eventTime));
}

void PlaySceneMediator::OnCancelClickButton(int direct) { Lift(direct, engine().Extension<engine::SongClock>().Now()); }

void PlaySceneMediator::OnCancelClickButtonAt(int direct, double eventTime) {
    Lift(direct, engine().Extension<engine::SongClock>().At(eventTime));
}

void PlaySceneMediator::Press(int direct, double ms) {
    // A press stamped before the music started is one that came before the play did; one after
    // the stop belongs to the screen that follows (a lane key moving the result's focus).
    if (!started || result.stopped || (JudgedAtPress() && ms < musicStartMs_)) return;
    if (!playback_) inputs_.push_back({direct, true, ms, engine().Extension<engine::SongClock>().Now()});
    StopCoroutine(resetMyAniCoroutine);
    const auto lane = static_cast<std::size_t>(direct);
    if (listHitbox[lane]) listHitbox[lane]->OnClick();
    std::vector<NoteItem*>& notes = listNodeItem[lane];
    if (!notes.empty() && CanHit(*notes.front(), direct, ms)) {
        NoteItem* note = notes.front();
        GameConfig::CurrentReward = Utils::AddCoins(GameConfig::CurrentReward, coinPerNote);
        if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, direct + 1);
        StartMyReset();
        const float height = JudgedAtPress() ? note->HeightAt(ms) : note->transform().localPosition.y;
        const int grade = Grade(std::fabs(height + screenHeight_ - gameplay::kHitLine) / scrollFactor_);
        RecordPress(grade, height, ms);
        if (note->type == NoteType::LONG) {
            SpawnEatEffect(grade, direct);
            ShowEffect(direct);
            if (listMask[lane]) listMask[lane]->SetEnabled(true);
            clicking[lane] = true;
            listTimeClick[lane] = 0;
            heldUntilMs_[lane] = ms;
            note->HideArrow();
            note->status = Status::EATING;
            if (note->animator) note->animator->Play("eatLongNote");
            return;
        }
        ShowEffect(direct);
        const Outcome& row = kOutcomes[grade];
        if (row.score == kLoseScore) LoseScore();
        else score += row.score;
        if (row.combo == kResetCombo) combo = 0;
        else combo += row.combo;
        AddHealth(row.health);
        GameConfig::CurrentReward = Utils::AddCoins(GameConfig::CurrentReward, row.reward);
        SpawnEatEffect(grade, direct);
        ReturnNote(*note);
        OnEatNote(note);
        return;
    }
    // Nothing hittable in the lane: a wrong press.
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, 5);
    StartMyReset();
    combo = 0;
    miss += 1;
    AddHealth(-0.05f);
    LoseScore();
    RefreshScoreLine();
}

void PlaySceneMediator::OnClicking(int direct) {
    const auto lane = static_cast<std::size_t>(direct);
    if (!clicking[lane] || result.stopped) return;
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, direct + 1);
    if (JudgedAtPress()) AddHeld(direct, engine().Extension<engine::SongClock>().Now());
    else listTimeClick[lane] += engine().time().smoothDeltaTime();
}

// A hold counts song time from the press to `ms`, but never past the moment the held note's
// tail's end reached the hit line: the note lets the lane go itself then, whenever the frame
// that notices it comes.
double PlaySceneMediator::HoldEnd(int lane, double ms) const {
    const auto& notes = listNodeItem[static_cast<std::size_t>(lane)];
    if (notes.empty()) return ms;
    const auto tailPassed = notes.front()->TimeAtHeight(gameplay::kHitLine - screenHeight_ - notes.front()->TailLength());
    return tailPassed ? std::min(ms, *tailPassed) : ms;
}

void PlaySceneMediator::AddHeld(int lane, double untilMs) {
    const auto i = static_cast<std::size_t>(lane);
    const double end = HoldEnd(lane, untilMs);
    if (end <= heldUntilMs_[i]) return;
    listTimeClick[i] += static_cast<float>((end - heldUntilMs_[i]) / 1000);
    heldUntilMs_[i] = end;
}

void PlaySceneMediator::OnNoteLetsGo(int direct) { LetGo(direct, engine().Extension<engine::SongClock>().Now()); }

void PlaySceneMediator::Lift(int direct, double ms) {
    if (started && !result.stopped && !playback_)
        inputs_.push_back({direct, false, ms, engine().Extension<engine::SongClock>().Now()});
    LetGo(direct, ms);
}

void PlaySceneMediator::LetGo(int direct, double ms) {
    const auto lane = static_cast<std::size_t>(direct);
    if (listHitbox[lane]) listHitbox[lane]->OnEndClick();
    if (!clicking[lane] || result.stopped) return;
    if (JudgedAtPress()) AddHeld(direct, ms);
    StartMyReset();
    std::vector<NoteItem*>& notes = listNodeItem[lane];
    if (!notes.empty()) {
        NoteItem* note = notes.front();
        ReturnNote(*note);
        OnEatLongNote(note);
    }
    if (listMask[lane]) listMask[lane]->SetEnabled(false);
    clicking[lane] = false;
    listTimeClick[lane] = 0;
}

void PlaySceneMediator::OnEatLongNote(NoteItem* note) {
    GameConfig::CurrentReward = Utils::AddCoins(GameConfig::CurrentReward, coinPerNote);
    const auto lane = static_cast<std::size_t>(note->direct);
    const float held = listTimeClick[lane] * 1000;
    const float D = note->duration;
    int row = 3;
    if (held >= D * 3 * 0.25f) row = 0;
    else if (held >= (D + D) * 0.25f) row = 1;
    else if (held >= D * 0.25f) row = 2;
    const Outcome& outcome = kOutcomes[row];
    if (outcome.score == kLoseScore) LoseScore();
    else score += outcome.score;
    if (outcome.combo == kResetCombo) combo = 0;
    else combo += outcome.combo;
    AddHealth(outcome.health);
    GameConfig::CurrentReward = Utils::AddCoins(GameConfig::CurrentReward, outcome.reward);
    if (!listNodeItem[lane].empty()) OnEatNote(listNodeItem[lane].front());
}

void PlaySceneMediator::OnEatNote(NoteItem* note) {
    RefreshScoreLine();
    Remove(listNodeItem[static_cast<std::size_t>(note->direct)], note);
}

void PlaySceneMediator::OnAddNewNote(NoteItem* note) {
    listNodeItem[static_cast<std::size_t>(note->direct)].push_back(note);
}

void PlaySceneMediator::OnMissNote(NoteItem* note) {
    // Notes still falling after the stop are no part of the play: the score line keeps the
    // result's count.
    if (result.stopped) {
        Remove(listNodeItem[static_cast<std::size_t>(note->direct)], note);
        return;
    }
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, 5);
    StartMyReset();
    Remove(listNodeItem[static_cast<std::size_t>(note->direct)], note);
    combo = 0;
    miss += 1;
    AddHealth(-0.05f);
    RefreshScoreLine();
}

void PlaySceneMediator::OnStartEatNotMustClick(NoteItem* note) {
    StopCoroutine(resetOpAniCoroutine);
    const auto lane = static_cast<std::size_t>(note->direct);
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::OPPONENT, note->direct + 1);
    Remove(listNodeItem[lane], note);
    if (note->type == NoteType::LONG) {
        if (listMask[lane]) listMask[lane]->SetEnabled(true);
        note->HideArrow();
        return;
    }
    ReturnNote(*note);
    StartOpReset();
}

void PlaySceneMediator::OnFinishEatNotMustClick(NoteItem* note) {
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::OPPONENT, 0);
    StartOpReset();
    ReturnNote(*note);
    if (listMask[static_cast<std::size_t>(note->direct)]) listMask[static_cast<std::size_t>(note->direct)]->SetEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Effects and animation resets

void PlaySceneMediator::ShowEffect(int direct) {
    if (auto& hitbox = listHitbox[static_cast<std::size_t>(direct)]) hitbox->PlayEffect();
}

void PlaySceneMediator::SpawnEatEffect(int type, int direct) {
    auto& hitbox = listHitbox[static_cast<std::size_t>(direct)];
    if (!poolEatEffect || !hitbox) return;
    const engine::Vec2 at = hitbox->GetPosEffect();
    engine::Transform* node = &poolEatEffect->transform();
    EatEffect* label = poolEatEffect->Get<EatEffect>({at.x, at.y + 1.5f, 0}, 0, node);
    if (!label) return;
    label->transform().SetAsLastSibling();
    label->SetData(type);
}

engine::Routine PlaySceneMediator::ResetMyAnimation() {
    co_await engine::WaitForSeconds{kResetSeconds};
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::PLAYER, 0);
}

engine::Routine PlaySceneMediator::ResetOpAnimation() {
    co_await engine::WaitForSeconds{kResetSeconds};
    if (characterMediator) characterMediator->PlayAnimation(AnimatorIndex::OPPONENT, 0);
}

void PlaySceneMediator::StartMyReset() { resetMyAniCoroutine = StartCoroutine(ResetMyAnimation()); }
void PlaySceneMediator::StartOpReset() { resetOpAniCoroutine = StartCoroutine(ResetOpAnimation()); }

// ---------------------------------------------------------------------------------------------
// Score and health

void PlaySceneMediator::FormatScoreLine(std::string& out, int comboValue, int missValue, int scoreValue) {
    out.clear();
    out.append("Combo: ");
    AppendNumber(out, comboValue);
    out.append("     Miss: ");
    AppendNumber(out, missValue);
    out.append("     Score: ");
    AppendNumber(out, scoreValue);
}

void PlaySceneMediator::RecordPress(int grade, float height, double ms) {
    // Positive: the note was already below the line, the press late. Units to milliseconds at
    // the chart's speed; the press's place in the song is the music's position then.
    const float unitsPerMs = song.GetSpeedOnMilisecond(screenHeight_);
    const float offsetMs = unitsPerMs > 0 ? (gameplay::kHitLine - screenHeight_ - height) / unitsPerMs : 0;
    // Within a millisecond of its note a press is on time: neither early nor late.
    constexpr float kOnTimeMs = 1;
    if (offsetMs <= -kOnTimeMs) details.early += 1;
    else if (offsetMs >= kOnTimeMs) details.late += 1;
    details.presses.push_back({static_cast<float>(ms - musicStartMs_), offsetMs, grade});
    details.grades[static_cast<std::size_t>(grade)] += 1;
}

void PlaySceneMediator::RefreshScoreLine() {
    details.maxCombo = std::max(details.maxCombo, combo);
    FormatScoreLine(scoreLine_, combo, miss, score);
    // Assigning into the label's own string reuses its storage: no allocation per refresh.
    if (txtScore) txtScore->text.assign(scoreLine_);
}

void PlaySceneMediator::LoseScore() { score = score > 300 ? score - 300 : 0; }

void PlaySceneMediator::AddHealth(float amount) { SetHealth(health_ + amount); }

void PlaySceneMediator::ReturnNote(NoteItem& note) {
    note.StopMove();
    gameplay::ReturnToPool(note.gameObject());
}

}  // namespace gameplay
