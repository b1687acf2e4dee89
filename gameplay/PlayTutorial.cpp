// The play controller's tutorial overlay: each lane lit as its arrow arrives (the notes
// announce it), dark again half a second later, and the overlay gone after eight steps.
#include "gameplay/PlaySceneMediator.h"

#include "engine/Engine.h"
#include "engine/UI.h"
#include "state/Signals.h"

namespace gameplay {

using namespace state;

namespace {

constexpr float kTutorialStepSeconds = 0.5f;
constexpr int kTutorialSteps = 8;
// The highlights stay in place but invisible between steps.
constexpr engine::Color kUnlit{1, 1, 1, 1.0f / 255.0f};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tutorial

void PlaySceneMediator::ShowTutorial(int direct) {
    numOfShowedTutorial += 1;
    const auto lane = static_cast<std::size_t>(direct);
    if (listHitboxTut[lane]) {
        listHitboxTut[lane]->color = {1, 1, 1, 1};
        listHitboxTut[lane]->raycastTarget = true;
    }
    if (listBtnTut[lane]) listBtnTut[lane]->SetActive(true);
    StartCoroutine(HideTutorial(listHitboxTut[lane], listBtnTut[lane]));
    if (numOfShowedTutorial == kTutorialSteps) StartCoroutine(OffTutorial());
}

engine::Routine PlaySceneMediator::HideTutorial(engine::Ref<engine::Image> img, engine::Ref<engine::GameObject> btn) {
    co_await engine::WaitForSeconds{kTutorialStepSeconds};
    if (img) {
        img->color = kUnlit;
        img->raycastTarget = false;
    }
    if (btn) btn->SetActive(false);
}

engine::Routine PlaySceneMediator::OffTutorial() {
    co_await engine::WaitForSeconds{kTutorialStepSeconds};
    Signals::Get<ShowTutorialSignal>().RemoveListener(this, &PlaySceneMediator::ShowTutorial);
    tutorialListening_ = false;
    if (tutorial) tutorial->SetActive(false);
}

}  // namespace gameplay
