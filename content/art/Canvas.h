#pragma once
// Drawing helpers shared by every picture of the art generator: colours, outlined shapes,
// gradients, a box-blur glow and outlined text in the DejaVu faces. Everything here is plain
// cairo on image surfaces, so the same inputs always give the same pixels.
#include <cairo.h>

#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>

namespace content::art {

inline constexpr double kPi = std::numbers::pi;

struct Rgb {
    double r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB with an optional alpha.
constexpr Rgb Hex(unsigned v, double a = 1) {
    return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0, a};
}
Rgb Mix(Rgb a, Rgb b, double t);
Rgb Lighter(Rgb c, double t);   // towards white
Rgb Darker(Rgb c, double t);    // towards black
Rgb WithAlpha(Rgb c, double a);

// The outline every shape of the game shares: a deep ink instead of pure black.
inline constexpr Rgb kInk = Hex(0x1b1030);

// An image surface and its context, released together.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void SetColor(cairo_t* cr, Rgb c);
// A vertical gradient from c0 at y0 to c1 at y1, set as the source.
void SetVertical(cairo_t* cr, double y0, double y1, Rgb c0, Rgb c1);
void SetVertical3(cairo_t* cr, double y0, double y1, Rgb c0, Rgb cm, Rgb c1);
void SetRadial(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer);

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Sub-paths added to the current path.
void Circle(cairo_t* cr, double x, double y, double r);
void Star(cairo_t* cr, double x, double y, double r, int points = 5, double inner = 0.45);
void Heart(cairo_t* cr, double x, double y, double s);

// Fills the current path with the current source, then strokes it in ink. Clears the path.
void FillAndOutline(cairo_t* cr, double outline, Rgb ink = kInk);
// Fills the current path in a solid colour and outlines it.
void FillAndOutline(cairo_t* cr, Rgb fill, double outline, Rgb ink = kInk);

// Soft glow: `shape` builds a path (in the canvas' user space, identity matrix) that is filled
// in `color`, blurred by `radius` and painted under whatever is drawn next.
void Glow(Canvas& canvas, Rgb color, double radius, const std::function<void(cairo_t*)>& shape);
// Blurs the whole surface in place (three box passes, close to a gaussian).
void Blur(cairo_surface_t* surface, int radius);

enum class Face { Bold, Regular, CondensedBold, SerifBold };

// Builds the path of `text` centred on (cx, cy) (the ink box, not the baseline).
void TextPath(cairo_t* cr, std::string_view text, Face face, double size, double cx, double cy);
// Width of the ink box of `text` at `size`.
double TextWidth(cairo_t* cr, std::string_view text, Face face, double size);

// Big outlined game lettering: glow, thick ink outline, a vertical gradient fill and a gloss.
struct Lettering {
    Face face = Face::Bold;
    double size = 80;
    Rgb top = Hex(0xffffff);
    Rgb bottom = Hex(0xcccccc);
    Rgb glow = Hex(0xffffff, 0);   // alpha 0: no glow
    double glowRadius = 14;
    double outline = 10;
    double fitWidth = 0;           // > 0: shrink the size so the text fits this width
};
void DrawLettering(Canvas& canvas, std::string_view text, double cx, double cy, const Lettering& style);

// Plain single-colour text, no outline (small captions).
void DrawText(cairo_t* cr, std::string_view text, Face face, double size, double cx, double cy, Rgb color);

// A copy of `src` scaled to fit in max x max (never enlarged).
cairo_surface_t* Thumbnail(cairo_surface_t* src, int maxWidth, int maxHeight);

}  // namespace content::art
