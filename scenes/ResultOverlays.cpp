/*
 * Builds the pause, lose and win overlays of a play, together with the result details, options
 * panel and resume countdown they share a host with, and ties them all to one SumupMediator. Every
 * piece is created up front and the overlays start hidden; the mediator is given the objects to
 * show and fill, and the buttons call back into it. Order matters in the build: the replay button
 * has to exist before the lose and win focus lists are put together, since both include it. The
 * play and the pause button are optional, and without them only their own wiring is left out.
 */
#include "scenes/ResultOverlays.h"

#include "engine/Animator.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/UI.h"
#include "gameplay/CharacterMediator.h"
#include "gameplay/PlaySceneMediator.h"
#include "menus/AfterPlay.h"
#include "menus/SumupMediator.h"
#include "menus/OptionsMediator.h"
#include "menus/TimingGraph.h"
#include "scenes/MenuLayout.h"
#include "scenes/OptionsScene.h"

using namespace menus;

using namespace gameplay;

namespace scenes {

namespace {

using namespace layout;
using engine::Vec2;

// Above every layer of the play screen, its invisible lane controls included.
constexpr int kOverlayShade = 100;
// Each layer is one above the last, so the panel covers the shade, items cover the panel and text
// covers the items. Menu focus is given 104, just above the text, and the options panel starts at
// 110, clear of them all.
constexpr int kOverlayPanel = 101;
constexpr int kOverlayItems = 102;
constexpr int kOverlayText = 103;
// The dialog panel's header band (its sprite's light strip under the banner), where each
// overlay's first line goes.
constexpr float kHeaderY = 310;

// The player's figure is made by the play controller when it wakes, after the layout is built;
// this links it to the overlays on the first frame.
class SumupCharacterLink final : public engine::Behaviour {
public:
    // Both references are set right after the component is added, and have to be in place before
    // Start runs.
    engine::Ref<SumupMediator> sumup;
    engine::Ref<PlaySceneMediator> play;

protected:
    void Start() override {
        // The tests run left to right, so the play is known to exist before its character mediator
        // is read. If any of them is missing, the overlays go without a figure.
        if (!sumup || !play || !play->characterMediator) return;
        if (auto* figure = play->characterMediator->listAnimator[static_cast<std::size_t>(AnimatorIndex::PLAYER)])
            sumup->character = figure;
    }
};

// Returns the image so that a call can go on to set its raycastTarget.
engine::Image& Layer(engine::Image& image, int order) {
    image.sortingOrder = order;
    return image;
}

// Every label starts with a 600 by 90 box; those that need another size set it afterwards.
engine::Text& Label(engine::Engine& engine, std::string name, engine::Transform* parent, std::string text,
                    Vec2 position, float size, engine::Color color = kWhite) {
    engine::Text& label = MakeText(engine, std::move(name), parent, std::move(text), position, size, color, {600, 90});
    label.sortingOrder = kOverlayText;
    return label;
}

// Null passes through as null. The focus lists need buttons while the mediator keeps whole
// objects, so each entry is converted here.
engine::Button* ButtonOf(engine::GameObject* object) { return object ? object->GetComponent<engine::Button>() : nullptr; }

engine::GameObject& RoundButton(engine::Engine& engine, std::string name, engine::Transform* parent,
                                const char* sprite, Vec2 position, std::function<void()> onClick) {
    engine::Button& button = MakeButton(engine, std::move(name), parent, Sprite(engine, sprite), position,
                                        std::move(onClick), {144, 150});
    // The image is used without a check, so this relies on MakeButton putting one on the button's
    // own object.
    Layer(*button.GetComponent<engine::Image>(), kOverlayItems);
    return button.gameObject();
}

// A hidden full-screen canvas: a shade that swallows touches, the dialog panel and its banner.
engine::GameObject& Canvas(engine::Engine& engine, std::string name, engine::Transform* parent, const char* banner) {
    // The view height is read once, so the shade keeps the height the screen had when the overlays
    // were built.
    const float view = engine.ViewHeight();
    engine::GameObject& canvas = Node(engine, std::move(name), parent);
    engine::Image& shade = MakeImage(engine, "Shade", &canvas.transform, nullptr, {0, 0}, {768, view}, kShade);
    Layer(shade, kOverlayShade).raycastTarget = true;
    Layer(MakeImage(engine, "Panel", &canvas.transform, Sprite(engine, "Sprites/UI/panel"), {0, -20}), kOverlayPanel)
        .raycastTarget = true;
    Layer(MakeImage(engine, "Banner", &canvas.transform, Sprite(engine, banner), {0, 420}), kOverlayItems)
        .raycastTarget = false;
    // Callers add their children to the canvas while it is already inactive, so nothing of a
    // half-built overlay shows.
    canvas.SetActive(false);
    return canvas;
}

engine::AudioSource& Source(engine::GameObject& object, engine::Resources& resources, const char* clip) {
    auto& source = object.AddComponent<engine::AudioSource>();
    // The clip has to wait for an explicit play; otherwise it would sound as soon as its object
    // became active.
    source.playOnAwake = false;
    source.clip = resources.LoadAudioClip(clip);
    return source;
}

}  // namespace

// The handlers capture the mediator by reference. It lives on the host and the overlay buttons lie
// beneath the host, so they share one tree; only the pause button comes from the caller.
SumupMediator& BuildResultOverlays(engine::Engine& engine, engine::GameObject& root, PlaySceneMediator* play,
                                   engine::GameObject* pauseButton) {
    engine::Resources& resources = ResourcesOf(engine);
    engine::GameObject& host = Node(engine, "Sumup", &root.transform);
    auto& sumup = host.AddComponent<SumupMediator>();
    // This source is on the host and not on a canvas, so hiding a canvas does not disable it.
    Source(host, resources, "Sounds/scroll");
    if (play) {
        FollowPlayEnd(*play, sumup);   // the end of the play opens these overlays
        auto& link = host.AddComponent<SumupCharacterLink>();
        link.sumup = &sumup;
        link.play = play;
    }

    // Pause.
    engine::GameObject& pause = Canvas(engine, "PauseCanvas", &host.transform, "Sprites/UI/banner_pause");
    Label(engine, "PauseTitle", &pause.transform, "Take a breath", {0, kHeaderY}, 44, kSoft);
    engine::GameObject& restart = RoundButton(engine, "BtnRestart", &pause.transform, "Sprites/UI/button_retry",
                                              {-180, -60}, [&sumup] { sumup.OnRestartClick(); });
    engine::GameObject& resume = RoundButton(engine, "BtnResume", &pause.transform, "Sprites/UI/button_play", {0, -60},
                                             [&sumup] { sumup.OnResumeClick(); });
    engine::GameObject& menu = RoundButton(engine, "BtnMenuPause", &pause.transform, "Sprites/UI/button_menu",
                                           {180, -60}, [&sumup] { sumup.OnMenuPauseClick(); });
    Label(engine, "PauseHint", &pause.transform, "Restart      Resume      Menu", {0, -180}, 30, kSoft);
    engine::GameObject& gear = RoundButton(engine, "BtnPauseOptions", &pause.transform, "Sprites/UI/button_options",
                                           {0, -330}, [&sumup] { sumup.OnOptionsClick(); });
    // The gear is drawn at 0.7 of the round buttons' 144 by 150, about 101 by 105, labels and
    // touch area being scaled by the same transform.
    gear.transform.localScale = {0.7f, 0.7f, 1};
    sumup.pauseCanvas = &pause;
    // Resume is listed first although it stands in the middle on screen, between Restart and Menu.
    AddMenuFocus(engine, pause, &pause.transform,
                 {ButtonOf(&resume), ButtonOf(&restart), ButtonOf(&menu), ButtonOf(&gear)},
                 kOverlayText + 1);

    // How the play went, under whichever result overlay shows.
    engine::GameObject& details = Node(engine, "DetailsPanel", &host.transform, {0, -548});
    Layer(MakeImage(engine, "DetailsBacking", &details.transform, nullptr, {}, {700, 250}, kShade), kOverlayPanel)
        .raycastTarget = false;
    sumup.txtGrades = &Label(engine, "TxtGrades", &details.transform, "", {0, 96}, 24, kWhite);
    // Grades and stats are only 36 apart, so their boxes are cut to a height of 40; the default 90
    // would overlap far more.
    sumup.txtGrades->size = {690, 40};
    sumup.txtStats = &Label(engine, "TxtStats", &details.transform, "", {0, 60}, 24, kGold);
    sumup.txtStats->size = {690, 40};
    // Centred at -40 with a height of 140, the graph spans -110 to 30 inside the panel. The
    // "early" label at 20 thus marks its top end and "late" at -100 its bottom end.
    auto& graph = Node(engine, "TimingGraph", &details.transform, {0, -40}).AddComponent<TimingGraph>();
    graph.size = {640, 140};
    graph.sortingOrder = kOverlayItems;
    sumup.timingGraph = &graph;
    Label(engine, "GraphEarly", &details.transform, "early", {-290, 20}, 18, kSoft).size = {80, 24};
    Label(engine, "GraphLate", &details.transform, "late", {-290, -100}, 18, kSoft).size = {80, 24};
    details.SetActive(false);
    sumup.detailsPanel = &details;
    // Over the panel's banner edge, for a play made with no-fail.
    engine::Text& noFail = Label(engine, "TxtNoFail", &host.transform, "No-fail: no best score, no coins", {0, 240}, 24, kGold);
    noFail.gameObject().SetActive(false);
    sumup.txtNoFail = &noFail;
    // Shares its place with the no-fail line, so the two would be drawn over each other if both
    // were shown.
    engine::Text& watched = Label(engine, "TxtWatched", &host.transform, "Replay: nothing paid, nothing kept", {0, 240}, 24, kGold);
    watched.gameObject().SetActive(false);
    sumup.txtWatched = &watched;
    // In the free corner between the top bar and the overlay's banner, over either overlay.
    LabelledButton watch = MakeTextButton(engine, "BtnWatchReplay", &host.transform, "Watch replay", {230, 590}, {260, 56},
                                          [&sumup] { sumup.OnWatchReplayClick(); }, 26, kOverlayText);
    watch.button.gameObject().SetActive(false);
    // The lose and win focus lists below read this field, so it must be set before they are built,
    // or they would get null in its place.
    sumup.btnWatchReplay = &watch.button.gameObject();

    // Options over the pause overlay; Back returns to it.
    engine::GameObject& options = Node(engine, "OptionsCanvas", &host.transform);
    OptionsMediator& optionsPanel = BuildOptionsPanel(engine, &options.transform, kOverlayShade + 10);
    // The panel knows nothing of the pause overlay; its Back reaches the mediator through this
    // callback.
    optionsPanel.onBack = [&sumup] { sumup.OnOptionsBack(); };
    options.SetActive(false);
    sumup.optionsCanvas = &options;

    // 3, 2, 1 before a resumed play goes on.
    engine::Text& countdown = Label(engine, "TxtResumeCountdown", &host.transform, "3", {0, 80}, 160, kGold);
    // The digits are 160 in size and need more room than a label's usual height of 90.
    countdown.size = {400, 220};
    countdown.gameObject().SetActive(false);
    sumup.txtResumeCountdown = &countdown;

    // Lose.
    engine::GameObject& lose = Canvas(engine, "LoseCanvas", &host.transform, "Sprites/UI/banner_lose");
    Label(engine, "LoseTitle", &lose.transform, "The crowd wants more", {0, kHeaderY}, 44, kSoft);
    Label(engine, "LoseHint", &lose.transform, "Try the song again?", {0, 200}, 34, kWhite);
    sumup.txtGradeLetterLose = &Label(engine, "TxtGradeLetterLose", &lose.transform, "", {0, 60}, 110, kGold);
    sumup.txtGradeLetterLose->size = {300, 140};
    sumup.btnRetry = &RoundButton(engine, "BtnRetry", &lose.transform, "Sprites/UI/button_retry", {-120, -120},
                                  [&sumup] { sumup.OnRetryClick(); });
    sumup.btnMenuLose = &RoundButton(engine, "BtnMenuLose", &lose.transform, "Sprites/UI/button_menu", {120, -120},
                                     [&sumup] { sumup.OnMenuClick(); });
    sumup.loseCanvas = &lose;
    // Retry comes first. The replay button is listed too, although it hangs from the host and not
    // from this canvas, and so is shown and hidden on its own.
    AddMenuFocus(engine, lose, &lose.transform,
                 {ButtonOf(sumup.btnRetry.Get()), ButtonOf(sumup.btnMenuLose.Get()), ButtonOf(sumup.btnWatchReplay.Get())},
                 kOverlayText + 1);

    // Win.
    engine::GameObject& win = Canvas(engine, "WinCanvas", &host.transform, "Sprites/UI/banner_win");
    sumup.txtScore = &Label(engine, "TxtScore", &win.transform, "Score: 0", {-60, kHeaderY}, 48, kWhite);
    // The score's box ends at -60 + 220 = 160 and the grade letter's begins at 220 - 70 = 150, so
    // a score wider than its box would run into the letter.
    sumup.txtScore->size = {440, 90};
    sumup.txtScore->fitWidth = true;   // a story week's score runs long
    sumup.txtGradeLetter = &Label(engine, "TxtGradeLetter", &win.transform, "", {220, kHeaderY}, 72, kGold);
    sumup.txtGradeLetter->size = {140, 110};
    Layer(MakeImage(engine, "CoinIcon", &win.transform, Sprite(engine, "Sprites/UI/coin"), {-170, 140}, {72, 72}),
          kOverlayItems)
        .raycastTarget = false;
    sumup.txtCoin = &Label(engine, "TxtCoin", &win.transform, "0", {30, 140}, 52, kGold);
    engine::Text& reward = Label(engine, "TxtCoinReward", &win.transform, "+0", {0, 30}, 64, kGold);
    Source(reward.gameObject(), resources, "Sounds/confirm");
    sumup.txtCoinReward = &reward;
    engine::GameObject& rewardButton = RoundButton(engine, "BtnReward", &win.transform, "Sprites/UI/button_watch_video",
                                                   {0, -110}, [&sumup] { sumup.OnRewardClick(); });
    // As a child of the button, the hint appears and disappears with it.
    Label(engine, "RewardHint", &rewardButton.transform, "Watch a video: coins x5", {0, -100}, 28, kSoft);
    sumup.btnReward = &rewardButton;
    sumup.btnMenu = &RoundButton(engine, "BtnMenu", &win.transform, "Sprites/UI/button_menu", {0, -330},
                                 [&sumup] { sumup.OnMenuClick(); });
    // The two Next buttons have the same place, picture and handler and differ only in which
    // object gets activated, so at most one of them is meant to show at a time.
    sumup.btnNextWeek = &RoundButton(engine, "BtnNextWeek", &win.transform, "Sprites/UI/button_next", {190, -330},
                                     [&sumup] { sumup.OnNextClick(); });
    sumup.btnNextSong = &RoundButton(engine, "BtnNextSong", &win.transform, "Sprites/UI/button_next", {190, -330},
                                     [&sumup] { sumup.OnNextClick(); });
    // All three start hidden. The two Next buttons also get an animator, switched off so that it
    // does nothing until something enables it; Menu gets none.
    for (engine::GameObject* button : {sumup.btnMenu.Get(), sumup.btnNextWeek.Get(), sumup.btnNextSong.Get()}) {
        button->SetActive(false);
        if (button != sumup.btnMenu.Get()) button->AddComponent<engine::Animator>().SetEnabled(false);
    }
    sumup.btnRetryWin = &RoundButton(engine, "BtnRetryWin", &win.transform, "Sprites/UI/button_retry", {-190, -330},
                                     [&sumup] { sumup.OnRetryWinClick(); });
    sumup.btnRetryWin->SetActive(false);   // with Menu, after the delayed reveal
    sumup.winCanvas = &win;
    // The list is fixed here, while five of its six buttons are still inactive; only the reward
    // button is active within the canvas. Next comes first, ahead of Menu.
    AddMenuFocus(engine, win, &win.transform,
                 {ButtonOf(sumup.btnNextSong.Get()), ButtonOf(sumup.btnNextWeek.Get()), ButtonOf(sumup.btnMenu.Get()),
                  ButtonOf(sumup.btnRetryWin.Get()), ButtonOf(&rewardButton), ButtonOf(sumup.btnWatchReplay.Get())},
                 kOverlayText + 1);

    // The button belongs to the caller, so the mediator must live for as long as it can be
    // clicked. The listener is added to any the button already has, and an object without a Button
    // is still stored for the mediator.
    if (pauseButton) {
        sumup.btnPause = pauseButton;
        if (auto* button = pauseButton->GetComponent<engine::Button>())
            button->onClick.AddListener([&sumup] { sumup.OnPauseClick(); });
    }
    return sumup;
}

}  // namespace scenes
