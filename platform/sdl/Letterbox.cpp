/*
 * Fits a view into a pixel area at one uniform scale and centres it, with a helper that picks the
 * view height.
 */
#include "platform/sdl/Letterbox.h"

#include <algorithm>

namespace platform::sdl {

float DefaultViewHeight(int pixelWidth, int pixelHeight) {
    if (pixelWidth <= 0 || pixelHeight <= 0) return 1366;
    const float aspect = static_cast<float>(pixelHeight) / static_cast<float>(pixelWidth);
    // For areas taller than 1366:768 the view takes the area's own aspect.
    if (aspect > 1366.0f / 768.0f) return kViewWidth / static_cast<float>(pixelWidth) * static_cast<float>(pixelHeight);
    return 1366;
}

Letterbox Letterbox::Fit(int pixelWidth, int pixelHeight, float viewHeight) {
    Letterbox box;
    box.viewHeight = viewHeight > 0 ? viewHeight : 1366;
    const float w = static_cast<float>(std::max(pixelWidth, 1));
    const float h = static_cast<float>(std::max(pixelHeight, 1));
    // The smaller ratio makes both dimensions fit; the other axis gets the bars.
    box.scale = std::min(w / kViewWidth, h / box.viewHeight);
    box.offsetX = (w - box.Width()) / 2;
    box.offsetY = (h - box.Height()) / 2;
    return box;
}

}  // namespace platform::sdl
