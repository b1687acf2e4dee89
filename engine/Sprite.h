#pragma once
// A sprite: a named rectangle of a texture, with the point it is drawn around.
#include <string>

#include "engine/Platform.h"

namespace engine {

struct Sprite {
    std::string name;
    TextureHandle texture;
    float x = 0, y = 0, width = 0, height = 0;   // pixels in the texture, y down
    Vec2 pivot;                                  // (0,0) centre, (-0.5,-0.5) bottom left
    float pixelsPerUnit = 1;                     // 1: one texture pixel is one layout unit

    // The size it draws at when nothing sets one, in layout units.
    Vec2 NaturalSize() const {
        const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
        return {width / ppu, height / ppu};
    }
};

// Makes `c` draw the sprite's rectangle of its texture.
inline void SetSpriteSource(DrawCommand& c, const Sprite& sprite) {
    c.kind = DrawCommand::Kind::Sprite;
    c.texture = sprite.texture;
    c.srcX = sprite.x;
    c.srcY = sprite.y;
    c.srcW = sprite.width;
    c.srcH = sprite.height;
}

}  // namespace engine
