#include "scenes/FreeplayScene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Resources.h"
#include "engine/UI.h"
#include "menus/FreeplayPreview.h"
#include "menus/Effects.h"
#include "menus/FreeplaySceneMediator.h"
#include "menus/Screens.h"
#include "scenes/MenuLayout.h"
#include "scenes/PlayerSongsSection.h"
#include "state/GameConfig.h"
#include "state/Utils.h"

using namespace menus;

using namespace state;

namespace scenes {

namespace {

using namespace layout;
using engine::Vec2;

constexpr int kRows = FreeplayList::kBackingOrder;
constexpr int kRowItems = FreeplayList::kItemOrder;
constexpr int kRowText = FreeplayList::kTextOrder;
constexpr int kHeader = 20;
constexpr int kHeaderItems = 21;
constexpr float kPracticeBarHeight = 140;   // the practice bar along the bottom, over the list

// Moves the list's container up and down within its range: drags by the mouse or a finger (a
// press anywhere, then the vertical motion while held), the mouse wheel, and the keyboard's or
// pad's focus, which the list follows (Reveal). The first row never goes below its place and the
// last never above the view's bottom.
//
// A phone's list: a press that moves past a small slop becomes a drag, and the button it began
// on lifts without a click; a drag let go while moving glides on, slowing as it goes (the speed
// falls by e every kGlideSeconds) and stopping at either end or at the next press.
class ListScroller final : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> content;
    float range = 0;   // how far the content can rise
    float viewTop = 0, viewBottom = 0;   // the band the rows show in, below the header
    static constexpr float kWheelStep = 120;     // one notch
    static constexpr float kDragSlop = 12;       // layout units before a press is a drag
    static constexpr float kGlideSeconds = 0.35f;
    static constexpr float kStopSpeed = 30;      // layout units a second

    // Scrolls just enough for the row (a child of the content) to show whole.
    void Reveal(const engine::Transform& row) {
        if (!content) return;
        velocity_ = 0;
        const float half = FreeplayList::kItemHeight / 2;
        float y = content->localPosition.y;
        const float at = row.localPosition.y + y;
        if (at + half > viewTop) y -= at + half - viewTop;
        if (at - half < viewBottom) y += viewBottom - (at - half);
        content->localPosition.y = std::clamp(y, 0.0f, range);
    }

protected:
    void Update() override {
        if (!content) return;
        const engine::Input& input = engine().input();
        const float dt = engine().time().unscaledDeltaTime();
        float y = content->localPosition.y;
        if (pointer_ < 0) {
            for (int p = 0; p < engine::Input::kMaxPointers; ++p) {
                if (!input.GetPointerDown(p)) continue;
                pointer_ = p;
                lastY_ = startY_ = input.PointerPosition(p).y;
                dragged_ = false;
                velocity_ = 0;
                break;
            }
        } else if (input.GetPointer(pointer_)) {
            const float at = input.PointerPosition(pointer_).y;
            const float moved = at - lastY_;
            y += moved;
            lastY_ = at;
            if (dt > 0) velocity_ = 0.6f * velocity_ + 0.4f * moved / dt;
            if (!dragged_ && std::abs(at - startY_) > kDragSlop) {
                dragged_ = true;
                engine().Extension<engine::PointerDispatcher>().CancelPress(pointer_);
            }
        } else {
            if (!dragged_) velocity_ = 0;
            pointer_ = -1;
        }
        if (pointer_ < 0 && velocity_ != 0) {
            y += velocity_ * dt;
            velocity_ *= std::exp(-dt / kGlideSeconds);
            if (std::abs(velocity_) < kStopSpeed) velocity_ = 0;
        }
        y -= input.WheelDelta() * kWheelStep;   // a turn away from the player scrolls up
        if (y <= 0 || y >= range) velocity_ = 0;
        content->localPosition.y = std::clamp(y, 0.0f, range);
    }

private:
    int pointer_ = -1;   // the mouse (0) or finger dragging the list, -1 for none
    bool dragged_ = false;
    float lastY_ = 0, startY_ = 0;
    float velocity_ = 0;   // layout units a second, upward positive
};

const engine::Sprite* Icon(engine::Engine& engine, int week, int song) {
    const std::string& key =
        GameConfig::ListCharacterCanvasName[static_cast<std::size_t>(week)][static_cast<std::size_t>(song)];
    return Utils::LoadIcon(ResourcesOf(engine), GameConfig::HealthIconName(key));
}

// The row's buttons in focus order go on the end of `focusOrder`.
void BuildItem(engine::Engine& engine, engine::Transform* list, int week, int song, float y,
               std::vector<engine::Button*>& focusOrder, FreeplayOrder& order) {
    const auto w = static_cast<std::size_t>(week);
    const auto s = static_cast<std::size_t>(song);
    engine::GameObject& row = Node(engine, std::to_string(week) + " " + std::to_string(song), list, {0, y});
    engine::Image& backing = MakeImage(engine, "Backing", &row.transform, Sprite(engine, "Sprites/UI/panel_item"), {});
    backing.sortingOrder = kRows;
    backing.raycastTarget = false;

    engine::Image& icon = MakeImage(engine, "Icon", &row.transform, Icon(engine, week, song), {-268, 0}, {130, 130});
    icon.sortingOrder = kRowItems;
    icon.raycastTarget = false;

    // Left-aligned in a box that ends before the buttons on the right.
    auto text = [&](std::string name, std::string value, Vec2 at, float size, engine::Color color) -> engine::Text& {
        engine::Text& t = MakeText(engine, std::move(name), &row.transform, std::move(value), at, size, color, {270, 50},
                                   engine::TextAlign::Left);
        t.sortingOrder = kRowText;
        t.fitWidth = true;   // a long title stops short of the row's buttons
        return t;
    };
    text("Title", GameConfig::ListSong[w][s], {-50, 42}, 29, kWhite);
    text("Week", GameConfig::ListWeek[w], {-50, 2}, 22, kSoft);

    auto& item = row.AddComponent<ItemMediator>();
    engine::Text& score = text("TxtScore", "Score: 0", {-50, -44}, 28, kGold);
    score.gameObject().SetActive(false);   // shown once the song is unlocked
    item.txtScore = &score;

    engine::Image& lock = MakeImage(engine, "ImgLock", &row.transform, Sprite(engine, "Sprites/UI/lock"), {-230, -40},
                                    {50, 60});
    lock.sortingOrder = kRowText;
    lock.raycastTarget = false;
    item.imgLock = &lock;

    engine::Button& unlock = MakeButton(engine, "BtnUnlock", &row.transform, Sprite(engine, "Sprites/UI/button_wide_green"),
                                        {190, 28}, [&item] { item.OnUnlockClick(); }, {200, 84});
    unlock.GetComponent<engine::Image>()->sortingOrder = kRowItems;
    engine::Text& price = MakeText(engine, "TxtUnlock", &unlock.transform(), "Unlock\n0", {0, 0}, 24, kWhite, {190, 76});
    price.sortingOrder = kRowText;
    item.btnUnlock = &unlock;
    item.txtUnlock = &price;

    engine::Button& trial = MakeButton(engine, "BtnTry", &row.transform, Sprite(engine, "Sprites/UI/button_wide_blue"),
                                       {190, -46}, [&item] { item.OnTryClick(); }, {212, 56});
    trial.GetComponent<engine::Image>()->sortingOrder = kRowItems;
    MakeText(engine, "TryLabel", &trial.transform(), "Try: watch a video", {0, 0}, 18, kWhite, {200, 50}).sortingOrder =
        kRowText;
    item.btnTry = &trial;

    // The difficulty beside the Play button: a tap steps on through the four.
    LabelledButton level = MakeTextButton(engine, "BtnDifficulty", &row.transform, "Easy", {140, 18}, {104, 44},
                                          [&item] { item.OnDifficultyClick(1); }, 21, kRowItems);
    item.btnDifficulty = &level.button;
    item.txtDifficulty = &level.label;
    engine::Text& levelBest = MakeText(engine, "TxtDifficultyScore", &row.transform, "Best: 0", {140, -30}, 18, kGold,
                                       {110, 36});
    levelBest.sortingOrder = kRowText;
    item.txtDifficultyScore = &levelBest;

    engine::Button& play = MakeButton(engine, "BtnPlay", &row.transform, Sprite(engine, "Sprites/UI/button_play"),
                                      {250, 0}, [&item] { item.OnPlayClick(); }, {110, 114});
    play.GetComponent<engine::Image>()->sortingOrder = kRowItems;
    item.btnPlay = &play;
    engine::Text& rating = text("TxtRating", "", {140, 62}, 18, kSoft);
    rating.size = {140, 30};
    item.txtRating = &rating;
    focusOrder.insert(focusOrder.end(), {&level.button, &play, &unlock, &trial});
    engine::Ref<ItemMediator> self(&item);
    order.rows.push_back({&row.transform, [self]() mutable { return self ? self->Keys() : FreeplayRowKeys{}; },
                          {&level.button, &play, &unlock, &trial},
                          [title = GameConfig::ListSong[w][s]] { return PreviewMusic{title, GameConfig::MusicClipResource(title), {}, -1}; }});
}

void BuildFreeplayScene(engine::Engine& engine) {
    const float view = engine.ViewHeight();
    const float top = view / 2, bottom = -view / 2;
    auto& screen = Node(engine, "Freeplay", nullptr);
    auto& mediator = screen.AddComponent<FreeplaySceneMediator>();

    auto& background = MakeImage(engine, "Background", &screen.transform, Sprite(engine, "Sprites/UI/menu_background"),
                                 {}, {768, view});
    background.sortingOrder = -10;
    background.raycastTarget = false;
    // Playing an item flickers the backdrop through the weeks, as the other menus do.
    auto& flicker = background.gameObject().AddComponent<Flicker>();
    for (int week = 0; week < static_cast<int>(GameConfig::ListWeek.size()); ++week)
        flicker.bgs.push_back(Sprite(engine, "Sprites/Backgrounds/week_" + std::to_string(week)));

    // The rows, in catalogue order, then the player's own songs.
    engine::GameObject& list = Node(engine, "List", &screen.transform);
    float y = top - FreeplayList::kTopInset;
    int rows = 0;
    std::vector<engine::Button*> focusOrder;
    auto& order = screen.AddComponent<FreeplayOrder>();
    for (int week = 0; week < static_cast<int>(GameConfig::ListSong.size()); ++week)
        for (int song = 0; song < static_cast<int>(GameConfig::ListSong[static_cast<std::size_t>(week)].size()); ++song) {
            BuildItem(engine, &list.transform, week, song, y, focusOrder, order);
            y -= FreeplayList::kItemHeight;
            ++rows;
        }
    rows += BuildPlayerSongsSection(engine, &list.transform, y, FreeplayList::kItemHeight, focusOrder, &order);
    auto& scroller = screen.AddComponent<ListScroller>();
    scroller.content = &list.transform;
    const float listBottom = top - FreeplayList::kTopInset - FreeplayList::kItemHeight * static_cast<float>(rows - 1) -
                             FreeplayList::kItemHeight / 2;
    scroller.range = std::max(0.0f, (bottom + kPracticeBarHeight) - listBottom);
    scroller.viewTop = top - FreeplayList::kHeaderHeight;
    scroller.viewBottom = bottom + kPracticeBarHeight;
    order.firstRowY = top - FreeplayList::kTopInset;
    order.rowPitch = FreeplayList::kItemHeight;
    order.content = &list.transform;
    order.onLayout = [&scroller, bottom](float lastRowY) {
        scroller.range = std::max(0.0f, (bottom + kPracticeBarHeight) - (lastRowY - FreeplayList::kItemHeight / 2));
        if (scroller.content) scroller.content->localPosition.y = std::clamp(scroller.content->localPosition.y, 0.0f, scroller.range);
    };

    // The header over the list: a way back, the title and the balance.
    // Its row stands clear of the ad banner across the top of the view.
    engine::Image& header = MakeImage(engine, "Header", &screen.transform, nullptr, {0, top - FreeplayList::kHeaderHeight / 2},
                                      {768, FreeplayList::kHeaderHeight}, engine::Color{0.08f, 0.03f, 0.18f, 0.94f});
    header.sortingOrder = kHeader;
    const float rowY = top - kBannerClearance - 51;
    auto& back = MakeButton(engine, "BtnBack", &screen.transform, Sprite(engine, "Sprites/UI/button_back"),
                            {-314, rowY}, [&mediator] { mediator.OnBackClick(); }, {98, 102});
    back.GetComponent<engine::Image>()->sortingOrder = kHeaderItems;
    MakeText(engine, "Heading", &screen.transform, "FREEPLAY", {-40, rowY}, 48, kWhite, {340, 70}).sortingOrder =
        kHeaderItems;
    engine::Image& coin = MakeImage(engine, "Coin", &screen.transform, Sprite(engine, "Sprites/UI/coin"), {170, rowY},
                                    {56, 56});
    coin.sortingOrder = kHeaderItems;
    coin.raycastTarget = false;
    engine::Text& balance = MakeText(engine, "TxtCoin", &screen.transform, "0", {280, rowY}, 38, kGold, {180, 60},
                                     engine::TextAlign::Left);
    balance.sortingOrder = kHeaderItems;
    mediator.txtCoin = &balance;

    // Search (typed) and sort (a button stepping through the orders), under the title.
    const float searchY = top - FreeplayList::kHeaderHeight + 40;
    engine::Image& searchBox = MakeImage(engine, "SearchBox", &screen.transform, nullptr, {-130, searchY}, {460, 48},
                                         engine::Color{0.02f, 0.01f, 0.06f, 0.9f});
    searchBox.sortingOrder = kHeaderItems;
    searchBox.raycastTarget = false;
    engine::Text& search = MakeText(engine, "TxtSearch", &screen.transform, "", {-130, searchY}, 24, kSoft, {440, 44},
                                    engine::TextAlign::Left);
    search.sortingOrder = kHeaderItems + 1;
    search.fitWidth = true;
    order.txtSearch = &search;
    LabelledButton sortButton = MakeTextButton(engine, "BtnSort", &screen.transform, "", {240, searchY}, {250, 48},
                                               [&order] { order.OnSortClick(); }, 22, kHeaderItems);
    order.txtSort = &sortButton.label;

    // The practice bar along the bottom: the preview playing, and how the next play practises.
    engine::Image& bar = MakeImage(engine, "PracticeBar", &screen.transform, nullptr, {0, bottom + kPracticeBarHeight / 2},
                                   {768, kPracticeBarHeight}, engine::Color{0.08f, 0.03f, 0.18f, 1.0f});
    bar.sortingOrder = kHeader;
    engine::Text& nowPlaying = MakeText(engine, "TxtPreview", &screen.transform, "", {0, bottom + kPracticeBarHeight - 30},
                                        22, kSoft, {720, 40});
    nowPlaying.sortingOrder = kHeaderItems;
    nowPlaying.fitWidth = true;
    auto& practice = screen.AddComponent<FreeplayPractice>();
    const float barY = bottom + 45;
    LabelledButton practiceButton = MakeTextButton(engine, "BtnPractice", &screen.transform, "", {-240, barY}, {230, 52},
                                                   [&practice] { practice.OnPracticeClick(); }, 21, kHeaderItems);
    LabelledButton rateButton = MakeTextButton(engine, "BtnRate", &screen.transform, "", {0, barY}, {210, 52},
                                               [&practice] { practice.OnRateClick(); }, 21, kHeaderItems);
    LabelledButton fromButton = MakeTextButton(engine, "BtnFrom", &screen.transform, "", {240, barY}, {210, 52},
                                               [&practice] { practice.OnFromClick(); }, 21, kHeaderItems);
    practice.txtPractice = &practiceButton.label;
    practice.txtRate = &rateButton.label;
    practice.txtFrom = &fromButton.label;
    focusOrder.insert(focusOrder.end(), {&practiceButton.button, &rateButton.button, &fromButton.button});
    order.trailingButtons = {&practiceButton.button, &rateButton.button, &fromButton.button};

    focusOrder.insert(focusOrder.begin(), &sortButton.button);
    focusOrder.insert(focusOrder.begin(), &back);
    auto& focus = AddMenuFocus(engine, screen, &screen.transform, focusOrder, kHeaderItems + 5);
    focus.initial = 2;   // the first row's first button
    // Escape clears a search before it leaves the screen.
    focus.onBack = [&mediator, &order] {
        if (!order.ClearSearch()) mediator.OnBackClick();
    };
    order.focus = &focus;
    order.fixedButtons = {&back, &sortButton.button};
    // The focused row's music in place of the menu's.
    engine::GameObject& previewNode = Node(engine, "Preview", &screen.transform);
    auto& previewSource = previewNode.AddComponent<engine::AudioSource>();
    previewSource.playOnAwake = false;
    previewSource.group = engine::AudioGroup::Music;
    auto& preview = screen.AddComponent<FreeplayPreview>();
    preview.order = &order;
    preview.focus = &focus;
    preview.source = &previewSource;
    preview.txtPreview = &nowPlaying;
    focus.onFocus = [&scroller](engine::Button& button) {
        if (const engine::Transform* row = button.transform().parent(); row && row->parent() == scroller.content.Get())
            scroller.Reveal(*row);
    };
}

}  // namespace

void RegisterFreeplayScene(engine::Engine& engine) {
    engine.scenes().RegisterScene(state::scene_names::kFreeplay, BuildFreeplayScene);
}

}  // namespace scenes
