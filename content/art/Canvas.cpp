/*
 * Wraps cairo image surfaces with the path, gradient, blur and text helpers that pictures are
 * built from. Path helpers such as RoundedRect, Star and TextPath only add to the current path,
 * the Set functions only choose the source, and a separate fill or stroke then paints, so callers
 * combine them freely. Glow records a shape, blurs it on a small temporary Canvas and paints that
 * onto the target, so it must run before the sharp shape is drawn. DrawLettering chains the text
 * and glow helpers. Font faces are loaded on first use and shared by all text calls.
 */
#include "content/art/Canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#ifndef ARROWFALL_FONT_DIR
#define ARROWFALL_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace content::art {

// Alpha is blended like the colours, and t is not clamped: 0 gives a, 1 gives b, and a channel
// going from 0.2 to 0.6 at t = 0.25 becomes 0.3.
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// The white target carries c's own alpha, so blending towards it leaves the transparency
// unchanged.
Rgb Lighter(Rgb c, double t) { return Mix(c, Rgb{1, 1, 1, c.a}, t); }
Rgb Darker(Rgb c, double t) { return Mix(c, Rgb{0, 0, 0, c.a}, t); }
Rgb WithAlpha(Rgb c, double a) { return {c.r, c.g, c.b, a}; }

// The context is created from surface_, so this relies on surface_ being declared before cr_ in
// the class.
Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    // Cairo reports a bad size or lack of memory through a status on the returned surface, not
    // through a null pointer, so the status has to be asked for.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " surface");
    // Round joins and caps are the default for every stroke on a canvas; the limbs of the figures
    // depend on them for smooth joints.
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void SetColor(cairo_t* cr, Rgb c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

static void AddStop(cairo_pattern_t* p, double at, Rgb c) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
}

// Above y0 and below y1 the end colours simply continue, because cairo pads gradients. The context
// takes its own reference to the pattern, so the local one is dropped at once.
void SetVertical(cairo_t* cr, double y0, double y1, Rgb c0, Rgb c1) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    AddStop(p, 0, c0);
    AddStop(p, 1, c1);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void SetVertical3(cairo_t* cr, double y0, double y1, Rgb c0, Rgb cm, Rgb c1) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    AddStop(p, 0, c0);
    AddStop(p, 0.5, cm);
    AddStop(p, 1, c1);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// The gradient starts from a circle of radius zero, so inner is reached exactly at the centre, and
// everything beyond r stays in outer.
void SetRadial(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    AddStop(p, 0, inner);
    AddStop(p, 1, outer);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius over half a side would make the corner arcs overlap: a 10 by 40 box asked for 8
    // gets 5.
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path the first arc would be joined by a line to wherever the current point
    // was.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void Circle(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
}

void Star(cairo_t* cr, double x, double y, double r, int points, double inner) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Vertices alternate between the outer and inner radius, starting straight up because y
        // grows downwards. Five points give ten vertices, 36 degrees apart.
        double a = -kPi / 2 + i * kPi / points, rr = i % 2 ? r * inner : r;
        cairo_line_to(cr, x + std::cos(a) * rr, y + std::sin(a) * rr);
    }
    cairo_close_path(cr);
}

void Heart(cairo_t* cr, double x, double y, double s) {
    cairo_new_sub_path(cr);
    // Starts at the bottom tip, runs up the left lobe to the notch, then mirrors the same curve
    // down the right side.
    cairo_move_to(cr, x, y + s * 0.9);
    cairo_curve_to(cr, x - s * 1.4, y - s * 0.1, x - s * 0.7, y - s * 1.2, x, y - s * 0.45);
    cairo_curve_to(cr, x + s * 0.7, y - s * 1.2, x + s * 1.4, y - s * 0.1, x, y + s * 0.9);
    cairo_close_path(cr);
}

void FillAndOutline(cairo_t* cr, double outline, Rgb ink) {
    // The path is kept for the stroke, which is centred on it, so half of the outline's width
    // covers the edge of the fill.
    cairo_fill_preserve(cr);
    if (outline > 0) {
        SetColor(cr, ink);
        cairo_set_line_width(cr, outline);
        cairo_stroke(cr);
    } else {
        // With no stroke to consume it, the path must be cleared by hand, or the next shape would
        // be added to it.
        cairo_new_path(cr);
    }
}

void FillAndOutline(cairo_t* cr, Rgb fill, double outline, Rgb ink) {
    SetColor(cr, fill);
    FillAndOutline(cr, outline, ink);
}

// Three box blurs per axis over premultiplied ARGB. Integer running sums keep it exact and fast.
static void BoxPass(std::uint8_t* data, int width, int height, int stride, int radius, bool horizontal) {
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    // Step is the byte distance between neighbours along the line, which lets the same loop run
    // over rows and columns.
    const int step = horizontal ? 4 : stride;
    const int window = 2 * radius + 1;
    // The line is copied first because the window still has to subtract pixels whose place already
    // holds a result.
    std::vector<std::uint8_t> line(static_cast<size_t>(length) * 4);
    for (int l = 0; l < lines; ++l) {
        std::uint8_t* base = horizontal ? data + static_cast<size_t>(l) * stride : data + static_cast<size_t>(l) * 4;
        for (int i = 0; i < length; ++i) std::memcpy(&line[i * 4], base + static_cast<size_t>(i) * step, 4);
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                int j = std::clamp(i, 0, length - 1);
                // Pixels outside the line count as transparent while the divisor stays the full
                // window, so ink fades towards the surface's edges.
                if (i >= 0 && i < length) sum += line[j * 4 + c];
            }
            for (int i = 0; i < length; ++i) {
                base[static_cast<size_t>(i) * step + c] = static_cast<std::uint8_t>(sum / window);
                int out = i - radius, in = i + radius + 1;
                if (out >= 0) sum -= line[out * 4 + c];
                if (in < length) sum += line[in * 4 + c];
            }
        }
    }
}

void Blur(cairo_surface_t* surface, int radius) {
    if (radius <= 0) return;
    // Cairo must finish pending drawing before the bytes are touched directly, and be told
    // afterwards that they changed.
    cairo_surface_flush(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Half the radius per pass, three times over: a radius of 14 gives passes of 7 and spreads ink
    // by at most 21 pixels.
    const int r = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass(data, w, h, stride, r, true);
        BoxPass(data, w, h, stride, r, false);
    }
    cairo_surface_mark_dirty(surface);
}

void Glow(Canvas& canvas, Rgb color, double radius, const std::function<void(cairo_t*)>& shape) {
    // Record the shape first, then blur only its ink box plus a margin: a glow is a local
    // thing, and blurring a whole screen for every ember would cost seconds.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* g = cairo_create(recording);
    cairo_set_line_join(g, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(g, CAIRO_LINE_CAP_ROUND);
    SetColor(g, color);   // set first: a shape may stroke as well as leave a path to fill
    shape(g);
    // Set again because the shape callback may have left another source behind.
    SetColor(g, color);
    cairo_fill(g);
    cairo_destroy(g);
    double x, y, w, h;
    cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
    // Twice the radius plus 2 covers the reach of the three blur passes, so the halo is not cut
    // off: 30 pixels for a radius of 14.
    const int margin = static_cast<int>(radius * 2) + 2;
    const int x0 = std::max(0, static_cast<int>(std::floor(x)) - margin);
    const int y0 = std::max(0, static_cast<int>(std::floor(y)) - margin);
    const int x1 = std::min(canvas.width(), static_cast<int>(std::ceil(x + w)) + margin);
    const int y1 = std::min(canvas.height(), static_cast<int>(std::ceil(y + h)) + margin);
    // An empty shape, or one wholly off the canvas, is skipped here, so no layer of zero or
    // negative size is requested.
    if (w > 0 && h > 0 && x1 > x0 && y1 > y0) {
        Canvas layer(x1 - x0, y1 - y0);
        cairo_set_source_surface(layer.cr(), recording, -x0, -y0);
        cairo_paint(layer.cr());
        Blur(layer.surface(), static_cast<int>(radius));
        cairo_t* cr = canvas.cr();
        cairo_save(cr);
        // The ink box was measured in untransformed pixels, so the layer must be placed without
        // the caller's matrix.
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, layer.surface(), x0, y0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(recording);
}

// The font faces live for the whole run; FreeType and cairo keep them cached.
static cairo_font_face_t* FontFace(Face face) {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType did not start");
        return lib;
    }();
    static std::array<cairo_font_face_t*, 4> faces{};
    // The order has to match the enumerators of Face, whose value is the index.
    static constexpr std::array<const char*, 4> files{"DejaVuSans-Bold.ttf", "DejaVuSans.ttf",
                                                      "DejaVuSansCondensed-Bold.ttf", "DejaVuSerif-Bold.ttf"};
    auto index = static_cast<size_t>(face);
    if (!faces[index]) {
        std::string path = std::string(ARROWFALL_FONT_DIR) + "/" + files[index];
        FT_Face ft = nullptr;
        if (FT_New_Face(library, path.c_str(), 0, &ft) != 0)
            throw std::runtime_error("missing font " + path + " (Debian package fonts-dejavu-core)");
        // Cairo keeps using the FreeType face behind this object, so neither is released.
        faces[index] = cairo_ft_font_face_create_for_ft_face(ft, 0);
    }
    return faces[index];
}

static void UseFace(cairo_t* cr, Face face, double size) {
    cairo_set_font_face(cr, FontFace(face));
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    // With hinting off, glyph sizes scale evenly, which the shrink-to-fit step of DrawLettering
    // counts on.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

void TextPath(cairo_t* cr, std::string_view text, Face face, double size, double cx, double cy) {
    std::string s(text);
    UseFace(cr, face, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // Bearings are taken off so the ink, not the pen origin, is centred: cx 100, bearing 4 and
    // width 60 put the pen at 66 and the ink from 70 to 130.
    cairo_move_to(cr, cx - e.x_bearing - e.width / 2, cy - e.y_bearing - e.height / 2);
    cairo_text_path(cr, s.c_str());
}

double TextWidth(cairo_t* cr, std::string_view text, Face face, double size) {
    std::string s(text);
    UseFace(cr, face, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.width;
}

void DrawLettering(Canvas& canvas, std::string_view text, double cx, double cy, const Lettering& style) {
    cairo_t* cr = canvas.cr();
    double size = style.size;
    if (style.fitWidth > 0) {
        double w = TextWidth(cr, text, style.face, size) + style.outline;
        // Only shrinks: ink of 490 plus an outline of 10 against a fitWidth of 400 turns size 80
        // into 64.
        if (w > style.fitWidth) size *= style.fitWidth / w;
    }
    if (style.glow.a > 0) {
        Glow(canvas, style.glow, style.glowRadius, [&](cairo_t* g) {
            TextPath(g, text, style.face, size, cx, cy);
            cairo_set_line_width(g, style.outline * 2.2);
            SetColor(g, style.glow);
            // The stroke keeps the path, so Glow's own fill then covers the letter bodies as well.
            cairo_stroke_preserve(g);
        });
    }
    cairo_save(cr);
    cairo_new_path(cr);
    TextPath(cr, text, style.face, size, cx, cy);
    // Stroking consumes the path, so a copy is kept for the fill that follows.
    cairo_path_t* path = cairo_copy_path(cr);
    // Outline first, twice as wide, so the fill keeps the full letter shape.
    cairo_set_line_width(cr, style.outline * 2);
    SetColor(cr, kInk);
    cairo_stroke(cr);
    double top = cy - size * 0.42, bottom = cy + size * 0.42;
    cairo_append_path(cr, path);
    SetVertical(cr, top, bottom, style.top, style.bottom);
    cairo_fill_preserve(cr);
    // A gloss on the upper half of the letters.
    cairo_clip(cr);
    // The clip confines this band to the letters; its lower edge lies nine tenths of the way from
    // top to cy.
    cairo_rectangle(cr, 0, top - size, canvas.width(), (cy - top) * 0.9 + size);
    SetVertical(cr, top, cy, Hex(0xffffff, 0.55), Hex(0xffffff, 0.05));
    cairo_fill(cr);
    cairo_path_destroy(path);
    cairo_restore(cr);
}

void DrawText(cairo_t* cr, std::string_view text, Face face, double size, double cx, double cy, Rgb color) {
    cairo_save(cr);
    cairo_new_path(cr);
    TextPath(cr, text, face, size, cx, cy);
    SetColor(cr, color);
    cairo_fill(cr);
    cairo_restore(cr);
}

cairo_surface_t* Thumbnail(cairo_surface_t* src, int maxWidth, int maxHeight) {
    const int w = cairo_image_surface_get_width(src);
    const int h = cairo_image_surface_get_height(src);
    double scale = std::min({1.0, static_cast<double>(maxWidth) / w, static_cast<double>(maxHeight) / h});
    // Rounded to whole pixels and kept at 1 or more, so a very long, thin source still yields a
    // valid surface. A 1920x1080 source in a 480x480 box becomes 480x270.
    int tw = std::max(1, static_cast<int>(w * scale + 0.5)), th = std::max(1, static_cast<int>(h * scale + 0.5));
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    cairo_t* cr = cairo_create(out);
    // The scale is recomputed from the rounded size so the source fills the result to its edges.
    // The caller owns the returned surface.
    cairo_scale(cr, static_cast<double>(tw) / w, static_cast<double>(th) / h);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

}  // namespace content::art
