// The densest shipped chart played perfectly, on an engine over any platform: the play that
// the play benchmarks measure headless and in a window.
#pragma once
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Platform.h"
#include "engine/Preferences.h"
#include "gameplay/Autoplay.h"
#include "gameplay/PlaySceneMediator.h"
#include "bench/gameplay/DensestChart.h"
#include "scenes/PlayScene.h"
#include "state/GameConfig.h"

namespace bench {

// One play of the densest chart on its own engine, played perfectly.
struct DensestPlay {
    std::unique_ptr<engine::Preferences> prefs = engine::Preferences::InMemory();
    std::unique_ptr<engine::Engine> engine;
    gameplay::PlaySceneMediator* mediator = nullptr;

    explicit DensestPlay(engine::IPlatform& platform) {
        const ChartPick& pick = DensestChart();
        SelectChart(pick);
        engine::PlayerPrefs::SetCurrent(prefs.get());
        engine = std::make_unique<engine::Engine>(platform);
        engine->Extension<gameplay::AutoplaySource>().mode = *gameplay::AutoplayMode::Parse("perfect");
        scenes::RegisterPlayScene(*engine);
        engine->scenes().LoadSceneAsync("PlayScene");
        engine->Frame();
        mediator = engine->FindObject("PlayScene")->GetComponent<gameplay::PlaySceneMediator>();
    }
    ~DensestPlay() {
        engine.reset();
        engine::PlayerPrefs::SetCurrent(nullptr);
    }
    bool Over() const { return mediator->result.stopped; }
    int Judged() const {
        const auto& g = mediator->details.grades;   // as the play goes; the result is made at the stop
        return g[0] + g[1] + g[2] + g[3];
    }
};

}  // namespace bench
