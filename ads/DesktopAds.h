#pragma once
// Ads on the desktop: the game's own ad network behind the ad manager, and the view that shows
// its ads over the game.
//
//   DesktopAdsConfig     the settings that shape the network (load delay, fill rate, length),
//                        the keys and game id, whether shown ads close themselves (runs without
//                        a player), where attribution events go
//   InstallDesktopAds    puts the network and the attribution sink into AdServices (kept alive
//                        by it) and returns the network
//   BuildAdHosts         the persistent objects: the ad manager's host and the ad view
//   AdOverlay            the view: a full-screen card for a week of the game with a countdown
//                        and a close control for interstitials and rewarded videos, a banner at
//                        the top, an offerwall; it swallows every touch while a full-screen ad
//                        is up, and holds the game's time while it is (as the phone pauses a
//                        game behind a full-screen ad), giving back the time scale it found;
//                        Escape, Backspace or a pad's B close it, and while it is up no key
//                        reaches the screen beneath (AdHoldsKeys)
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/UI.h"
#include "platform/services/AnalyticsSink.h"
#include "platform/services/DesktopAdNetwork.h"

namespace engine {
class Engine;
}  // namespace engine
namespace state {
struct Settings;
}  // namespace state

namespace ads {

// The banner's band across the top of the view, in layout units; the menus keep their controls
// below it.
inline constexpr float kBannerHeight = 56;

struct DesktopAdsConfig {
    platform::services::DesktopAdOptions network;
    std::string appKeyAndroid, appKeyIos, gameId = "-1";
    platform::services::IAnalyticsSink* attribution = nullptr;   // not owned; null: attribution dropped

    // From the installation's settings; `selfClosing` makes every ad close after its length.
    static DesktopAdsConfig FromSettings(const state::Settings& settings, bool selfClosing);
};

platform::services::DesktopAdNetwork& InstallDesktopAds(engine::Engine& engine, const DesktopAdsConfig& config);

// The ad manager's host and the ad view, both surviving every scene change.
void BuildAdHosts(engine::Engine& engine);

// True while a full-screen ad or the offerwall is up, and in the frame a key closed one: the
// screen beneath must not act on that frame's keys (an Enter meant for the ad starting another).
bool AdHoldsKeys(engine::Engine& engine);

class AdOverlay final : public engine::Behaviour {
public:
    platform::services::DesktopAdNetwork* network = nullptr;   // not owned
    // Full screen.
    engine::Ref<engine::GameObject> screen;
    engine::Ref<engine::Image> cardBackground;
    engine::Ref<engine::Image> cardDisc;
    engine::Ref<engine::Text> cardTitle;
    engine::Ref<engine::Text> cardLine;
    engine::Ref<engine::Text> countdown;
    engine::Ref<engine::Text> kindLabel;
    engine::Ref<engine::Button> closeButton;
    // Offerwall.
    engine::Ref<engine::GameObject> offerwall;
    // Banner.
    engine::Ref<engine::GameObject> banner;
    engine::Ref<engine::Text> bannerText;
    engine::Ref<engine::Image> bannerDisc;

    // The week a show's card (or the banner) advertises, taking turns by `serial`: a week from
    // 1 on with a song still locked (`locked[w]`), never the one being played while another
    // will do; any week from 1 on when every song is the player's.
    static int CardWeek(std::uint64_t serial, int currentWeek, const std::vector<bool>& locked);
    void OnCloseClick();

protected:
    void Update() override;

private:
    void ShowCard(std::uint64_t serial);
    std::uint64_t cardSerial_ = 0;
    std::uint64_t bannerSlot_ = 0;   // the ten seconds the banner's week was picked for
    bool holdingTime_ = false;
    float heldTimeScale_ = 1;
};

}  // namespace ads
