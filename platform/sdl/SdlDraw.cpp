// Turning a DrawList into SDL renderer calls.
//
// Every command is a unit quad mapped by its transform into layout units, then by the
// letterbox into pixels. Sprites and text go through SDL_RenderCopy(Ex)F, which draws an
// upright rectangle turned about its centre, so each quad's transform is read back as a
// centre, a width and height, a turn and a flip; a skewed transform loses its skew. Solid
// quads are exact for any transform (axis-aligned ones as rectangles, others as triangles).
// Masks become the renderer's clip rectangle, always inside the view so nothing spills onto
// the bars.
#include <SDL.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/sdl/SdlInternal.h"

namespace platform::sdl {
namespace {

using engine::Vec2;

// Paints one frame into the SDL renderer. Render fits the letterbox, clears the output, fills the
// view and then takes the commands in list order, so later ones cover earlier ones. Each command
// sets its clip through ClipState and ends in DrawTexturedQuad or DrawSolidQuad; a label first
// goes through Text, which finds its texture in the cache or renders it at the pixel size needed.
// Clip, draw colour and blend mode are renderer state that outlasts a call, so their order in
// Render matters. PixelRect rounds edges, not sizes: edges 10.4 and 110.6 become 10 and 111.
SDL_Rect PixelRect(float left, float top, float right, float bottom) {
    const int x0 = static_cast<int>(std::lround(std::min(left, right)));
    const int y0 = static_cast<int>(std::lround(std::min(top, bottom)));
    const int x1 = static_cast<int>(std::lround(std::max(left, right)));
    const int y1 = static_cast<int>(std::lround(std::max(top, bottom)));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Remembers the last clip rectangle, so a run of commands under one mask costs one SDL call. This
// holds only while nothing else sets the renderer's clip during its life.
class ClipState {
public:
    explicit ClipState(SDL_Renderer* renderer) : renderer_(renderer) {}
    void Set(const SDL_Rect& rect) {
        if (valid_ && SDL_RectEquals(&rect, &current_)) return;
        SDL_RenderSetClipRect(renderer_, &rect);
        current_ = rect;
        valid_ = true;
    }

private:
    SDL_Renderer* renderer_;
    SDL_Rect current_{};
    // Needed because an all-zero first rectangle would equal the initial current_ and never reach
    // SDL.
    bool valid_ = false;
};

float Length(Vec2 v) { return std::hypot(v.x, v.y); }

// A textured quad: `center` and `size` in the command's local units, before its transform.
void DrawTexturedQuad(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, Vec2 center, Vec2 size,
                      const engine::Affine2& transform, engine::Color color, const Letterbox& box) {
    const Vec2 middle = box.ToPixels(transform.Apply(center));
    // The quad's local right and up edges in pixels (y down).
    const Vec2 right{transform.m00 * size.x * box.scale, -transform.m10 * size.x * box.scale};
    // Both edges are directions, so they take the scale and the turn to y down but no letterbox
    // offset.
    const Vec2 up{transform.m01 * size.y * box.scale, -transform.m11 * size.y * box.scale};
    const float width = Length(right), height = Length(up);
    // An edge this short has no dependable direction for the angle below, and would not be seen
    // anyway.
    if (width < 0.01f || height < 0.01f || color.a <= 0) return;
    const float radians = std::atan2(right.y, right.x);
    // The image's downward edge after the turn; if it points along the quad's up, flip.
    const Vec2 imageDown{-std::sin(radians), std::cos(radians)};
    // Upright, up is (0, -h) and imageDown (0, 1): the product is negative, no flip. Mirrored in
    // x, the angle is a half turn, imageDown becomes (0, -1) and the product positive: a half turn
    // plus a vertical flip equals the mirror.
    const bool flip = imageDown.x * up.x + imageDown.y * up.y > 0;
    const float degrees = radians * 180.0f / std::numbers::pi_v<float>;

    // Modulation stays on the texture, and commands share textures, so it is set before every
    // copy.
    SDL_SetTextureColorMod(texture, ToByte(color.r), ToByte(color.g), ToByte(color.b));
    SDL_SetTextureAlphaMod(texture, ToByte(color.a));
    const SDL_FRect target{middle.x - width / 2, middle.y - height / 2, width, height};
    if (!flip && std::fabs(degrees) < 0.01f)
        SDL_RenderCopyF(renderer, texture, source, &target);
    else
        SDL_RenderCopyExF(renderer, texture, source, &target, degrees, nullptr, flip ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

void DrawSolidQuad(SDL_Renderer* renderer, const engine::DrawCommand& command, const Letterbox& box) {
    if (command.color.a <= 0) return;
    // The pivot is a fraction of the size measured from the middle: with width 4 and pivot.x -0.5
    // the centre lies at x = 2, so the left edge is on the origin.
    const Vec2 base{-command.pivot.x * command.size.x, -command.pivot.y * command.size.y};
    const Vec2 half = command.size * 0.5f;
    const Vec2 local[4] = {{base.x - half.x, base.y + half.y}, {base.x + half.x, base.y + half.y},
                           {base.x + half.x, base.y - half.y}, {base.x - half.x, base.y - half.y}};
    Vec2 corner[4];
    for (int i = 0; i < 4; ++i) corner[i] = box.ToPixels(command.transform.Apply(local[i]));
    const SDL_Color color{ToByte(command.color.r), ToByte(command.color.g), ToByte(command.color.b),
                          ToByte(command.color.a)};
    // Without these two terms, corners 0 and 2 stay opposite corners of an upright rectangle; min
    // and max put them in order when a scale is negative. A quarter turn has both terms set and
    // goes to the triangles.
    if (command.transform.m01 == 0 && command.transform.m10 == 0) {
        const float left = std::min(corner[0].x, corner[2].x), right = std::max(corner[0].x, corner[2].x);
        const float top = std::min(corner[0].y, corner[2].y), bottom = std::max(corner[0].y, corner[2].y);
        const SDL_FRect rect{left, top, right - left, bottom - top};
        SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
        SDL_RenderFillRectF(renderer, &rect);
        return;
    }
    SDL_Vertex vertices[4];
    // The colour travels in the vertices here, so the renderer's draw colour is not touched.
    for (int i = 0; i < 4; ++i) vertices[i] = {{corner[i].x, corner[i].y}, color, {0, 0}};
    static constexpr int kIndices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer, nullptr, vertices, 4, kIndices, 6);
}

int WrappedAlign(engine::TextAlign align) {
    switch (align) {
        case engine::TextAlign::Left: return TTF_WRAPPED_ALIGN_LEFT;
        case engine::TextAlign::Right: return TTF_WRAPPED_ALIGN_RIGHT;
        default: return TTF_WRAPPED_ALIGN_CENTER;
    }
}

}  // namespace

// Null when there is no font or rendering fails; a failure is not cached, so the next request
// tries again. The cache keeps the texture, and Render draws with it before asking for another
// label.
const TextTexture* SdlPlatform::Impl::Text(std::string_view text, int pixelSize, engine::TextAlign align) {
    TextKey& key = textLookup;
    key.text.assign(text);
    key.pixelSize = pixelSize;
    key.align = align;
    if (TextTexture* cached = textCache->Find(key)) return cached;
    if (!font) return nullptr;
    // A new size makes SDL_ttf drop its rendered glyphs, so the font is resized only on a real
    // change; fontPixelSize must always match the font.
    if (fontPixelSize != key.pixelSize) {
        TTF_SetFontSize(font, key.pixelSize);
        fontPixelSize = key.pixelSize;
    }
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface = nullptr;
    // The plain call does not break lines. A wrap width of 0 breaks only at the newlines in the
    // text.
    if (key.text.find('\n') != std::string::npos) {
        TTF_SetFontWrappedAlign(font, WrappedAlign(key.align));
        surface = TTF_RenderUTF8_Blended_Wrapped(font, key.text.c_str(), white, 0);
    } else {
        surface = TTF_RenderUTF8_Blended(font, key.text.c_str(), white);
    }
    if (!surface) {
        spdlog::warn("sdl: cannot render the text '{}': {}", key.text, TTF_GetError());
        return nullptr;
    }
    // The size is taken from the surface here, as the surface is freed on the next line.
    TextTexture rendered{SDL_CreateTextureFromSurface(renderer, surface), surface->w, surface->h};
    SDL_FreeSurface(surface);
    if (!rendered.texture) return nullptr;
    SDL_SetTextureBlendMode(rendered.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(rendered.texture, textureScaleMode);
    return &textCache->Insert(key, rendered);
}

void SdlPlatform::Impl::Render(const engine::DrawList& frame) {
    int pixelWidth = 0, pixelHeight = 0;
    OutputSize(pixelWidth, pixelHeight);
    // Fitted anew for each frame, so a changed output size or viewHeight needs no other handling
    // here.
    const Letterbox box = Letterbox::Fit(pixelWidth, pixelHeight, frame.viewHeight);

    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect view = PixelRect(box.offsetX, box.offsetY, box.offsetX + box.Width(), box.offsetY + box.Height());
    SDL_SetRenderDrawColor(renderer, ToByte(frame.clearColor.r), ToByte(frame.clearColor.g), ToByte(frame.clearColor.b), 255);
    SDL_RenderFillRect(renderer, &view);
    // Solid quads blend by this renderer mode; left at NONE, a translucent one would overwrite
    // what lies beneath it.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

    ClipState clip(renderer);
    for (const engine::DrawCommand& command : frame.commands) {
        SDL_Rect area = view;
        if (command.clipped) {
            const Vec2 topLeft = box.ToPixels({command.clip.Left(), command.clip.Top()});
            const Vec2 bottomRight = box.ToPixels({command.clip.Right(), command.clip.Bottom()});
            const SDL_Rect mask = PixelRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
            // No overlap with the view skips the command before any picture is decoded or text
            // rendered.
            if (!SDL_IntersectRect(&view, &mask, &area)) continue;
        }
        // Unclipped commands set the view too, or they would inherit the mask of the command
        // before.
        clip.Set(area);
        const Vec2 center{-command.pivot.x * command.size.x, -command.pivot.y * command.size.y};
        switch (command.kind) {
            case engine::DrawCommand::Kind::Sprite: {
                SDL_Texture* texture = Decoded(command.texture);
                if (!texture) break;
                const SDL_Rect source{static_cast<int>(std::lround(command.srcX)), static_cast<int>(std::lround(command.srcY)),
                                      static_cast<int>(std::lround(command.srcW)), static_cast<int>(std::lround(command.srcH))};
                // A source without width or height stands for the whole texture.
                const bool whole = source.w <= 0 || source.h <= 0;
                DrawTexturedQuad(renderer, texture, whole ? nullptr : &source, center, command.size,
                                 command.transform, command.color, box);
                break;
            }
            case engine::DrawCommand::Kind::Quad:
                DrawSolidQuad(renderer, command, box);
                break;
            case engine::DrawCommand::Kind::Text: {
                if (command.text.empty() || command.fontSize <= 0) break;
                // The length of the transformed up axis, which a turn does not change. Font size
                // 20, scale 2 and 1.5 pixels per unit give 60 pixels.
                const float verticalScale = std::hypot(command.transform.m01, command.transform.m11);
                const float exact = command.fontSize * verticalScale * box.scale;
                // From 1 up, the rounded size is at least 1, so the division below cannot be by
                // zero.
                if (exact < 1) break;
                const int pixelSize = static_cast<int>(std::lround(exact));
                const TextTexture* text = Text(command.text, pixelSize, command.align);
                if (!text) break;
                // Undoes the rounding: an exact 30.4 is rendered at 30, and dividing by 30 gives
                // the label its true layout size, so it does not jump as the scale changes.
                const float unitsPerTexel = command.fontSize / static_cast<float>(pixelSize);
                Vec2 size{text->width * unitsPerTexel, text->height * unitsPerTexel};
                const float halfBox = std::fabs(command.size.x) / 2;
                // Shrinks both directions alike and never enlarges: a label 5 wide in a box of 4
                // is scaled by 0.8. A box of zero width leaves nothing to draw.
                if (command.fitWidth && size.x > 2 * halfBox && size.x > 0) size = size * (2 * halfBox / size.x);
                Vec2 at = center;
                // The label's edge meets the box's edge: a box 6 wide around 0 with text 2 wide
                // gives -3 + 1 = -2, so the text spans -3 to -1.
                if (command.align == engine::TextAlign::Left) at.x = center.x - halfBox + size.x / 2;
                if (command.align == engine::TextAlign::Right) at.x = center.x + halfBox - size.x / 2;
                DrawTexturedQuad(renderer, text->texture, nullptr, at, size, command.transform, command.color, box);
                break;
            }
        }
    }
    // Keeps the last command's mask from limiting whatever is drawn after this frame.
    SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace platform::sdl
