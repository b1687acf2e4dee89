#pragma once
// RandomNode: a decoration that plays the sound source on its own object whenever enabled.
#include "engine/Object.h"

class RandomNode : public engine::Behaviour {
protected:
    void OnEnable() override;
};
