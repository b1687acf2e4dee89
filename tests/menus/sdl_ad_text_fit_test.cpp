// Every text the desktop ads show fits across the view, measured with the window's own font:
// the view is 768 units wide whatever the window's size, and a line wider than that is cut
// off at the window's edges (the ads' labels do not wrap). Runs headless; only the font
// measuring comes from SDL.
#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <sstream>

#include "platform/sdl/SdlPlatform.h"
#include "sumup_fixture.h"

using sumup_test::FlowGame;
using sumup_test::FlowOptions;

namespace {

constexpr float kHalfView = 768.0f / 2;

class FontMeasure {
public:
    FontMeasure() {
        if (TTF_WasInit() == 0 && TTF_Init() == 0) ownsInit_ = true;
    }
    ~FontMeasure() {
        for (auto& [size, font] : fonts_) TTF_CloseFont(font);
        if (ownsInit_) TTF_Quit();
    }
    // The widest line of `text` at `fontSize` layout units (the font opened at that many points
    // draws a unit a pixel).
    float Widest(const std::string& text, float fontSize) {
        TTF_Font* font = Font(static_cast<int>(fontSize + 0.5f));
        if (!font) return -1;
        int widest = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            int w = 0, h = 0;
            if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, &h) == 0) widest = std::max(widest, w);
        }
        return static_cast<float>(widest);
    }

private:
    TTF_Font* Font(int size) {
        auto& font = fonts_[size];
        if (!font) font = TTF_OpenFont(platform::sdl::SdlPlatformConfig{}.font.c_str(), size);
        return font;
    }
    bool ownsInit_ = false;
    std::map<int, TTF_Font*> fonts_;
};

// Each shown label of the ads' view whose line runs past the view's edge, with its text.
std::vector<std::string> Overflowing(FlowGame& game, FontMeasure& measure) {
    std::vector<std::string> out;
    for (engine::Text* label : game.Find("AdOverlay")->GetComponentsInChildren<engine::Text>()) {
        if (label->text.empty()) continue;
        const float half = measure.Widest(label->text, label->fontSize) / 2;
        const float x = label->transform().position().x;
        if (half < 0 || x - half < -kHalfView || x + half > kHalfView)
            out.push_back(label->gameObject().name + ": \"" + label->text + "\"");
    }
    return out;
}

}  // namespace

TEST(AdsViewText, EveryCardCountdownBannerAndOfferFitsAcrossTheView) {
    FontMeasure measure;
    auto store = engine::Preferences::InMemory();
    FlowOptions options;
    options.ads = {.loadDelay = 0.2, .fillRate = 1.0, .adLength = 1.0, .seed = 3};
    FlowGame game(*store, options);
    game.Enter("FreeplayScene");
    auto& ads = BrambleSDK::Advertising::IronSourceManager::Instance(game.engine());
    // The banner's weeks, one every ten seconds.
    for (int slot = 0; slot < 10; ++slot) {
        game.RunFor(10);
        EXPECT_EQ(Overflowing(game, measure), std::vector<std::string>{}) << "banner " << slot;
    }
    // An interstitial of each week, counting down and then ended.
    for (int show = 0; show < 9; ++show) {
        SCOPED_TRACE(show);
        game.RunFor(0.5);
        ads.ShowInterstitialAd(nullptr, nullptr, "test", 0);
        ASSERT_TRUE(game.WaitForAd());
        game.RunFor(0.1);
        EXPECT_EQ(Overflowing(game, measure), std::vector<std::string>{});
        game.RunFor(1.1);
        EXPECT_EQ(Overflowing(game, measure), std::vector<std::string>{});
        game.CloseAdAfter(0);
    }
    // A rewarded video before and after its reward, and the offerwall.
    game.RunFor(0.5);
    ads.ShowRewardedAds(nullptr, nullptr, "test", 0, false);
    ASSERT_TRUE(game.WaitForAd());
    game.RunFor(0.1);
    EXPECT_EQ(Overflowing(game, measure), std::vector<std::string>{});
    game.RunFor(1.1);
    EXPECT_EQ(Overflowing(game, measure), std::vector<std::string>{});
    game.CloseAdAfter(0);
    ASSERT_TRUE(game.network->OfferwallAvailable());
    game.network->ShowOfferwall();
    game.RunFor(0.1);
    ASSERT_TRUE(game.Shown("AdOfferwall"));
    EXPECT_EQ(Overflowing(game, measure), std::vector<std::string>{});
}
