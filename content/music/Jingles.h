#pragma once
// The short sounds around the songs: the four interface sounds, the four countdown clips and
// the menu music loop. Each interface sound is a couple of synthesised notes with a little room
// around them; the countdown ticks three times at one pitch and answers with a bright chord on
// the last step; the menu loop is a composed piece in the first week's style, folded into a
// seamless loop.
#include <string>
#include <vector>

#include "content/music/Effects.h"

namespace content::music {

struct NamedSound {
    std::string path;   // resource path with extension, e.g. "Sounds/confirm.ogg"
    Stereo audio;
};

std::vector<NamedSound> interfaceSounds();
std::vector<NamedSound> countdownSounds();
NamedSound menuLoop();

}  // namespace content::music
