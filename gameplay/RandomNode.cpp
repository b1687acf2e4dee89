/*
 * Looks up the AudioSource afresh on each enable and does nothing when there is none.
 */
#include "gameplay/RandomNode.h"

#include "engine/Audio.h"

void RandomNode::OnEnable() {
    if (auto* source = GetComponent<engine::AudioSource>()) source->Play();
}
