// The window's full-screen switch and its size, kept apart from drawing and pacing.
#include <SDL.h>
#include <spdlog/spdlog.h>

#include "platform/sdl/SdlInternal.h"

namespace platform::sdl {

void SdlPlatform::SetFullscreen(bool on) {
    Impl& impl = *impl_;
    if (!impl.window || on == impl.fullscreen) return;
    if (on) SDL_GetWindowSize(impl.window, &impl.windowedWidth, &impl.windowedHeight);
    // The desktop's own mode: no mode switch, so leaving is instant and other windows stay put.
    if (SDL_SetWindowFullscreen(impl.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        spdlog::warn("sdl: full screen could not be {}: {}", on ? "entered" : "left", SDL_GetError());
        return;
    }
    impl.fullscreen = on;
    // Without a window manager nothing gives the window its old size back.
    if (!on && impl.windowedWidth > 0) SDL_SetWindowSize(impl.window, impl.windowedWidth, impl.windowedHeight);
}

bool SdlPlatform::IsFullscreen() const { return impl_->fullscreen; }

void SdlPlatform::WindowSize(int& width, int& height) const {
    width = height = 0;
    if (impl_->fullscreen) {   // the size it will have again
        width = impl_->windowedWidth;
        height = impl_->windowedHeight;
    } else if (impl_->window) {
        SDL_GetWindowSize(impl_->window, &width, &height);
    }
}

std::size_t SdlPlatform::ControllerCount() const { return impl_->controllers.OpenCount(); }

}  // namespace platform::sdl
