// The menu screens, laid out on the 768-unit-wide reference screen: the start screen with the
// persistent objects, the mode select screen and the story week select screen.
#include "scenes/MenuScenes.h"
#include "scenes/FreeplayScene.h"

#include <string>

#include "ads/Analytics.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "menus/Effects.h"
#include "menus/Loader.h"
#include "menus/MenuAudio.h"
#include "menus/Screens.h"
#include "scenes/MenuLayout.h"
#include "scenes/OptionsScene.h"
#include "state/GameConfig.h"
#include "state/Utils.h"

using namespace menus;

using namespace ads;

using namespace state;

namespace scenes {

namespace {

using namespace layout;
using engine::Vec2;

constexpr int kOverlayOrder = 1000;   // the loading overlay covers everything
constexpr float kMusicVolume = 0.7f;

// The origin is at the centre of the view, so a height of 1366 gives 683 here and -683 for Bottom.
float Top(engine::Engine& engine) { return engine.ViewHeight() / 2; }
float Bottom(engine::Engine& engine) { return -engine.ViewHeight() / 2; }

// A 768 x 1366 picture covering the whole view, whatever its height.
Vec2 FullScreen(engine::Engine& engine) {
    // The width follows the height so that the picture keeps its proportions: a view 1600 high
    // gives about 900 x 1600, wider than the 768 reference.
    const float h = engine.ViewHeight();
    return {768.0f * h / 1366.0f, h};
}

// Weeks count from zero in the paths: folder "Discs" and week 0 give "Sprites/Discs/week_0".
std::string WeekArt(const char* folder, int week) {
    return std::string("Sprites/") + folder + "/week_" + std::to_string(week);
}

// A week without a picture is left out and the later ones move up. With art for weeks 0 and 2 but
// not 1, week 2 lands at index 1, so an index equals its week only while each week before it has
// its picture.
std::vector<const engine::Sprite*> WeekSprites(engine::Engine& engine, const char* folder) {
    std::vector<const engine::Sprite*> sprites;
    for (std::size_t week = 0; week < GameConfig::ListWeek.size(); ++week)
        if (const auto* s = Sprite(engine, WeekArt(folder, static_cast<int>(week)))) sprites.push_back(s);
    return sprites;
}

// Finds a frame by exact name; the first match wins, and null means the sheet has none. The
// pointer is to the element inside the list LoadAllSprites hands back, so that list has to outlive
// the use of the sprite.
const engine::Sprite* SheetSprite(engine::Engine& engine, std::string_view sheet, std::string_view name) {
    for (const engine::Sprite& s : ResourcesOf(engine).LoadAllSprites(sheet))
        if (s.name == name) return &s;
    return nullptr;
}

// Binds a mediator's method as a click handler. The closure holds a Ref and tests it at each
// click, so a click that comes when the target is gone does nothing.
template <class T> std::function<void()> Call(T& target, void (T::*handler)()) {
    return [ref = engine::Ref<T>(target), handler] {
        if (ref) (ref.Get()->*handler)();
    };
}

// The same with a fixed argument, stored when the button is built. It lets a pair of arrows share
// one handler, with -1 for the previous entry and 1 for the next.
template <class T> std::function<void()> Call(T& target, void (T::*handler)(int), int value) {
    return [ref = engine::Ref<T>(target), handler, value] {
        if (ref) (ref.Get()->*handler)(value);
    };
}

// A character figure's first idle frame, placed by its feet.
engine::Image& Figure(engine::Engine& engine, engine::Transform* parent, std::string name, std::string_view sheet,
                      Vec2 feet) {
    // A missing frame still gives an image, with no sprite and its pivot left as it was. With the
    // frame's own pivot, `feet` is the point where the figure stands, whatever the height of the
    // picture.
    const engine::Sprite* frame = SheetSprite(engine, sheet, "idle_0");
    auto& image = MakeImage(engine, std::move(name), parent, frame, feet);
    if (frame) image.pivot = frame->pivot;
    return image;
}

// Changes the transform and not the image's size, so children scale as well. Returning the image
// lets the call wrap MakeImage in one expression.
engine::Image& Scaled(engine::Image& image, float scale) {
    image.transform().localScale = {scale, scale, 1};
    return image;
}

// ---------------------------------------------------------------------------------------------
// Persistent objects of the start scene.

void BuildLoader(engine::Engine& engine) {
    // The Loader sits on the root and the overlay is a child of it. Hiding the overlay therefore
    // leaves the Loader's own object active, able to show it again.
    auto& root = Node(engine, "Loader", nullptr);
    auto& overlay = MakeImage(engine, "Loading", &root.transform, Sprite(engine, "Sprites/UI/loading_overlay"), {},
                              FullScreen(engine));
    overlay.sortingOrder = kOverlayOrder;
    overlay.gameObject().SetActive(false);
    root.AddComponent<Loader>().loading = overlay;
}

void BuildSoundPlayers(engine::Engine& engine) {
    auto& resources = ResourcesOf(engine);
    auto& music = Node(engine, "MenuSound", nullptr);
    auto& musicSource = music.AddComponent<engine::AudioSource>();
    // The menu track loops and starts by itself, in the music group, while the effects source
    // below waits to be told what to play.
    musicSource.clip = resources.LoadAudioClip("Music/Menu");
    musicSource.loop = true;
    musicSource.playOnAwake = true;
    musicSource.group = engine::AudioGroup::Music;
    musicSource.SetVolume(kMusicVolume);
    music.AddComponent<MenuSoundMediator>();

    auto& fx = Node(engine, "SoundFX", nullptr);
    auto& fxSource = fx.AddComponent<engine::AudioSource>();
    fxSource.playOnAwake = false;
    // The clips are loaded once here and kept by the component, so an interface sound needs no
    // load at the moment of the click.
    auto& sounds = fx.AddComponent<SoundFX>();
    sounds.scroll = resources.LoadAudioClip("Sounds/scroll");
    sounds.confirm = resources.LoadAudioClip("Sounds/confirm");
    sounds.button = resources.LoadAudioClip("Sounds/button");
    sounds.goConfirm = resources.LoadAudioClip("Sounds/goConfirm");
}

// `analytics` may be null and is not owned. FirebaseInit keeps the pointer, as StartSceneMediator
// does later, so the sink has to outlive both.
void BuildAnalyticsStartUp(engine::Engine& engine, platform::services::IAnalyticsSink* analytics) {
    Node(engine, "FirebaseInit", nullptr).AddComponent<FirebaseInit>().analytics = analytics;
    Node(engine, "FBManager", nullptr).AddComponent<FBManager>();
    Node(engine, "FANInit", nullptr).AddComponent<FANInit>();
}

// Keeps the notice on the menus, off the play screen.
class NoticeMediator final : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> panel;
    void Update() override {
        const bool playing = engine().scenes().ActiveSceneName() == state::scene_names::kPlay;
        // Acts on a change and not on each frame. When a play begins, the visible panel gives true
        // == true and is hidden; on the next frame false == true fails and nothing is done. Back
        // on a menu, false == false shows it again.
        if (panel && panel->activeSelf() == playing) panel->SetActive(!playing);
    }
};

void BuildNotice(engine::Engine& engine, const std::string& text) {
    auto& root = Node(engine, "Notice", nullptr);
    // Keeping the root keeps the panel and its texts with it, so the notice is built once and
    // stays through scene loads.
    engine.scenes().DontDestroyOnLoad(root);
    auto& panel = Node(engine, "NoticePanel", &root.transform, {0, Top(engine) - 30});
    // One below the loading overlay, 999 against 1000: the notice lies over the menus' own
    // controls, but a loading screen still covers it.
    MakeImage(engine, "NoticeBacking", &panel.transform, nullptr, {}, {760, 56}, kShade).sortingOrder = kOverlayOrder - 1;
    MakeText(engine, "TxtNotice", &panel.transform, text, {}, 22, kGold, {740, 56}).sortingOrder = kOverlayOrder - 1;
    // The mediator is on the root and not on the panel it hides; on the panel it would switch off
    // its own updates and could not bring the notice back.
    root.AddComponent<NoticeMediator>().panel = panel;
}

void BuildStartScreen(engine::Engine& engine, platform::services::IAnalyticsSink* analytics) {
    auto& screen = Node(engine, "StartScreen", nullptr);
    auto* parent = &screen.transform;
    MakeImage(engine, "Background", parent, Sprite(engine, "Sprites/UI/menu_background"), {}, FullScreen(engine));

    // The logo, tagline and status hang from the top edge, the figures and version from the
    // bottom, so a taller view widens the gap between the two groups and moves nothing off its
    // edge.
    const float top = Top(engine), bottom = Bottom(engine);
    MakeImage(engine, "Logo", parent, Sprite(engine, "Sprites/UI/logo"), {0, top - 300});
    MakeText(engine, "Tagline", parent, "Four lanes. One beat. Don't miss.", {0, top - 520}, 34, kSoft);

    // The two figures of the last week's stage, standing on the floor: their idle frames alone,
    // as the whole sheets would cost the first frame several times as much to decode.
    auto& rival = Figure(engine, parent, "Rival", "Sprites/Characters/boss/opponent_idle", {-180, bottom + 70});
    rival.transform().localScale = {0.98f, 0.98f, 1};
    auto& hero = Figure(engine, parent, "Hero", "Sprites/Characters/boss/player_idle", {180, bottom + 70});
    hero.transform().localScale = {0.98f, 0.98f, 1};

    // The backing is made with the same centre and size as the status text after it; move or
    // resize the two together.
    MakeImage(engine, "StatusBacking", parent, nullptr, {0, top - 640}, {420, 70}, kShade);
    MakeText(engine, "Status", parent, "WARMING UP...", {0, top - 640}, 36, kGold, {420, 70});
    auto& ver = MakeText(engine, "Version", parent, "", {200, bottom + 30}, 22, kSoft, {300, 40},
                         engine::TextAlign::Right);

    auto& mediator = screen.AddComponent<StartSceneMediator>();
    // The version label is built empty and handed over for the mediator to fill.
    mediator.ver = ver;
    mediator.analytics = analytics;
}

// ---------------------------------------------------------------------------------------------
void BuildSelectModeScene(engine::Engine& engine) {
    auto& screen = Node(engine, "SelectMode", nullptr);
    auto* parent = &screen.transform;
    // Added before the controls, because their click handlers are bound to it as they are made.
    auto& mediator = screen.AddComponent<SelectModeMediator>();
    const float top = Top(engine), bottom = Bottom(engine);

    auto& background = MakeImage(engine, "Background", parent, Sprite(engine, "Sprites/UI/menu_background"), {},
                                 FullScreen(engine));
    auto& flicker = background.gameObject().AddComponent<Flicker>();
    // The week backgrounds go to the Flicker on the background image, which itself starts with the
    // plain menu picture.
    flicker.bgs = WeekSprites(engine, "Backgrounds");

    Scaled(MakeImage(engine, "Logo", parent, Sprite(engine, "Sprites/UI/logo"), {0, top - 230}), 0.9f);

    // The coin and the amount are children of this panel, so their positions count from its
    // centre: the coin at -120 and the text at 30 keep their places if the wallet moves.
    auto& wallet = MakeImage(engine, "Wallet", parent, nullptr, {0, top - 460}, {330, 84}, kShade);
    MakeImage(engine, "Coin", &wallet.transform(), Sprite(engine, "Sprites/UI/coin"), {-120, 0}, {70, 70});
    mediator.txtCoin = MakeText(engine, "TxtCoin", &wallet.transform(), "0", {30, 0}, 44, kGold, {230, 70});

    auto& disc = Scaled(MakeImage(engine, "Disc", parent, Sprite(engine, WeekArt("Discs", 0)), {0, -20}), 0.8f);
    disc.gameObject().AddComponent<DiscMediator>();

    auto& story = MakeButton(engine, "BtnStory", parent, Sprite(engine, "Sprites/UI/button_story"), {0, -300},
                             Call(mediator, &SelectModeMediator::OnStoryModeClick));
    story.gameObject().AddComponent<ButtonEffect>();
    auto& freeplay = MakeButton(engine, "BtnFreeplay", parent, Sprite(engine, "Sprites/UI/button_freeplay"),
                                {0, -470}, Call(mediator, &SelectModeMediator::OnFreeplayClick));
    freeplay.gameObject().AddComponent<ButtonEffect>();

    MakeText(engine, "Hint", parent, "STORY: a week of songs in a row\nFREEPLAY: any song, unlocked with coins",
             {0, bottom + 70}, 24, kSoft, {700, 80});

    // In the top corner, below the ad banner.
    auto& gear = MakeButton(engine, "BtnOptions", parent, Sprite(engine, "Sprites/UI/button_options"),
                            {320, top - kBannerClearance - 48}, Call(mediator, &SelectModeMediator::OnOptionsClick));
    gear.transform().localScale = {0.62f, 0.62f, 1};

    // Escape asks first: a dialog over the screen, with its own focus.
    constexpr int kDialog = 50;
    // Everything of the dialog hangs under this one node, its focus included, so a single
    // SetActive shows or hides the whole question.
    auto& dialog = Node(engine, "QuitDialog", parent);
    auto& shade = MakeImage(engine, "QuitShade", &dialog.transform, nullptr, {}, FullScreen(engine), kShade);
    // The dialog's layers start at 50, above the screen's focus frame at 40. The shade and panel
    // are at 50, the question and button faces at 51, the button labels at 52 and the dialog's
    // focus frame at 53.
    shade.sortingOrder = kDialog;
    auto& box = MakeImage(engine, "QuitPanel", &dialog.transform, nullptr, {0, 0}, {560, 300},
                          {0.14f, 0.08f, 0.28f, 0.98f});
    box.sortingOrder = kDialog;
    MakeText(engine, "QuitQuestion", &dialog.transform, "Quit the game?", {0, 70}, 44, kWhite, {520, 70}).sortingOrder =
        kDialog + 1;
    LabelledButton stay = MakeTextButton(engine, "BtnQuitNo", &dialog.transform, "Stay", {-130, -60}, {200, 70},
                                         Call(mediator, &SelectModeMediator::OnStayClick), 32, kDialog + 1);
    LabelledButton quit = MakeTextButton(engine, "BtnQuitYes", &dialog.transform, "Quit", {130, -60}, {200, 70},
                                         Call(mediator, &SelectModeMediator::OnQuitClick), 32, kDialog + 1);
    // Back inside the dialog means Stay, so pressing Escape twice does not quit the game. Stay
    // also comes first in the focus list.
    AddMenuFocus(engine, dialog, &dialog.transform, {&stay.button, &quit.button}, kDialog + 3).onBack =
        Call(mediator, &SelectModeMediator::OnStayClick);
    // The dialog starts hidden; the mediator gets the node itself, to show it when the player asks
    // to leave.
    dialog.SetActive(false);
    mediator.quitDialog = &dialog;

    auto& focus = AddMenuFocus(engine, screen, parent, {&story, &freeplay, &gear}, 40);
    focus.onBack = Call(mediator, &SelectModeMediator::OnBackKey);
    // Reports the screen's focus as busy while the quit question is up, since the dialog has a
    // focus of its own and one key press should not drive both. A mediator that is gone counts as
    // not busy.
    focus.busy = [ref = engine::Ref<SelectModeMediator>(mediator)] { return ref && ref->QuitAsked(); };
}

// ---------------------------------------------------------------------------------------------
void BuildStoryModeScene(engine::Engine& engine) {
    auto& screen = Node(engine, "StoryMode", nullptr);
    auto* parent = &screen.transform;
    auto& mediator = screen.AddComponent<SelectSongStoryModeMediator>();
    const float top = Top(engine), bottom = Bottom(engine);

    // Both lists skip weeks without art, each on its own. Background and disc at one index belong
    // to the same week only while the two folders have pictures for the same weeks.
    mediator.listSpriteBg = WeekSprites(engine, "Backgrounds");
    mediator.listSpriteDics = WeekSprites(engine, "Discs");
    // Built without a sprite but with a size, so a picture set later fills this area instead of
    // showing at its own size. The disc further down is sized for the same reason.
    mediator.imgBg = MakeImage(engine, "ImgBg", parent, nullptr, {}, FullScreen(engine));

    // The top row stands clear of the ad banner across the top of the view.
    const float headingY = top - kBannerClearance - 56;
    // Back and the heading share a row. The heading is centred at 40 and not at 0 to leave room on
    // the left: its 420-wide box runs from -170 to 250, clear of the button at -314.
    auto& back = MakeButton(engine, "BtnBack", parent, Sprite(engine, "Sprites/UI/button_menu"), {-314, headingY},
                            Call(mediator, &SelectSongStoryModeMediator::OnBackClick));
    back.transform().localScale = {0.68f, 0.68f, 1};
    MakeText(engine, "Heading", parent, "STORY MODE", {40, headingY}, 40, kSoft, {420, 60});

    // The title and both week arrows use this height, so the row moves as one. The backing ends at
    // 250 on either side, and the arrows are centred beyond it at 320.
    const float weekY = top - 225;
    MakeImage(engine, "TitleBacking", parent, nullptr, {0, weekY}, {500, 100}, kShade);
    mediator.txtWeek = MakeText(engine, "TxtWeek", parent, "", {0, weekY}, 50, kWhite, {480, 90});
    auto& prevWeek = MakeButton(engine, "BtnPrevWeek", parent, Sprite(engine, "Sprites/UI/button_left"),
                                {-320, weekY}, Call(mediator, &SelectSongStoryModeMediator::OnChangeWeekClick, -1));
    prevWeek.transform().localScale = {0.72f, 0.72f, 1};
    auto& nextWeek = MakeButton(engine, "BtnNextWeek", parent, Sprite(engine, "Sprites/UI/button_right"),
                                {320, weekY}, Call(mediator, &SelectSongStoryModeMediator::OnChangeWeekClick, 1));
    nextWeek.transform().localScale = {0.72f, 0.72f, 1};

    auto& disc = MakeImage(engine, "ImgDisc", parent, nullptr, {0, top - 450}, {340, 340});
    disc.gameObject().AddComponent<DiscMediator>();
    mediator.imgDisc = disc;

    MakeImage(engine, "ScoreBacking", parent, nullptr, {0, top - 670}, {380, 64}, kShade);
    mediator.txtScore = MakeText(engine, "TxtScore", parent, "Score: 0", {0, top - 670}, 36, kGold, {360, 60});

    // The heading and the list are placed from this panel's centre. The list box, 190 high at -18,
    // reaches up to 77, and the heading, 40 high at 98, starts at 78, so they meet without
    // overlapping. A taller list needs a taller panel.
    auto& songs = MakeImage(engine, "SongsBacking", parent, nullptr, {0, -170}, {560, 240}, kShade);
    MakeText(engine, "SongsHeading", &songs.transform(), "TRACKS", {0, 98}, 24, kSoft, {500, 40});
    mediator.txtListSong = MakeText(engine, "TxtListSong", &songs.transform(), "", {0, -18}, 34, kWhite, {520, 190});

    // Unlike the rows above, which follow the top edge, the track panel and this row are fixed
    // from the centre of the view. The backing reaches 150 either side and the arrows stand at
    // 215.
    MakeImage(engine, "ModeBacking", parent, nullptr, {0, -378}, {300, 84}, kShade);
    mediator.txtMode = MakeText(engine, "TxtMode", parent, "", {0, -378}, 44, kGold, {280, 70});
    auto& prevMode = MakeButton(engine, "BtnPrevMode", parent, Sprite(engine, "Sprites/UI/button_left"), {-215, -378},
                                Call(mediator, &SelectSongStoryModeMediator::OnChangeModeClick, -1));
    prevMode.transform().localScale = {0.6f, 0.6f, 1};
    auto& nextMode = MakeButton(engine, "BtnNextMode", parent, Sprite(engine, "Sprites/UI/button_right"), {215, -378},
                                Call(mediator, &SelectSongStoryModeMediator::OnChangeModeClick, 1));
    nextMode.transform().localScale = {0.6f, 0.6f, 1};

    auto& start = MakeButton(engine, "BtnStart", parent, Sprite(engine, "Sprites/UI/button_start"), {0, bottom + 150},
                             Call(mediator, &SelectSongStoryModeMediator::OnStartClick));
    auto& flicker = start.gameObject().AddComponent<Flicker>();
    // These pictures replace one another on the start button, whose size was left at zero and so
    // comes from its sprite.
    flicker.bgs = {Sprite(engine, "Sprites/UI/button_wide_orange"), Sprite(engine, "Sprites/UI/button_wide_blue"),
                   Sprite(engine, "Sprites/UI/button_wide_green")};
    mediator.btnStart = start;

    // The panel, the lock and the text show and hide together, with the label's object.
    auto& warning = Node(engine, "TxtWarning", parent, {30, bottom + 150});
    // The warning lies over the start button's place, so it must let clicks through. Its image and
    // text share one object, and the text box is narrower than the panel to leave room for the
    // lock: the lock ends at -218 from the panel's centre and the text begins at -200.
    auto& warningPanel = warning.AddComponent<engine::Image>();
    warningPanel.size = {580, 130};
    warningPanel.color = kShade;
    warningPanel.raycastTarget = false;
    auto& warningText = warning.AddComponent<engine::Text>();
    warningText.text = "Locked! Buy every song of\nthis week in Freeplay.";
    warningText.fontSize = 26;
    warningText.color = kWhite;
    warningText.size = {400, 120};
    MakeImage(engine, "Lock", &warning.transform, Sprite(engine, "Sprites/UI/lock"), {-250, 0}, {64, 77})
        .raycastTarget = false;
    mediator.txtWarning = warningText;

    // Start comes first and Back last in the focus list, and the Back key does the same as the
    // Back button.
    AddMenuFocus(engine, screen, parent, {&start, &prevWeek, &nextWeek, &prevMode, &nextMode, &back}, 40).onBack =
        Call(mediator, &SelectSongStoryModeMediator::OnBackClick);
}

}  // namespace

// Builds the start scene in one scope, with the shared objects first and the visible screen last.
// `services` itself is read during this call, but the analytics pointer in it is kept by the
// objects built here.
void BuildStartScene(engine::Engine& engine, const StartSceneServices& services) {
    engine::Engine::BuildScope scope(engine);
    BuildLoader(engine);
    BuildSoundPlayers(engine);
    BuildAnalyticsStartUp(engine, services.analytics);
    // Hosts are built in list order, after the loader, sounds and analytics objects, so a builder
    // can count on those being there. Empty entries are skipped.
    for (const auto& host : services.hosts)
        if (host) host(engine);
    // With no text, neither the notice nor its mediator is made.
    if (!services.notice.empty()) BuildNotice(engine, services.notice);
    BuildStartScreen(engine, services.analytics);
}

void RegisterMenuScenes(engine::Engine& engine) {
    auto& scenes = engine.scenes();
    // Registering stores the builder under a name; the layout is made when the scene is loaded, so
    // it uses the view height of that moment.
    scenes.RegisterScene(state::scene_names::kSelectMode, BuildSelectModeScene);
    scenes.RegisterScene(state::scene_names::kStoryMode, BuildStoryModeScene);
    RegisterOptionsScene(engine);
    RegisterFreeplayScene(engine);
}

}  // namespace scenes
