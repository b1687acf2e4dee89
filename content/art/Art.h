#pragma once
// The art generator's groups of pictures. Each group draws its pictures and hands them to the
// Output, which writes them under the resource folder. Sizes are layout units of the 768-wide
// portrait screen: one pixel is one unit unless a picture's manifest line says otherwise.
#include <array>
#include <string>

#include "content/art/Canvas.h"
#include "content/art/Output.h"

namespace content::art {

// Lane colours, lane 0 left .. 3 right.
inline constexpr std::array<Rgb, 4> kLaneColor{Hex(0xb45cff), Hex(0x2fd3f0), Hex(0x4be36a), Hex(0xff4d6a)};
inline constexpr std::array<const char*, 4> kLaneName{"left", "down", "up", "right"};
// Rotation that turns an up-pointing shape into the lane's direction.
inline constexpr std::array<double, 4> kLaneAngle{-kPi / 2, kPi, 0, kPi / 2};

// The four judgement words, grade 0 (best) to 3 (worst).
inline constexpr std::array<const char*, 4> kJudgementWord{"DAZZLING!", "NICE", "SHAKY", "WHIFF"};
// Countdown picture t is shown at countdown step t (steps 2, 1, 0 show a picture).
inline constexpr std::array<const char*, 3> kCountdownWord{"GO!", "SET", "READY"};

// Per week: the colours of its background, disc and menus.
struct WeekPalette {
    Rgb skyTop, skyBottom, accent, accent2, ground;
};
const WeekPalette& Week(int week);

// The shared arrow outline (pointing up) in a box of half-size `r` around (0, 0).
void ArrowPath(cairo_t* cr, double r);
// A finished lane arrow centred on (cx, cy).
void DrawArrow(Canvas& canvas, int lane, double cx, double cy, double r, bool glow);

// One figure in one pose ("idle_0", "confirm_1", ...), feet at (x, y); a key that is not an
// opponent draws the hero.
void DrawShowcase(Canvas& canvas, const std::string& key, const std::string& pose, double x, double y, double scale);

void DrawPlayArt(Output& out);       // arrows, tails, targets, highlights, bursts, labels, countdown, bars
void DrawCharacters(Output& out);    // two figures per character key, and the icon sheet
void DrawWeeks(Output& out);         // backgrounds and discs per week
void DrawScreens(Output& out);       // start screen, loading overlay, tutorial overlay, menus, buttons

}  // namespace content::art
