#pragma once
// The freeplay list's section of the player's own songs: a heading row, then one row per
// folder of songs/ in the data folder, after the catalogue's rows. A folder that cannot be
// played is listed greyed, with the reason, and has no buttons.
#include <vector>

#include "menus/FreeplayOrder.h"

namespace engine {
class Button;
class Engine;
class Transform;
}  // namespace engine

namespace scenes {

// Adds the section's rows to `list`, the first centred at `y`, one row pitch apart, and each
// playable row's buttons to the end of `focusOrder`; returns how many rows it added. With
// `order`, its song rows join the list's sorting and search, its heading between the sections.
int BuildPlayerSongsSection(engine::Engine& engine, engine::Transform* list, float y, float rowPitch,
                            std::vector<engine::Button*>& focusOrder, menus::FreeplayOrder* order = nullptr);

}  // namespace scenes
