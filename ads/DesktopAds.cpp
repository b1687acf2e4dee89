/*
 * Installs the desktop ad network into AdServices, builds the objects that show its ads, and keeps
 * that view in step with the network. InstallDesktopAds has to run before BuildAdHosts, which
 * finds the network through AdServices and builds the overlay only for a DesktopAdNetwork. After
 * that AdOverlay::Update polls the network each frame: it switches the full-screen card, offerwall
 * and banner on or off, holds the game's time and refreshes the texts. Closing goes the other way,
 * from a button or key through OnCloseClick to the network. The AdKeys extension carries the key
 * state from Update to AdHoldsKeys.
 */
#include "ads/DesktopAds.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ads/IronSourceManager.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"
#include "state/Settings.h"
#include "platform/services/Attribution.h"
#include "state/GameConfig.h"

using namespace state;

namespace ads {

namespace {

using BrambleSDK::Advertising::AdServices;
using BrambleSDK::Advertising::IronSourceManager;
using engine::Color;
using engine::Vec2;

// Above the loading overlay: an ad covers everything.
constexpr int kBannerOrder = 1090;
// The three layers of a full-screen ad stack upwards from the shade, and all lie above the
// banner's 1090 and 1091, so a full-screen ad hides the banner too.
constexpr int kAdShade = 1100;
constexpr int kAdArt = 1101;
constexpr int kAdText = 1102;

const Color kInk{1, 1, 1, 1};
const Color kGold{1.0f, 0.84f, 0.35f, 1};
const Color kDeep{0.04f, 0.02f, 0.10f, 1};

engine::GameObject& Node(engine::Engine& engine, std::string name, engine::Transform* parent, Vec2 at = {}) {
    engine::GameObject& o = engine.CreateObject(std::move(name), parent);
    o.transform.localPosition = {at.x, at.y, 0};
    return o;
}

// Pictures let touches through unless `catches` is set; here only the shades and the close
// controls set it.
engine::Image& Picture(engine::Engine& engine, std::string name, engine::Transform* parent, Vec2 at, Vec2 size,
                       int order, const engine::Sprite* sprite = nullptr, Color color = kInk, bool catches = false) {
    auto& image = Node(engine, std::move(name), parent, at).AddComponent<engine::Image>();
    image.sprite = sprite;
    image.size = size;
    image.color = color;
    image.sortingOrder = order;
    image.raycastTarget = catches;
    return image;
}

engine::Text& Words(engine::Engine& engine, std::string name, engine::Transform* parent, std::string text, Vec2 at,
                    float size, Color color = kInk, Vec2 box = {700, 70}) {
    auto& label = Node(engine, std::move(name), parent, at).AddComponent<engine::Text>();
    label.text = std::move(text);
    label.fontSize = size;
    label.color = color;
    label.size = box;
    label.sortingOrder = kAdText;
    return label;
}

// Kind "Discs" and week 3 give "Sprites/Discs/week_3".
std::string WeekArt(const char* kind, int week) { return std::string("Sprites/") + kind + "/week_" + std::to_string(week); }

// The songs of a week the player has not unlocked yet: all an ad can offer of it.
std::vector<std::string> LockedSongs(std::size_t week) {
    std::vector<std::string> locked;
    // A week beyond the list gives an empty result, the same answer as a week whose songs are all
    // unlocked.
    if (week >= GameConfig::ListSong.size()) return locked;
    // The unlock state is kept in the preferences under the song's title itself, and 0 counts as
    // locked.
    for (const std::string& title : GameConfig::ListSong[week])
        if (engine::PlayerPrefs::GetInt(title, StoredKey::UnlockDefault) == 0) locked.push_back(title);
    return locked;
}

// The frame in which a key closed an ad, and whether the overlay holds the keys now.
struct AdKeys : engine::IEngineExtension {
    explicit AdKeys(engine::Engine&) {}
    bool holding = false;
    // Starts at the largest value, which no real frame count reaches, so no frame matches before a
    // key has closed an ad.
    std::uint64_t closedFrame = ~std::uint64_t{0};
};

bool AnyKeyDown(const engine::Input& input, std::initializer_list<engine::Key> keys) {
    for (engine::Key key : keys)
        if (input.GetKeyDown(key)) return true;
    return false;
}

// Per week, whether it still has a locked song.
std::vector<bool> WeeksWithLockedSongs() {
    // Reads the preference of every catalogue song on each call, so callers ask only when a card
    // or the banner picks a new week. The result has one entry for each ListWeek entry; a week
    // that ListSong lacks comes out false.
    std::vector<bool> locked(GameConfig::ListWeek.size());
    for (std::size_t w = 0; w < locked.size(); ++w) locked[w] = !LockedSongs(w).empty();
    return locked;
}

// The component sits on the root, which stays active, while the three branches below it start
// inactive. Were the root switched off instead, Update would stop and could not bring a branch
// back. The network is held by a plain pointer and must outlive the overlay.
void BuildOverlay(engine::Engine& engine, platform::services::DesktopAdNetwork& network) {
    const float view = engine.ViewHeight();
    // Positions are measured from the centre of a view 768 units wide. With a height of 1366, top
    // is 683 and the close control sits at (314, 613); being 96 wide, it ends at 362, 22 units
    // inside the right edge at 384.
    const float top = view / 2, bottom = -view / 2;
    engine::GameObject& root = Node(engine, "AdOverlay", nullptr);
    auto& overlay = root.AddComponent<AdOverlay>();
    overlay.network = &network;

    // Full-screen ad: the card of another week of the game.
    engine::GameObject& screen = Node(engine, "AdScreen", &root.transform);
    // The shade takes touches over the whole view, which keeps them from the controls of the
    // screen beneath.
    Picture(engine, "Shade", &screen.transform, {}, {768, view}, kAdShade, nullptr, kDeep, true);
    overlay.cardBackground = &Picture(engine, "CardBackground", &screen.transform, {}, {768, view}, kAdArt, nullptr,
                                      Color{1, 1, 1, 0.55f});
    overlay.kindLabel = &Words(engine, "Kind", &screen.transform, "", {0, top - 150}, 30, kGold);
    overlay.cardTitle = &Words(engine, "CardTitle", &screen.transform, "", {0, top - 260}, 64, kInk, {720, 90});
    overlay.cardDisc = &Picture(engine, "CardDisc", &screen.transform, {0, 40}, {420, 420}, kAdText);
    overlay.cardLine = &Words(engine, "CardLine", &screen.transform, "", {0, -280}, 34, kInk, {720, 120});
    overlay.countdown = &Words(engine, "Countdown", &screen.transform, "", {0, bottom + 220}, 36, kGold, {700, 100});
    engine::Image& close = Picture(engine, "AdClose", &screen.transform, {768 / 2 - 70, top - 70}, {96, 96}, kAdText,
                                   nullptr, Color{0, 0, 0, 0.7f}, true);
    Words(engine, "CloseMark", &close.transform(), "X", {}, 52, kInk, {96, 96});
    auto& closeButton = close.gameObject().AddComponent<engine::Button>();
    // The listener keeps a reference to the overlay, so the button must not outlive it; as a
    // descendant of the overlay's own root it is meant to go with it.
    closeButton.onClick.AddListener([&overlay] { overlay.OnCloseClick(); });
    overlay.closeButton = &closeButton;
    overlay.screen = &screen;
    screen.SetActive(false);

    // Offerwall: the game's own offers, and a way out.
    engine::GameObject& wall = Node(engine, "AdOfferwall", &root.transform);
    Picture(engine, "Shade", &wall.transform, {}, {768, view}, kAdShade, nullptr, kDeep, true);
    Words(engine, "Heading", &wall.transform, "EARN COINS", {0, top - 200}, 60, kGold);
    const char* offers[] = {"Clear a story week on Hard", "Finish three songs without a miss", "Play every week once"};
    // The rows stand at heights 200, 60 and -80.
    for (int i = 0; i < 3; ++i)
        Words(engine, "Offer" + std::to_string(i), &wall.transform, offers[i], {0, 200 - 140.0f * static_cast<float>(i)}, 32);
    engine::Image& wallClose = Picture(engine, "AdClose", &wall.transform, {768 / 2 - 70, top - 70}, {96, 96}, kAdText,
                                       nullptr, Color{0, 0, 0, 0.7f}, true);
    Words(engine, "CloseMark", &wallClose.transform(), "X", {}, 52, kInk, {96, 96});
    wallClose.gameObject().AddComponent<engine::Button>().onClick.AddListener([&overlay] { overlay.OnCloseClick(); });
    overlay.offerwall = &wall;
    wall.SetActive(false);

    // Banner at the top; touches pass through it to the screen's own controls.
    engine::GameObject& banner = Node(engine, "AdBanner", &root.transform, {0, top - kBannerHeight / 2});
    // The banner's node lies half its height below the top edge, so a strip centred on it fills
    // exactly the uppermost kBannerHeight units.
    Picture(engine, "Strip", &banner.transform, {}, {768, kBannerHeight}, kBannerOrder, nullptr, Color{0.1f, 0.05f, 0.22f, 0.92f});
    overlay.bannerDisc = &Picture(engine, "Disc", &banner.transform, {-350, 0}, {48, 48}, kBannerOrder + 1);
    overlay.bannerText = &Words(engine, "Text", &banner.transform, "", {30, 0}, 24, kInk, {660, kBannerHeight});
    // Words gives each label the full-screen text order, which would draw this one over a
    // full-screen ad; it is lowered to just above the strip.
    overlay.bannerText->sortingOrder = kBannerOrder + 1;
    overlay.banner = &banner;
    banner.SetActive(false);
}

}  // namespace

// Leaves `attribution` null, so a caller that wants attribution events delivered sets it before
// calling InstallDesktopAds.
DesktopAdsConfig DesktopAdsConfig::FromSettings(const state::Settings& settings, bool selfClosing) {
    DesktopAdsConfig config;
    config.network.loadDelay = settings.adLoadDelay;
    config.network.fillRate = settings.adFillRate;
    config.network.adLength = settings.adLength;
    // A self-closing ad gets its own length as the limit; -1 is passed when closing is left to the
    // player.
    config.network.autoCloseAfter = selfClosing ? settings.adLength : -1;
    config.appKeyAndroid = settings.adAppKeyAndroid;
    config.appKeyIos = settings.adAppKeyIos;
    config.gameId = settings.gameId;
    return config;
}

platform::services::DesktopAdNetwork& InstallDesktopAds(engine::Engine& engine, const DesktopAdsConfig& config) {
    auto& services = engine.Extension<AdServices>();
    auto network = std::make_shared<platform::services::DesktopAdNetwork>(engine, config.network);
    // AdServices keeps the shared pointer while adSdk is only a plain one to the same object, so
    // the network, and the reference returned below, last as long as this entry.
    services.owned.push_back(network);
    services.adSdk = network.get();
    if (config.attribution) {
        auto attribution = std::make_shared<platform::services::AnalyticsAttributionSdk>(*config.attribution);
        services.owned.push_back(attribution);
        services.attribution = attribution.get();
    }
    services.ironSourceKeyAndroid = config.appKeyAndroid;
    services.ironSourceKeyIos = config.appKeyIos;
    services.gameId = config.gameId;
    return *network;
}

void BuildAdHosts(engine::Engine& engine) {
    auto& services = engine.Extension<AdServices>();
    engine.CreateObject("IronSourceManager").AddComponent<IronSourceManager>();
    // With another SDK, or none, the cast gives null and just the manager's host is created.
    if (auto* network = dynamic_cast<platform::services::DesktopAdNetwork*>(services.adSdk)) {
        BuildOverlay(engine, *network);
        // The lookup goes by name, so this text must match the one BuildOverlay gives its root.
        if (auto* overlay = engine.FindObject("AdOverlay")) engine.scenes().DontDestroyOnLoad(*overlay);
    }
}

bool AdHoldsKeys(engine::Engine& engine) {
    const auto& keys = engine.Extension<AdKeys>();
    // `holding` is as fresh as the last AdOverlay::Update; the frame comparison covers the frame
    // of the closing key press itself.
    return keys.holding || keys.closedFrame == engine.time().frameCount();
}

// With locked {true, false, true, true} and current week -1 the choices are {2, 3}, so serials 1,
// 2 and 3 give weeks 2, 3 and 2. With current week 2 only week 3 remains, whatever the serial.
int AdOverlay::CardWeek(std::uint64_t serial, int currentWeek, const std::vector<bool>& locked) {
    // Weeks 1 on: the tutorial is nothing to advertise.
    std::vector<int> choices;
    for (int w = 1; w < static_cast<int>(locked.size()); ++w)
        if (locked[static_cast<std::size_t>(w)]) choices.push_back(w);
    if (choices.empty())
        for (int w = 1; w < static_cast<int>(locked.size()); ++w) choices.push_back(w);
    // The current week is dropped only when another remains, so a single candidate is still
    // advertised while it is being played.
    if (choices.size() > 1) std::erase(choices, currentWeek);
    // Reached with fewer than two weeks in the list; returning here also keeps the remainder below
    // from dividing by zero.
    if (choices.empty()) return 0;
    return choices[(serial > 0 ? serial - 1 : 0) % choices.size()];
}

void AdOverlay::OnCloseClick() {
    if (network) network->Close();
}

void AdOverlay::ShowCard(std::uint64_t serial) {
    // Remembering the serial makes Update call this once for each show, so sprites are not loaded
    // and preferences not read again every frame.
    cardSerial_ = serial;
    const int week = CardWeek(serial, GameConfig::SelectingWeek, WeeksWithLockedSongs());
    auto& resources = engine().Extension<engine::Resources>();
    if (cardBackground) cardBackground->sprite = resources.LoadSprite(WeekArt("Backgrounds", week));
    if (cardDisc) cardDisc->sprite = resources.LoadSprite(WeekArt("Discs", week));
    const auto w = static_cast<std::size_t>(week);
    if (cardTitle && w < GameConfig::ListWeek.size()) cardTitle->text = GameConfig::ListWeek[w];
    if (cardLine) {
        // One title a line: four long titles side by side would run off a narrow screen.
        const std::vector<std::string> songs = LockedSongs(w);
        // Two locked titles A and B give "2 songs waiting in Freeplay:" followed by A and B on
        // lines of their own. The other text appears when CardWeek had to fall back to weeks
        // without a locked song.
        std::string line = songs.empty() ? "Every song of this week is yours:\nplay them in Freeplay"
                                         : std::to_string(songs.size()) + (songs.size() == 1 ? " song" : " songs") +
                                               " waiting in Freeplay:";
        for (const std::string& title : songs) line += "\n" + title;
        cardLine->text = line;
    }
}

void AdOverlay::Update() {
    if (!network) return;
    // This may refer to the network's own record of the show, which closing can change; that is
    // why the method returns right after OnCloseClick instead of reading it again.
    const auto& showing = network->Showing();
    const bool fullScreen = showing && showing->kind != platform::services::DesktopAdKind::Offerwall;
    if (screen && screen->activeSelf() != fullScreen) screen->SetActive(fullScreen);
    const bool wall = showing && showing->kind == platform::services::DesktopAdKind::Offerwall;
    if (offerwall && offerwall->activeSelf() != wall) offerwall->SetActive(wall);
    auto& keys = engine().Extension<AdKeys>();
    // Set for the offerwall as well as for full-screen ads, whereas the game's time is held
    // further down for full-screen ads only.
    keys.holding = showing.has_value();
    if (keys.holding && AnyKeyDown(engine().input(), {engine::Key::Escape, engine::Key::Backspace, engine::Key::PadB})) {
        keys.closedFrame = engine().time().frameCount();
        OnCloseClick();
        // The view follows the close next frame, as it does after a click.
        return;
    }

    // Acts only when the state changes. Saving the time scale every frame would store the 0 set
    // here, and the game would stay frozen after the ad. A game running at 0.5 is set to 0 once
    // and gets 0.5 back.
    if (fullScreen != holdingTime_) {
        holdingTime_ = fullScreen;
        if (fullScreen) heldTimeScale_ = engine().time().timeScale();
        engine().time().SetTimeScale(fullScreen ? 0 : heldTimeScale_);
    }
    if (fullScreen) {
        if (showing->serial != cardSerial_) ShowCard(showing->serial);
        const bool video = showing->kind == platform::services::DesktopAdKind::RewardedVideo;
        // Rounded up, so the last second reads 1 rather than 0: length 5 and elapsed 3.2 leave
        // 1.8, shown as 2. The lower bound of 0 covers an ad left open beyond its length.
        const int left = static_cast<int>(std::ceil(std::max(0.0, showing->length - showing->elapsed)));
        if (kindLabel) kindLabel->text = video ? "REWARDED VIDEO" : "ADVERTISEMENT";
        if (countdown) {
            // Two short lines rather than one long one: the view is only 768 units wide.
            if (video) countdown->text = showing->rewardEarned ? "Reward earned!\nClose to collect."
                                                               : "Reward in " + std::to_string(left) + " s\nclosing now forfeits it";
            else countdown->text = left > 0 ? "Ends in " + std::to_string(left) + " s" : "Close to go back\nto the game";
        }
        // The angle is computed from the ad's elapsed time, not added up frame by frame, so
        // neither the frame rate nor the stopped game time affects it; after 3 seconds it is -120.
        if (cardDisc) cardDisc->transform().localRotation = static_cast<float>(-40.0 * showing->elapsed);
    }

    const bool bannerShown = network->BannerShown();
    if (banner && banner->activeSelf() != bannerShown) banner->SetActive(bannerShown);
    // The banner changes its week every ten seconds (and when it comes back).
    const auto slot = static_cast<std::uint64_t>(engine().time().unscaledTime() / 10) + 1;
    // Slots count from 1, which leaves 0 free to mean that no week has been picked. At 25 seconds
    // the slot is 3. Unscaled time keeps the slots moving while an ad holds the game's time.
    if (bannerShown && slot != bannerSlot_) {
        bannerSlot_ = slot;
        // No week has the number -1, so the banner may also advertise the week that is currently
        // selected.
        const int week = CardWeek(slot, -1, WeeksWithLockedSongs());
        // CardWeek answers 0 when it has no candidate, and with an empty ListWeek even that index
        // would be out of range.
        if (static_cast<std::size_t>(week) < GameConfig::ListWeek.size()) {
            if (bannerText) bannerText->text = "In Freeplay: " + GameConfig::ListWeek[static_cast<std::size_t>(week)];
            if (bannerDisc) bannerDisc->sprite = engine().Extension<engine::Resources>().LoadSprite(WeekArt("Discs", week));
        }
    }
    // Forces a new pick when the banner returns, even within the same ten seconds, so songs
    // unlocked in between are taken into account.
    if (!bannerShown) bannerSlot_ = 0;
}

}  // namespace ads
