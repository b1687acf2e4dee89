#pragma once
// Fitting the 768-unit-wide layout view into a window of any shape.
//
// The view keeps its aspect ratio and is centred; the spare pixels become bars. Drawing maps
// layout units (origin centre, y up) to pixels (origin top left, y down) and pointer input
// maps the other way, through the same numbers, so a tap lands where the thing was drawn.
#include "engine/Math.h"

namespace platform::sdl {

inline constexpr float kViewWidth = 768;

// The layout height the engine derives from a screen of this size (768 wide; taller screens
// get a taller view, wider ones a 1366-unit view with bars at the sides). Used for pointer
// mapping until the first frame tells us the real one.
float DefaultViewHeight(int pixelWidth, int pixelHeight);

struct Letterbox {
    float scale = 1;                 // pixels per layout unit
    float offsetX = 0, offsetY = 0;  // top left of the view, pixels
    float viewHeight = 1366;

    static Letterbox Fit(int pixelWidth, int pixelHeight, float viewHeight);

    engine::Vec2 ToPixels(engine::Vec2 layout) const {
        return {offsetX + (layout.x + kViewWidth / 2) * scale, offsetY + (viewHeight / 2 - layout.y) * scale};
    }
    engine::Vec2 ToLayout(engine::Vec2 pixel) const {
        return {(pixel.x - offsetX) / scale - kViewWidth / 2, viewHeight / 2 - (pixel.y - offsetY) / scale};
    }
    float Width() const { return kViewWidth * scale; }
    float Height() const { return viewHeight * scale; }
};

}  // namespace platform::sdl
