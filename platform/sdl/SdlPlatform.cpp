#include "platform/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <string_view>
#include <thread>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/PngHeader.h"
#include "platform/sdl/SdlInternal.h"

namespace platform::sdl {

namespace {

SDL_Texture* Ready(SDL_Texture* texture, SDL_ScaleMode scaleMode) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, scaleMode);
    return texture;
}

#ifdef __EMSCRIPTEN__
bool IsInputEvent(Uint32 type) {
    switch (type) {
        case SDL_KEYDOWN: case SDL_KEYUP: case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL: case SDL_FINGERDOWN: case SDL_FINGERUP: case SDL_FINGERMOTION: return true;
        default: return false;
    }
}

// clang-format off
// The timeStamp of the DOM event being dispatched, or NaN outside one. SDL makes its events in
// the browser's handlers, so an event it queues is the one window.event names.
EM_JS(double, arrowfall_dispatched_event_stamp, (), {
    var event = typeof window === 'object' ? window.event : undefined;
    return event && typeof event.timeStamp === 'number' && event.timeStamp > 0 ? event.timeStamp : NaN;
});
EM_JS(double, arrowfall_page_now, (), { return performance.now(); });
// clang-format on

// A few seconds of events at most: a page that stops polling (hidden) keeps no more.
constexpr std::size_t kMaxPageStamps = 1024;

int SDLCALL KeepPageStamp(void* data, SDL_Event* event) {
    if (!IsInputEvent(event->type)) return 0;
    const double stamp = arrowfall_dispatched_event_stamp();
    if (!std::isfinite(stamp)) return 0;
    auto& stamps = *static_cast<std::deque<SdlPlatform::Impl::PageStamp>*>(data);
    if (stamps.size() >= kMaxPageStamps) stamps.pop_front();
    stamps.push_back({event->type, event->common.timestamp, stamp});
    return 0;
}
#endif

}  // namespace

double SdlPlatform::Impl::Now() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - startCounter) / counterFrequency;
}

void SdlPlatform::Impl::OutputSize(int& width, int& height) const {
    width = height = 0;
    if (renderer) SDL_GetRendererOutputSize(renderer, &width, &height);
}

Letterbox SdlPlatform::Impl::CurrentLetterbox() const {
    int width = 0, height = 0;
    OutputSize(width, height);
    return Letterbox::Fit(width, height, havePresented ? lastFrame.viewHeight : DefaultViewHeight(width, height));
}

// Paces by the clock, sleeping all the way: a coarse sleep to within a couple of milliseconds
// of the frame's deadline (a scheduler's millisecond sleep can overshoot by one or more), then
// short sleeps of what is left, which the kernel's high-resolution timers end within a tenth
// of a millisecond or so. A frame that is more than a whole period late restarts the schedule
// instead of racing to catch up.
//
// When the display refreshes at the frame rate asked for, the renderer's vertical sync paces
// instead, but only once presents have been seen to wait for it: some drivers accept the
// setting and then return at once (a virtual X server does), and those go back to the clock.
void SdlPlatform::Impl::WaitForNextFrame() {
    if (config.hostPacesFrames || (targetFrameRate <= 0 && !vsyncActive)) return;
    const double period = targetFrameRate > 0 ? 1.0 / targetFrameRate : 0;
    double now = Now();
    if (vsyncActive) {
        if (vsyncWanted || !CheckDisplayPacing(now, period)) return;
    }
    double deadline = nextFrameTime;
    if (deadline <= 0 || now > deadline + period) deadline = now;
    for (double left = deadline - now; left > kCoarseSleepMargin; left = deadline - now) {
        SDL_Delay(static_cast<Uint32>((left - kCoarseSleepMargin / 2) * 1000));
        now = Now();
    }
    for (double left = deadline - now; left > kFinalWaitSlack; left = deadline - now) {
        std::this_thread::sleep_for(std::chrono::duration<double>(left - kFinalWaitSlack / 2));
        now = Now();
    }
    nextFrameTime = deadline + period;
}

void SdlPlatform::Impl::MeasurePresentation(double shown) {
    presentedAt = shown;
    if (frameStart < 0) return;
    const double took = shown - frameStart;
    presentationLead = haveLead ? presentationLead + kLeadSmoothing * (took - presentationLead) : took;
    haveLead = true;
}

// The browser's stamp of the DOM event this one was made from, on Now()'s clock. Stamps of
// events SDL did not queue after all (none kept for this one) are passed over.
std::optional<double> SdlPlatform::Impl::PageStampTime(const SDL_Event& event) {
#ifdef __EMSCRIPTEN__
    if (!IsInputEvent(event.type)) return std::nullopt;
    while (!pageStamps.empty()) {
        const PageStamp stamp = pageStamps.front();
        pageStamps.pop_front();
        if (stamp.type != event.type || stamp.ticks != event.common.timestamp) continue;
        const double platformNow = Now();
        return platformNow - (arrowfall_page_now() - stamp.pageMs) / 1000;
    }
#else
    (void)event;
#endif
    return std::nullopt;
}

// The X server's stamp where SDL handed it on just before this key or button event; the
// browser's, in a page; the kernel's, for a controller's button-down read from its node; else
// the event's age by SDL's millisecond stamp, taken off the poll's time.
double SdlPlatform::Impl::EventTime(const SDL_Event& event, Uint32 ticksNow, double now) {
    const std::optional<std::uint32_t> serverStamp = std::exchange(pendingServerStamp, std::nullopt);
    const double latest = std::max(now, lastEventTime);
    if (const std::optional<double> paged = PageStampTime(event)) return std::clamp(*paged, lastEventTime, latest);
    const bool press = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_MOUSEBUTTONDOWN ||
                       event.type == SDL_MOUSEBUTTONUP;
    if (press && serverStamp) {
        if (const std::optional<double> ms = serverClock.ToPlatformMs(*serverStamp))
            return std::clamp(*ms / 1000, lastEventTime, latest);
    }
    if (const std::optional<double> kernel = controllers.PressTime(event))
        return std::clamp(*kernel, lastEventTime, latest);
    // Unsigned difference survives the 49-day wrap of the millisecond stamp; an event
    // stamped after our reading (it arrived while we drained) is taken as happening now.
    Uint32 age = ticksNow - event.common.timestamp;
    if (age > 0x7fffffffu) age = 0;
    return std::clamp(now - age / 1000.0, lastEventTime, latest);
}

void SdlPlatform::Impl::Decode(Picture& picture) {
    --picturesWaiting;
    SDL_Texture* texture = IMG_LoadTexture(renderer, picture.file.c_str());
    if (!texture) {
        spdlog::error("sdl: cannot decode the image '{}' ({}); it will not show", picture.file, IMG_GetError());
        picture.undecodable = true;
        return;
    }
    picture.texture = Ready(texture, textureScaleMode);
}

SDL_Texture* SdlPlatform::Impl::Decoded(engine::TextureHandle handle) {
    if (!handle || handle.id > pictures.size()) return nullptr;
    Picture& picture = pictures[handle.id - 1];
    if (!picture.texture && !picture.undecodable) Decode(picture);
    return picture.texture;
}

void SdlPlatform::Impl::DecodeOneWaiting() {
    for (; nextWaiting < pictures.size(); ++nextWaiting) {
        Picture& picture = pictures[nextWaiting];
        if (picture.texture || picture.undecodable) continue;
        Decode(picture);
        return;
    }
}

// True while the display paces the frames; false once it has been found not to, after which
// vertical sync is off and the clock paces.
bool SdlPlatform::Impl::CheckDisplayPacing(double now, double period) {
    if (displayPacingChecked) return true;
    if (lastPresentEnd > 0) {
        pacingIntervals += now - lastPresentEnd;
        ++pacingFrames;
    }
    lastPresentEnd = now;
    if (pacingFrames < kDisplayPacingCheckFrames) return true;
    displayPacingChecked = true;
    if (pacingIntervals / pacingFrames >= 0.8 * period) return true;
    spdlog::info("sdl: vertical sync does not hold the frames back here; pacing by the clock");
    SDL_RenderSetVSync(renderer, 0);
    vsyncActive = false;
    nextFrameTime = 0;
    return false;
}

SdlPlatform::SdlPlatform() : impl_(std::make_unique<Impl>()) {}

SdlPlatform::~SdlPlatform() {
    Impl& impl = *impl_;
#ifdef __EMSCRIPTEN__
    SDL_DelEventWatch(KeepPageStamp, &impl.pageStamps);
#endif
    impl.controllers.Stop();
    impl.audio.reset();
    impl.textCache.reset();
    for (Picture& picture : impl.pictures)
        if (picture.texture) SDL_DestroyTexture(picture.texture);
    if (impl.font) TTF_CloseFont(impl.font);
    if (impl.renderer) SDL_DestroyRenderer(impl.renderer);
    if (impl.window) SDL_DestroyWindow(impl.window);
    if (impl.ttfStarted) TTF_Quit();
    if (impl.imageStarted) IMG_Quit();
    if (impl.sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

std::unique_ptr<SdlPlatform> SdlPlatform::Create(const SdlPlatformConfig& config) {
    std::unique_ptr<SdlPlatform> platform(new SdlPlatform());
    Impl& impl = *platform->impl_;
    impl.config = config;
    impl.startCounter = SDL_GetPerformanceCounter();
    impl.counterFrequency = static_cast<double>(SDL_GetPerformanceFrequency());

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");   // the first click on the window counts
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        spdlog::error("sdl: video did not start: {}", SDL_GetError());
        return nullptr;
    }
    impl.sdlStarted = true;
    impl.imageStarted = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
    if (!impl.imageStarted) spdlog::error("sdl: PNG support did not start: {}", IMG_GetError());
    impl.ttfStarted = TTF_Init() == 0;
    if (!impl.ttfStarted) spdlog::error("sdl: font support did not start: {}", TTF_GetError());

    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    impl.window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   std::max(config.width, 1), std::max(config.height, 1), flags);
    if (!impl.window) {
        spdlog::error("sdl: cannot open a window: {}", SDL_GetError());
        return nullptr;
    }
    if (!config.softwareRenderer) impl.renderer = SDL_CreateRenderer(impl.window, -1, SDL_RENDERER_ACCELERATED);
    if (!impl.renderer) {
        if (!config.softwareRenderer) spdlog::warn("sdl: no accelerated renderer ({}); drawing in software", SDL_GetError());
        // Drawn in software, the window's pixels go straight to the screen: left to itself SDL
        // hands them on through an OpenGL texture, which where there is no graphics hardware
        // (the usual reason to draw in software) costs more than drawing the frame did.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        impl.renderer = SDL_CreateRenderer(impl.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!impl.renderer) {
        spdlog::error("sdl: cannot create a renderer: {}", SDL_GetError());
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(impl.renderer, SDL_BLENDMODE_BLEND);
    if (platform->RendererName() == "software") impl.textureScaleMode = SDL_ScaleModeNearest;

    impl.textCache = std::make_unique<LruCache<TextKey, TextTexture, TextKeyHash>>(
        config.textCacheEntries, [](TextTexture& text) { SDL_DestroyTexture(text.texture); });
    impl.textCache->PrepareKeys([](TextKey& key) { key.text.reserve(kTextKeyReserve); });
    impl.textLookup.text.reserve(kTextKeyReserve);
    impl.lastFrame.commands.reserve(Impl::kDrawCommandsReserved);
    if (impl.ttfStarted) {
        impl.font = TTF_OpenFont(config.font.string().c_str(), 32);
        impl.fontPixelSize = 32;
        if (!impl.font) spdlog::error("sdl: cannot open the font '{}': {}; text will not show", config.font.string(), TTF_GetError());
    }
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    if (videoDriver && std::string_view(videoDriver) == "x11" &&
        impl.serverClock.StartX11({}, [&impl] { return impl.Now(); }))
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#ifdef __EMSCRIPTEN__
    SDL_AddEventWatch(KeepPageStamp, &impl.pageStamps);
#endif
    impl.audio = SdlAudio::Create(config.audio);
    impl.controllers.Start([&impl] { return impl.Now(); }, config.controllerNodeStandIn);

    int width = 0, height = 0;
    impl.OutputSize(width, height);
    spdlog::info("sdl: window {}x{} pixels, renderer '{}'", width, height, platform->RendererName());
    return platform;
}

double SdlPlatform::Now() const { return impl_->Now(); }

void SdlPlatform::PollEvents(std::vector<engine::InputEvent>& out) {
    Impl& impl = *impl_;
    impl.frameStart = impl.Now();
    SDL_PumpEvents();
    impl.controllers.ReadNodes();
    const Uint32 ticksNow = SDL_GetTicks();
    const double now = impl.Now();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_SYSWMEVENT) {
            impl.pendingServerStamp = X11PressStamp(event);
            continue;
        }
        const double time = impl.EventTime(event, ticksNow, now);
        const std::size_t before = out.size();
        impl.Translate(event, time, out);
        if (out.size() > before) impl.lastEventTime = time;
    }
    impl.controllers.EndPoll(now);
    impl.serverClock.Update(impl.Now());
    impl.audio->Service();
}

int SdlPlatform::ScreenWidth() const {
    int width = 0, height = 0;
    impl_->OutputSize(width, height);
    return width;
}

int SdlPlatform::ScreenHeight() const {
    int width = 0, height = 0;
    impl_->OutputSize(width, height);
    return height;
}

void SdlPlatform::SetFramePacing(int targetFrameRate, bool vsync) {
    Impl& impl = *impl_;
    impl.targetFrameRate = std::max(targetFrameRate, 0);
    impl.vsyncWanted = vsync;
    impl.nextFrameTime = 0;
    impl.displayPacingChecked = false;
    impl.pacingIntervals = impl.lastPresentEnd = 0;
    impl.pacingFrames = 0;
    if (impl.config.hostPacesFrames) return;
    // Without vertical sync asked for, the display still paces a rate it refreshes at.
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(impl.window);
    const bool displayRate = impl.targetFrameRate > 0 && display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
                             std::abs(mode.refresh_rate - impl.targetFrameRate) <= 1;
    const bool wanted = vsync || displayRate;
    if (SDL_RenderSetVSync(impl.renderer, wanted ? 1 : 0) == 0) {
        impl.vsyncActive = wanted;
    } else {
        if (vsync) spdlog::warn("sdl: vertical sync unavailable ({}); pacing by the clock", SDL_GetError());
        impl.vsyncActive = false;
    }
}

void SdlPlatform::Present(const engine::DrawList& frame) {
    Impl& impl = *impl_;
    impl.Render(frame);
    SDL_RenderPresent(impl.renderer);
    impl.MeasurePresentation(impl.Now());
    if (!impl.havePresented) spdlog::info("sdl: first frame presented, {:.0f} ms after the platform started", impl.Now() * 1000);

    impl.lastFrame.viewHeight = frame.viewHeight;
    impl.lastFrame.clearColor = frame.clearColor;
    impl.lastFrame.commands = frame.commands;
    std::size_t texts = 0;
    for (engine::DrawCommand& command : impl.lastFrame.commands) {
        if (command.kind != engine::DrawCommand::Kind::Text) continue;
        if (texts == impl.lastFrameTexts.size()) impl.lastFrameTexts.emplace_back();
        command.text = impl.lastFrameTexts[texts++].assign(command.text);
    }
    if (impl.havePresented && impl.picturesWaiting > 0) impl.DecodeOneWaiting();
    impl.havePresented = true;
    impl.WaitForNextFrame();
}

engine::TextureHandle SdlPlatform::LoadTexture(const std::filesystem::path& png) {
    Impl& impl = *impl_;
    const std::string key = png.lexically_normal().string();
    if (auto found = impl.texturesByPath.find(key); found != impl.texturesByPath.end()) return found->second;
    engine::TextureInfo info;
    std::string notPng;
    Picture picture{nullptr, key};
    if (!impl.havePresented && ReadPngSize(key, info.width, info.height, notPng)) {
        ++impl.picturesWaiting;
    } else {
        // Once frames are under way, or for a file that is not a PNG (or not there at all):
        // decoded now, as SDL_image reads it.
        SDL_Texture* texture = IMG_LoadTexture(impl.renderer, key.c_str());
        if (!texture) {
            spdlog::error("sdl: cannot load the image '{}': {}", key, IMG_GetError());
            return {};
        }
        picture.texture = Ready(texture, impl.textureScaleMode);
        SDL_QueryTexture(texture, nullptr, nullptr, &info.width, &info.height);
    }
    impl.pictures.push_back(std::move(picture));
    impl.textureInfo.push_back(info);
    const engine::TextureHandle handle{static_cast<std::uint32_t>(impl.pictures.size())};
    impl.texturesByPath.emplace(key, handle);
    return handle;
}

engine::TextureInfo SdlPlatform::GetTextureInfo(engine::TextureHandle texture) const {
    if (!texture || texture.id > impl_->textureInfo.size()) return {};
    return impl_->textureInfo[texture.id - 1];
}

// Draws the last frame again without presenting and reads it back: reading the screen after
// a present is undefined on most renderers, and keeping a copy of every frame costs a
// read-back per frame that is almost never wanted.
bool SdlPlatform::SaveScreenshot(const std::filesystem::path& png) {
    Impl& impl = *impl_;
    if (!impl.havePresented) {
        spdlog::error("sdl: no frame has been presented yet; no screenshot for '{}'", png.string());
        return false;
    }
    impl.Render(impl.lastFrame);
    int width = 0, height = 0;
    impl.OutputSize(width, height);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    if (!surface) {
        spdlog::error("sdl: screenshot: {}", SDL_GetError());
        return false;
    }
    bool saved = SDL_RenderReadPixels(impl.renderer, nullptr, SDL_PIXELFORMAT_RGB24, surface->pixels, surface->pitch) == 0;
    if (!saved) spdlog::error("sdl: cannot read the frame back: {}", SDL_GetError());
    if (saved && png.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(png.parent_path(), ignored);
    }
    if (saved && IMG_SavePNG(surface, png.string().c_str()) != 0) {
        spdlog::error("sdl: cannot write '{}': {}", png.string(), IMG_GetError());
        saved = false;
    }
    SDL_FreeSurface(surface);
    return saved;
}

void SdlPlatform::SetWindowSize(int width, int height) {
    SDL_SetWindowSize(impl_->window, std::max(width, 1), std::max(height, 1));
}

engine::IAudioDevice& SdlPlatform::Audio() { return *impl_->audio; }
SdlAudio& SdlPlatform::Speakers() { return *impl_->audio; }

std::string SdlPlatform::RendererName() const {
    SDL_RendererInfo info{};
    if (!impl_->renderer || SDL_GetRendererInfo(impl_->renderer, &info) != 0) return {};
    return info.name ? info.name : "";
}

bool SdlPlatform::VsyncActive() const { return impl_->vsyncActive; }
bool SdlPlatform::StampsFromWindowSystem() const { return impl_->serverClock.Started(); }
double SdlPlatform::LastPresentedAt() const { return impl_->presentedAt; }

double SdlPlatform::PresentationLead() const {
    const Impl& impl = *impl_;
    if (impl.vsyncActive && !impl.config.hostPacesFrames) {
        // The picture goes up at the next refresh after the one the frame began at.
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(impl.window);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            return 1.0 / mode.refresh_rate;
    }
    return impl.presentationLead;
}

bool SdlPlatform::TextureDecoded(engine::TextureHandle texture) const {
    return texture && texture.id <= impl_->pictures.size() && impl_->pictures[texture.id - 1].texture;
}
std::size_t SdlPlatform::CachedTextCount() const { return impl_->textCache ? impl_->textCache->Size() : 0; }

}  // namespace platform::sdl
