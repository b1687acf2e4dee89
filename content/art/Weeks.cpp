// One background and one disc per week. Each week has a palette and a motif (a harbour
// skyline, lantern strings, a canyon, an orchard ...) drawn as layered silhouettes with glow,
// over a sky gradient. Scattered details come from a small seeded generator, so they are the
// same on every run.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "content/art/Art.h"
#include "state/Catalogue.h"

namespace content::art {

// The table is built once, on the first call, and the returned reference stays valid for the rest
// of the program, so callers keep it by reference. The modulo makes week 10 share the colours of
// week 0; the argument must not be negative, because the remainder would then be a negative index.
const WeekPalette& Week(int week) {
    static const WeekPalette palettes[10] = {
        {Hex(0x2a1850), Hex(0x6a3aa8), Hex(0xffd45c), Hex(0x4be3c0), Hex(0x1a1030)},   // Tutorial
        {Hex(0x0a0f2e), Hex(0x5a1a6a), Hex(0xff3fa4), Hex(0x30e0ff), Hex(0x07091c)},   // Neon Harbor
        {Hex(0x3a0a2a), Hex(0xe8603a), Hex(0xff4a3a), Hex(0xffc840), Hex(0x2a0a1a)},   // Paper Lanterns
        {Hex(0x0a2a3a), Hex(0x7a4aa8), Hex(0xff8ad8), Hex(0x6af0e0), Hex(0x0a1a24)},   // Static Bloom
        {Hex(0x5a2a4a), Hex(0xf0a050), Hex(0x6ae0ff), Hex(0xff8a3a), Hex(0x3a1a1a)},   // Glass Canyon
        {Hex(0x060a24), Hex(0x1a3a6a), Hex(0xffe8a0), Hex(0xff6a5a), Hex(0x040814)},   // Midnight Orchard
        {Hex(0x2a1030), Hex(0xe07a3a), Hex(0xffb060), Hex(0x30c0b0), Hex(0x1a0a14)},   // Copper Tide
        {Hex(0x1a0420), Hex(0x5a0a4a), Hex(0xff3ad8), Hex(0x3af0ff), Hex(0x0e0212)},   // Velvet Circuit
        {Hex(0x0a1024), Hex(0x3a2a5a), Hex(0xffa030), Hex(0xfff0a0), Hex(0x06080e)},   // Ember Lighthouse
        {Hex(0x04020e), Hex(0x2a1a6a), Hex(0xffe040), Hex(0xff3a8a), Hex(0x04020a)},   // Starfall Arcade
    };
    return palettes[week % 10];
}

namespace {

// Canvas size of every background in pixels. The motifs mix these constants with literal
// coordinates laid out for 768 by 1366, so changing them alone would leave many shapes where they
// are.
constexpr int kW = 768, kH = 1366;

// A small linear congruential generator: the same seed, the same scatter.
struct Scatter {
    // The whole sequence follows from this one value. Each draw advances it, so adding, removing
    // or reordering a draw in a motif moves everything that motif scatters afterwards.
    std::uint32_t state;
    double Next() {
        // Unsigned arithmetic wraps modulo 2^32, which serves as the generator's modulus without
        // an explicit remainder.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits discards the weakest bits of such a generator and leaves 24,
        // which a double holds exactly. The largest result is 16777215 / 16777216, so the value is
        // at least 0 and stays below 1.
        return (state >> 8) / static_cast<double>(1u << 24);
    }
    double In(double lo, double hi) { return lo + (hi - lo) * Next(); }
};

// Paints the entire canvas, so it has to run before any motif. The gradient reaches its last
// colour at 0.62 of the height, about y = 847, close to where the motifs put their ground.
void Sky(cairo_t* cr, const WeekPalette& p) {
    SetVertical3(cr, 0, kH * 0.62, p.skyTop, Mix(p.skyTop, p.skyBottom, 0.55), p.skyBottom);
    cairo_paint(cr);
}

void Stars(cairo_t* cr, Scatter& s, int count, double maxY, double size) {
    for (int i = 0; i < count; ++i) {
        // Four draws per star, taken left to right in this order. The radius starts at 0.6, so
        // size is the upper bound of the radius and should be larger than that.
        double x = s.In(0, kW), y = s.In(0, maxY), r = s.In(0.6, size), a = s.In(0.3, 1);
        Circle(cr, x, y, r);
        SetColor(cr, Hex(0xffffff, a));
        cairo_fill(cr);
    }
}

// Lights and haze over the lower half keep the lanes readable against any motif.
void Finish(cairo_t* cr, const WeekPalette& p) {
    cairo_rectangle(cr, 0, 0, kW, kH);
    // Both stops use the ground colour and differ only in alpha, so the haze fades in from about y
    // = 751 without tinting the picture above it.
    SetVertical(cr, kH * 0.55, kH, WithAlpha(p.ground, 0), WithAlpha(p.ground, 0.75));
    cairo_fill(cr);
    // A vignette centred a little above the middle: clear out to a radius of about 410, then
    // darkening towards 1093. No pixel lies that far out; a bottom corner is about 844 from the
    // centre, so it gets (844 - 410) / 683 * 0.55, roughly 0.35 black.
    cairo_pattern_t* v = cairo_pattern_create_radial(kW / 2.0, kH * 0.45, kH * 0.3, kW / 2.0, kH * 0.45, kH * 0.8);
    cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.55);
    cairo_set_source(cr, v);
    cairo_paint(cr);
    // The context holds its own reference to the pattern while it is the source, so this only
    // gives up the one obtained at creation.
    cairo_pattern_destroy(v);
}

// Covers what was drawn below y, so a motif calls this after the things that stand behind the
// floor edge and before those in front of it. The bright strip is centred on y, three pixels to
// each side.
void Floor(cairo_t* cr, const WeekPalette& p, double y) {
    cairo_rectangle(cr, 0, y, kW, kH - y);
    SetVertical(cr, y, kH, Mix(p.ground, p.accent, 0.12), p.ground);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, y - 3, kW, 6);
    SetColor(cr, WithAlpha(p.accent, 0.6));
    cairo_fill(cr);
}

void Studio(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    for (int i = 0; i < 4; ++i) {   // spotlight cones
        double x = 80 + i * 200;
        cairo_move_to(cr, x - 20, 0);
        cairo_line_to(cr, x + 20, 0);
        // The foot of each cone shifts 60 further left than the one before, which turns the outer
        // cones inwards. The first runs from x = 60..100 down to 40..240, the last from 660..700
        // down to 460..660. The cones end at 760, and the floor drawn next from 720 hides their
        // lower edge.
        cairo_line_to(cr, x + 160 - i * 60, 760);
        cairo_line_to(cr, x - 40 - i * 60, 760);
        cairo_close_path(cr);
        SetVertical(cr, 0, 760, WithAlpha(i % 2 ? p.accent2 : p.accent, 0.35), WithAlpha(p.accent, 0));
        cairo_fill(cr);
    }
    Floor(cr, p, 720);
    for (int i = 0; i < 9; ++i) {   // floor planks in perspective
        // Planks are 30 apart at the floor edge and 260 apart at the bottom, so the lines fan out
        // from the centre. All nine are collected in one path and stroked together after the loop.
        cairo_move_to(cr, kW / 2.0 + (i - 4) * 30, 720);
        cairo_line_to(cr, kW / 2.0 + (i - 4) * 260, kH);
    }
    cairo_set_line_width(cr, 2);
    SetColor(cr, WithAlpha(p.accent, 0.18));
    cairo_stroke(cr);
    for (int side : {-1, 1}) {   // speaker stacks
        // Both stacks are 120 wide and keep 30 pixels to the edge: the right one starts at 618 and
        // ends at 738.
        double x = side < 0 ? 30 : kW - 150;
        for (int k = 0; k < 2; ++k) {
            RoundedRect(cr, x, 520 + k * 100, 120, 96, 10);
            FillAndOutline(cr, Hex(0x241a3a), 5);
            Circle(cr, x + 60, 568 + k * 100, 32);
            SetRadial(cr, x + 60, 568 + k * 100, 32, Hex(0x5a4a7a), Hex(0x120a20));
            FillAndOutline(cr, 4);
        }
    }
    Stars(cr, s, 40, 500, 2);
}

void Harbor(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    Stars(cr, s, 90, 520, 2.2);
    Glow(c, WithAlpha(p.accent, 0.8), 40, [&](cairo_t* g) { Circle(g, 560, 260, 80); });
    Circle(cr, 560, 260, 78);
    SetVertical(cr, 180, 340, Hex(0xffd0f0), p.accent);
    cairo_fill(cr);
    double x = 0;
    // Towers are laid from left to right with a gap of 4 until the right edge is passed; the last
    // one may run off the canvas. Their number depends on the random widths.
    while (x < kW) {   // a skyline of towers with lit windows
        double w = s.In(50, 110), h = s.In(160, 420);
        cairo_rectangle(cr, x, 700 - h, w, h);
        SetVertical(cr, 700 - h, 700, Hex(0x1a1040), Hex(0x0a0820));
        cairo_fill(cr);
        // The bounds keep windows inside the tower: a window is 8 wide and starts more than 12
        // before the right wall, and the lowest one ends above y = 690, clear of the waterline at
        // 700.
        for (double wy = 700 - h + 16; wy < 680; wy += 22)
            for (double wx = x + 8; wx < x + w - 12; wx += 16)
                if (s.Next() < 0.45) {
                    cairo_rectangle(cr, wx, wy, 8, 10);
                    // The colour draw happens just for lit windows, so changing the 0.45 above
                    // also changes every later tower and reflection.
                    SetColor(cr, WithAlpha(s.Next() < 0.5 ? p.accent : p.accent2, 0.85));
                    cairo_fill(cr);
                }
        x += w + 4;
    }
    // The glowing line is centred on the waterline. The water is painted afterwards and covers
    // what falls below y = 700, leaving the light along the foot of the towers.
    Glow(c, WithAlpha(p.accent2, 1), 16, [&](cairo_t* g) { cairo_rectangle(g, 0, 697, kW, 6); });
    cairo_rectangle(cr, 0, 700, kW, kH - 700);
    SetVertical(cr, 700, kH, Hex(0x140a3a), p.ground);
    cairo_fill(cr);
    for (int i = 0; i < 60; ++i) {   // reflections on the water
        double y = s.In(710, 1100), w = s.In(20, 90), rx = s.In(0, kW);
        cairo_rectangle(cr, rx, y, w, 3);
        // Opacity falls with distance from the waterline: 0.49 at y = 710 and 0.1 at y = 1100. It
        // would reach zero at 1200, so the range of y above must stay below that.
        SetColor(cr, WithAlpha(s.Next() < 0.5 ? p.accent : p.accent2, 0.5 * (1 - (y - 700) / 500)));
        cairo_fill(cr);
    }
    // A dock crane.
    cairo_move_to(cr, 90, 700);
    cairo_line_to(cr, 90, 380);
    cairo_line_to(cr, 300, 380);
    cairo_move_to(cr, 90, 420);
    cairo_line_to(cr, 200, 380);
    cairo_move_to(cr, 260, 380);
    cairo_line_to(cr, 260, 480);
    // Mast, boom, brace and cable are separate subpaths of one path, so a single stroke gives them
    // the same width and colour.
    cairo_set_line_width(cr, 10);
    SetColor(cr, Hex(0x0a0820));
    cairo_stroke(cr);
}

// Draws a lantern centred on x, y, with r as half the body's width. Caps and tassel reach further
// than r, down to 1.8 r below the centre, which callers have to allow for when placing it.
void Lantern(Canvas& c, double x, double y, double r, Rgb col, Rgb trim) {
    cairo_t* cr = c.cr();
    Glow(c, WithAlpha(col, 0.9), r * 0.8, [&](cairo_t* g) { Circle(g, x, y, r * 1.1); });
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1, 1.15);
    Circle(cr, 0, 0, r);
    // The path keeps its stretched shape after the restore, while the gradient and the outline
    // that follow work in unscaled space. Stroking before it would make the outline thicker at the
    // top and bottom.
    cairo_restore(cr);
    SetRadial(cr, x - r * 0.2, y - r * 0.2, r * 1.2, Lighter(col, 0.6), Darker(col, 0.15));
    FillAndOutline(cr, 4);
    for (double dx : {-0.5, 0.0, 0.5}) {
        cairo_move_to(cr, x + dx * r, y - r * 1.1);
        // Both control points sit 1.6 times further out than the ends, so the outer ribs bulge to
        // about 0.73 r at mid-height, while the rib with dx = 0 stays straight.
        cairo_curve_to(cr, x + dx * r * 1.6, y, x + dx * r * 1.6, y, x + dx * r, y + r * 1.1);
    }
    cairo_set_line_width(cr, 2);
    SetColor(cr, WithAlpha(Darker(col, 0.5), 0.6));
    cairo_stroke(cr);
    cairo_rectangle(cr, x - r * 0.45, y - r * 1.3, r * 0.9, r * 0.25);
    cairo_rectangle(cr, x - r * 0.45, y + r * 1.05, r * 0.9, r * 0.25);
    FillAndOutline(cr, trim, 3);
    cairo_move_to(cr, x, y + r * 1.3);
    cairo_line_to(cr, x, y + r * 1.8);
    cairo_set_line_width(cr, 3);
    SetColor(cr, trim);
    cairo_stroke(cr);
}

void Lanterns(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    Stars(cr, s, 30, 300, 1.8);
    // Rooftops with curled eaves.
    for (int i = 0; i < 4; ++i) {
        // Roofs are 210 apart but 260 wide, so neighbours overlap, and alternate ones sit 40
        // lower. The walls run down past y = 840, where the floor cuts them off.
        double x = i * 210 - 40, y = 640 + (i % 2) * 40, w = 260;
        cairo_move_to(cr, x - 20, y);
        cairo_curve_to(cr, x + 40, y - 10, x + w / 2 - 30, y - 70, x + w / 2, y - 90);
        cairo_curve_to(cr, x + w / 2 + 30, y - 70, x + w - 40, y - 10, x + w + 20, y);
        cairo_line_to(cr, x + w - 10, y + 20);
        cairo_line_to(cr, x + 10, y + 20);
        cairo_close_path(cr);
        SetColor(cr, Hex(0x2a0a1e));
        cairo_fill(cr);
        cairo_rectangle(cr, x + 20, y + 20, w - 40, 400);
        SetColor(cr, Hex(0x3a1228));
        cairo_fill(cr);
        for (int k = 0; k < 3; ++k) {
            cairo_rectangle(cr, x + 40 + k * 66, y + 50, 40, 60);
            SetColor(cr, WithAlpha(p.accent2, 0.55));
            cairo_fill(cr);
        }
    }
    Floor(cr, p, 840);
    for (int row = 0; row < 3; ++row) {   // strings of lanterns
        double y0 = 120 + row * 170, sag = 60 + row * 20;
        cairo_move_to(cr, -10, y0);
        // With both control points lowered by sag, the height along this curve is y0 + 3 * sag * t
        // * (1 - t), so the string hangs 0.75 * sag at its middle. The lantern positions below
        // rely on that.
        cairo_curve_to(cr, kW / 3.0, y0 + sag, kW * 2 / 3.0, y0 + sag, kW + 10, y0);
        cairo_set_line_width(cr, 3);
        SetColor(cr, Hex(0x1a0610));
        cairo_stroke(cr);
        for (int i = 0; i < 5; ++i) {
            // Odd rows are shifted by 0.3 of a step so that lanterns do not line up vertically.
            // Dividing by 5.3 keeps the shifted row on the canvas: its last lantern has t = 4.8 /
            // 5.3, about x = 696.
            double t = (i + 0.5 + (row % 2) * 0.3) / 5.3, x = t * kW;
            // The same height as the string at t, since 4 * 0.75 is 3, plus 26 to hang the lantern
            // below it. In row 0 the middle lantern has t = 0.47 and hangs at about 120 + 45 + 26
            // = 191. If the string's control points change, this must change with them.
            double y = y0 + sag * 4 * t * (1 - t) * 0.75 + 26;
            Lantern(c, x, y, 26 - row * 3 + s.In(-2, 2), i % 2 ? p.accent : Mix(p.accent, p.accent2, 0.5), p.accent2);
        }
    }
}

// Petals are ellipses set around the centre at equal angles, beginning at turn; each overlaps the
// one before it. They reach 1.05 r outwards, and the heart drawn last covers their inner ends.
void Flower(Canvas& c, double x, double y, double r, Rgb petal, Rgb heart, int petals, double turn) {
    cairo_t* cr = c.cr();
    Glow(c, WithAlpha(petal, 0.6), r * 0.4, [&](cairo_t* g) { Circle(g, x, y, r * 1.1); });
    for (int i = 0; i < petals; ++i) {
        double a = turn + i * 2 * kPi / petals;
        cairo_save(cr);
        cairo_translate(cr, x + std::cos(a) * r * 0.55, y + std::sin(a) * r * 0.55);
        cairo_rotate(cr, a);
        cairo_scale(cr, 1, 0.55);
        Circle(cr, 0, 0, r * 0.5);
        // Restoring before the gradient and the outline keeps the line width even around the
        // squashed petal, and lets the gradient be centred on the flower, so every petal is pale
        // at its root.
        cairo_restore(cr);
        SetRadial(cr, x, y, r, Lighter(petal, 0.5), petal);
        FillAndOutline(cr, 4);
    }
    Circle(cr, x, y, r * 0.28);
    SetRadial(cr, x - r * 0.1, y - r * 0.1, r * 0.3, Lighter(heart, 0.5), heart);
    FillAndOutline(cr, 4);
}

void Bloom(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    // These specks take their draws before the masts do, so a different count here also moves the
    // masts.
    for (int i = 0; i < 500; ++i) {   // a faint broadcast static in the sky
        cairo_rectangle(cr, s.In(0, kW), s.In(0, 700), s.In(1, 4), 1.5);
        SetColor(cr, Hex(0xffffff, s.In(0.05, 0.3)));
        cairo_fill(cr);
    }
    for (int i = 0; i < 5; ++i) {   // antenna masts
        double x = 60 + i * 160 + s.In(-20, 20);
        cairo_move_to(cr, x, 760);
        // The mast top falls between y = 420 and 540. The foot is at 760, exactly where the floor
        // is laid afterwards.
        cairo_line_to(cr, x, 420 + s.In(0, 120));
        cairo_set_line_width(cr, 5);
        SetColor(cr, Hex(0x0a1420));
        cairo_stroke(cr);
    }
    Floor(cr, p, 760);
    // Centre x, centre y and radius of each flower.
    const double spots[7][3] = {{120, 640, 90}, {400, 560, 120}, {660, 660, 80}, {260, 800, 70},
                                {560, 860, 100}, {90, 960, 60}, {700, 980, 70}};
    for (int i = 0; i < 7; ++i) {
        cairo_move_to(cr, spots[i][0], spots[i][1]);
        // The control points lean 20 to the right and then 20 to the left, giving the stem a
        // slight S on its way to the bottom edge. The stem is stroked before its flower so that
        // the petals cover its top.
        cairo_curve_to(cr, spots[i][0] + 20, spots[i][1] + 150, spots[i][0] - 20, spots[i][1] + 250, spots[i][0], 1366);
        cairo_set_line_width(cr, 10);
        SetColor(cr, Hex(0x1a5a4a));
        cairo_stroke(cr);
        Flower(c, spots[i][0], spots[i][1], spots[i][2], i % 2 ? p.accent : p.accent2, Hex(0xfff080), 5 + i % 3, i * 0.4);
    }
}

void Canyon(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    Glow(c, WithAlpha(Hex(0xfff0c0), 0.9), 50, [&](cairo_t* g) { Circle(g, 384, 430, 110); });
    Circle(cr, 384, 430, 100);
    SetColor(cr, Hex(0xfff4d0));
    cairo_fill(cr);
    const Rgb layers[3] = {Hex(0xc8604a), Hex(0x9a3a3a), Hex(0x5a1e2a)};
    for (int l = 0; l < 3; ++l) {   // cliff layers, nearer ones darker and taller
        // Each layer starts 90 lower and is filled down to the bottom of the canvas, so it hides
        // the lower part of the previous one and leaves just its peaks showing.
        double base = 560 + l * 90;
        cairo_move_to(cr, 0, kH);
        cairo_line_to(cr, 0, base);
        double x = 0;
        while (x < kW) {
            double step = s.In(40, 90);
            // Each step adds two peaks, at 30 and 80 percent of its width. The middle layer has
            // its heights halved, to between 30 and 100 here. Peaks past the right edge fall
            // outside the canvas before the outline returns to it.
            cairo_line_to(cr, x + step * 0.3, base - s.In(60, 200) * (l == 1 ? 0.5 : 1));
            cairo_line_to(cr, x + step * 0.8, base - s.In(40, 170) * (l == 1 ? 0.5 : 1));
            x += step;
        }
        cairo_line_to(cr, kW, base);
        cairo_line_to(cr, kW, kH);
        cairo_close_path(cr);
        SetVertical(cr, base - 200, base + 300, layers[l], Darker(layers[l], 0.4));
        cairo_fill(cr);
    }
    for (int i = 0; i < 9; ++i) {   // glass crystals
        // Crystals stand near the left or right edge, leaving the middle of the picture free. Both
        // branches take the same number of draws. The width is half the crystal's breadth, and x,
        // y is the middle of its foot.
        double x = s.Next() < 0.5 ? s.In(20, 170) : s.In(600, 750), y = s.In(760, 1250), h = s.In(60, 170), w = h * 0.35, tilt = s.In(-0.35, 0.35);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, tilt);
        // Builds the outline around its own foot at the origin with the tip at -h, so the same
        // shape serves the glow and the crystal once the context is moved and tilted.
        auto shard = [&](cairo_t* g) {
            cairo_move_to(g, 0, -h);
            cairo_line_to(g, w, -h * 0.6);
            cairo_line_to(g, w * 0.8, 0);
            cairo_line_to(g, -w * 0.8, 0);
            cairo_line_to(g, -w, -h * 0.6);
            cairo_close_path(g);
        };
        cairo_restore(cr);
        Glow(c, WithAlpha(p.accent, 0.7), 18, [&](cairo_t* g) {
            cairo_translate(g, x, y);
            cairo_rotate(g, tilt);
            shard(g);
            // The path is already fixed in device space at this point, so resetting the matrix
            // leaves the shape where it is and hands the context back without the tilt.
            cairo_identity_matrix(g);
        });
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, tilt);
        shard(cr);
        // The matrix is still moved and tilted here, so the gradient runs from tip to foot along
        // the crystal's own axis.
        SetVertical(cr, -h, 0, Hex(0xe8ffff, 0.95), WithAlpha(p.accent, 0.8));
        FillAndOutline(cr, 4);
        cairo_move_to(cr, 0, -h);
        cairo_line_to(cr, 0, 0);
        cairo_set_line_width(cr, 2);
        SetColor(cr, Hex(0xffffff, 0.7));
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

void Orchard(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    Stars(cr, s, 120, 700, 2.2);
    Glow(c, WithAlpha(p.accent, 0.7), 60, [&](cairo_t* g) { Circle(g, 200, 260, 110); });
    Circle(cr, 200, 260, 100);
    // The gradient centre is moved 30 up and left of the disc's centre, and its radius is larger
    // than the disc, which puts the bright spot off-centre.
    SetRadial(cr, 170, 230, 120, Hex(0xfffcea), p.accent);
    cairo_fill(cr);
    for (int i = 0; i < 4; ++i) {
        Circle(cr, 160 + i * 22, 230 + (i % 2) * 40, 10 + i * 2);
        SetColor(cr, Hex(0xd8c880, 0.5));
        cairo_fill(cr);
    }
    Floor(cr, p, 780);
    for (int t = 0; t < 5; ++t) {   // orchard trees with glowing fruit
        double x = 70 + t * 160 + s.In(-20, 20), y = 760 - (t % 2) * 60;
        cairo_move_to(cr, x, y + 40);
        cairo_line_to(cr, x, y - 120);
        cairo_set_line_width(cr, 24);
        SetColor(cr, Hex(0x1a0e14));
        cairo_stroke(cr);
        // Five circles go into one path and are filled together, which merges them into one crown.
        // The step of 1.3 radians spreads them most of the way around an ellipse, 60 by 40,
        // centred 180 above y.
        for (int k = 0; k < 5; ++k) Circle(cr, x + std::cos(k * 1.3) * 60, y - 180 + std::sin(k * 1.3) * 40, 70);
        SetColor(cr, Hex(0x0a1a2a));
        cairo_fill(cr);
        for (int f = 0; f < 6; ++f) {
            double fx = x + s.In(-90, 90), fy = y - 180 + s.In(-60, 60);
            Glow(c, WithAlpha(p.accent2, 0.9), 12, [&](cairo_t* g) { Circle(g, fx, fy, 12); });
            Circle(cr, fx, fy, 10);
            SetRadial(cr, fx - 3, fy - 3, 12, Hex(0xffd0c0), p.accent2);
            cairo_fill(cr);
        }
    }
    for (int i = 0; i < 30; ++i) {   // fireflies
        double fx = s.In(0, kW), fy = s.In(700, 1300);
        Glow(c, Hex(0xfff080, 0.9), 8, [&](cairo_t* g) { Circle(g, fx, fy, 4); });
    }
}

void Tide(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    Glow(c, WithAlpha(p.accent, 0.9), 60, [&](cairo_t* g) { Circle(g, 384, 560, 150); });
    Circle(cr, 384, 560, 140);
    SetVertical(cr, 420, 700, Hex(0xfff0c0), p.accent);
    cairo_fill(cr);
    for (int i = 0; i < 6; ++i) {
        // Bars in the sky colour cross the low part of the sun and cut it into slices that get
        // thinner downwards: the bars grow from 6 to 16 high while their spacing stays 38.
        cairo_rectangle(cr, 0, 470 + i * 38, kW, 6 + i * 2);
        SetColor(cr, WithAlpha(p.skyBottom, 0.8));
        cairo_fill(cr);
    }
    for (int w = 0; w < 7; ++w) {   // copper waves, nearer ones bigger
        double y = 680 + w * 95, amp = 14 + w * 6, len = 120 + w * 30;
        cairo_move_to(cr, 0, kH);
        cairo_line_to(cr, 0, y);
        // Each pass adds half a wavelength, and the loop goes on beyond the right edge so that the
        // crest line covers the full width before the outline drops to the bottom corner.
        for (double x = 0; x <= kW + len; x += len / 2) {
            // The index of the half wave decides its direction, so dips and crests alternate,
            // beginning with a dip because y grows downwards. Curves reach three quarters of their
            // control offset: in the first row amp is 14 and the line moves 10.5.
            double up = (static_cast<int>(x / (len / 2)) % 2) ? -amp : amp;
            cairo_curve_to(cr, x + len * 0.15, y + up, x + len * 0.35, y + up, x + len / 2, y);
        }
        cairo_line_to(cr, kW, kH);
        cairo_close_path(cr);
        Rgb col = Mix(Hex(0xc86a3a), Hex(0x3a1020), w / 6.0);
        SetVertical(cr, y - amp, y + 200, Lighter(col, 0.15), Darker(col, 0.3));
        // Preserving the path lets the crest be stroked along the same outline. Each wave is
        // filled to the bottom, so the next and nearer one covers its lower part.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 3);
        SetColor(cr, WithAlpha(p.accent, 0.6));
        cairo_stroke(cr);
    }
    for (int i = 0; i < 20; ++i) {
        double x = s.In(0, kW), y = s.In(100, 420);
        cairo_move_to(cr, x - 10, y);
        cairo_curve_to(cr, x - 5, y - 6, x - 2, y - 6, x, y);
        cairo_curve_to(cr, x + 2, y - 6, x + 5, y - 6, x + 10, y);
        cairo_set_line_width(cr, 2.5);
        SetColor(cr, Hex(0x2a1020, 0.7));
        cairo_stroke(cr);
    }
}

void Circuit(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    for (int i = 0; i < 26; ++i) {   // traces that turn at right angles and end in pads
        double x = s.In(0, kW), y = s.In(0, 900);
        const Rgb col = i % 2 ? p.accent : p.accent2;
        std::vector<std::pair<double, double>> pts{{x, y}};
        // Even passes move vertically and odd ones horizontally, so five points give four legs
        // with a right angle at each turn.
        for (int k = 0; k < 4; ++k) {
            if (k % 2) x += s.In(-200, 200);
            else y += s.In(-160, 160);
            pts.emplace_back(x, y);
        }
        auto trace = [&](cairo_t* g) {
            cairo_new_path(g);
            // On an empty path the first line_to acts as a move_to, which is why the path is
            // cleared beforehand. Without that the trace would be joined to whatever point came
            // before it.
            for (auto [px, py] : pts) cairo_line_to(g, px, py);
            cairo_set_line_width(g, 5);
            cairo_set_line_join(g, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(g);
            // The line is stroked here because filling an open line would give the wrong shape;
            // the pad is left as a path, as in the other glow callbacks.
            Circle(g, pts.back().first, pts.back().second, 8);
        };
        Glow(c, WithAlpha(col, 0.8), 12, trace);
        cairo_new_path(cr);
        for (auto [px, py] : pts) cairo_line_to(cr, px, py);
        cairo_set_line_width(cr, 3);
        SetColor(cr, Lighter(col, 0.4));
        cairo_stroke(cr);
        Circle(cr, pts.back().first, pts.back().second, 7);
        FillAndOutline(cr, Lighter(col, 0.6), 3);
    }
    Floor(cr, p, 820);
    for (int i = -10; i <= 10; ++i) {   // a perspective grid on the floor
        cairo_move_to(cr, kW / 2.0 + i * 40, 820);
        cairo_line_to(cr, kW / 2.0 + i * 180, kH);
    }
    for (int j = 0; j < 10; ++j) {
        // The exponent crowds the rows near the floor edge and spreads them towards the viewer: y
        // is 820 for j = 0, about 830 for j = 1, about 1262 for j = 8 and 1366 for j = 9.
        double y = 820 + std::pow(j / 9.0, 1.8) * (kH - 820);
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, kW, y);
    }
    cairo_set_line_width(cr, 2);
    SetColor(cr, WithAlpha(p.accent, 0.35));
    cairo_stroke(cr);
    RoundedRect(cr, 234, 420, 300, 220, 24);   // a chip in the middle of the wall
    SetVertical(cr, 420, 640, Hex(0x3a1040), Hex(0x1a0420));
    FillAndOutline(cr, 6);
    for (int k = 0; k < 6; ++k)
        for (int side : {0, 1}) {
            // Pins are 20 high and meet the body exactly: the upper row ends at y = 420, where the
            // chip starts, and the lower one begins at 640, where it ends.
            cairo_rectangle(cr, 258 + k * 46, side ? 640 : 400, 18, 20);
            SetColor(cr, Hex(0xd0c0d8));
            cairo_fill(cr);
        }
    DrawLettering(c, "VC-7", 384, 530, {Face::CondensedBold, 70, Lighter(p.accent, 0.6), p.accent, WithAlpha(p.accent, 0.8), 14, 6, 0});
}

void Lighthouse(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    Stars(cr, s, 100, 700, 2);
    // The beam sweeps to the left; drawn first so the tower sits in front of it.
    cairo_move_to(cr, 520, 330);
    cairo_line_to(cr, -100, 120);
    cairo_line_to(cr, -100, 460);
    cairo_close_path(cr);
    // The gradient starts at the lamp, where the triangle has its tip, and fades to nothing at the
    // left. The lamp house and its glow further down are centred on the same point, 520, 330, so
    // they have to move together.
    cairo_pattern_t* beam = cairo_pattern_create_linear(520, 330, -100, 300);
    cairo_pattern_add_color_stop_rgba(beam, 0, 1, 0.95, 0.7, 0.7);
    cairo_pattern_add_color_stop_rgba(beam, 1, 1, 0.95, 0.7, 0);
    cairo_set_source(cr, beam);
    cairo_fill(cr);
    cairo_pattern_destroy(beam);
    cairo_rectangle(cr, 0, 760, kW, kH - 760);
    SetVertical(cr, 760, kH, Hex(0x1a2a4a), p.ground);
    cairo_fill(cr);
    // Rocks and the tower.
    cairo_move_to(cr, 380, 800);
    cairo_curve_to(cr, 420, 700, 700, 690, 768, 720);
    cairo_line_to(cr, 768, 840);
    cairo_close_path(cr);
    SetColor(cr, Hex(0x0a0a14));
    cairo_fill(cr);
    cairo_move_to(cr, 470, 730);
    cairo_line_to(cr, 490, 360);
    cairo_line_to(cr, 550, 360);
    cairo_line_to(cr, 570, 730);
    cairo_close_path(cr);
    // Filling and clipping both consume the current path, and the tower's outline is needed three
    // times, so a copy is kept and appended again. It has to be destroyed by hand after the last
    // use.
    cairo_path_t* tower = cairo_copy_path(cr);
    SetColor(cr, Hex(0xe8e0d8));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_append_path(cr, tower);
    cairo_clip(cr);
    for (int k = 0; k < 4; ++k) {
        // Stripes are 45 high and 90 apart, so red and pale bands are equal. They are wider than
        // the tower, and the clip trims them to its slanted sides.
        cairo_rectangle(cr, 440, 400 + k * 90, 160, 45);
        SetColor(cr, Hex(0xc83a3a));
        cairo_fill(cr);
    }
    cairo_rectangle(cr, 530, 360, 60, 400);
    SetColor(cr, Hex(0x000000, 0.25));
    cairo_fill(cr);
    cairo_restore(cr);
    // The outline waits until the restore has lifted the clip; otherwise the outer half of the
    // stroke would be cut away.
    cairo_append_path(cr, tower);
    cairo_set_line_width(cr, 5);
    SetColor(cr, kInk);
    cairo_stroke(cr);
    cairo_path_destroy(tower);
    Glow(c, WithAlpha(p.accent2, 1), 30, [&](cairo_t* g) { Circle(g, 520, 330, 40); });
    RoundedRect(cr, 490, 300, 60, 60, 8);
    FillAndOutline(cr, Hex(0xfff4c0), 5);
    cairo_move_to(cr, 480, 300);
    cairo_line_to(cr, 520, 262);
    cairo_line_to(cr, 560, 300);
    cairo_close_path(cr);
    FillAndOutline(cr, Hex(0x3a2a2a), 5);
    for (int i = 0; i < 70; ++i) {   // embers rising
        double x = s.In(0, kW), y = s.In(300, 1300), r = s.In(1.5, 4);
        Glow(c, WithAlpha(p.accent, 0.9), 6, [&](cairo_t* g) { Circle(g, x, y, r * 1.5); });
        Circle(cr, x, y, r);
        SetColor(cr, Hex(0xffe0a0));
        cairo_fill(cr);
    }
}

void Arcade(Canvas& c, const WeekPalette& p, Scatter& s) {
    cairo_t* cr = c.cr();
    Stars(cr, s, 160, 800, 2.4);
    for (int i = 0; i < 7; ++i) {   // falling stars
        double x = s.In(100, kW + 100), y = s.In(0, 500), len = s.In(120, 260);
        const Rgb col = i % 2 ? p.accent : p.accent2;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x - len * 0.6, y + len);
        // The gradient runs along the same two points as the stroke, transparent at the start and
        // nearly white at the head. With len = 200 the head lies 120 to the left and 200 below the
        // start.
        cairo_pattern_t* tail = cairo_pattern_create_linear(x, y, x - len * 0.6, y + len);
        cairo_pattern_add_color_stop_rgba(tail, 0, col.r, col.g, col.b, 0);
        cairo_pattern_add_color_stop_rgba(tail, 1, 1, 1, 1, 0.9);
        cairo_set_source(cr, tail);
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        cairo_pattern_destroy(tail);
        Glow(c, WithAlpha(col, 1), 12, [&](cairo_t* g) { Star(g, x - len * 0.6, y + len, 16); });
        Star(cr, x - len * 0.6, y + len, 13);
        FillAndOutline(cr, Hex(0xfff8d0), 3);
    }
    const double horizon = 820;
    cairo_rectangle(cr, 0, horizon, kW, kH - horizon);
    SetVertical(cr, horizon, kH, Hex(0x1a0a3a), p.ground);
    cairo_fill(cr);
    for (int i = -12; i <= 12; ++i) {
        cairo_move_to(cr, kW / 2.0 + i * 30, horizon);
        cairo_line_to(cr, kW / 2.0 + i * 200, kH);
    }
    for (int j = 0; j < 12; ++j) {
        // Squaring spaces the rows in perspective: the first gap is about 4.5 pixels and the last
        // about 95, with j = 11 landing on the bottom edge.
        double y = horizon + std::pow(j / 11.0, 2) * (kH - horizon);
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, kW, y);
    }
    cairo_set_line_width(cr, 2.5);
    SetColor(cr, WithAlpha(p.accent2, 0.6));
    cairo_stroke(cr);
    for (int side : {-1, 1}) {   // arcade cabinets at the edges
        // Each cabinet is 150 wide with a margin of 20. Its foot is at y = 860, below the horizon,
        // so it is drawn after the grid and stands on it.
        double x = side < 0 ? 20 : kW - 170;
        cairo_move_to(cr, x, 860);
        cairo_line_to(cr, x, 560);
        cairo_line_to(cr, x + 30, 520);
        cairo_line_to(cr, x + 150, 520);
        cairo_line_to(cr, x + 150, 860);
        cairo_close_path(cr);
        SetVertical(cr, 520, 860, Hex(0x3a1a6a), Hex(0x140830));
        FillAndOutline(cr, 5);
        RoundedRect(cr, x + 20, 580, 110, 90, 8);
        SetRadial(cr, x + 75, 625, 70, WithAlpha(p.accent2, 1), Hex(0x2a0a3a));
        FillAndOutline(cr, 4);
        Circle(cr, x + 55, 710, 10);
        FillAndOutline(cr, p.accent, 3);
        Circle(cr, x + 95, 710, 10);
        FillAndOutline(cr, p.accent2, 3);
    }
}

using Motif = void (*)(Canvas&, const WeekPalette&, Scatter&);
// The order must match the palette table in Week, since both are indexed by week modulo 10. Every
// motif takes the same parameters, used or not, so that they fit this one pointer type.
constexpr Motif kMotifs[10] = {Studio, Harbor, Lanterns, Bloom, Canyon, Orchard, Tide, Circuit, Lighthouse, Arcade};

// The disc's label carries a small emblem of the week.
void Emblem(Canvas& c, int week, double x, double y, double r) {
    cairo_t* cr = c.cr();
    const WeekPalette& p = Week(week);
    // The switch uses the week as given, without a modulo, so week 9 and any number beyond the
    // listed cases get the star. Every size is a multiple of r, apart from the line widths.
    switch (week) {
    case 0: {   // a play triangle
        cairo_move_to(cr, x - r * 0.4, y - r * 0.55);
        cairo_line_to(cr, x + r * 0.6, y);
        cairo_line_to(cr, x - r * 0.4, y + r * 0.55);
        cairo_close_path(cr);
        FillAndOutline(cr, Hex(0xffffff), 5);
        break;
    }
    case 1:   // an anchor
        cairo_move_to(cr, x, y - r * 0.6);
        cairo_line_to(cr, x, y + r * 0.6);
        cairo_move_to(cr, x - r * 0.35, y - r * 0.3);
        cairo_line_to(cr, x + r * 0.35, y - r * 0.3);
        // Starts a fresh subpath, so no line is drawn from the end of the crossbar to the start of
        // the arc.
        cairo_new_sub_path(cr);
        // With y pointing down, angles between 0 and pi lie below the centre, so going backwards
        // from pi - 0.2 to 0.2 traces the lower curve of the anchor.
        cairo_arc_negative(cr, x, y + r * 0.05, r * 0.55, kPi - 0.2, 0.2);
        // The same path is stroked twice: 15 wide in ink, then 7 wide in white, leaving a 4 pixel
        // ink border on each side. Stroking clears the path, so the copy is put back after the
        // first pass, but not after the second, which leaves the path empty for the next shape.
        for (int pass = 0; pass < 2; ++pass) {
            cairo_path_t* a = cairo_copy_path(cr);
            cairo_set_line_width(cr, pass ? 7 : 15);
            SetColor(cr, pass ? Hex(0xffffff) : kInk);
            cairo_stroke(cr);
            if (!pass) cairo_append_path(cr, a);
            cairo_path_destroy(a);
        }
        Circle(cr, x, y - r * 0.7, r * 0.14);
        FillAndOutline(cr, Hex(0xffffff), 4);
        break;
    // The body is kept to 0.45 r because the tassel hangs down to 1.8 times that.
    case 2: Lantern(c, x, y - r * 0.05, r * 0.45, p.accent, p.accent2); break;
    case 3: Flower(c, x, y, r * 0.7, p.accent, Hex(0xfff080), 6, 0.3); break;
    case 4:
        cairo_move_to(cr, x, y - r * 0.75);
        cairo_line_to(cr, x + r * 0.35, y - r * 0.3);
        cairo_line_to(cr, x + r * 0.25, y + r * 0.6);
        cairo_line_to(cr, x - r * 0.25, y + r * 0.6);
        cairo_line_to(cr, x - r * 0.35, y - r * 0.3);
        cairo_close_path(cr);
        SetVertical(cr, y - r, y + r, Hex(0xe8ffff), p.accent);
        FillAndOutline(cr, 5);
        break;
    case 5:
        cairo_arc(cr, x, y, r * 0.6, 0, 2 * kPi);
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, x + r * 0.28, y - r * 0.15, r * 0.5, 2 * kPi, 0);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        FillAndOutline(cr, p.accent, 5);
        // The fill rule belongs to the context, and Disc goes on drawing with it after the emblem,
        // so the default is put back.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        break;
    case 6:
        for (int k = 0; k < 3; ++k) {
            double wy = y - r * 0.35 + k * r * 0.35;
            cairo_move_to(cr, x - r * 0.6, wy);
            cairo_curve_to(cr, x - r * 0.3, wy - r * 0.25, x - r * 0.1, wy - r * 0.25, x, wy);
            cairo_curve_to(cr, x + r * 0.1, wy + r * 0.25, x + r * 0.3, wy + r * 0.25, x + r * 0.6, wy);
        }
        for (int pass = 0; pass < 2; ++pass) {
            cairo_path_t* a = cairo_copy_path(cr);
            cairo_set_line_width(cr, pass ? 7 : 14);
            SetColor(cr, pass ? p.accent : kInk);
            cairo_stroke(cr);
            if (!pass) cairo_append_path(cr, a);
            cairo_path_destroy(a);
        }
        break;
    case 7:
        RoundedRect(cr, x - r * 0.45, y - r * 0.45, r * 0.9, r * 0.9, 8);
        FillAndOutline(cr, Hex(0x2a0a30), 5);
        for (int k = 0; k < 3; ++k) {
            // The three pins are centred on x at offsets of -0.25, 0 and 0.25 r, and they end
            // where the body begins, at 0.45 r.
            cairo_rectangle(cr, x - r * 0.3 + k * r * 0.25, y - r * 0.65, r * 0.1, r * 0.2);
            cairo_rectangle(cr, x - r * 0.3 + k * r * 0.25, y + r * 0.45, r * 0.1, r * 0.2);
        }
        SetColor(cr, p.accent2);
        cairo_fill(cr);
        Circle(cr, x, y, r * 0.15);
        SetColor(cr, p.accent);
        cairo_fill(cr);
        break;
    case 8:
        cairo_move_to(cr, x - r * 0.25, y + r * 0.6);
        cairo_line_to(cr, x - r * 0.15, y - r * 0.3);
        cairo_line_to(cr, x + r * 0.15, y - r * 0.3);
        cairo_line_to(cr, x + r * 0.25, y + r * 0.6);
        cairo_close_path(cr);
        FillAndOutline(cr, Hex(0xe84a4a), 5);
        Circle(cr, x, y - r * 0.45, r * 0.2);
        FillAndOutline(cr, p.accent2, 4);
        break;
    default:
        Star(cr, x, y, r * 0.7);
        SetVertical(cr, y - r, y + r, Hex(0xfff8c0), p.accent);
        FillAndOutline(cr, 5);
        break;
    }
}

// Layers go from the outside in, each covering the inner edge of the one before: vinyl, grooves,
// shine, label, emblem, title and finally the hub. The week must be a valid index of the
// catalogue, because the title is looked up without a modulo.
void Disc(Canvas& c, int week) {
    cairo_t* cr = c.cr();
    const WeekPalette& p = Week(week);
    // The 10 pixels left around the disc hold its glow and the outer half of its outline. The
    // radius comes from the width alone, so the canvas should be at least as high as it is wide.
    const double cx = c.width() / 2.0, cy = c.height() / 2.0, R = c.width() / 2.0 - 10;
    Glow(c, WithAlpha(p.accent, 0.6), 14, [&](cairo_t* g) { Circle(g, cx, cy, R + 2); });
    Circle(cr, cx, cy, R);
    SetRadial(cr, cx, cy, R, Hex(0x2a2838), Hex(0x0c0b14));
    FillAndOutline(cr, 6);
    // Grooves begin just outside the label, whose radius is 0.4 R, and stop short of the rim. For
    // R = 200 they run from 84 to 189.
    for (double r = R * 0.42; r < R - 6; r += 5) {   // grooves
        Circle(cr, cx, cy, r);
        cairo_set_line_width(cr, 1.2);
        // Truncated radii divisible by 3 get a brighter line: 84 is bright, 89 and 94 are faint,
        // 99 is bright again.
        SetColor(cr, Hex(0xffffff, (static_cast<int>(r) % 3) ? 0.05 : 0.12));
        cairo_stroke(cr);
    }
    // The two start angles are 3.1 radians apart, almost half a turn, so the shines lie opposite
    // each other. Each spans 0.5 radians.
    for (double a : {-2.4, 0.7}) {   // two shine wedges
        cairo_move_to(cr, cx, cy);
        cairo_arc(cr, cx, cy, R - 4, a, a + 0.5);
        cairo_close_path(cr);
        // The shine is transparent up to the label's edge and strongest at 0.6 of the way to the
        // rim, which is a radius of 152 when R is 200.
        cairo_pattern_t* sh = cairo_pattern_create_radial(cx, cy, R * 0.4, cx, cy, R);
        cairo_pattern_add_color_stop_rgba(sh, 0, 1, 1, 1, 0.0);
        cairo_pattern_add_color_stop_rgba(sh, 0.6, 1, 1, 1, 0.16);
        cairo_pattern_add_color_stop_rgba(sh, 1, 1, 1, 1, 0.03);
        cairo_set_source(cr, sh);
        cairo_fill(cr);
        cairo_pattern_destroy(sh);
    }
    const double L = R * 0.4;
    Circle(cr, cx, cy, L);
    SetRadial(cr, cx - L * 0.3, cy - L * 0.3, L * 1.3, Lighter(p.accent2, 0.3), Darker(p.accent2, 0.35));
    FillAndOutline(cr, 5);
    Circle(cr, cx, cy, L * 0.82);
    cairo_set_line_width(cr, 3);
    SetColor(cr, WithAlpha(p.accent, 0.8));
    cairo_stroke(cr);
    Emblem(c, week, cx, cy + L * 0.05, L * 0.55);
    std::string title(state::catalogue::kWeeks[week].title);
    // The title runs around the top of the label.
    double size = 17;
    // Text width divided by the radius of the baseline gives the angle the title covers, in
    // radians.
    double arc = TextWidth(cr, title, Face::CondensedBold, size) / (L * 0.68);
    // Long titles are shrunk to stay within 2.6 radians. One that would need 3.0 at size 17 is set
    // at 17 * 2.6 / 3.0, about 14.7.
    if (arc > 2.6) size *= 2.6 / arc, arc = 2.6;
    // The angle -pi / 2 points straight up here, so starting half the arc before it puts the title
    // around the top.
    double a = -kPi / 2 - arc / 2;
    // Letters are taken one byte at a time, so the titles are expected to hold single-byte
    // characters.
    for (char ch : title) {
        std::string s(1, ch);
        // A space advances by the width of an n, and each letter gets 8 percent of the size as
        // extra spacing.
        double w = TextWidth(cr, s == " " ? "n" : s, Face::CondensedBold, size) + size * 0.08;
        // The angle of the middle of the letter's slot. Turning by a further quarter turn makes a
        // letter at the very top stand upright, as -pi / 2 + pi / 2 is 0.
        double aa = a + (w / 2) / (L * 0.68);
        cairo_save(cr);
        cairo_translate(cr, cx + std::cos(aa) * L * 0.68, cy + std::sin(aa) * L * 0.68);
        cairo_rotate(cr, aa + kPi / 2);
        if (s != " ") DrawText(cr, s, Face::CondensedBold, size, 0, 0, Hex(0xffffff));
        cairo_restore(cr);
        a += w / (L * 0.68);
    }
    Circle(cr, cx, cy, 9);
    FillAndOutline(cr, Hex(0x0c0b14), 3, Hex(0xffffff, 0.5));
}

}  // namespace

// Saves one background and one disc for each catalogue entry, numbered from 0. The order for a
// background is fixed: the sky covers everything, the motif goes on top, and the haze and vignette
// must come last to darken it.
void DrawWeeks(Output& out) {
    for (int w = 0; w < static_cast<int>(state::catalogue::kWeeks.size()); ++w) {
        const WeekPalette& p = Week(w);
        Canvas bg(kW, kH);
        Sky(bg.cr(), p);
        // Each week gets a generator of its own, so editing one motif leaves the scatter of the
        // others alone. Week 3 starts from 0x5eed0000 + 23757, which is 0x5eed5ccd.
        Scatter scatter{static_cast<std::uint32_t>(0x5eed0000u + w * 7919u)};
        // An eleventh week would reuse the first motif and palette, but with a different seed and
        // so a different scatter.
        kMotifs[w % 10](bg, p, scatter);
        Finish(bg.cr(), p);
        const std::string title(state::catalogue::kWeeks[w].title);
        out.Save("Sprites/Backgrounds/week_" + std::to_string(w), bg, "Weeks",
                 "background of week " + std::to_string(w) + " \"" + title + "\"");
    }
    for (int w = 0; w < static_cast<int>(state::catalogue::kWeeks.size()); ++w) {
        Canvas disc(420, 420);
        Disc(disc, w);
        out.Save("Sprites/Discs/week_" + std::to_string(w), disc, "Weeks",
                 "disc art of week " + std::to_string(w) + " \"" + std::string(state::catalogue::kWeeks[w].title) + "\"");
    }
}

}  // namespace content::art
