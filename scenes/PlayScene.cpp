// The play screen's layout: every object of "PlayScene", its designer-set fields and the
// templates it places. Data, not logic: the rules live in gameplay/.
//
// Coordinates are layout units of the view, origin at its centre, y up. The notes' container
// stands so that its local height 160 - H (the hit line) lies 160 above the view's bottom edge;
// on a screen no taller than the reference, H is 1366 and the spawn points sit above the
// view's top, so notes slide in from off screen as they would on the reference screen.
#include "scenes/PlayScene.h"
#include "scenes/ResultOverlays.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/Animator.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Keys.h"
#include "engine/Physics.h"
#include "engine/Pool.h"
#include "engine/Render.h"
#include "engine/Resources.h"
#include "engine/UI.h"
#include "gameplay/Autoplay.h"
#include "gameplay/ReplayPlayer.h"
#include "gameplay/CharacterMediator.h"
#include "gameplay/EatEffect.h"
#include "gameplay/HitboxMediator.h"
#include "gameplay/NoteItem.h"
#include "gameplay/NotePool.h"
#include "gameplay/NoteSpawnMediator.h"
#include "gameplay/PlaySceneMediator.h"
#include "gameplay/PlayServices.h"
#include "menus/AfterPlay.h"
#include "state/Catalogue.h"
#include "state/GameConfig.h"
#include "state/Options.h"
#include "state/SceneNames.h"
#include "state/Signals.h"
#include "state/Utils.h"

using namespace menus;

using namespace gameplay;

using namespace state;

namespace scenes {

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

constexpr const char* kLaneNames[4] = {"left", "down", "up", "right"};
constexpr float kIdleAlpha = 1.0f / 255.0f;

// Drawing order, back to front.
enum Layer : int {
    kBackground = -100,
    kFigures = -50,
    kLaneHighlight = -10,
    kTargets = 0,
    kTargetGlow = 1,
    kTails = 10,
    kArrows = 11,
    kBursts = 20,
    kLabels = 30,
    kHud = 40,
    kHudText = 41,
    kCountdown = 50,
    kTutorial = 60,
    kPointers = 61,
    kLaneControls = 70,   // invisible, on top so that touches reach them
};

}  // namespace

std::string TutorialKeysLine(const LaneBindings& bindings) {
    std::string line = "Keys:";
    for (int slot = 0; slot < LaneBindings::kKeySlots; ++slot) {
        if (slot > 0) line += "  or ";
        for (const auto& lane : bindings.slots) line += " " + std::string(engine::KeyName(lane[static_cast<std::size_t>(slot)]));
    }
    return line;
}

namespace {

engine::Resources& Res(engine::Engine& engine) { return engine.Extension<engine::Resources>(); }

const engine::Sprite* FindIn(std::span<const engine::Sprite> sheet, std::string_view name) {
    for (const engine::Sprite& s : sheet)
        if (s.name == name) return &s;
    return nullptr;
}

engine::GameObject& Node(engine::Engine& engine, std::string name, engine::Transform* parent, Vec3 world) {
    engine::GameObject& o = engine.CreateObject(std::move(name), parent);
    o.transform.SetPosition(world);
    return o;
}

engine::Image& MakeImage(engine::Engine& engine, std::string name, engine::Transform* parent, Vec3 world,
                         const engine::Sprite* sprite, Vec2 size, int order, Color color = {1, 1, 1, 1}) {
    engine::GameObject& o = Node(engine, std::move(name), parent, world);
    auto& image = o.AddComponent<engine::Image>();
    image.sprite = sprite;
    image.size = size;
    image.sortingOrder = order;
    image.color = color;
    image.raycastTarget = false;
    return image;
}

// ---------------------------------------------------------------------------------------------
// Templates

// A figure sheet's six poses, two frames each; "direct" picks the pose, 0 to 5.
std::shared_ptr<const engine::AnimatorController> FigureController(std::span<const engine::Sprite> sheet) {
    static constexpr const char* kPoses[6] = {"idle", "left", "down", "up", "right", "miss"};
    auto controller = std::make_shared<engine::AnimatorController>();
    controller->parameters.push_back({"direct", 0});
    for (int pose = 0; pose < 6; ++pose) {
        engine::AnimatorState state;
        state.name = kPoses[pose];
        for (int frame = 0; frame < 2; ++frame)
            if (const auto* s = FindIn(sheet, std::string(kPoses[pose]) + "_" + std::to_string(frame)))
                state.frames.push_back(s);
        state.fps = pose == 0 ? 3 : 8;
        controller->states.push_back(std::move(state));
        engine::AnimatorTransition to;
        to.to = kPoses[pose];
        to.conditions.push_back({"direct", engine::AnimatorCondition::Test::Equals, pose});
        controller->transitions.push_back(std::move(to));
    }
    return controller;
}

void RegisterCharacterTemplates(engine::Engine& engine) {
    std::set<std::string_view> keys;
    for (const auto& week : state::catalogue::kWeeks)
        for (int i = 0; i < week.songCount; ++i) keys.insert(week.songs[static_cast<std::size_t>(i)].character);
    for (std::string_view key : keys) {
        const std::string k(key);
        Res(engine).RegisterPrefab(GameConfig::CharacterTemplateResource(k), [&engine, k](engine::GameObject& root) {
            auto& mediator = root.AddComponent<CharacterMediator>();
            // The opponent on the left facing the player on the right, feet on one line.
            const struct {
                const char* sheet;
                float x;
            } figures[2] = {{"opponent", -180}, {"player", 180}};
            for (int i = 0; i < 2; ++i) {
                engine::GameObject& figure = engine.CreateObject(i == 0 ? "Opponent" : "Player", &root.transform);
                figure.transform.localPosition = {figures[i].x, 0, 0};
                figure.transform.localScale = {0.72f, 0.72f, 1};
                const auto sheet = Res(engine).LoadAllSprites("Sprites/Characters/" + k + "/" + figures[i].sheet);
                auto& renderer = figure.AddComponent<engine::SpriteRenderer>();
                renderer.sortingOrder = kFigures;
                renderer.sprite = FindIn(sheet, "idle_0");
                auto& animator = figure.AddComponent<engine::Animator>();
                animator.SetController(FigureController(sheet));
                mediator.listAnimator[static_cast<std::size_t>(i)] = &animator;
            }
        });
    }
}

// A hit burst plays its frames from the first each time it shows, then goes back to the pool
// it came from (or, made outside one, removes itself).
class BurstLife : public engine::Behaviour {
public:
    engine::Animator* animator = nullptr;

protected:
    void OnEnable() override {
        if (animator) animator->Play(kBurstState);
    }
    void Update() override {
        if (!animator || !animator->machine().finished()) return;
        if (!gameplay::ReturnToPool(gameObject())) engine().Destroy(gameObject());
    }

private:
    static constexpr const char* kBurstState = "burst";
};

std::string BurstTemplate(int lane) { return std::string("Prefabs/HitBurst/") + kLaneNames[lane]; }

void RegisterBurstTemplates(engine::Engine& engine) {
    for (int lane = 0; lane < 4; ++lane) {
        Res(engine).RegisterPrefab(BurstTemplate(lane), [&engine, lane](engine::GameObject& root) {
            const auto sheet = Res(engine).LoadAllSprites(std::string("Sprites/Play/hit_burst_") + kLaneNames[lane]);
            auto& renderer = root.AddComponent<engine::SpriteRenderer>();
            renderer.sortingOrder = kBursts;
            renderer.sprite = sheet.empty() ? nullptr : &sheet.front();
            auto controller = std::make_shared<engine::AnimatorController>();
            engine::AnimatorState burst;
            burst.name = "burst";   // BurstLife's state
            for (const engine::Sprite& s : sheet) burst.frames.push_back(&s);
            burst.fps = 30;
            burst.loop = false;
            controller->states.push_back(std::move(burst));
            auto& animator = root.AddComponent<engine::Animator>();
            animator.SetController(std::move(controller));
            root.AddComponent<BurstLife>().animator = &animator;
        });
    }
}

// The note template: the arrow over its tail, a trigger box, and a state machine whose
// "longNote" / "eatLongNote" states mark a long note's two phases.
void BuildNote(engine::Engine& engine, engine::GameObject& root, const std::array<const engine::Sprite*, 4>& arrows,
               const std::array<const engine::Sprite*, 4>& tails) {
    auto& note = root.AddComponent<NoteItem>();
    note.listArrowSprite = arrows;
    note.listTailSprite = tails;
    auto& box = root.AddComponent<engine::Collider2D>();
    box.size = {180, 2 * PlayLayout::kNoteBoxHalfHeight};
    note.box = &box;
    static const auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>();
        c->states.push_back({"longNote", {}, 12, true, {}});
        c->states.push_back({"eatLongNote", {}, 12, true, {}});
        return std::shared_ptr<const engine::AnimatorController>(std::move(c));
    }();
    auto& animator = root.AddComponent<engine::Animator>();
    animator.SetController(controller);
    note.animator = &animator;

    engine::GameObject& tail = engine.CreateObject("Tail", &root.transform);
    auto& tailRenderer = tail.AddComponent<engine::SpriteRenderer>();
    tailRenderer.sortingOrder = kTails;
    // The tail art is 100 x 44 pixels at 100 pixels per unit: 1 x 0.44 units, which the note's
    // scale of (80, length / 0.44) stretches to 80 x length.
    tailRenderer.size = {1, 0.44f};
    // Hidden inside the lane's mask, which covers the lane below the hit line while a long
    // note is being played there.
    tailRenderer.maskInteraction = engine::MaskInteraction::VisibleOutsideMask;
    note.sprite_tail = &tailRenderer;

    engine::GameObject& arrow = engine.CreateObject("Arrow", &root.transform);
    auto& arrowRenderer = arrow.AddComponent<engine::SpriteRenderer>();
    arrowRenderer.sortingOrder = kArrows;
    note.sprite_arrow = &arrowRenderer;
}

void BuildEatEffect(engine::GameObject& root, const std::array<const engine::Sprite*, 4>& labels) {
    auto& image = root.AddComponent<engine::Image>();
    image.size = {172, 62};   // narrower than the 180 between lanes: neighbours never overlap
    // The label's bottom edge on the point it is placed at: it pops up above the target.
    image.pivot = {0, -0.5f};
    image.sortingOrder = kLabels;
    image.raycastTarget = false;
    root.AddComponent<engine::CanvasGroup>();
    root.AddComponent<EatEffect>().listEffect = labels;
}

// Holds of the on-screen lane controls: a held control calls OnClicking every frame, just as
// a held key does.
class LaneControlHold : public engine::Behaviour {
public:
    std::array<engine::Ref<engine::Button>, 4> controls;
    engine::Ref<PlaySceneMediator> play;

protected:
    void Update() override {
        if (!play) return;
        for (int lane = 0; lane < 4; ++lane)
            if (controls[static_cast<std::size_t>(lane)] && controls[static_cast<std::size_t>(lane)]->IsPressed())
                play->OnClicking(lane);
    }
};

// Presses and lifts of an on-screen lane control, with the moment the touch happened, so that
// a touch is judged at its own time as a key is. The control's Button beside it keeps the held
// state that LaneControlHold reads.
class LaneTouch : public engine::Behaviour, public engine::IPointerHandler {
public:
    int lane = 0;
    engine::Ref<PlaySceneMediator> play;
    engine::Ref<engine::Button> button;

    void OnPointerDown(const engine::PointerEvent& event) override {
        if (!play || !button || !isActiveAndEnabled() || !button->IsInteractable()) return;
        pressedBy_ |= 1u << event.pointer;
        play->OnButtonClickAt(lane, event.time);
    }
    void OnPointerUp(const engine::PointerEvent& event) override {
        const unsigned bit = 1u << event.pointer;
        if (!play || !(pressedBy_ & bit)) return;
        pressedBy_ &= ~bit;
        play->OnCancelClickButtonAt(lane, event.time);
    }

protected:
    void OnDisable() override { pressedBy_ = 0; }

private:
    unsigned pressedBy_ = 0;   // one bit per pointer
};

// The pause button of a play without the overlays: the first press pauses (the pause flag,
// time frozen, the pause signal), the second resumes.
void TogglePause(engine::Engine& engine) {
    if (!GameConfig::Pause) {
        GameConfig::Pause = true;
        engine.time().SetTimeScale(0);
        Signals::Get<PauseGamePlaySiganel>().Dispatch();
    } else {
        GameConfig::Pause = false;
        engine.time().SetTimeScale(1);
        Signals::Get<ResumeGamePlaySignal>().Dispatch();
    }
}

// What every part of the play screen is built from: the screen's root and its play
// controller, the reference height H, the view's height and edges, and the hit line's height
// in the world (PlayLayout::kHitLineAboveBottom above the bottom edge).
struct PlayScreen {
    engine::Engine& engine;
    engine::Resources& res;
    engine::GameObject& root;
    PlaySceneMediator& play;
    float H, view, bottom, top, hitY;
};

// The health bar's and the score line's distances below the top edge; the pause button sits
// between them.
constexpr float kHudX = -60, kBarY = 96, kScoreY = 172, kBarLength = 500;

// Downscroll: the lanes, the notes and the lane controls are built as ever under the
// "Playfield" node, which is then mirrored top to bottom, so every hit line, area, mask and
// effect moves with them while the notes' own heights (and so their judging) stay the same.
// The mirror turns the down and up arrows' pictures over, so those two lanes draw each
// other's art, which the mirror turns back the right way up.
// The replay the screen being built plays back: still on the shelf while the screen is built,
// taken by the play controller when it wakes.
const gameplay::ReplayFile* Playback(engine::Engine& engine) {
    if (const auto* shelf = engine.FindExtension<gameplay::ReplayShelf>(); shelf && shelf->playback) return &*shelf->playback;
    return nullptr;
}

// A replay is shown as it was played.
bool Downscroll(engine::Engine& engine) {
    if (const gameplay::ReplayFile* replay = Playback(engine)) return replay->judging.downscroll;
    return OptionsOf(engine).settings().downscroll;
}

engine::Transform& Playfield(const PlayScreen& screen) {
    engine::Transform* field = screen.root.transform.Find("Playfield");
    return field ? *field : screen.engine.CreateObject("Playfield", &screen.root.transform).transform;
}

const char* ArtName(engine::Engine& engine, int lane) {
    static constexpr int kMirrored[4] = {0, 2, 1, 3};
    return kLaneNames[Downscroll(engine) ? kMirrored[lane] : lane];
}

// Where a part kept clear of the lanes goes: `fromTop` below the top edge, or as far above
// the bottom edge when the lanes are mirrored.
float HudY(const PlayScreen& screen, float fromTop) {
    return Downscroll(screen.engine) ? screen.bottom + fromTop : screen.top - fromTop;
}

void BuildBackground(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    auto sprite = [&res = res](const std::string& path) { return res.LoadSprite(path); };
    // Background of the week, stretched over the view.
    MakeImage(engine, "Background", &root.transform, {0, 0, 0},
              sprite("Sprites/Backgrounds/week_" + std::to_string(GameConfig::SelectingWeek)), {768, view},
              kBackground);
}

void BuildFigures(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    // The figures stand behind the lanes, feet a little above the hit targets.
    engine::GameObject& holder = Node(engine, "Characters", &root.transform, {0, hitY + 250, 0});
    play.characterMediatorHolder = &holder.transform;
}

void BuildMusic(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    engine::GameObject& music = engine.CreateObject("Music", &root.transform);
    auto& musicSource = music.AddComponent<engine::AudioSource>();
    musicSource.playOnAwake = false;
    musicSource.group = engine::AudioGroup::Music;
    play.musicAudioSource = &musicSource;
}

void BuildLanes(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    auto sprite = [&res = res](const std::string& path) { return res.LoadSprite(path); };
    // Lanes: hit targets, hit and hold areas, masks.
    const gameplay::ReplayFile* replay = Playback(engine);
    const double chosen = replay ? replay->judging.scrollSpeed : OptionsOf(engine).settings().scrollSpeed;
    const float scroll = std::isfinite(chosen) ? static_cast<float>(std::clamp(chosen, 0.5, 4.0)) : 1.0f;
    engine::GameObject& lanes = engine.CreateObject("Lanes", &Playfield(screen));
    for (int lane = 0; lane < 4; ++lane) {
        const auto i = static_cast<std::size_t>(lane);
        const float x = PlayLayout::kLaneX[i];
        const std::string name = kLaneNames[lane];
        const std::string art = ArtName(engine, lane);
        engine::GameObject& target = Node(engine, "Hitbox_" + name, &lanes.transform, {x, hitY, 0});
        auto& hitbox = target.AddComponent<HitboxMediator>();
        const auto* idle = sprite("Sprites/Play/target_" + art + "_idle");
        hitbox.listSpriteTrigger = {idle, sprite("Sprites/Play/target_" + art + "_pressed")};
        hitbox.imgTrigger = &MakeImage(engine, "Trigger", &target.transform, {x, hitY, 0}, idle, {}, kTargets);
        hitbox.imgHitbox = &MakeImage(engine, "Glow", &target.transform, {x, hitY, 0},
                                      sprite("Sprites/Play/target_glow_" + art), {}, kTargetGlow,
                                      {1, 1, 1, kIdleAlpha});
        hitbox.effect = BurstTemplate(lane);
        play.listHitbox[i] = &hitbox;

        // At another scroll speed the notes cover more or less ground in the same time. A note
        // can be hit while its box overlaps the area, from (area above + box half) before its
        // time to (area below + box half) after it; the area is sized so those times stay what
        // they are at the chart's own speed.
        const float box = PlayLayout::kNoteBoxHalfHeight;
        const float above = scroll * (PlayLayout::kActivatorAbove + box) - box;
        const float below = scroll * (PlayLayout::kActivatorBelow + box) - box;
        const float activatorHeight = above + below;
        engine::GameObject& activator =
            Node(engine, "Activator_" + name, &lanes.transform, {x, hitY + (above - below) / 2, 0});
        activator.tag = "Activator";
        auto& activatorArea = activator.AddComponent<engine::Collider2D>();
        activatorArea.size = {PlayLayout::kAreaWidth, activatorHeight};
        play.listActivator[i] = &activatorArea;

        const float holdBottom = hitY + PlayLayout::kHoldAreaBottomAboveLine;
        engine::GameObject& hold = Node(engine, "EatLongNote_" + name, &lanes.transform,
                                        {x, holdBottom + PlayLayout::kHoldAreaHeight / 2, 0});
        hold.tag = "EatLongNote";
        hold.AddComponent<engine::Collider2D>().size = {PlayLayout::kAreaWidth, PlayLayout::kHoldAreaHeight};

        // The lane below the hit line, down past anything a note can reach.
        const float maskHeight = 3 * H;
        engine::GameObject& maskObject = Node(engine, "Mask_" + name, &lanes.transform, {x, hitY - maskHeight / 2, 0});
        auto& mask = maskObject.AddComponent<engine::SpriteMask>();
        mask.size = {180, maskHeight};
        mask.sceneWide = true;
        mask.SetEnabled(false);
        play.listMask[i] = &mask;
    }
}

void BuildNotes(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    auto sprite = [&res = res](const std::string& path) { return res.LoadSprite(path); };
    // Notes: the container with its pool and the spawner; spawn points at its height 0.
    engine::GameObject& notes = Node(engine, "Notes", &Playfield(screen), {0, hitY - gameplay::kHitLine + H, 0});
    std::array<const engine::Sprite*, 4> arrows{}, tails{};
    for (int lane = 0; lane < 4; ++lane) {
        const auto i = static_cast<std::size_t>(lane);
        arrows[i] = sprite(std::string("Sprites/Play/arrow_") + ArtName(engine, lane));
        tails[i] = sprite(std::string("Sprites/Play/tail_") + ArtName(engine, lane));
    }
    auto& notePoolObject = notes.AddComponent<engine::ObjectPool>();
    notePoolObject.SetTemplate("Note", [&engine = engine, arrows, tails](engine::GameObject& o) { BuildNote(engine, o, arrows, tails); });
    // More notes than the densest chart has on screen at once (about a dozen), made before
    // the play so that none is made during it.
    notePoolObject.Prewarm(40);
    auto& spawner = notes.AddComponent<NoteSpawnMediator>();
    auto& notePool = notes.AddComponent<NotePool>();
    notePool.pool = &notePoolObject;
    spawner.notePool = &notePool;
    for (int lane = 0; lane < 4; ++lane) {
        engine::GameObject& point = engine.CreateObject(std::string("Spawn_") + kLaneNames[lane], &notes.transform);
        point.transform.localPosition = {PlayLayout::kLaneX[static_cast<std::size_t>(lane)], 0, 0};
        spawner.listSpawnTransforms[static_cast<std::size_t>(lane)] = &point.transform;
    }
    play.noteSpawnMediator = &spawner;
    play.noteContainer = &notes.transform;
}

void BuildJudgementLabels(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    // Judgement labels, one picture per grade.
    std::array<const engine::Sprite*, 4> labels{};
    for (int grade = 0; grade < 4; ++grade)
        labels[static_cast<std::size_t>(grade)] = res.LoadSprite("Sprites/Play/judgement_" + std::to_string(grade));
    engine::GameObject& effects = engine.CreateObject("EatEffects", &root.transform);
    auto& labelPool = effects.AddComponent<engine::ObjectPool>();
    labelPool.SetTemplate("EatEffect", [labels](engine::GameObject& o) { BuildEatEffect(o, labels); });
    // A label lives 1.5 s; even the densest chart has fewer than this many in the air.
    labelPool.Prewarm(16);
    play.poolEatEffect = &labelPool;
}

void BuildHud(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    auto sprite = [&res = res](const std::string& path) { return res.LoadSprite(path); };
    // Health bar with the opponent's icon on its handle, and the score line under it; both
    // sit left of centre so that the handle at a full bar stays clear of the pause button.
    engine::GameObject& bar = Node(engine, "HealthBar", &root.transform, {kHudX, HudY(screen, kBarY), 0});
    MakeImage(engine, "Trough", &bar.transform, {kHudX, HudY(screen, kBarY), 0}, sprite("Sprites/Play/health_bar_back"),
              {kBarLength + 20, 56}, kHud);
    MakeImage(engine, "Opponent", &bar.transform, {kHudX, HudY(screen, kBarY), 0}, sprite("Sprites/Play/health_bar_fill_opponent"),
              {kBarLength, 36}, kHud);
    engine::Image& fill = MakeImage(engine, "Fill", &bar.transform, {kHudX, HudY(screen, kBarY), 0},
                                    sprite("Sprites/Play/health_bar_fill_player"), {kBarLength, 36}, kHud);
    engine::Image& handle = MakeImage(engine, "Handle", &bar.transform, {kHudX, HudY(screen, kBarY), 0}, nullptr, {92, 92}, kHudText);
    auto& slider = bar.AddComponent<engine::Slider>();
    slider.fillImage = &fill;
    slider.handle = &handle.transform();
    slider.length = kBarLength;
    slider.SetMaxValue(PlayLayout::kHealthMax);
    slider.SetMinValue(PlayLayout::kHealthMin);
    play.sldScore = &slider;
    play.sldHandle = &handle;

    MakeImage(engine, "ScorePanel", &root.transform, {kHudX, HudY(screen, kScoreY), 0}, sprite("Sprites/Play/score_panel"),
              {kBarLength + 40, 64}, kHud);
    engine::GameObject& scoreObject = Node(engine, "Score", &root.transform, {kHudX, HudY(screen, kScoreY), 0});
    auto& scoreText = scoreObject.AddComponent<engine::Text>();
    scoreText.fontSize = 24;
    scoreText.size = {kBarLength + 20, 64};
    scoreText.sortingOrder = kHudText;
    play.txtScore = &scoreText;
}

void BuildCountdown(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    auto sprite = [&res = res](const std::string& path) { return res.LoadSprite(path); };
    // Countdown pictures 0 "GO!", 1, 2 and the four clips of steps 0 to 3.
    engine::Image& countdown = MakeImage(engine, "Countdown", &root.transform, {0, 120, 0}, nullptr, {}, kCountdown);
    countdown.gameObject().SetActive(false);
    play.imgCountdown = &countdown;
    for (int t = 0; t < 3; ++t) play.listSpriteCountdown.push_back(sprite("Sprites/Play/countdown_" + std::to_string(t)));
    for (int t = 0; t < 4; ++t) play.listAudioCountdown.push_back(res.LoadAudioClip("Sounds/countdown" + std::to_string(t)));
}

void BuildNotice(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    // Why a play cannot start, over a dark panel across the middle; hidden unless needed.
    engine::Image& noticePanel = MakeImage(engine, "Notice", &root.transform, {0, 120, 0}, nullptr, {768, 300}, kCountdown,
                                           {0.05f, 0.02f, 0.12f, 0.85f});
    auto& notice = noticePanel.gameObject().AddComponent<engine::Text>();
    notice.fontSize = 26;
    notice.size = {720, 280};
    notice.sortingOrder = kCountdown + 1;
    noticePanel.gameObject().SetActive(false);
    play.txtNotice = &notice;
}

void BuildLaneControls(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    auto sprite = [&res = res](const std::string& path) { return res.LoadSprite(path); };
    // On-screen lane controls along the bottom, under one touch group that the play keeps shut
    // until the music starts. Each lane's tutorial highlight is a child of its control, so a
    // touch on a lit highlight is a press of that lane.
    engine::GameObject& controls = engine.CreateObject("Controls", &Playfield(screen));
    play.screenControls = &controls.AddComponent<engine::TouchGroup>();
    auto& holds = controls.AddComponent<LaneControlHold>();
    holds.play = &play;
    for (int lane = 0; lane < 4; ++lane) {
        const auto i = static_cast<std::size_t>(lane);
        const std::string name = kLaneNames[lane];
        engine::Image& area = MakeImage(engine, "Lane_" + name, &controls.transform,
                                        {-288 + 192 * static_cast<float>(lane), bottom + PlayLayout::kControlHeight / 2, 0},
                                        nullptr, {192, PlayLayout::kControlHeight}, kLaneControls, {1, 1, 1, 0});
        area.raycastTarget = true;
        auto& button = area.gameObject().AddComponent<engine::Button>();
        auto& touch = area.gameObject().AddComponent<LaneTouch>();
        touch.lane = lane;
        touch.play = &play;
        touch.button = &button;
        holds.controls[i] = &button;

        engine::Image& highlight =
            MakeImage(engine, "Highlight_" + name, &area.transform(), {PlayLayout::kLaneX[i], hitY - 68, 0},
                      sprite(std::string("Sprites/Play/lane_highlight_") + ArtName(engine, lane)), {}, kLaneHighlight,
                      {1, 1, 1, kIdleAlpha});
        highlight.pivot = {0, -0.5f};
        play.listHitboxTut[i] = &highlight;
    }
}

void BuildTutorial(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    auto sprite = [&res = res](const std::string& path) { return res.LoadSprite(path); };
    // Tutorial overlay and its pointers, hidden until the play shows them.
    engine::GameObject& tutorial = engine.CreateObject("Tutorial", &root.transform);
    MakeImage(engine, "Card", &tutorial.transform, {0, 0, 0}, sprite("Sprites/Tutorial/overlay"), {768, view}, kTutorial);
    // The card's last line: the keys this player has bound, at 555 of the picture's 1366 rows.
    engine::GameObject& keysLine = Node(engine, "TutorialKeys", &tutorial.transform, {0, top - 555 * view / 1366, 0});
    auto& keysText = keysLine.AddComponent<engine::Text>();
    keysText.text = TutorialKeysLine(OptionsOf(engine).bindings());
    keysText.fontSize = 26;
    keysText.size = {640, 40};
    keysText.fitWidth = true;
    keysText.color = {1.0f, 0.84f, 0.35f, 1};
    keysText.sortingOrder = kPointers;
    for (int lane = 0; lane < 4; ++lane) {
        const auto i = static_cast<std::size_t>(lane);
        engine::Image& pointer =
            MakeImage(engine, std::string("Pointer_") + kLaneNames[lane], &tutorial.transform,
                      {PlayLayout::kLaneX[i], hitY - 40, 0}, sprite(std::string("Sprites/Tutorial/pointer_") + kLaneNames[lane]),
                      {}, kPointers);
        pointer.pivot = {0, -0.5f};   // fingertip on the target
        if (Downscroll(engine)) {   // the target at the top: the hand reaches up to it
            pointer.transform().localPosition.y = -(hitY - 40);
            pointer.transform().localScale.y = -1;
        }
        pointer.gameObject().SetActive(false);
        play.listBtnTut[i] = &pointer.gameObject();
    }
    tutorial.SetActive(false);
    play.tutorial = &tutorial;
}

engine::GameObject& BuildPauseButton(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    auto sprite = [&res = res](const std::string& path) { return res.LoadSprite(path); };
    // Pause button (top right). The tutorial play has none.
    engine::Image& pauseImage = MakeImage(engine, "Pause", &root.transform, {768 / 2 - 64, HudY(screen, (kBarY + kScoreY) / 2), 0},
                                          sprite("Sprites/UI/button_pause"), {96, 100}, kHud);
    pauseImage.raycastTarget = true;
    pauseImage.gameObject().AddComponent<engine::Button>();
    if (GameConfig::ShowTutorial()) pauseImage.gameObject().SetActive(false);
    return pauseImage.gameObject();
}

void AddAutoplay(const PlayScreen& screen) {
    auto& [engine, res, root, play, H, view, bottom, top, hitY] = screen;
    // A self-playing run: the autoplay source presses the same lanes the controls do.
    if (Playback(engine)) {
        root.AddComponent<ReplayPlayer>().play = &play;   // a replay's presses, and nobody else's
    } else if (const auto* source = engine.FindExtension<AutoplaySource>(); source && source->mode.kind != AutoplayMode::Kind::None) {
        auto& autoplay = root.AddComponent<Autoplay>();
        autoplay.mode = source->mode;
        autoplay.play = &play;
    }
}

// ---------------------------------------------------------------------------------------------
// The play screen, one part at a time, in the order its objects are made.
void BuildPlayScene(engine::Engine& engine, const PlaySceneOptions& options) {
    engine::GameObject& root = engine.CreateObject(state::scene_names::kPlay);
    auto& play = root.AddComponent<PlaySceneMediator>();
    auto& countdownSource = root.AddComponent<engine::AudioSource>();
    countdownSource.playOnAwake = false;
    const float view = engine.ViewHeight();
    const PlayScreen screen{engine, Res(engine), root, play, Utils::GetScreeHeight(engine), view, -view / 2, view / 2,
                            -view / 2 + PlayLayout::kHitLineAboveBottom};

    BuildBackground(screen);
    BuildFigures(screen);
    BuildMusic(screen);
    BuildLanes(screen);
    BuildNotes(screen);
    BuildJudgementLabels(screen);
    BuildHud(screen);
    BuildCountdown(screen);
    BuildNotice(screen);
    BuildLaneControls(screen);
    BuildTutorial(screen);
    engine::GameObject& pauseButton = BuildPauseButton(screen);
    AddAutoplay(screen);
    if (Downscroll(engine)) Playfield(screen).localScale = {1, -1, 1};

    // A play that cannot start goes back to the screen it came from.
    LeaveWhenUnplayable(play);
    // The pause, lose and win overlays take over the pause button and the end of the play; a
    // single play from the command line has none, and its button pauses and resumes alone.
    if (options.resultOverlays) {
        BuildResultOverlays(engine, root, &play, &pauseButton);
    } else if (auto* button = pauseButton.GetComponent<engine::Button>()) {
        button->onClick.AddListener([&engine] { TogglePause(engine); });
    }
}

}  // namespace

void RegisterPlayScene(engine::Engine& engine, PlaySceneOptions options) {
    RegisterCharacterTemplates(engine);
    RegisterBurstTemplates(engine);
    // The audio offset set on the options screen holds from the next play on.
    OptionsOf(engine).AddListener([&engine](const state::Settings& settings) {
        gameplay::CalibrationOf(engine).musicLeadMs = static_cast<float>(settings.audioOffsetMs);
    });
    engine.scenes().RegisterScene(state::scene_names::kPlay, [options](engine::Engine& e) { BuildPlayScene(e, options); });
}

}  // namespace scenes
