// The screens around play: the logo and start screen, the loading overlay, the tutorial overlay
// and its pointers, the menu background, and the interface kit (buttons, panels, banners,
// coin, lock, slider) that the menus and result screens are built from.
#include <cmath>
#include <cstdint>
#include <string>

#include "content/art/Art.h"

namespace content::art {
namespace {

// Size of the full-screen pictures. Sunburst also takes kH as the radius at which its gradients
// end.
constexpr int kW = 768, kH = 1366;

// Covers the whole canvas with a glow from a in the centre to b, then lays faint white rays on
// top. Each ray fills half its share of the circle: 18 rays get 20 degrees each, 10 lit and 10
// left dark.
void Sunburst(cairo_t* cr, double cx, double cy, Rgb a, Rgb b, int rays, double turn) {
    SetRadial(cr, cx, cy, kH, a, b);
    cairo_paint(cr);
    for (int i = 0; i < rays; ++i) {
        double a0 = turn + i * 2 * kPi / rays;
        cairo_move_to(cr, cx, cy);
        // The wedges collect in one path and are filled together below. Their radius, 2049, is
        // beyond the farthest canvas corner for the centres used here, so their outer ends are
        // never seen.
        cairo_arc(cr, cx, cy, kH * 1.5, a0, a0 + kPi / rays);
        cairo_close_path(cr);
    }
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, kH);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.14);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Arrows raining down behind a title: each with a soft trail in its lane colour.
void ArrowRain(Canvas& c, std::uint32_t seed, int count, double alpha) {
    cairo_t* cr = c.cr();
    for (int i = 0; i < count; ++i) {
        // A small generator with fixed constants: unsigned arithmetic wraps, so a given seed
        // places the same arrows on every run and the picture can be reproduced.
        seed = seed * 1664525u + 1013904223u;
        // One number supplies all the properties through different shifts, which also skip the
        // lowest bits, as those repeat quickly in this kind of generator. The ranges are x
        // 40..739, y 40..1289 and r 22..43.
        const int lane = static_cast<int>((seed >> 10) % 4);
        const double x = 40 + ((seed >> 12) % 700), y = 40 + ((seed >> 4) % 1250);
        const double r = 22 + (seed >> 20) % 22;
        const Rgb col = kLaneColor[lane];
        // The trail stands five radii tall above the arrow and gains strength towards it. It is
        // drawn first, so the arrow covers its lower end.
        cairo_rectangle(cr, x - r * 0.35, y - r * 5, r * 0.7, r * 5);
        SetVertical(cr, y - r * 5, y, WithAlpha(col, 0), WithAlpha(col, 0.45 * alpha));
        cairo_fill(cr);
        // DrawArrow paints several layers over each other. Collecting them in a group and fading
        // the result once keeps the ink and the inner layers from showing through each other. This
        // works because DrawArrow draws through the same context, c.cr().
        cairo_push_group(cr);
        DrawArrow(c, lane, x, y, r, false);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
}

// Designed for a width of 720, with s scaling every length: at width 420 s is 0.583 and the
// lettering size 130 becomes about 76. The point (cx, cy) is the middle of the word; the arrows
// and the swoosh are placed relative to it.
void Logo(Canvas& c, double cx, double cy, double width) {
    const double s = width / 720;
    Lettering style;
    style.face = Face::Bold;
    style.size = 130 * s;
    style.top = Hex(0xfff6c0);
    style.bottom = Hex(0xff8a20);
    style.glow = Hex(0xff3fa4, 0.9);
    style.glowRadius = 26 * s;
    style.outline = 13 * s;
    style.fitWidth = width - 20 * s;
    cairo_t* cr = c.cr();
    // Four lane arrows over the word, a little out of step as if falling.
    for (int lane = 0; lane < 4; ++lane) {
        // Subtracting 1.5 centres the four arrows: at s = 1 they sit at -144, -48, 48 and 144 from
        // cx. Odd lanes hang 14 lower and even ones 6 higher.
        double ax = cx + (lane - 1.5) * 96 * s, ay = cy - 110 * s + (lane % 2 ? 14 : -6) * s;
        DrawArrow(c, lane, ax, ay, 40 * s, true);
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // The tilt turns about the middle of the word. It is undone before the swoosh, which is placed
    // in upright coordinates.
    cairo_rotate(cr, -0.04);
    cairo_translate(cr, -cx, -cy);
    DrawLettering(c, "ARROWFALL", cx, cy, style);
    cairo_restore(cr);
    // A swoosh under the word.
    cairo_move_to(cr, cx - 300 * s, cy + 86 * s);
    // One curve goes right along the upper edge, the next comes back along the lower one. They
    // meet in a point at both ends, which gives the brush-stroke shape.
    cairo_curve_to(cr, cx - 100 * s, cy + 60 * s, cx + 120 * s, cy + 60 * s, cx + 310 * s, cy + 62 * s);
    cairo_curve_to(cr, cx + 120 * s, cy + 84 * s, cx - 100 * s, cy + 96 * s, cx - 300 * s, cy + 86 * s);
    cairo_close_path(cr);
    SetColor(cr, Hex(0x2fd3f0));
    FillAndOutline(cr, 6 * s);
}

void StartScreen(Output& out) {
    {
        Canvas c(740, 330);
        // At width 720 the logo leaves 10 pixels on each side of the 740 wide canvas.
        Logo(c, 370, 200, 720);
        out.Save("Sprites/UI/logo", c, "Screens", "the ARROWFALL logo");
    }
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    // The picture is built from back to front: background, falling arrows, stage light, figures,
    // logo, prompt. Moving a step changes what covers what.
    Sunburst(cr, kW / 2.0, 420, Hex(0x7a2ac8), Hex(0x12062a), 18, 0.1);
    ArrowRain(c, 0xa770f411u, 26, 0.55);
    // A stage with the hero facing the opponent of the last week.
    cairo_save(cr);
    cairo_translate(cr, kW / 2.0, 1130);
    // The circle is squashed to a flat ellipse, 420 to each side and about 76 up and down. The
    // scale is undone before the gradient is set, so the light fades by true distance and reaches
    // zero only at the left and right ends.
    cairo_scale(cr, 1, 0.18);
    Circle(cr, 0, 0, 420);
    cairo_restore(cr);
    SetRadial(cr, kW / 2.0, 1130, 420, Hex(0xff3fa4, 0.55), Hex(0xff3fa4, 0));
    cairo_fill(cr);
    DrawShowcase(c, "boss", "right_0", 230, 1120, 1.0);
    // Drawn after the opponent, so the player is in front wherever the two overlap.
    DrawShowcase(c, "player", "left_0", 540, 1130, 1.0);
    Logo(c, kW / 2.0, 400, 720);
    Lettering tap;
    tap.size = 54;
    tap.top = Hex(0xffffff);
    tap.bottom = Hex(0x9ae8ff);
    tap.glow = Hex(0x2fd3f0, 0.8);
    tap.outline = 8;
    DrawLettering(c, "TAP TO START", kW / 2.0, 640, tap);
    out.Save("Sprites/UI/start_screen", c, "Screens", "start screen: logo, the hero and an opponent, \"TAP TO START\"");
}

void LoadingOverlay(Output& out) {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    SetVertical(cr, 0, kH, Hex(0x1a0a3a), Hex(0x06020e));
    cairo_paint(cr);
    ArrowRain(c, 0x10adu, 30, 0.22);
    // A ring of the four arrows, chasing each other round the centre.
    for (int i = 0; i < 12; ++i) {
        // Twelve dots, 30 degrees apart on a circle of radius 120. Starting at -kPi / 2 puts the
        // first one at the top, and growing angles go clockwise because y points down.
        double a = -kPi / 2 + i * 2 * kPi / 12, x = kW / 2.0 + std::cos(a) * 120, y = 600 + std::sin(a) * 120;
        // The dots grow from radius 10 at alpha 0.25 to radius 16 at full strength on the last
        // one, just before the top, so the still picture suggests turning.
        double fade = 0.25 + 0.75 * (i / 11.0);
        Circle(cr, x, y, 8 + 8 * fade);
        SetColor(cr, WithAlpha(kLaneColor[i % 4], fade));
        cairo_fill(cr);
    }
    // Radius 56 keeps the arrow clear of the dots, whose inner edge is no closer than 104 to the
    // centre.
    DrawArrow(c, 2, kW / 2.0, 600, 56, true);
    Lettering style;
    style.size = 72;
    style.top = Hex(0xffffff);
    style.bottom = Hex(0xc8a8ff);
    style.glow = Hex(0xb45cff, 0.8);
    style.outline = 9;
    DrawLettering(c, "LOADING", kW / 2.0, 820, style);
    for (int i = 0; i < 3; ++i) {
        Circle(cr, kW / 2.0 - 30 + i * 30, 890, 9);
        // i + 1 gives lanes 1 to 3, so the index stays inside the four lane colours.
        FillAndOutline(cr, kLaneColor[i + 1], 4);
    }
    Logo(c, kW / 2.0, 1200, 420);
    out.Save("Sprites/UI/loading_overlay", c, "Screens", "full-screen loading overlay (its alpha is faded)");
}

// The parts are painted one over another, so their order matters: each later shape hides the edge
// of the one beneath and joins it into a single outline.
void Hand(cairo_t* cr) {
    // A pointing hand drawn finger-up around (0, 0) = the fingertip.
    RoundedRect(cr, -13, 0, 26, 80, 13);
    FillAndOutline(cr, Hex(0xffffff), 6);
    // The palm begins at y 56 and the finger ends at 80, so the finger's rounded lower end and its
    // outline disappear under the palm.
    RoundedRect(cr, -30, 56, 70, 70, 22);
    FillAndOutline(cr, Hex(0xffffff), 6);
    for (int k = 0; k < 3; ++k) {
        // The folded fingers are 22 high but only 19 apart, so neighbours overlap by 3 pixels.
        // They reach x 46, a little past the palm's edge at 40.
        RoundedRect(cr, 12, 60 + k * 19, 34, 22, 11);
        FillAndOutline(cr, Hex(0xf4f0ff), 5);
    }
    cairo_save(cr);
    cairo_translate(cr, -34, 84);
    // Tilts the thumb about (-34, 84), beside the palm. The path keeps its turn after the restore
    // and is painted there.
    cairo_rotate(cr, -0.5);
    RoundedRect(cr, -12, -26, 24, 46, 12);
    cairo_restore(cr);
    FillAndOutline(cr, Hex(0xffffff), 6);
    RoundedRect(cr, -28, 120, 66, 22, 8);
    FillAndOutline(cr, Hex(0x2fd3f0), 5);
    cairo_new_path(cr);
    cairo_move_to(cr, -4, 10);
    cairo_line_to(cr, -4, 40);
    cairo_set_line_width(cr, 4);
    SetColor(cr, Hex(0xffffff, 0.9));
    cairo_stroke(cr);
}

void Tutorial(Output& out) {
    for (int lane = 0; lane < 4; ++lane) {
        Canvas c(170, 250);
        cairo_t* cr = c.cr();
        const Rgb col = kLaneColor[lane];
        // Tap ripples at the fingertip, the hand above them pointing down.
        for (int k = 0; k < 3; ++k) {
            // The flattening applies to the path only. Because it is undone before the stroke, the
            // ring has the same line width all round instead of thin upper and lower arcs.
            cairo_save(cr);
            cairo_translate(cr, 85, 210);
            cairo_scale(cr, 1, 0.45);
            Circle(cr, 0, 0, 22 + k * 18);
            cairo_restore(cr);
            // From the inner ring to the outer one the radius goes 22, 40, 58, the width 6, 4.5, 3
            // and the alpha 1, 0.7, 0.4.
            cairo_set_line_width(cr, 6 - k * 1.5);
            SetColor(cr, WithAlpha(Lighter(col, 0.3), 1 - k * 0.3));
            cairo_stroke(cr);
        }
        Glow(c, WithAlpha(col, 0.9), 18, [&](cairo_t* g) { Circle(g, 85, 205, 26); });
        cairo_save(cr);
        cairo_translate(cr, 85, 200);
        // A half turn makes the finger point down. Hand has its fingertip at the origin, so the
        // tip lands on (85, 200), and at scale 1.1 the cuff ends about 156 pixels higher, near y
        // 44.
        cairo_rotate(cr, kPi);
        cairo_scale(cr, 1.1, 1.1);
        Hand(cr);
        cairo_restore(cr);
        out.Save(std::string("Sprites/Tutorial/pointer_") + kLaneName[lane], c, "Screens",
                 std::string("tutorial pointer for lane ") + std::to_string(lane) + ", fingertip at the bottom centre");
    }
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    // A card near the top, below the health bar and the score line (which end at 204); the
    // rest stays clear so the lanes and targets show through. Its last line, the keys, is the
    // play screen's own text: the player may have bound others.
    RoundedRect(cr, 44, 215, 680, 375, 36);
    // The gradient ends match the card, which runs from y 215 to 590. The card is centred: 44
    // pixels stay free on the left and on the right.
    SetVertical(cr, 215, 590, Hex(0x2a1656, 0.92), Hex(0x140a2e, 0.92));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 6);
    SetColor(cr, Hex(0xffd45c));
    cairo_stroke(cr);
    Lettering head;
    head.size = 52;
    head.top = Hex(0xfff6c0);
    head.bottom = Hex(0xffb020);
    head.outline = 8;
    head.fitWidth = 620;
    DrawLettering(c, "HOW TO PLAY", kW / 2.0, 275, head);
    DrawText(cr, "Tap a lane as its arrow", Face::Bold, 34, kW / 2.0, 350, Hex(0xffffff));
    DrawText(cr, "reaches the target below.", Face::Bold, 34, kW / 2.0, 395, Hex(0xffffff));
    DrawText(cr, "Hold through long tails!", Face::Regular, 30, kW / 2.0, 449, Hex(0x9ae8ff));
    // Small arrows without glow, centred with a spacing of 70. They end near y 530, which leaves
    // the strip down to 590 for the line of keys.
    for (int lane = 0; lane < 4; ++lane) DrawArrow(c, lane, kW / 2.0 + (lane - 1.5) * 70, 505, 24, false);
    out.Save("Sprites/Tutorial/overlay", c, "Screens", "tutorial overlay: instruction card at the top, clear below");
}

void MenuBackground(Output& out) {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    // The centre lies 100 pixels above the canvas, so only the rays that fan downwards are seen.
    Sunburst(cr, kW / 2.0, -100, Hex(0x5a2aa8), Hex(0x120830), 14, 0.2);
    ArrowRain(c, 0x3e2u, 18, 0.3);
    for (int i = 0; i < 6; ++i) {   // bokeh
        // Positions and sizes come from remainders: y steps through 1100, 1170 and 1240, and r
        // alternates between 60 and 100. The gradient is clear at exactly r, so the discs have no
        // hard rim.
        double x = 80 + i * 130, y = 1100 + (i % 3) * 70, r = 60 + (i % 2) * 40;
        SetRadial(cr, x, y, r, WithAlpha(kLaneColor[i % 4], 0.3), WithAlpha(kLaneColor[i % 4], 0));
        Circle(cr, x, y, r);
        cairo_fill(cr);
    }
    out.Save("Sprites/UI/menu_background", c, "Screens", "menu background (mode select, freeplay)");
}

// ---- the interface kit ----------------------------------------------------------------------

void RoundButton(Canvas& c, Rgb base) {
    cairo_t* cr = c.cr();
    // On the 144x150 canvas used by Buttons the centre is (72, 75) and r is 64. The dark disc, 6
    // pixels lower, ends at y 145 and shows below the upper one as the button's thickness.
    const double cx = c.width() / 2.0, cy = c.height() / 2.0, r = c.width() / 2.0 - 8;
    Circle(cr, cx, cy + 6, r);
    SetColor(cr, Darker(base, 0.55));
    FillAndOutline(cr, 7);
    Circle(cr, cx, cy, r);
    SetVertical3(cr, cy - r, cy + r, Lighter(base, 0.45), base, Darker(base, 0.2));
    FillAndOutline(cr, 7);
    cairo_save(cr);
    cairo_translate(cr, cx, cy - r * 0.45);
    // Squashes the gloss to half its height. Like the other flattened shapes here, the path is
    // made under the scale and painted after it is undone.
    cairo_scale(cr, 1, 0.5);
    Circle(cr, 0, 0, r * 0.7);
    cairo_restore(cr);
    SetColor(cr, Hex(0xffffff, 0.3));
    cairo_fill(cr);
}

// White glyph with an ink outline: the icon language of every button.
void Glyph(cairo_t* cr) {
    // Stroking empties the current path, so a copy is kept and put back for the fill. The fill
    // then hides the inner half of the 12 pixel pen and leaves 6 pixels of ink outside. The copy
    // belongs to this function and must be destroyed.
    cairo_path_t* p = cairo_copy_path(cr);
    cairo_set_line_width(cr, 12);
    SetColor(cr, kInk);
    cairo_stroke(cr);
    cairo_append_path(cr, p);
    SetColor(cr, Hex(0xffffff));
    cairo_fill(cr);
    cairo_path_destroy(p);
}

// The counterpart of Glyph for open lines, which have no area to fill. The path is stroked twice,
// first 12 wider in ink and then in white, so 6 pixels of ink remain on each side.
void GlyphLine(cairo_t* cr, double width) {
    cairo_path_t* p = cairo_copy_path(cr);
    cairo_set_line_width(cr, width + 12);
    SetColor(cr, kInk);
    cairo_stroke(cr);
    cairo_append_path(cr, p);
    cairo_set_line_width(cr, width);
    SetColor(cr, Hex(0xffffff));
    cairo_stroke(cr);
    cairo_path_destroy(p);
}

// Sets an equilateral triangle as the path, with its first corner at the given angle; 0 points
// right. At r = 34 the corners are (34, 0) and (-17, +-29.4). It discards whatever path was there,
// so earlier shapes must be painted first.
void Triangle(cairo_t* cr, double cx, double cy, double r, double angle) {
    cairo_new_path(cr);
    for (int i = 0; i < 3; ++i) {
        double a = angle + i * 2 * kPi / 3;
        cairo_line_to(cr, cx + std::cos(a) * r, cy + std::sin(a) * r);
    }
    cairo_close_path(cr);
}

void Buttons(Output& out) {
    struct Round { const char* name; Rgb base; const char* what; };
    const Round rounds[] = {
        {"play", Hex(0x3ad86a), "play"},        {"pause", Hex(0xffb428), "pause"},
        {"retry", Hex(0xff7a30), "retry"},      {"next", Hex(0x3ad86a), "next song or week"},
        {"menu", Hex(0x3a8aff), "back to the menu"}, {"back", Hex(0x8a7aa8), "back"},
        {"left", Hex(0xb45cff), "page left"},   {"right", Hex(0xb45cff), "page right"},
        {"watch_video", Hex(0xff4d8a), "watch a video"},
        {"options", Hex(0x8a7aa8), "options (a gear)"},
    };
    // The name does two jobs: it becomes the file name and it selects the glyph. A new row without
    // a branch below would get the screen glyph of the last else.
    for (const Round& b : rounds) {
        Canvas c(144, 150);
        RoundButton(c, b.base);
        cairo_t* cr = c.cr();
        const double cx = 72, cy = 72;
        const std::string n = b.name;
        cairo_new_path(cr);
        if (n == "play") {
            Triangle(cr, cx + 6, cy, 34, 0);
            Glyph(cr);
        } else if (n == "pause") {
            RoundedRect(cr, cx - 26, cy - 30, 18, 60, 5);
            // Both bars are gathered in one path, so a single Glyph call outlines and fills them.
            RoundedRect(cr, cx + 8, cy - 30, 18, 60, 5);
            Glyph(cr);
        } else if (n == "retry") {
            // The arc runs from -63 to 243 degrees and leaves a gap of 54 degrees at the top. The
            // arrowhead sits at the right end of that gap.
            cairo_arc(cr, cx, cy, 28, -kPi * 0.35, kPi * 1.35);
            GlyphLine(cr, 12);
            Triangle(cr, cx + 20, cy - 30, 16, 0.6);
            Glyph(cr);
        } else if (n == "next") {
            Triangle(cr, cx - 4, cy, 30, 0);
            Glyph(cr);
            // The bar is a glyph of its own, painted after the triangle, so its ink outline cuts
            // across the triangle's tip.
            RoundedRect(cr, cx + 20, cy - 28, 12, 56, 4);
            Glyph(cr);
        } else if (n == "menu") {
            // The bars are 12 high and 22 apart, spanning cy - 28 to cy + 28, so the stack is
            // centred.
            for (int k = -1; k <= 1; ++k) RoundedRect(cr, cx - 30, cy - 6 + k * 22, 60, 12, 6);
            Glyph(cr);
        } else if (n == "back" || n == "left" || n == "right") {
            // With d = 1 the tip is at cx - 20 and the open ends at cx + 6; d = -1 mirrors this.
            // "back" is the left chevron with a shaft added.
            const double d = n == "right" ? -1 : 1;   // the side the chevron opens towards
            cairo_move_to(cr, cx - d * 8 + d * 14, cy - 28);
            cairo_line_to(cr, cx - d * 14 - d * 6, cy);
            cairo_line_to(cr, cx - d * 8 + d * 14, cy + 28);
            if (n == "back") {
                cairo_move_to(cr, cx - 18, cy);
                cairo_line_to(cr, cx + 26, cy);
            }
            GlyphLine(cr, 12);
        } else if (n == "options") {
            for (int k = 0; k < 8; ++k) {
                // Saving and restoring inside the loop makes each tooth turn from the upright
                // position. Without it the angles would add up. The teeth reach from 20 to 38, so
                // they overlap the hub of radius 26.
                cairo_save(cr);
                cairo_translate(cr, cx, cy);
                cairo_rotate(cr, k * kPi / 4);
                RoundedRect(cr, -8, -38, 16, 18, 3);
                cairo_restore(cr);
            }
            // Starts the hub as a separate piece. Otherwise cairo_arc would draw a line to it from
            // the path's last point.
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx, cy, 26, 0, 2 * kPi);
            Glyph(cr);
            cairo_new_path(cr);
            // The hole is not cut out but painted over in the button's base colour.
            cairo_arc(cr, cx, cy, 10, 0, 2 * kPi);
            SetColor(cr, b.base);
            cairo_fill(cr);
        } else {   // a screen with a play mark
            RoundedRect(cr, cx - 36, cy - 26, 72, 52, 10);
            Glyph(cr);
            Triangle(cr, cx + 3, cy, 14, 0);
            SetColor(cr, b.base);
            cairo_fill(cr);
        }
        out.Save(std::string("Sprites/UI/button_") + b.name, c, "Interface", std::string("round button: ") + b.what);
    }
    struct Wide { const char* name; Rgb base; const char* caption; const char* what; };
    const Wide wides[] = {
        {"wide_green", Hex(0x3ad86a), "", "wide button, green, blank for a label"},
        {"wide_blue", Hex(0x3a8aff), "", "wide button, blue, blank for a label"},
        {"wide_orange", Hex(0xff9a30), "", "wide button, orange, blank for a label"},
        {"wide_grey", Hex(0x7a7490), "", "wide button, grey (not interactable), blank for a label"},
        {"story", Hex(0xff4d8a), "STORY", "mode button \"STORY\""},
        {"freeplay", Hex(0x2fb8f0), "FREEPLAY", "mode button \"FREEPLAY\""},
        {"start", Hex(0x3ad86a), "START", "week start button \"START\""},
    };
    // These share the "button_" prefix with the round buttons, and Output::Save throws on a
    // repeated file, so a name must be unique across both tables.
    for (const Wide& b : wides) {
        Canvas c(440, 140);
        cairo_t* cr = c.cr();
        // The same body is drawn twice, the darker one 8 pixels lower, where it shows as the
        // button's lower edge.
        RoundedRect(cr, 8, 16, 424, 116, 40);
        SetColor(cr, Darker(b.base, 0.55));
        FillAndOutline(cr, 7);
        RoundedRect(cr, 8, 8, 424, 116, 40);
        SetVertical3(cr, 8, 124, Lighter(b.base, 0.45), b.base, Darker(b.base, 0.2));
        FillAndOutline(cr, 7);
        RoundedRect(cr, 28, 16, 384, 40, 20);
        SetColor(cr, Hex(0xffffff, 0.28));
        cairo_fill(cr);
        // The lettering is skipped when the caption starts with its terminator. The pointer is
        // read here, so it must not be null. The text is centred on y 66, the middle of the upper
        // body (8 to 124).
        if (*b.caption) {
            Lettering style;
            style.size = 60;
            style.outline = 8;
            style.top = Hex(0xffffff);
            style.bottom = Lighter(b.base, 0.6);
            style.fitWidth = 380;
            DrawLettering(c, b.caption, 220, 66, style);
        }
        out.Save(std::string("Sprites/UI/button_") + b.name, c, "Interface", b.what);
    }
}

void Panels(Output& out) {
    {
        Canvas c(660, 860);
        cairo_t* cr = c.cr();
        RoundedRect(cr, 10, 10, 640, 840, 48);
        SetVertical(cr, 10, 850, Hex(0x3a1e78), Hex(0x160a34));
        FillAndOutline(cr, 8);
        // The gold line is inset 16 pixels from the panel's edge with a smaller corner radius, 36
        // against 48, so the two corners look nested.
        RoundedRect(cr, 26, 26, 608, 808, 36);
        cairo_set_line_width(cr, 4);
        SetColor(cr, Hex(0xffd45c, 0.8));
        cairo_stroke(cr);
        RoundedRect(cr, 40, 40, 580, 120, 30);
        SetVertical(cr, 40, 160, Hex(0xffffff, 0.16), Hex(0xffffff, 0.02));
        cairo_fill(cr);
        out.Save("Sprites/UI/panel", c, "Interface", "dialog panel (pause, result and reward screens)");
    }
    {
        Canvas c(700, 180);
        cairo_t* cr = c.cr();
        RoundedRect(cr, 8, 8, 684, 164, 30);
        SetVertical(cr, 8, 172, Hex(0x2e1a5e, 0.95), Hex(0x1a0e3a, 0.95));
        FillAndOutline(cr, 6);
        // The slot spans 22..162 across and 22..158 down, almost a square, and leaves the rest of
        // the row free.
        RoundedRect(cr, 22, 22, 140, 136, 22);
        SetVertical(cr, 22, 158, Hex(0xffffff, 0.12), Hex(0xffffff, 0.03));
        cairo_fill(cr);
        out.Save("Sprites/UI/panel_item", c, "Interface", "freeplay song row backing, a square slot at the left for the icon");
    }
    struct Banner { const char* name; const char* text; Rgb top, bottom, ribbon; };
    const Banner banners[] = {{"banner_win", "CLEARED!", Hex(0xfff6c0), Hex(0xffb020), Hex(0xe8403a)},
                              {"banner_lose", "SO CLOSE...", Hex(0xe0e8ff), Hex(0x8aa0d8), Hex(0x4a3a8a)},
                              {"banner_pause", "PAUSED", Hex(0xffffff), Hex(0xa8e8ff), Hex(0x2a70c0)}};
    for (const Banner& b : banners) {
        Canvas c(640, 200);
        cairo_t* cr = c.cr();
        // A ribbon with folded ends.
        for (int s : {-1, 1}) {
            // s mirrors one tail for both sides, x being 70 or 570. The outer corners lie 60
            // further out and the notch only 40. The tails come before the ribbon body, which
            // covers their inner ends and lets them show 10 pixels below it.
            double x = 320 + s * 250;
            cairo_move_to(cr, x, 70);
            cairo_line_to(cr, x + s * 60, 70);
            cairo_line_to(cr, x + s * 40, 115);
            cairo_line_to(cr, x + s * 60, 160);
            cairo_line_to(cr, x, 160);
            cairo_close_path(cr);
            FillAndOutline(cr, Darker(b.ribbon, 0.3), 6);
        }
        RoundedRect(cr, 60, 50, 520, 100, 14);
        SetVertical(cr, 50, 150, Lighter(b.ribbon, 0.25), Darker(b.ribbon, 0.15));
        FillAndOutline(cr, 6);
        Lettering style;
        style.size = 76;
        style.top = b.top;
        style.bottom = b.bottom;
        style.outline = 9;
        style.fitWidth = 480;
        style.glow = WithAlpha(b.bottom, 0.6);
        DrawLettering(c, b.text, 320, 98, style);
        out.Save(std::string("Sprites/UI/") + b.name, c, "Interface", std::string("banner \"") + b.text + "\"");
    }
}

void Small(Output& out) {
    {
        Canvas c(100, 100);
        cairo_t* cr = c.cr();
        // A dark disc 6 pixels below the face gives the coin its thickness. The face gradient is
        // centred up and to the left, so the light seems to come from there.
        Circle(cr, 50, 54, 42);
        FillAndOutline(cr, Hex(0xa86a10), 6);
        Circle(cr, 50, 48, 42);
        SetRadial(cr, 38, 36, 56, Hex(0xfff4a0), Hex(0xe8a020));
        FillAndOutline(cr, 6);
        Circle(cr, 50, 48, 31);
        cairo_set_line_width(cr, 4);
        SetColor(cr, Hex(0xb87a10, 0.8));
        cairo_stroke(cr);
        Star(cr, 50, 49, 20);
        FillAndOutline(cr, Hex(0xfff8d0), 4, Hex(0xb87a10));
        out.Save("Sprites/UI/coin", c, "Interface", "coin icon");
    }
    {
        Canvas c(100, 120);
        cairo_t* cr = c.cr();
        cairo_new_path(cr);
        // With y pointing down, kPi to 2 * kPi is the upper half of the circle, from (24, 50) to
        // (76, 50). The two legs go down to y 60 and disappear behind the body, which starts at
        // 56.
        cairo_arc(cr, 50, 50, 26, kPi, 2 * kPi);
        cairo_line_to(cr, 76, 60);
        cairo_move_to(cr, 24, 50);
        cairo_line_to(cr, 24, 60);
        GlyphLine(cr, 10);
        cairo_new_path(cr);
        cairo_set_source_rgb(cr, 0.7, 0.72, 0.8);
        // The grey arc repeats the shackle's curve at the same width, so it replaces the white and
        // leaves the ink edge standing.
        cairo_arc(cr, 50, 50, 26, kPi, 2 * kPi);
        cairo_set_line_width(cr, 10);
        cairo_stroke(cr);
        RoundedRect(cr, 12, 56, 76, 58, 14);
        SetVertical(cr, 56, 114, Hex(0xffd45c), Hex(0xd08a10));
        FillAndOutline(cr, 6);
        // The keyhole takes two steps. The 8 wide stroke draws the slot but only inks a ring from
        // radius 5 to 13, so the circle is set again afterwards and filled to close its middle.
        Circle(cr, 50, 80, 9);
        cairo_move_to(cr, 50, 84);
        cairo_line_to(cr, 50, 100);
        SetColor(cr, kInk);
        cairo_set_line_width(cr, 8);
        cairo_stroke(cr);
        Circle(cr, 50, 80, 9);
        cairo_fill(cr);
        out.Save("Sprites/UI/lock", c, "Interface", "lock icon of a locked song or week");
    }
    {
        Canvas c(540, 48);
        cairo_t* cr = c.cr();
        RoundedRect(cr, 4, 4, 532, 40, 20);
        SetVertical(cr, 4, 44, Hex(0x120a24), Hex(0x2a1e48));
        FillAndOutline(cr, 6);
        out.Save("Sprites/UI/slider_back", c, "Interface", "slider trough");
    }
    {
        Canvas c(540, 48);
        cairo_t* cr = c.cr();
        // Same canvas and same rounded rectangle as the slider trough, so the fill lies exactly
        // over it when both are placed at one position.
        RoundedRect(cr, 4, 4, 532, 40, 20);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 540, 0);
        for (int l = 0; l < 4; ++l) {
            const Rgb col = kLaneColor[l];
            // The stops land at 0, 1/3, 2/3 and 1. The divisor has to be a double: in integer
            // division the first three would all be 0.
            cairo_pattern_add_color_stop_rgb(p, l / 3.0, col.r, col.g, col.b);
        }
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        cairo_set_line_width(cr, 6);
        SetColor(cr, kInk);
        cairo_stroke(cr);
        RoundedRect(cr, 16, 10, 508, 10, 5);
        SetColor(cr, Hex(0xffffff, 0.4));
        cairo_fill(cr);
        out.Save("Sprites/UI/slider_fill", c, "Interface", "slider fill in the four lane colours");
    }
    {
        Canvas c(68, 68);
        cairo_t* cr = c.cr();
        // The knob is 52 across, wider than the 40 high trough, so it stands out above and below.
        Circle(cr, 34, 34, 26);
        SetRadial(cr, 28, 26, 34, Hex(0xffffff), Hex(0xc8c0e0));
        FillAndOutline(cr, 6);
        out.Save("Sprites/UI/slider_knob", c, "Interface", "slider knob");
    }
}

}  // namespace

// The first four calls save under "Screens" and the last three under "Interface". Keeping each
// group together gives it one heading in the manifest and the contact sheet; mixing the calls
// would repeat the headings.
void DrawScreens(Output& out) {
    StartScreen(out);
    LoadingOverlay(out);
    Tutorial(out);
    MenuBackground(out);
    Buttons(out);
    Panels(out);
    Small(out);
}

}  // namespace content::art
