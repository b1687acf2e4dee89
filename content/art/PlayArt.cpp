// The play screen's moving and reacting pictures: the lane arrows and their tails, the hit
// targets, the highlights, the hit bursts, the judgement labels, the countdown and the bars.
#include <cmath>
#include <string>
#include <vector>

#include "content/art/Art.h"

namespace content::art {

// Leaves an upward arrow around (0, 0) as the current path and draws nothing; the caller strokes
// or fills it. The points are for r = 1, with negative y upwards: at r = 50 the tip is at y -46
// and the foot at 43.
void ArrowPath(cairo_t* cr, double r) {
    // A chunky arrow: a wide head over a short, thick shaft.
    static constexpr double pts[][2] = {{0, -0.92},   {0.9, -0.02}, {0.42, -0.02}, {0.42, 0.86},
                                        {-0.42, 0.86}, {-0.42, -0.02}, {-0.9, -0.02}};
    cairo_new_path(cr);
    // With no current point after cairo_new_path, the first cairo_line_to acts as a move, so the
    // loop needs no special case.
    for (size_t i = 0; i < std::size(pts); ++i) cairo_line_to(cr, pts[i][0] * r, pts[i][1] * r);
    cairo_close_path(cr);
}

// Builds the arrow path in device space: centred on (cx, cy), turned to the lane.
static void LaneArrowPath(cairo_t* cr, int lane, double cx, double cy, double r) {
    // Cairo transforms points as they are added, and save/restore does not cover the path. The
    // arrow therefore stays turned after the restore, while later pens and gradients work in
    // upright coordinates, which keeps the light coming from above in every lane.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, kLaneAngle[lane]);
    ArrowPath(cr, r);
    cairo_restore(cr);
}

// Paints from back to front: glow, ink outline, body, rim, gloss, inner line. Widths and offsets
// are fractions of r, so the arrow looks the same at any size.
void DrawArrow(Canvas& canvas, int lane, double cx, double cy, double r, bool glow) {
    cairo_t* cr = canvas.cr();
    const Rgb c = kLaneColor[lane];
    // The callback draws into the context it is handed, not into cr. The preserving stroke leaves
    // the outline as that context's path when the callback returns.
    if (glow) Glow(canvas, WithAlpha(c, 0.85), r * 0.22, [&](cairo_t* g) {
        LaneArrowPath(g, lane, cx, cy, r * 1.02);
        cairo_set_line_width(g, r * 0.2);
        cairo_stroke_preserve(g);
    });
    // Ink outline, a body gradient lit from above, an inner rim and a gloss.
    LaneArrowPath(cr, lane, cx, cy, r);
    cairo_set_line_width(cr, r * 0.2);
    SetColor(cr, kInk);
    // The outline goes first and the body fill then covers its inner half: at r = 50 the pen is 10
    // wide and 5 pixels of ink stay visible outside.
    cairo_stroke_preserve(cr);
    SetVertical3(cr, cy - r, cy + r, Lighter(c, 0.55), c, Darker(c, 0.35));
    cairo_fill_preserve(cr);
    cairo_save(cr);
    // The clip cuts off the outer half of the rim, so at r = 50 only 3 of its 6 pixels show, all
    // inside the body. The path has to be preserved, as the next stroke uses it.
    cairo_clip_preserve(cr);
    cairo_set_line_width(cr, r * 0.12);
    SetColor(cr, Hex(0xffffff, 0.45));
    cairo_stroke(cr);
    cairo_new_path(cr);
    // The gloss is a large circle up and to the left, trimmed to the arrow by the clip that is
    // still active. At r = 50 its lowest point lies 2.5 pixels above the centre.
    cairo_arc(cr, cx - r * 0.35, cy - r * 1.1, r * 1.05, 0, 2 * kPi);
    SetVertical(cr, cy - r, cy, Hex(0xffffff, 0.45), Hex(0xffffff, 0.0));
    cairo_fill(cr);
    cairo_restore(cr);
    LaneArrowPath(cr, lane, cx, cy, r * 0.55);
    cairo_set_line_width(cr, r * 0.05);
    SetColor(cr, Hex(0xffffff, 0.35));
    cairo_stroke(cr);
}

static void Arrows(Output& out) {
    for (int lane = 0; lane < 4; ++lane) {
        Canvas c(128, 128);
        // The farthest corner of the arrow is about 48 pixels from the centre at r = 50, which
        // leaves 16 to the canvas edge for the outline and the glow.
        DrawArrow(c, lane, 64, 64, 50, true);
        out.Save(std::string("Sprites/Play/arrow_") + kLaneName[lane], c, "Play screen",
                 std::string("note arrow, lane ") + std::to_string(lane) + " (" + kLaneName[lane] + ")");
    }
}

// A tail is a cross-section that the note stretches along its length, so it is uniform from
// top to bottom: 100 x 44 pixels, drawn at 100 pixels per unit (1 x 0.44 units at scale 1).
static void Tails(Output& out) {
    for (int lane = 0; lane < 4; ++lane) {
        Canvas c(100, 44);
        cairo_t* cr = c.cr();
        const Rgb col = kLaneColor[lane];
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 100, 0);
        struct Stop { double at; Rgb c; };
        // The stops mirror each other around 0.5. The end stops have alpha 0 and a gradient
        // repeats its end colours outwards, so the outer 18 pixels on each side stay clear and the
        // ink lines sit at x 28 and 72.
        const Stop stops[] = {{0.18, WithAlpha(col, 0)},        {0.24, WithAlpha(col, 0.5)},
                              {0.28, kInk},                       {0.33, Darker(col, 0.25)},
                              {0.45, Lighter(col, 0.35)},         {0.5, Lighter(col, 0.75)},
                              {0.55, Lighter(col, 0.35)},         {0.67, Darker(col, 0.25)},
                              {0.72, kInk},                       {0.76, WithAlpha(col, 0.5)},
                              {0.82, WithAlpha(col, 0)}};
        for (const Stop& s : stops) cairo_pattern_add_color_stop_rgba(p, s.at, s.c.r, s.c.g, s.c.b, s.c.a);
        cairo_rectangle(cr, 0, 0, 100, 44);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        // The context holds its own reference to the source, so this releases only the one taken
        // when the pattern was created.
        cairo_pattern_destroy(p);
        out.Save(std::string("Sprites/Play/tail_") + kLaneName[lane], c, "Play screen",
                 std::string("long-note tail cross-section, lane ") + std::to_string(lane) +
                     ", uniform top to bottom, 100 pixels per unit");
    }
}

// Saves four pictures per lane, each from its own canvas in its own block. Idle and pressed share
// a 136x136 canvas and the centre (68, 68), so one can replace the other without the target
// shifting.
static void Targets(Output& out) {
    for (int lane = 0; lane < 4; ++lane) {
        const Rgb col = kLaneColor[lane];
        {   // Idle: a dark glassy socket with a coloured rim.
            Canvas c(136, 136);
            cairo_t* cr = c.cr();
            LaneArrowPath(cr, lane, 68, 68, 54);
            cairo_set_line_width(cr, 12);
            SetColor(cr, kInk);
            cairo_stroke_preserve(cr);
            SetVertical(cr, 14, 122, Hex(0x4a4466, 0.9), Hex(0x221d36, 0.9));
            cairo_fill_preserve(cr);
            // The rim runs along the same path as the ink. It takes 2 of the 6 ink pixels outside
            // the edge and leaves 4 as the outline.
            cairo_set_line_width(cr, 4);
            SetColor(cr, WithAlpha(col, 0.8));
            cairo_stroke(cr);
            LaneArrowPath(cr, lane, 68, 68, 30);
            SetColor(cr, Hex(0xffffff, 0.12));
            cairo_fill(cr);
            out.Save(std::string("Sprites/Play/target_") + kLaneName[lane] + "_idle", c, "Play screen",
                     std::string("hit target, idle, lane ") + std::to_string(lane));
        }
        {   // Pressed: lit in the lane colour, a shade smaller, with a white ring.
            Canvas c(136, 136);
            // The glow shape has radius 56 and the arrow over it 48, so light shows around the
            // arrow. The glow has to be drawn first or it would cover the face.
            Glow(c, WithAlpha(Lighter(col, 0.3), 1), 12, [&](cairo_t* g) { LaneArrowPath(g, lane, 68, 68, 56); });
            cairo_t* cr = c.cr();
            LaneArrowPath(cr, lane, 68, 68, 48);
            cairo_set_line_width(cr, 11);
            SetColor(cr, kInk);
            cairo_stroke_preserve(cr);
            SetRadial(cr, 68, 60, 60, Lighter(col, 0.8), Lighter(col, 0.1));
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 5);
            SetColor(cr, Hex(0xffffff, 0.9));
            cairo_stroke(cr);
            out.Save(std::string("Sprites/Play/target_") + kLaneName[lane] + "_pressed", c, "Play screen",
                     std::string("hit target, pressed, lane ") + std::to_string(lane));
        }
        {   // The glow drawn over a pressed target.
            Canvas c(184, 184);
            cairo_t* cr = c.cr();
            // The gradient reaches alpha 0 at 92, half the canvas size, so no square edge shows.
            // At 184 pixels the picture extends 24 past a centred target on each side.
            SetRadial(cr, 92, 92, 92, WithAlpha(Lighter(col, 0.6), 0.9), WithAlpha(col, 0));
            cairo_arc(cr, 92, 92, 92, 0, 2 * kPi);
            cairo_fill(cr);
            cairo_arc(cr, 92, 92, 74, 0, 2 * kPi);
            cairo_set_line_width(cr, 4);
            SetColor(cr, Hex(0xffffff, 0.55));
            cairo_stroke(cr);
            out.Save(std::string("Sprites/Play/target_glow_") + kLaneName[lane], c, "Play screen",
                     std::string("press highlight over the target, lane ") + std::to_string(lane));
        }
        {   // The tutorial's lane highlight: a column of light rising from the target.
            Canvas c(160, 1000);
            cairo_t* cr = c.cr();
            // Two gradients are multiplied: h gives colour and strength across the lane, v gives
            // strength down its length. At x 12% and y 60% the alpha is 0.55 * 0.7 = 0.385.
            cairo_pattern_t* h = cairo_pattern_create_linear(0, 0, 160, 0);
            cairo_pattern_add_color_stop_rgba(h, 0, col.r, col.g, col.b, 0);
            cairo_pattern_add_color_stop_rgba(h, 0.12, col.r, col.g, col.b, 0.55);
            cairo_pattern_add_color_stop_rgba(h, 0.5, col.r, col.g, col.b, 0.3);
            cairo_pattern_add_color_stop_rgba(h, 0.88, col.r, col.g, col.b, 0.55);
            cairo_pattern_add_color_stop_rgba(h, 1, col.r, col.g, col.b, 0);
            cairo_pattern_t* v = cairo_pattern_create_linear(0, 0, 0, 1000);
            // Only the alpha of a mask counts, so the black here never shows.
            cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
            cairo_pattern_add_color_stop_rgba(v, 0.6, 0, 0, 0, 0.7);
            cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 1);
            cairo_set_source(cr, h);
            cairo_mask(cr, v);
            cairo_pattern_destroy(h);
            cairo_pattern_destroy(v);
            // White edge lines at 14..18 and 142..146, beside the places where the colour is
            // strongest, about 19 and 141.
            cairo_rectangle(cr, 14, 0, 4, 1000);
            cairo_rectangle(cr, 142, 0, 4, 1000);
            SetVertical(cr, 0, 1000, Hex(0xffffff, 0), Hex(0xffffff, 0.7));
            cairo_fill(cr);
            out.Save(std::string("Sprites/Play/lane_highlight_") + kLaneName[lane], c, "Play screen",
                     std::string("tutorial lane highlight, lane ") + std::to_string(lane) + ", bottom at the target");
        }
    }
}

// Six frames of a burst: a ring that widens and thins, and sparks flying out and fading.
static void Bursts(Output& out) {
    constexpr int kFrame = 220, kFrames = 6;
    for (int lane = 0; lane < 4; ++lane) {
        const Rgb col = kLaneColor[lane];
        Canvas c(kFrame * kFrames, kFrame);
        std::vector<SpriteRect> sprites;
        for (int f = 0; f < kFrames; ++f) {
            // t runs from 1/6 to 1, not from 0, so the first frame already shows an opened ring.
            // The fade goes 0.97, 0.89, 0.75, 0.56, 0.31, 0: the burst is completely gone in
            // burst_5.
            const double t = (f + 1.0) / kFrames;   // 0..1 through the burst
            const double cx = f * kFrame + kFrame / 2.0, cy = kFrame / 2.0;
            const double fade = 1 - t * t;
            cairo_t* cr = c.cr();
            cairo_save(cr);
            // The clip keeps a frame out of its neighbours' cells. The drawing should fit anyway:
            // spark ends lie at most 26 + 70 + 6 = 102 from the centre, in a cell that reaches
            // 110.
            cairo_rectangle(cr, f * kFrame, 0, kFrame, kFrame);
            cairo_clip(cr);
            SetRadial(cr, cx, cy, 40 + 60 * t, WithAlpha(Hex(0xffffff), 0.9 * fade), WithAlpha(col, 0));
            cairo_arc(cr, cx, cy, 40 + 60 * t, 0, 2 * kPi);
            cairo_fill(cr);
            cairo_arc(cr, cx, cy, 30 + 70 * t, 0, 2 * kPi);
            // Halfway through, at t = 0.5, the ring has radius 65 and width 11; at the end radius
            // 100 and width 2.
            cairo_set_line_width(cr, 18 * (1 - t) + 2);
            SetColor(cr, WithAlpha(Lighter(col, 0.3), fade));
            cairo_stroke(cr);
            for (int s = 0; s < 10; ++s) {
                // Ten sparks in even steps, with the odd ones turned by 0.25 and flying only 0.8
                // as far so the circle looks uneven. The lane term turns the whole pattern, so
                // lanes differ.
                const double a = s * 2 * kPi / 10 + (s % 2) * 0.25 + lane * 0.3;
                const double d0 = 26 + 70 * t * (s % 2 ? 0.8 : 1), len = 26 * (1 - t) + 6;
                cairo_move_to(cr, cx + std::cos(a) * d0, cy + std::sin(a) * d0);
                cairo_line_to(cr, cx + std::cos(a) * (d0 + len), cy + std::sin(a) * (d0 + len));
                cairo_set_line_width(cr, 7 * (1 - t) + 2);
                // Sparks 0, 3, 6 and 9 are white, the other six a lightened lane colour.
                SetColor(cr, WithAlpha(s % 3 ? Lighter(col, 0.5) : Hex(0xffffff), fade));
                cairo_stroke(cr);
            }
            cairo_restore(cr);
            // Pivot (0, 0) is the centre, where the ring sits in its cell, so the burst does not
            // wander as frames change. The names repeat in each lane, and each lane has an atlas
            // of its own.
            sprites.push_back({"burst_" + std::to_string(f), f * kFrame, 0, kFrame, kFrame, 0, 0});
        }
        out.SaveSheet(std::string("Sprites/Play/hit_burst_") + kLaneName[lane], c, sprites, "Play screen",
                      std::string("hit burst, 6 frames burst_0..burst_5 of 220x220, lane ") + std::to_string(lane));
    }
    Canvas spark(48, 48);
    cairo_t* cr = spark.cr();
    SetRadial(cr, 24, 24, 24, Hex(0xffffff, 1), Hex(0xffffff, 0));
    cairo_paint(cr);
    cairo_move_to(cr, 24, 2);
    // Each curve runs from one tip to the next with control points close to the centre (24, 24),
    // which pulls the sides inwards and makes the points thin.
    cairo_curve_to(cr, 26, 20, 28, 22, 46, 24);
    cairo_curve_to(cr, 28, 26, 26, 28, 24, 46);
    cairo_curve_to(cr, 22, 28, 20, 26, 2, 24);
    cairo_curve_to(cr, 20, 22, 22, 20, 24, 2);
    SetColor(cr, Hex(0xffffff));
    cairo_fill(cr);
    out.Save("Sprites/Play/spark", spark, "Play screen", "white four-point spark for particle bursts (tinted)");
}

// The index g is the grade throughout: it picks the look, the word and the file number. The glow
// weakens with it, from alpha 0.9 for grade 0 to none for grade 3.
static void Judgements(Output& out) {
    struct Look { Rgb top, bottom, glow; };
    const Look looks[4] = {{Hex(0xfff6b0), Hex(0xffb020), Hex(0xffd040, 0.9)},
                           {Hex(0xd8fbff), Hex(0x2fc4f0), Hex(0x40d8ff, 0.7)},
                           {Hex(0xffe0c0), Hex(0xf08030), Hex(0xff9040, 0.5)},
                           {Hex(0xe6dcf4), Hex(0x8a7aa8), Hex(0x8a7aa8, 0.0)}};
    for (int g = 0; g < 4; ++g) {
        Canvas c(360, 130);
        Lettering style;
        style.size = g == 0 ? 64 : 72;
        style.top = looks[g].top;
        style.bottom = looks[g].bottom;
        style.glow = looks[g].glow;
        style.outline = 8;
        style.fitWidth = 330;
        cairo_t* cr = c.cr();
        cairo_save(cr);
        // The best grade leans forward with energy, the worst one droops.
        cairo_translate(cr, 180, 65);
        // Moving to (180, 65) and back makes the word turn about the canvas centre instead of the
        // corner. With y pointing down a negative angle lifts the right end: -0.06 raises a point
        // 165 pixels to the right by about 10.
        cairo_rotate(cr, g == 0 ? -0.06 : g == 3 ? 0.05 : 0);
        cairo_translate(cr, -180, -65);
        DrawLettering(c, kJudgementWord[g], 180, 65, style);
        cairo_restore(cr);
        out.Save("Sprites/Play/judgement_" + std::to_string(g), c, "Play screen",
                 std::string("judgement label, grade ") + std::to_string(g) + " \"" + kJudgementWord[g] + "\"");
    }
}

// The index t selects colours, word and file number together, so the three tables must keep the
// same order. The first word is set larger, and each glow takes the bottom colour of its own
// lettering.
static void Countdown(Output& out) {
    const Rgb tops[3] = {Hex(0xeaffd0), Hex(0xfff0b0), Hex(0xffd6e8)};
    const Rgb bottoms[3] = {Hex(0x40d860), Hex(0xffb428), Hex(0xff4d8a)};
    for (int t = 0; t < 3; ++t) {
        Canvas c(600, 260);
        Lettering style;
        style.size = t == 0 ? 190 : 150;
        style.top = tops[t];
        style.bottom = bottoms[t];
        style.glow = WithAlpha(bottoms[t], 0.9);
        style.glowRadius = 22;
        style.outline = 14;
        style.fitWidth = 540;
        DrawLettering(c, kCountdownWord[t], 300, 130, style);
        out.Save("Sprites/Play/countdown_" + std::to_string(t), c, "Play screen",
                 std::string("countdown picture ") + std::to_string(t) + " \"" + kCountdownWord[t] + "\"");
    }
}

static void Bars(Output& out) {
    {
        Canvas c(640, 60);
        cairo_t* cr = c.cr();
        RoundedRect(cr, 5, 5, 630, 50, 25);
        SetVertical(cr, 5, 55, Hex(0x2b2542), Hex(0x120e20));
        FillAndOutline(cr, 8);
        RoundedRect(cr, 14, 12, 612, 14, 7);
        SetColor(cr, Hex(0xffffff, 0.08));
        cairo_fill(cr);
        out.Save("Sprites/Play/health_bar_back", c, "Play screen", "health bar frame and trough");
    }
    const struct { const char* name; Rgb col; const char* what; } fills[] = {
        {"health_bar_fill_player", Hex(0x4be36a), "health bar fill, the player's side"},
        {"health_bar_fill_opponent", Hex(0xff4d6a), "health bar fill, the opponent's side"}};
    for (const auto& f : fills) {
        // The fill is 20 pixels smaller than the 640x60 back in both directions, so centred on it,
        // it leaves a 10 pixel frame all round.
        Canvas c(620, 40);
        cairo_t* cr = c.cr();
        RoundedRect(cr, 0, 0, 620, 40, 20);
        SetVertical3(cr, 0, 40, Lighter(f.col, 0.5), f.col, Darker(f.col, 0.3));
        cairo_fill(cr);
        RoundedRect(cr, 10, 5, 600, 10, 5);
        SetColor(cr, Hex(0xffffff, 0.4));
        cairo_fill(cr);
        out.Save(std::string("Sprites/Play/") + f.name, c, "Play screen", f.what);
    }
    {
        Canvas c(640, 72);
        cairo_t* cr = c.cr();
        RoundedRect(cr, 4, 4, 632, 64, 32);
        SetVertical(cr, 4, 68, Hex(0x1b1030, 0.78), Hex(0x1b1030, 0.6));
        // The path is kept for the border. Fill and border are both translucent, so what lies
        // behind the panel shows through.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 3);
        SetColor(cr, Hex(0xffffff, 0.25));
        cairo_stroke(cr);
        out.Save("Sprites/Play/score_panel", c, "Play screen", "backing of the score line");
    }
}

// The call order is also the order of the entries in the manifest table and the contact sheet. All
// the pictures use the section "Play screen", so this run of calls gives a single heading.
void DrawPlayArt(Output& out) {
    Arrows(out);
    Tails(out);
    Targets(out);
    Bursts(out);
    Judgements(out);
    Countdown(out);
    Bars(out);
}

}  // namespace content::art
