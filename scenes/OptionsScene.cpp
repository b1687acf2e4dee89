/*
 * Lays out the options panel and the audio calibration screen, and registers both as scenes. Each
 * builder makes the controls, ties their clicks to a mediator and hands that mediator the labels
 * it has to write. The builders leave the way out open: the caller sets onBack, and onCalibrate
 * for the options, which lets the panel sit under any parent and at any drawing order. The scenes
 * registered here fill these with loads that lead from options to mode select or calibration, and
 * from calibration back to options.
 */
#include "scenes/OptionsScene.h"

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Audio.h"
#include "menus/CalibrationMediator.h"
#include "menus/OptionsMediator.h"
#include "menus/Screens.h"
#include "scenes/MenuLayout.h"
#include "state/Utils.h"

using namespace menus;

using namespace state;

namespace scenes {

namespace {

using namespace layout;
using engine::Vec2;

// The key table: a column of lane names, then two key slots and three pad slots.
constexpr float kLaneColumn = -300;
// Columns are 110 apart within a group and 120 between the keys and the pads. With slots 104 wide,
// that leaves gaps of 6 and 16, so the two groups read as separate.
constexpr float kSlotColumns[LaneBindings::kSlots] = {-180, -70, 50, 160, 270};
constexpr Vec2 kSlotSize{104, 54};
// Lane 0 is at 440 and each next lane 66 lower, so lane 2 is at 308; the headings take the row
// above, at 506. Slots 54 high leave 12 between rows.
constexpr float kFirstRow = 440, kRowStep = 66;
// Indexed by slot like kSlotColumns, so the two must keep the same order.
constexpr const char* kSlotHeadings[LaneBindings::kSlots] = {"Key 1", "Key 2", "Pad 1", "Pad 2", "Pad 3"};

// Wraps any callable that takes the mediator as a click handler. It is stored by value, and the
// mediator is looked up through a Ref at each click, so nothing runs once the panel is gone.
template <class F> std::function<void()> On(OptionsMediator& options, F call) {
    return [ref = engine::Ref<OptionsMediator>(options), call] {
        if (auto* o = ref.Get()) call(*o);
    };
}

// `order` is the panel's base order, not the text's: the label goes one above it, over the shade
// and level with the labels of the buttons.
engine::Text& Label(engine::Engine& engine, std::string name, engine::Transform* parent, std::string text, Vec2 at,
                    float size, engine::Color color, Vec2 box, int order) {
    engine::Text& label = MakeText(engine, std::move(name), parent, std::move(text), at, size, color, box);
    label.sortingOrder = order + 1;
    return label;
}

// A value between a "-" and a "+" button: the volumes.
engine::Text& Stepper(engine::Engine& engine, OptionsMediator& options, engine::Transform* parent, const char* name,
                      const char* title, float y, void (OptionsMediator::*handler)(int), int order,
                      std::vector<engine::Button*>& focusOrder) {
    // The row reads title, minus, value, plus. The buttons at 20 and 240 put the value midway, at
    // 130.
    Label(engine, std::string(name) + "Title", parent, title, {-200, y}, 30, kSoft, {260, 60}, order);
    // LabelledButton holds references, so `&...button` is the address of the button component and
    // stays valid after the temporary pair is gone. Minus is pushed before plus, to match their
    // order on the screen.
    focusOrder.push_back(&MakeTextButton(engine, std::string("Btn") + name + "Down", parent, "-", {20, y}, {70, 56},
                                         On(options, [handler](OptionsMediator& o) { (o.*handler)(-1); }), 34, order)
                              .button);
    focusOrder.push_back(&MakeTextButton(engine, std::string("Btn") + name + "Up", parent, "+", {240, y}, {70, 56},
                                         On(options, [handler](OptionsMediator& o) { (o.*handler)(1); }), 34, order)
                              .button);
    // The value starts empty; the caller must store the returned label in the mediator, which
    // writes the text.
    return Label(engine, std::string("Txt") + name, parent, "", {130, y}, 30, kGold, {140, 60}, order);
}

}  // namespace

// Builds the panel at drawing orders `order` to `order + 3`, so whatever is to lie above it needs
// a higher one. The caller must set onBack and onCalibrate on the returned mediator to give those
// buttons somewhere to lead.
OptionsMediator& BuildOptionsPanel(engine::Engine& engine, engine::Transform* parent, int order) {
    // Collects the buttons as they are made, row by row from the top. The order of the pushes
    // below is the order the focus receives, so a new control has to be pushed at its place in the
    // layout.
    std::vector<engine::Button*> focusOrder;
    auto& panel = Node(engine, "OptionsPanel", parent);
    auto* at = &panel.transform;
    auto& options = panel.AddComponent<OptionsMediator>();
    // Swallows touches meant for what lies below.
    auto& shade = MakeImage(engine, "OptionsShade", at, nullptr, {}, {768, engine.ViewHeight()}, {0.05f, 0.02f, 0.12f, 0.9f});
    shade.sortingOrder = order;

    Label(engine, "OptionsTitle", at, "OPTIONS", {0, 560}, 56, kWhite, {600, 80}, order);

    Label(engine, "LaneHeading", at, "Lane", {kLaneColumn, kFirstRow + kRowStep}, 24, kSoft, {120, 40}, order);
    for (int slot = 0; slot < LaneBindings::kSlots; ++slot)
        Label(engine, std::string("SlotHeading") + std::to_string(slot), at, kSlotHeadings[slot],
              {kSlotColumns[slot], kFirstRow + kRowStep}, 22, kSoft, {110, 40}, order);
    for (int lane = 0; lane < LaneBindings::kLanes; ++lane) {
        const float y = kFirstRow - static_cast<float>(lane) * kRowStep;
        Label(engine, std::string("LaneName") + std::to_string(lane), at, LaneName(lane), {kLaneColumn, y}, 28, kWhite,
              {130, 54}, order);
        for (int slot = 0; slot < LaneBindings::kSlots; ++slot) {
            // The name holds the lane and then the slot: "BtnSlot21" is lane 2, slot 1.
            const std::string name = "BtnSlot" + std::to_string(lane) + std::to_string(slot);
            // Lane and slot are captured by value, as the loop variables have changed or gone by
            // the time of a click.
            LabelledButton button = MakeTextButton(engine, name, at, "", {kSlotColumns[slot], y}, kSlotSize,
                                                   On(options, [lane, slot](OptionsMediator& o) { o.OnSlotClick(lane, slot); }),
                                                   20, order);
            // The slot's label is filed under the same lane and slot that its click reports, so
            // the mediator can rewrite the text of the slot that was chosen.
            options.txtSlots[static_cast<std::size_t>(lane)][static_cast<std::size_t>(slot)] = button.label;
            focusOrder.push_back(&button.button);
        }
    }
    options.txtMessage = Label(engine, "TxtOptionsMessage", at, "", {0, 160}, 24, kGold, {720, 50}, order);
    focusOrder.push_back(&MakeTextButton(engine, "BtnResetKeys", at, "Reset keys", {0, 95}, {280, 58},
                                         On(options, [](OptionsMediator& o) { o.OnResetKeysClick(); }), 28, order)
                              .button);

    options.txtMusic =
        Stepper(engine, options, at, "Music", "Music", 10, &OptionsMediator::OnMusicVolumeClick, order, focusOrder);
    options.txtEffects = Stepper(engine, options, at, "Effects", "Effects", -66, &OptionsMediator::OnEffectsVolumeClick,
                                 order, focusOrder);
    // Three buttons share this row, 244 wide and 252 apart. That leaves 8 between them and puts
    // the outer edges at 374 either side, inside the 384 of the reference screen, so a longer
    // caption needs a smaller font and not a wider button.
    LabelledButton fullscreen = MakeTextButton(engine, "BtnFullscreen", at, "", {-252, -150}, {244, 58},
                                               On(options, [](OptionsMediator& o) { o.OnFullscreenClick(); }), 22, order);
    options.txtFullscreen = fullscreen.label;
    focusOrder.push_back(&fullscreen.button);
    LabelledButton frameRate = MakeTextButton(engine, "BtnMaxFps", at, "", {0, -150}, {244, 58},
                                              On(options, [](OptionsMediator& o) { o.OnMaxFpsClick(); }), 22, order);
    options.txtMaxFps = frameRate.label;
    focusOrder.push_back(&frameRate.button);
    LabelledButton showFps = MakeTextButton(engine, "BtnShowFps", at, "", {252, -150}, {244, 58},
                                            On(options, [](OptionsMediator& o) { o.OnShowFpsClick(); }), 22, order);
    options.txtShowFps = showFps.label;
    focusOrder.push_back(&showFps.button);

    Label(engine, "OffsetTitle", at, "Audio offset", {-250, -232}, 28, kSoft, {220, 60}, order);
    options.txtOffset = Label(engine, "TxtOffset", at, "", {-80, -232}, 28, kGold, {130, 60}, order);
    constexpr int kNudges[] = {-5, -1, 1, 5};
    // The nudges stand at 40, 132, 224 and 316, 12 apart edge to edge. The bound 4 is the length
    // of kNudges and has to change with it.
    for (int i = 0; i < 4; ++i) {
        const int ms = kNudges[i];
        // to_string writes the minus sign itself, so the caption adds just the plus, while the
        // object's name spells the sign out: -5 gives "BtnOffsetMinus5" with "-5", and 1 gives
        // "BtnOffsetPlus1" with "+1".
        focusOrder.push_back(
            &MakeTextButton(engine, "BtnOffset" + std::string(ms < 0 ? "Minus" : "Plus") + std::to_string(ms < 0 ? -ms : ms),
                            at, (ms > 0 ? "+" : "") + std::to_string(ms), {40.0f + static_cast<float>(i) * 92, -232},
                            {80, 56}, On(options, [ms](OptionsMediator& o) { o.OnOffsetClick(ms); }), 26, order)
                 .button);
    }
    focusOrder.push_back(&MakeTextButton(engine, "BtnCalibrate", at, "Calibrate...", {0, -310}, {320, 58},
                                         On(options, [](OptionsMediator& o) { o.OnCalibrateClick(); }), 28, order)
                              .button);
    LabelledButton focusPause = MakeTextButton(engine, "BtnFocusPause", at, "", {0, -395}, {560, 58},
                                               On(options, [](OptionsMediator& o) { o.OnFocusPauseClick(); }), 28, order);
    options.txtFocusPause = focusPause.label;
    focusOrder.push_back(&focusPause.button);
    LabelledButton countdown = MakeTextButton(engine, "BtnCountdown", at, "", {0, -470}, {560, 58},
                                              On(options, [](OptionsMediator& o) { o.OnCountdownClick(); }), 28, order);
    options.txtCountdown = countdown.label;
    focusOrder.push_back(&countdown.button);

    // The play's own options, for the next play on: scroll speed, downscroll, no-fail.
    Label(engine, "ScrollTitle", at, "Scroll", {-318, -545}, 24, kSoft, {100, 56}, order);
    // This row is tightly packed: minus ends at -210, the value spans -208 to -128, plus starts at
    // -126 and ends at -70, and the downscroll button begins at -55. Widening one of them means
    // moving its neighbours.
    focusOrder.push_back(&MakeTextButton(engine, "BtnScrollDown", at, "-", {-238, -545}, {56, 52},
                                         On(options, [](OptionsMediator& o) { o.OnScrollSpeedClick(-1); }), 26, order)
                              .button);
    options.txtScrollSpeed = Label(engine, "TxtScrollSpeed", at, "", {-168, -545}, 24, kGold, {80, 56}, order);
    focusOrder.push_back(&MakeTextButton(engine, "BtnScrollUp", at, "+", {-98, -545}, {56, 52},
                                         On(options, [](OptionsMediator& o) { o.OnScrollSpeedClick(1); }), 26, order)
                              .button);
    LabelledButton downscroll = MakeTextButton(engine, "BtnDownscroll", at, "", {60, -545}, {230, 52},
                                               On(options, [](OptionsMediator& o) { o.OnDownscrollClick(); }), 22, order);
    options.txtDownscroll = downscroll.label;
    focusOrder.push_back(&downscroll.button);
    LabelledButton noFail = MakeTextButton(engine, "BtnNoFail", at, "", {270, -545}, {170, 52},
                                           On(options, [](OptionsMediator& o) { o.OnNoFailClick(); }), 22, order);
    options.txtNoFail = noFail.label;
    focusOrder.push_back(&noFail.button);

    auto& back = MakeButton(engine, "BtnOptionsBack", at, Sprite(engine, "Sprites/UI/button_back"), {0, -625},
                            On(options, [](OptionsMediator& o) { o.OnBackClick(); }));
    back.transform().localScale = {0.6f, 0.6f, 1};
    // MakeButton takes no drawing order, so the picture is raised by hand to the panel's level;
    // without this it would not follow `order` and could end up under the shade.
    back.GetComponent<engine::Image>()->sortingOrder = order;
    focusOrder.push_back(&back);

    // Comes after the last push, because the list is passed by value and later additions would not
    // reach the focus. The frame at `order + 3` lies over the button faces at `order` and their
    // labels at `order + 1`.
    auto& focus = AddMenuFocus(engine, panel, at, focusOrder, order + 3);
    focus.onBack = On(options, [](OptionsMediator& o) { o.OnBackClick(); });
    // Reports the focus as busy while the mediator has taken the keys, so that a press meant for
    // it does not also move the focus or go back.
    focus.busy = [ref = engine::Ref<OptionsMediator>(options)] { return ref && ref->KeysTaken(); };
    return options;
}

// Builds the screen and returns its mediator with onBack unset; the caller has to say where Back
// leads.
CalibrationMediator& BuildCalibrationScreen(engine::Engine& engine) {
    auto& screen = Node(engine, "Calibration", nullptr);
    auto* at = &screen.transform;
    const float h = engine.ViewHeight();
    MakeImage(engine, "Background", at, Sprite(engine, "Sprites/UI/menu_background"), {}, {768.0f * h / 1366.0f, h});
    // The background and this shade keep the default order, while the texts, picture and buttons
    // are set to 1 so that they lie above both.
    MakeImage(engine, "CalibrationShade", at, nullptr, {}, {768, h}, {0.05f, 0.02f, 0.12f, 0.75f});
    auto& calibration = screen.AddComponent<CalibrationMediator>();
    auto& source = screen.AddComponent<engine::AudioSource>();
    // The click loops but does not start with the screen; the mediator receives the source and so
    // has control of it.
    source.playOnAwake = false;
    source.loop = true;
    source.clip = ResourcesOf(engine).LoadAudioClip("Sounds/click");
    calibration.click = source;

    MakeText(engine, "CalibrationTitle", at, "CALIBRATION", {0, 520}, 56, kWhite, {600, 80}).sortingOrder = 1;
    MakeText(engine, "CalibrationHint", at,
             "Tap along with the click.\nThe first taps warm up; then 16 steady ones\nset the audio offset.", {0, 380},
             28, kSoft, {700, 140})
        .sortingOrder = 1;
    auto& beat = MakeImage(engine, "ImgBeat", at, Sprite(engine, "Sprites/UI/button_play"), {0, 130}, {180, 186});
    beat.sortingOrder = 1;
    // The beat picture is there to be watched, so it does not catch taps that land on it.
    beat.raycastTarget = false;
    calibration.imgBeat = beat;
    calibration.txtProgress = MakeText(engine, "TxtCalibrationProgress", at, "", {0, -70}, 40, kGold, {600, 60});
    calibration.txtProgress->sortingOrder = 1;
    calibration.txtResult = MakeText(engine, "TxtCalibrationResult", at, "", {0, -190}, 32, kWhite, {700, 120});
    calibration.txtResult->sortingOrder = 1;
    // These handlers hold the mediator by plain reference, not through a Ref. That relies on the
    // mediator being on the screen object that the buttons are children of, so they go together; a
    // handler kept elsewhere would need a Ref, as On uses.
    LabelledButton again = MakeTextButton(engine, "BtnCalibrateAgain", at, "Start over", {0, -360}, {300, 64},
                                          [&calibration] { calibration.OnAgainClick(); }, 30, 1);
    auto& back = MakeButton(engine, "BtnCalibrationBack", at, Sprite(engine, "Sprites/UI/button_back"), {0, -500},
                            [&calibration] { calibration.OnBackClick(); });
    back.transform().localScale = {0.7f, 0.7f, 1};
    back.GetComponent<engine::Image>()->sortingOrder = 1;
    // The arrows tap and move the focus alike; between two buttons that does no harm.
    AddMenuFocus(engine, screen, at, {&again.button, &back}, 5).onBack = [&calibration] { calibration.OnBackClick(); };
    return calibration;
}

// Each builder lambda lays out its scene and then sets the exits, which must follow the build
// because the mediator does not exist before it.
void RegisterOptionsScene(engine::Engine& engine) {
    engine.scenes().RegisterScene(state::scene_names::kCalibration, [](engine::Engine& e) {
        CalibrationMediator& calibration = BuildCalibrationScreen(e);
        calibration.onBack = [&calibration] {
            // The load runs as a coroutine on the mediator itself, so it needs that object to stay
            // active until the next scene takes over.
            calibration.StartCoroutine(Utils::LoadYourAsyncScene(calibration.engine(), state::scene_names::kOptions, 0));
        };
    });
    engine.scenes().RegisterScene(state::scene_names::kOptions, [](engine::Engine& e) {
        auto& screen = Node(e, "Options", nullptr);
        const float h = e.ViewHeight();
        MakeImage(e, "Background", &screen.transform, Sprite(e, "Sprites/UI/menu_background"), {}, {768.0f * h / 1366.0f, h});
        // With a base of 10 the shade and button faces are at 10, the labels at 11 and the focus
        // frame at 13, above the background picture made just before.
        OptionsMediator& options = BuildOptionsPanel(e, &screen.transform, 10);
        options.onBack = [&options] {
            options.StartCoroutine(Utils::LoadYourAsyncScene(options.engine(), state::scene_names::kSelectMode, 0));
        };
        // Calibration replaces this scene instead of opening over it, so its way back loads the
        // options anew and builds a fresh panel.
        options.onCalibrate = [&options] {
            options.StartCoroutine(Utils::LoadYourAsyncScene(options.engine(), state::scene_names::kCalibration, 0));
        };
    });
}

}  // namespace scenes
