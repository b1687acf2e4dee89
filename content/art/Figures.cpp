// The character figures. Every figure is one parametric body: legs, a torso, two two-part arms,
// a head with a face, and a microphone in the screen-right hand. A Look picks the colours,
// proportions, hair, hats and accessories that make each character key its own silhouette; a
// Pose bends the body (lean, crouch, arm angles, head tilt, face) for each animation frame.
// The hero who sings against every opponent is the same figure everywhere, with a scarf in the
// opponent's colour so each set-up matches.
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/art/Art.h"
#include "state/Catalogue.h"

namespace content::art {
namespace {

enum class Hair { None, Spiky, Bun, TwinBuns, Long, Mohawk, Bob, Curly, Straw, Flame };
enum class Hat { None, Cap, CapBack, Captain, StrawHat, WideBrim, Hood, Helmet, Crown };
// The body type reaches beyond the torso outline: Coat and Robot have sleeves down to the hand,
// while Robot also gets a box-shaped head without ears, slightly thinner legs and slightly thicker
// arms.
enum class Body { Shirt, Dress, Coat, Robot };
// One bit each, so a Look can combine them with |. Some take priority over others when drawn:
// kBeak replaces the mouth before kStitches is considered, and kBandana leaves out the ordinary
// mouth.
enum Extra : unsigned {
    kGlasses = 1u << 0, kShades = 1u << 1, kGoggles = 1u << 2, kBeard = 1u << 3, kBandana = 1u << 4,
    kScarf = 1u << 5, kAntenna = 1u << 6, kTufts = 1u << 7, kHorns = 1u << 8, kFins = 1u << 9,
    kStitches = 1u << 10, kHeadphones = 1u << 11, kCape = 1u << 12, kApron = 1u << 13, kBlush = 1u << 14,
    kFreckles = 1u << 15, kHeartClips = 1u << 16, kBeak = 1u << 17, kScreenFace = 1u << 18, kGlowEyes = 1u << 19,
};

// Looks are filled by position, so the order of these fields is part of every row in the table
// below; inserting or moving one would shift the values after it. hs stretches heights and arm
// lengths, ws stretches widths, and headR is the head's radius in pixels, which neither of them
// changes.
struct Look {
    Rgb skin, hair, top, trim, legs, shoes, accent;
    double hs = 1, ws = 1, headR = 50;
    Hair hairStyle = Hair::None;
    Hat hat = Hat::None;
    Body body = Body::Shirt;
    unsigned extras = 0;
    // Stands last so that rows without a coloured hat can leave it out.
    Rgb hatColor = Hex(0x333333);
};

// The opponents, one per character key of the catalogue.
std::map<std::string, Look, std::less<>> Opponents() {
    std::map<std::string, Look, std::less<>> m;
    // emplace keeps an existing entry, so a second row with the same key would be dropped without
    // a word.
    auto add = [&](const char* key, Look l) { m.emplace(key, l); };
    // Each row reads skin, hair, top, trim, legs, shoes and accent, then hs, ws, headR, hair
    // style, hat, body and extras, with the hat colour as an optional last value.
    add("guide", {Hex(0xf6d2b8), Hex(0x7a4a2a), Hex(0x5bbf7a), Hex(0xf4f0d8), Hex(0x4a4668), Hex(0x8a5a3a), Hex(0x5bbf7a),
                  1.0, 1.0, 50, Hair::Bun, Hat::None, Body::Coat, kGlasses | kBlush});
    add("rook", {Hex(0xd9a27a), Hex(0xff3fa4), Hex(0x26233a), Hex(0xff3fa4), Hex(0x2f4f8a), Hex(0xf4f4f4), Hex(0xff3fa4),
                 1.05, 1.0, 48, Hair::Mohawk, Hat::None, Body::Shirt, kShades});
    add("mara", {Hex(0xfadcc4), Hex(0x1e1a2a), Hex(0xe8403a), Hex(0xffc840), Hex(0x8a2030), Hex(0x2a1a1a), Hex(0xffc840),
                 0.92, 0.9, 50, Hair::TwinBuns, Hat::None, Body::Dress, kBlush});
    add("captain", {Hex(0xf2c6ae), Hex(0xf2f2f2), Hex(0x1f3a6a), Hex(0xf2c040), Hex(0x1a2848), Hex(0x1a1a1a), Hex(0xf2c040),
                    1.02, 1.12, 50, Hair::None, Hat::Captain, Body::Coat, kBeard, Hex(0xf4f4f4)});
    add("sol", {Hex(0x8a5232), Hex(0xffb020), Hex(0xff7a20), Hex(0xfff080), Hex(0x7a3a1a), Hex(0xf4e4c0), Hex(0xffd040),
                1.0, 1.0, 48, Hair::Flame, Hat::None, Body::Shirt, kFreckles});
    // The bandana is filled with the accent colour and hides the mouth, so singing shows only as a
    // fold in the cloth.
    add("vex", {Hex(0xc8a078), Hex(0x2a1a3a), Hex(0x7a3ac8), Hex(0xf0d040), Hex(0x3a2a4a), Hex(0x5a3a2a), Hex(0xb070ff),
                1.08, 0.95, 46, Hair::None, Hat::WideBrim, Body::Coat, kBandana, Hex(0x4a2a6a)});
    add("dune", {Hex(0xa8704a), Hex(0x3a2a1a), Hex(0xd8b47a), Hex(0xa0603a), Hex(0x8a6a4a), Hex(0x5a4030), Hex(0xe08a3a),
                 1.0, 1.0, 48, Hair::None, Hat::Hood, Body::Coat, kGoggles | kScarf, Hex(0xc8a070)});
    add("picker", {Hex(0xeab896), Hex(0xd8602a), Hex(0xe85a5a), Hex(0x3a6ab8), Hex(0x3a6ab8), Hex(0x6a4a2a), Hex(0xff5a5a),
                   0.98, 1.0, 48, Hair::Bob, Hat::StrawHat, Body::Shirt, kFreckles | kApron, Hex(0xe8c870)});
    // With kBeak the shoe colour also paints the beak and the trim colour paints the face disc, so
    // changing either alters the head too.
    add("owl", {Hex(0x9a6a44), Hex(0x6a4428), Hex(0x8a5a36), Hex(0xf0dcb0), Hex(0x6a4428), Hex(0xf0b030), Hex(0xf0b030),
                0.9, 1.15, 60, Hair::None, Hat::None, Body::Coat, kTufts | kBeak | kGlasses});
    add("scarecrow", {Hex(0xd8c08a), Hex(0xf0d050), Hex(0xc84a3a), Hex(0x7a5a3a), Hex(0x4a6a9a), Hex(0x4a3a2a), Hex(0xf0d050),
                      1.1, 0.9, 48, Hair::Straw, Hat::StrawHat, Body::Shirt, kStitches, Hex(0x8a6a3a)});
    add("smith", {Hex(0xe0a080), Hex(0xc8602a), Hex(0x8a4a2a), Hex(0xd08040), Hex(0x3a3034), Hex(0x2a2020), Hex(0xe08a40),
                  1.02, 1.3, 48, Hair::None, Hat::None, Body::Shirt, kBeard | kApron});
    add("siren", {Hex(0xcfe8ea), Hex(0x20b8b0), Hex(0x2a8a8a), Hex(0xf8d8e8), Hex(0x2a6a7a), Hex(0x2a6a7a), Hex(0x40e0d0),
                  1.0, 0.9, 48, Hair::Long, Hat::None, Body::Dress, kFins | kBlush});
    add("selector", {Hex(0x6a4030), Hex(0x16121e), Hex(0x8a2a8a), Hex(0xff70e0), Hex(0x2a1a3a), Hex(0xf4f4f4), Hex(0xff70e0),
                     1.0, 1.05, 48, Hair::Curly, Hat::None, Body::Coat, kHeadphones | kShades});
    // The trim colour lights the eyes and mouth on the screen, the antenna's bulb and the middle
    // chest lamp.
    add("robo", {Hex(0xb8c4d4), Hex(0x6a7a8a), Hex(0x8898ac), Hex(0x30e0ff), Hex(0x5a6a7a), Hex(0x3a4a5a), Hex(0x30e0ff),
                 1.0, 1.1, 50, Hair::None, Hat::None, Body::Robot, kAntenna | kScreenFace});
    add("keeper", {Hex(0xf0c8a8), Hex(0xb8b8b8), Hex(0xf0c020), Hex(0x3a3a3a), Hex(0x3a4a5a), Hex(0x2a2a2a), Hex(0xffa030),
                   0.96, 1.05, 48, Hair::None, Hat::Hood, Body::Coat, kBeard, Hex(0xf0c020)});
    add("ace", {Hex(0xf4cca8), Hex(0xff8a20), Hex(0xe83040), Hex(0xf4f4f4), Hex(0x2a3a6a), Hex(0xf4f4f4), Hex(0x30a0ff),
                1.0, 1.0, 48, Hair::Spiky, Hat::CapBack, Body::Shirt, kFreckles, Hex(0x2a70e0)});
    add("comet", {Hex(0xe8d4f8), Hex(0xf8f8ff), Hex(0xf0f0f8), Hex(0xff8a30), Hex(0xd8d8e8), Hex(0xff8a30), Hex(0xffd040),
                  0.95, 1.05, 48, Hair::Bob, Hat::Helmet, Body::Coat, kBlush});
    add("heart", {Hex(0xfbe0d4), Hex(0xff6ab0), Hex(0xff5a9a), Hex(0xffffff), Hex(0xd84080), Hex(0xffffff), Hex(0xff3a80),
                  0.95, 0.9, 50, Hair::Long, Hat::None, Body::Dress, kHeartClips | kBlush});
    // DrawCharacters asks for this key by name when it writes the single idle frames, so renaming
    // the row would make that lookup throw.
    add("boss", {Hex(0x7a3050), Hex(0x1a0a1a), Hex(0x2a1a2e), Hex(0xffc030), Hex(0x1a101a), Hex(0x1a101a), Hex(0xff3040),
                 1.14, 1.3, 50, Hair::Spiky, Hat::Crown, Body::Coat, kHorns | kCape | kGlowEyes, Hex(0xffc030)});
    return m;
}

Look Hero(Rgb scarf) {
    // Our hero: a dark-teal bob, big headphones and a sunflower-yellow top, so the one
    // figure the player sees in every song reads at a glance against any opponent.
    Look l{Hex(0xc98a5e), Hex(0x1f5f5a), Hex(0xffc83a), Hex(0x1f5f5a), Hex(0x2a2e4a), Hex(0x2fb8a8), scarf,
           1.0, 1.0, 50, Hair::Bob, Hat::None, Body::Shirt, kScarf | kHeadphones, Hex(0x1f5f5a)};
    return l;
}

// Happy and Dizzy replace the whole eye with a line drawing, so gaze direction and brows have an
// effect only with Open.
enum class Eyes { Open, Happy, Dizzy };
// Sing and Grin both count as an open mouth wherever a beak, stitches or a bandana stands in for
// the normal one.
enum class Mouth { Smile, Sing, Frown, Grin };

// Both angles are absolute, not relative to each other: the forearm starts at the elbow but keeps
// its own direction when the upper arm turns.
struct Arm {
    double upper, fore;   // directions in radians (cairo: 0 right, pi/2 down)
};

// lean is in pixels at shoulder height, crouch is a fraction from 0 for standing, tilt is in
// radians, and lookX and lookY run from -1 to 1. The sign of bounce matters: a positive value
// lowers the whole figure with its shadow, a negative one lifts the body and leaves the shadow on
// the floor.
struct Pose {
    double lean = 0, crouch = 0, bounce = 0, tilt = 0, lookX = 0, lookY = 0;
    // By default the left arm hangs almost straight down, while the right forearm points up and
    // inwards, which brings the microphone near the face.
    Arm left{1.75, 1.6}, right{1.45, -2.2};
    Eyes eyes = Eyes::Open;
    Mouth mouth = Mouth::Smile;
    // Also the index into the lane colours and into Decorate's table of four offsets, so it has to
    // stay between 0 and 3 when set.
    int note = -1;         // lane colour of a floating note, -1 none
    bool sparkles = false;
    bool miss = false;
};

// The name must end in the frame's digit, because DrawFrame reads the animation step from its last
// character.
struct PoseFrame {
    const char* name;
    Pose pose;
};

// The order of this list decides where each frame lands in the sheet, and idle_0 must stay first
// because IdleFrame takes the front entry. The second frame of each pair is made by editing the
// first, so a value that is not set again carries over.
std::vector<PoseFrame> Poses() {
    std::vector<PoseFrame> p;
    Pose idle;
    p.push_back({"idle_0", idle});
    idle.bounce = 6;
    idle.left = {1.8, 1.75};
    idle.right = {1.5, -2.3};
    idle.tilt = 0.04;
    p.push_back({"idle_1", idle});

    Pose left;
    left.lean = -20;
    // Just past pi, the arm points left and slightly up, since y grows downwards.
    left.left = {kPi + 0.15, kPi - 0.05};
    left.tilt = -0.14;
    left.lookX = -1;
    left.mouth = Mouth::Sing;
    left.right = {0.6, -2.45};
    left.note = 0;
    p.push_back({"left_0", left});
    left.lean = -22;
    left.left = {kPi + 0.05, kPi + 0.2};
    // Only the lean, the left arm and the tilt change; the gaze, the mouth, the microphone arm and
    // the note stay as in left_0.
    left.tilt = -0.2;
    p.push_back({"left_1", left});

    Pose down;
    // The crouch shortens the distance from hip to floor, and since the feet stay put, the knees
    // have to spread.
    down.crouch = 0.45;
    down.left = {2.3, 1.9};
    down.tilt = 0.12;
    down.lookY = 1;
    down.mouth = Mouth::Sing;
    down.right = {0.6, -2.45};
    down.note = 1;
    p.push_back({"down_0", down});
    down.crouch = 0.55;
    down.left = {2.2, 1.7};
    down.bounce = 4;
    p.push_back({"down_1", down});

    Pose up;
    // Negative, so the body rises off its shadow like a jump; up_1 goes from 12 to 18 pixels.
    up.bounce = -12;
    up.left = {-kPi / 2 - 0.35, -kPi / 2 - 0.1};
    up.tilt = -0.05;
    up.lookY = -1;
    up.mouth = Mouth::Sing;
    up.right = {0.6, -2.45};
    up.note = 2;
    p.push_back({"up_0", up});
    up.bounce = -18;
    up.left = {-kPi / 2 - 0.25, -kPi / 2 + 0.05};
    p.push_back({"up_1", up});

    Pose right;
    right.lean = 20;
    right.left = {1.4, 0.2};   // hand on the hip
    // For this direction the microphone arm itself does the pointing, nearly level and slightly
    // upwards.
    right.right = {-0.15, -0.05};
    right.tilt = 0.14;
    right.lookX = 1;
    right.mouth = Mouth::Sing;
    right.note = 3;
    p.push_back({"right_0", right});
    right.lean = 22;
    right.right = {-0.25, -0.3};
    right.tilt = 0.2;
    p.push_back({"right_1", right});

    Pose miss;
    miss.lean = -6;
    miss.crouch = 0.2;
    miss.left = {1.9, 2.0};
    miss.right = {1.3, 1.2};
    miss.tilt = 0.22;
    miss.eyes = Eyes::Dizzy;
    miss.mouth = Mouth::Frown;
    // This flag brings the violet tint in DrawFrame and the drop of sweat in Decorate; the dizzy
    // eyes and the frown are set separately.
    miss.miss = true;
    p.push_back({"miss_0", miss});
    miss.lean = 6;
    miss.tilt = -0.18;
    miss.bounce = 6;
    p.push_back({"miss_1", miss});

    Pose yes;
    // Both arms point up and outwards: -2.35 is roughly 135 degrees anticlockwise from the right,
    // towards the upper left.
    yes.left = {-2.35, -2.0};
    yes.right = {-0.8, -1.15};
    yes.bounce = -10;
    yes.eyes = Eyes::Happy;
    yes.mouth = Mouth::Grin;
    yes.sparkles = true;
    p.push_back({"confirm_0", yes});
    yes.bounce = -20;
    yes.left = {-2.2, -1.85};
    yes.right = {-0.9, -1.3};
    p.push_back({"confirm_1", yes});
    return p;
}

struct V {
    double x, y;
};
// Angles run clockwise on screen: from (0, 0) with length 10, angle 0 gives (10, 0) and pi/2 gives
// (0, 10), which is below.
V Along(V from, double angle, double length) { return {from.x + std::cos(angle) * length, from.y + std::sin(angle) * length}; }

// A limb: a thick ink line under a thinner coloured one, so joints stay round and outlined.
void Limb(cairo_t* cr, const std::vector<V>& pts, double width, Rgb color) {
    // The ink for the whole chain goes down before any colour, so no dark line crosses a joint.
    // The ink pass is 10 wider, which leaves a border of 5 pixels on each side. Any path in
    // progress is discarded.
    for (int pass = 0; pass < 2; ++pass) {
        cairo_new_path(cr);
        for (const V& p : pts) cairo_line_to(cr, p.x, p.y);
        cairo_set_line_width(cr, pass == 0 ? width + 10 : width);
        SetColor(cr, pass == 0 ? kInk : color);
        cairo_stroke(cr);
    }
}

// Shading that every head and body part shares: lit from the upper left.
void Shade(cairo_t* cr, double cx, double cy, double r, Rgb base) {
    // The gradient's inner circle sits up and to the left of the shape, which places the light.
    // Its outer circle reaches 1.25 r, so the rim of a round part stops short of the darkest
    // shade. Only the source is set here; the path may be built before or after.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r * 1.25);
    Rgb hi = Lighter(base, 0.35), lo = Darker(base, 0.25);
    cairo_pattern_add_color_stop_rgba(p, 0, hi.r, hi.g, hi.b, hi.a);
    cairo_pattern_add_color_stop_rgba(p, 0.55, base.r, base.g, base.b, base.a);
    cairo_pattern_add_color_stop_rgba(p, 1, lo.r, lo.g, lo.b, lo.a);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// ---- the head -------------------------------------------------------------------------------

void HeadBack(cairo_t* cr, const Look& l, double R) {
    // Parts that belong behind the skull, drawn first so that the head covers their inner edges.
    // As in all head code, the origin is the centre of the head and lengths are multiples of R, so
    // one drawing fits any head size.
    if (l.hairStyle == Hair::Long) {
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 1.05, -R * 0.2);
        cairo_curve_to(cr, -R * 1.3, R * 1.0, -R * 1.1, R * 1.6, -R * 0.6, R * 1.7);
        cairo_line_to(cr, R * 0.6, R * 1.7);
        cairo_curve_to(cr, R * 1.1, R * 1.6, R * 1.3, R * 1.0, R * 1.05, -R * 0.2);
        // Runs anticlockwise from the right side over the crown to the left, which closes the hair
        // behind the head instead of across the chin.
        cairo_arc_negative(cr, 0, -R * 0.1, R * 1.06, -0.1, kPi + 0.1);
        cairo_close_path(cr);
        Shade(cr, 0, 0, R * 1.6, l.hair);
        FillAndOutline(cr, 6);
    }
    if (l.hairStyle == Hair::TwinBuns) {
        // The value of s is -1 for the left side and 1 for the right; multiplying each x by it
        // mirrors the part. The same device is used for most paired features below.
        for (int s : {-1, 1}) {
            Circle(cr, s * R * 0.85, -R * 0.75, R * 0.42);
            Shade(cr, s * R * 0.85, -R * 0.75, R * 0.42, l.hair);
            FillAndOutline(cr, 6);
            // Hair sticks through the buns.
            cairo_move_to(cr, s * R * 0.5, -R * 1.2);
            cairo_line_to(cr, s * R * 1.3, -R * 0.45);
            cairo_set_line_width(cr, 6);
            SetColor(cr, l.trim);
            cairo_stroke(cr);
        }
    }
    if (l.hairStyle == Hair::Bun) {
        Circle(cr, R * 0.1, -R * 1.05, R * 0.4);
        Shade(cr, 0, -R * 1.05, R * 0.4, l.hair);
        FillAndOutline(cr, 6);
    }
    // This disc is larger than the head and forms the back of the hood; DrawHead adds the rim
    // after the face, so that the head appears to sit inside.
    if (l.hat == Hat::Hood) {
        Circle(cr, 0, R * 0.05, R * 1.28);
        Shade(cr, 0, 0, R * 1.3, l.hatColor);
        FillAndOutline(cr, 6);
    }
    if (l.extras & kFins) {
        for (int s : {-1, 1}) {
            cairo_new_path(cr);
            cairo_move_to(cr, s * R * 0.9, -R * 0.1);
            cairo_line_to(cr, s * R * 1.55, -R * 0.6);
            cairo_line_to(cr, s * R * 1.35, R * 0.05);
            cairo_line_to(cr, s * R * 1.5, R * 0.35);
            cairo_line_to(cr, s * R * 0.9, R * 0.3);
            cairo_close_path(cr);
            FillAndOutline(cr, Lighter(l.accent, 0.2), 5);
        }
    }
    if (l.extras & kTufts) {
        for (int s : {-1, 1}) {
            cairo_new_path(cr);
            cairo_move_to(cr, s * R * 0.35, -R * 0.85);
            cairo_line_to(cr, s * R * 0.95, -R * 1.55);
            cairo_line_to(cr, s * R * 0.95, -R * 0.55);
            cairo_close_path(cr);
            FillAndOutline(cr, Darker(l.skin, 0.2), 6);
        }
    }
    if (l.extras & kHorns) {
        for (int s : {-1, 1}) {
            cairo_new_path(cr);
            cairo_move_to(cr, s * R * 0.45, -R * 0.75);
            cairo_curve_to(cr, s * R * 0.9, -R * 1.3, s * R * 1.3, -R * 1.4, s * R * 1.45, -R * 1.85);
            cairo_curve_to(cr, s * R * 1.3, -R * 1.05, s * R * 1.05, -R * 0.7, s * R * 0.85, -R * 0.45);
            cairo_close_path(cr);
            SetVertical(cr, -R * 1.8, -R * 0.5, Hex(0xfff4e0), Hex(0xa89070));
            FillAndOutline(cr, 6);
        }
    }
}

void HeadShape(cairo_t* cr, const Look& l, double R) {
    // Only the path is left here, for the caller to shade and outline.
    cairo_new_path(cr);
    if (l.body == Body::Robot) RoundedRect(cr, -R * 1.0, -R * 0.95, R * 2.0, R * 1.85, R * 0.3);
    else cairo_arc(cr, 0, 0, R, 0, 2 * kPi);
}

void Face(cairo_t* cr, const Look& l, const Pose& p, double R) {
    const double ex = R * 0.38, ey = -R * 0.02;
    // The gaze moves the pupils by a few pixels: with R = 50, a lookX of -1 shifts them 3.5 to the
    // left before the extra factor of 1.2 used for round eyes.
    const double lx = p.lookX * R * 0.07, ly = p.lookY * R * 0.06;
    if (l.extras & kScreenFace) {
        RoundedRect(cr, -R * 0.8, -R * 0.6, R * 1.6, R * 1.05, R * 0.2);
        SetVertical(cr, -R * 0.6, R * 0.45, Hex(0x0a1a2a), Hex(0x10283a));
        FillAndOutline(cr, 5);
    }
    // Ink would vanish on the dark screen, so its lines are drawn in the trim colour.
    const Rgb eyeLine = (l.extras & kScreenFace) ? l.trim : kInk;
    for (int s : {-1, 1}) {
        double x = s * ex, y = ey;
        if (p.eyes == Eyes::Happy) {
            cairo_new_path(cr);
            // This is the upper part of a circle, shortened by 0.3 radians at both ends, which
            // gives a closed eye arched upwards.
            cairo_arc(cr, x, y + R * 0.08, R * 0.16, kPi + 0.3, 2 * kPi - 0.3);
            cairo_set_line_width(cr, R * 0.1);
            SetColor(cr, eyeLine);
            cairo_stroke(cr);
        } else if (p.eyes == Eyes::Dizzy) {
            cairo_new_path(cr);
            // Each eye is an angle with its tip facing outwards, like < on the left and > on the
            // right.
            cairo_move_to(cr, x - s * R * 0.16, y - R * 0.13);
            cairo_line_to(cr, x + s * R * 0.12, y);
            cairo_line_to(cr, x - s * R * 0.16, y + R * 0.13);
            cairo_set_line_width(cr, R * 0.09);
            SetColor(cr, eyeLine);
            cairo_stroke(cr);
        } else if (l.extras & kScreenFace) {
            RoundedRect(cr, x - R * 0.17 + lx, y - R * 0.2 + ly, R * 0.34, R * 0.4, R * 0.1);
            SetColor(cr, l.trim);
            cairo_fill(cr);
        } else {
            // Enlarges the eyeball, pupil and highlight together, and pushes the brow up to make
            // room.
            const double big = (l.extras & kBeak) ? 1.45 : 1.0;
            cairo_new_path(cr);
            cairo_save(cr);
            cairo_translate(cr, x, y);
            // The stretch applies while the path is built and is undone before the outline is
            // drawn; otherwise the line would be thicker in one direction.
            cairo_scale(cr, 1, 1.25);
            cairo_arc(cr, 0, 0, R * 0.18 * big, 0, 2 * kPi);
            cairo_restore(cr);
            FillAndOutline(cr, Hex(0xffffff), 4);
            Circle(cr, x + lx * 1.2, y + ly * 1.2 + R * 0.02, R * 0.1 * big);
            SetColor(cr, (l.extras & kGlowEyes) ? Hex(0xff3040) : Hex(0x24183a));
            cairo_fill(cr);
            Circle(cr, x + lx * 1.2 - R * 0.04, y + ly * 1.2 - R * 0.03, R * 0.035 * big);
            SetColor(cr, Hex(0xffffff));
            cairo_fill(cr);
            // Brows: raised when singing up, knitted when missing.
            cairo_new_path(cr);
            // A negative lookY, as in the up poses, raises the brow by a further 0.06 R.
            double by = y - R * 0.3 * big - (p.lookY < 0 ? R * 0.06 : 0);
            cairo_move_to(cr, x - R * 0.16, by + (s > 0 ? 0 : R * 0.03) * (p.miss ? -1 : 1));
            cairo_line_to(cr, x + R * 0.16, by + (s > 0 ? R * 0.03 : 0) * (p.miss ? -1 : 1));
            cairo_set_line_width(cr, R * 0.08);
            SetColor(cr, (l.extras & kBeak) ? Darker(l.skin, 0.4) : Darker(l.hair, 0.2));
            cairo_stroke(cr);
        }
    }
    if (l.extras & kBlush) {
        for (int s : {-1, 1}) {
            Circle(cr, s * R * 0.55, R * 0.28, R * 0.13);
            // Partly transparent, so the skin's shading still shows through the cheeks.
            SetColor(cr, Hex(0xff6a8a, 0.45));
            cairo_fill(cr);
        }
    }
    if (l.extras & kFreckles) {
        for (int s : {-1, 1})
            for (int i = 0; i < 3; ++i) {
                // The middle freckle of each three sits a little lower, which breaks up the
                // straight row.
                Circle(cr, s * (R * 0.45 + i * R * 0.1), R * 0.22 + (i % 2) * R * 0.06, R * 0.03);
                SetColor(cr, Darker(l.skin, 0.35));
                cairo_fill(cr);
            }
    }
    // Drawn before the mouth, so that the mouth lies on top of the beard.
    if (l.extras & kBeard) {
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 0.95, R * 0.05);
        cairo_curve_to(cr, -R * 0.9, R * 1.2, R * 0.9, R * 1.2, R * 0.95, R * 0.05);
        cairo_curve_to(cr, R * 0.5, R * 0.35, -R * 0.5, R * 0.35, -R * 0.95, R * 0.05);
        cairo_close_path(cr);
        Shade(cr, 0, R * 0.5, R * 0.9, l.hair);
        FillAndOutline(cr, 5);
    }
    // The mouth.
    const double my = R * 0.45;
    const Rgb mouthLine = (l.extras & kScreenFace) ? l.trim : kInk;
    // One mouth is chosen in order of priority: beak, then stitches, then none under a bandana,
    // and otherwise the normal mouth for the pose.
    if (l.extras & kBeak) {
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 0.18, R * 0.15);
        cairo_line_to(cr, R * 0.18, R * 0.15);
        // Singing and grinning lower the tip of the beak from 0.45 R to 0.6 R.
        cairo_line_to(cr, 0, R * (p.mouth == Mouth::Sing || p.mouth == Mouth::Grin ? 0.6 : 0.45));
        cairo_close_path(cr);
        FillAndOutline(cr, l.shoes, 4);
    } else if (l.extras & kStitches) {
        cairo_new_path(cr);
        double open = p.mouth == Mouth::Sing || p.mouth == Mouth::Grin ? R * 0.1 : 0;
        double curve = p.mouth == Mouth::Frown ? -R * 0.15 : R * 0.12;
        cairo_move_to(cr, -R * 0.45, my);
        cairo_curve_to(cr, -R * 0.2, my + curve + open, R * 0.2, my + curve + open, R * 0.45, my);
        cairo_set_line_width(cr, 4);
        SetColor(cr, kInk);
        cairo_stroke(cr);
        for (int i = -2; i <= 2; ++i) {
            // A cubic curve whose two control points share one height reaches three quarters of
            // that height in the middle, hence 0.75. The last term lifts the outer stitches to
            // follow the curve.
            double x = i * R * 0.18, y = my + curve * 0.75 + open * 0.7 - std::abs(i) * R * 0.03;
            cairo_move_to(cr, x, y - R * 0.1);
            cairo_line_to(cr, x, y + R * 0.1);
        }
        // Width and ink colour still hold from the mouth line, so the stitches match it.
        cairo_stroke(cr);
    } else if (!(l.extras & kBandana)) {
        cairo_new_path(cr);
        switch (p.mouth) {
        case Mouth::Smile:
            // The lower part of a circle, with 0.35 radians cut from each end, curves like a
            // smile; the frown below uses the upper part of another circle.
            cairo_arc(cr, 0, my - R * 0.12, R * 0.22, 0.35, kPi - 0.35);
            cairo_set_line_width(cr, R * 0.08);
            SetColor(cr, mouthLine);
            cairo_stroke(cr);
            break;
        case Mouth::Frown:
            cairo_arc(cr, 0, my + R * 0.15, R * 0.2, kPi + 0.45, 2 * kPi - 0.45);
            cairo_set_line_width(cr, R * 0.08);
            SetColor(cr, mouthLine);
            cairo_stroke(cr);
            break;
        case Mouth::Sing:
        case Mouth::Grin: {
            cairo_save(cr);
            cairo_translate(cr, 0, my);
            // The same local frame serves both shapes: singing narrows a full circle into a tall
            // oval, while the grin widens and flattens the lower half of one.
            if (p.mouth == Mouth::Sing) cairo_scale(cr, 0.8, 1.0);
            else cairo_scale(cr, 1.2, 0.8);
            cairo_new_path(cr);
            if (p.mouth == Mouth::Grin) cairo_arc(cr, 0, -R * 0.05, R * 0.24, 0, kPi);
            else cairo_arc(cr, 0, 0, R * 0.2, 0, 2 * kPi);
            cairo_close_path(cr);
            cairo_restore(cr);
            // The clip below uses up the path, so a copy is kept for the outline. It is taken
            // after the restore so that its coordinates fit the matrix in force when it is
            // appended again.
            cairo_path_t* mouth = cairo_copy_path(cr);
            SetColor(cr, (l.extras & kScreenFace) ? l.trim : Hex(0x7a1a2a));
            cairo_fill_preserve(cr);
            cairo_save(cr);
            cairo_clip(cr);
            if (!(l.extras & kScreenFace)) {
                // The tongue is a plain disc that reaches past the lips; the clip cuts it to the
                // mouth's shape.
                Circle(cr, 0, my + R * 0.2, R * 0.14);
                SetColor(cr, Hex(0xff6a7a));
                cairo_fill(cr);
            }
            // The clip has to go before the outline is stroked, or the outer half of the line
            // would be cut away.
            cairo_restore(cr);
            cairo_append_path(cr, mouth);
            cairo_set_line_width(cr, 4);
            SetColor(cr, mouthLine);
            cairo_stroke(cr);
            cairo_path_destroy(mouth);
            break;
        }
        }
    }
    // Covers the lower face from just below the eyes, so it comes after the beard and the mouth.
    if (l.extras & kBandana) {
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 0.98, R * 0.05);
        cairo_line_to(cr, R * 0.98, R * 0.05);
        cairo_curve_to(cr, R * 0.9, R * 0.7, R * 0.4, R * 1.05, 0, R * 1.1);
        cairo_curve_to(cr, -R * 0.4, R * 1.05, -R * 0.9, R * 0.7, -R * 0.98, R * 0.05);
        cairo_close_path(cr);
        Shade(cr, 0, R * 0.4, R, l.accent);
        FillAndOutline(cr, 5);
        for (int i = 0; i < 3; ++i) {
            // Three dots in a shallow V: the middle one is 0.15 R lower than its neighbours.
            Circle(cr, -R * 0.4 + i * R * 0.4, R * 0.45 + (i % 2) * R * 0.15, R * 0.06);
            SetColor(cr, Hex(0xffffff, 0.8));
            cairo_fill(cr);
        }
        // Singing moves the cloth.
        if (p.mouth == Mouth::Sing || p.mouth == Mouth::Grin) {
            cairo_new_path(cr);
            cairo_arc(cr, 0, R * 0.55, R * 0.18, 0.2, kPi - 0.2);
            cairo_set_line_width(cr, 3);
            SetColor(cr, kInk);
            cairo_stroke(cr);
        }
    }
}

void HairFront(cairo_t* cr, const Look& l, double R) {
    const Rgb c = l.hair;
    // Shades and outlines the current path; cy and r place the light on the hair rather than on
    // the head's centre. Each style has to build a complete path before calling it.
    auto fill = [&](double cy, double r) {
        Shade(cr, 0, cy, r, c);
        FillAndOutline(cr, 6);
    };
    switch (l.hairStyle) {
    case Hair::None:
        break;
    case Hair::Spiky:
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 1.02, -R * 0.05);
        // Seven points sweep over the crown from left to right. Even ones are tips at 1.55 R and
        // odd ones are valleys at 1.05 R, so the row begins and ends with a tip.
        for (int i = 0; i <= 6; ++i) {
            double a = kPi + i * kPi / 6;
            double rr = i % 2 ? R * 1.05 : R * 1.55;
            cairo_line_to(cr, std::cos(a) * rr, std::sin(a) * rr - R * 0.05);
        }
        cairo_line_to(cr, R * 1.02, -R * 0.05);
        // Returns along the forehead, arched upwards, so that the eyes stay uncovered.
        cairo_curve_to(cr, R * 0.6, -R * 0.6, -R * 0.6, -R * 0.6, -R * 1.02, -R * 0.05);
        cairo_close_path(cr);
        fill(-R * 0.6, R * 1.2);
        break;
    case Hair::Bun:
    case Hair::TwinBuns:
    case Hair::Long:
    case Hair::Bob:
        cairo_new_path(cr);
        // These four styles share the cap over the skull and differ at the front; the buns and the
        // long hair behind were already drawn by HeadBack.
        cairo_arc(cr, 0, -R * 0.05, R * 1.06, kPi - 0.05, 2 * kPi + 0.05);
        // The bob continues down both cheeks to 0.45 R and arches over the face in between, while
        // the others return along a fringe.
        if (l.hairStyle == Hair::Bob) {
            cairo_line_to(cr, R * 1.1, R * 0.45);
            cairo_line_to(cr, R * 0.8, R * 0.45);
            cairo_curve_to(cr, R * 0.8, -R * 0.2, R * 0.3, -R * 0.45, 0, -R * 0.45);
            cairo_curve_to(cr, -R * 0.3, -R * 0.45, -R * 0.8, -R * 0.2, -R * 0.8, R * 0.45);
            cairo_line_to(cr, -R * 1.1, R * 0.45);
        } else {
            // A side-swept fringe.
            cairo_curve_to(cr, R * 0.7, -R * 0.35, R * 0.1, -R * 0.55, -R * 0.2, -R * 0.35);
            cairo_curve_to(cr, -R * 0.5, -R * 0.2, -R * 0.8, -R * 0.1, -R * 1.06, R * 0.1);
        }
        cairo_close_path(cr);
        fill(-R * 0.5, R * 1.2);
        break;
    case Hair::Mohawk:
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 0.22, -R * 0.9);
        for (int i = 0; i < 5; ++i) {
            double x = -R * 0.22 + i * R * 0.11;
            // The middle tip is the highest at -1.75 R and the outermost reach only -1.51 R. The
            // tips are spaced wider than their roots, from -0.32 R to 0.52 R, so the crest fans
            // out towards the right.
            cairo_line_to(cr, x - R * 0.1 + i * R * 0.1, -R * 1.75 + std::abs(i - 2) * R * 0.12);
            cairo_line_to(cr, x + R * 0.05, -R * 0.95);
        }
        cairo_line_to(cr, R * 0.25, -R * 0.9);
        cairo_close_path(cr);
        fill(-R * 1.3, R * 0.6);
        // Shaved sides.
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, R * 0.96, kPi + 0.35, 2 * kPi - 0.35);
        cairo_set_line_width(cr, R * 0.12);
        SetColor(cr, WithAlpha(Darker(l.skin, 0.35), 0.5));
        cairo_stroke(cr);
        break;
    case Hair::Curly:
        cairo_new_path(cr);
        for (int i = 0; i < 9; ++i) {
            // Nine curls span slightly more than the upper half circle, from 0.25 radians below
            // the left side to 0.25 below the right.
            double a = kPi - 0.25 + i * (kPi + 0.5) / 8;
            Circle(cr, std::cos(a) * R * 1.0, std::sin(a) * R * 1.0 - R * 0.15, R * 0.36);
        }
        Circle(cr, 0, -R * 0.75, R * 0.6);
        // With the winding rule, overlapping circles drawn in the same direction fill as one mass
        // instead of leaving holes. The outline still follows every circle and so marks the
        // separate curls.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        fill(-R * 0.6, R * 1.3);
        break;
    case Hair::Straw:
        for (int i = 0; i < 9; ++i) {
            double a = kPi * 0.85 - i * kPi * 0.7 / 8 + kPi;
            double x = std::cos(a) * R, y = std::sin(a) * R * 0.35 + R * 0.05;
            cairo_move_to(cr, x * 0.85, y - R * 0.5);
            // The remainder by 3 varies the length of neighbouring straws in a repeating pattern.
            cairo_line_to(cr, x * 1.2, y + R * 0.25 + (i % 3) * R * 0.08);
        }
        for (int pass = 0; pass < 2; ++pass) {
            // Stroking clears the path, so the first pass copies it and puts it back for the
            // second. All the ink goes down before any colour, which keeps crossing straws from
            // being cut by dark lines.
            cairo_path_t* straws = cairo_copy_path(cr);
            cairo_set_line_width(cr, pass ? 7 : 14);
            SetColor(cr, pass ? c : kInk);
            cairo_stroke(cr);
            if (!pass) cairo_append_path(cr, straws);
            cairo_path_destroy(straws);
        }
        break;
    case Hair::Flame:
        cairo_new_path(cr);
        for (int i = 0; i < 12; ++i) {
            double a = kPi + 0.05 + i * (kPi - 0.1) / 11;
            // Tongues of 1.75 R alternate with gaps at 1.1 R; the gradient below runs from pale
            // yellow at the tips to the hair colour at the roots.
            double rr = (i % 2) ? R * 1.1 : R * 1.75;
            cairo_line_to(cr, std::cos(a) * rr, std::sin(a) * rr);
        }
        cairo_curve_to(cr, R * 0.5, -R * 0.5, -R * 0.5, -R * 0.5, -R * 1.05, 0);
        cairo_close_path(cr);
        SetVertical(cr, -R * 1.8, -R * 0.2, Hex(0xfff080), c);
        FillAndOutline(cr, 6);
        break;
    }
}

void HeadTop(cairo_t* cr, const Look& l, double R) {
    // Everything worn over the face and hair, from the inside outwards: eyewear, clips, hat,
    // headphones, antenna and finally the helmet glass.
    if (l.extras & kGlasses) {
        for (int s : {-1, 1}) {
            Circle(cr, s * R * 0.38, -R * 0.02, R * ((l.extras & kBeak) ? 0.34 : 0.25));
            cairo_set_line_width(cr, 5);
            SetColor(cr, (l.extras & kBeak) ? Hex(0xf0dcb0) : Hex(0x3a2a2a));
            cairo_stroke(cr);
        }
        // The bridge spans the gap between ordinary lenses, whose inner edges lie at 0.38 R - 0.25
        // R = 0.13 R. It reuses the width and colour of the last lens.
        cairo_move_to(cr, -R * 0.13, -R * 0.05);
        cairo_line_to(cr, R * 0.13, -R * 0.05);
        cairo_stroke(cr);
    }
    if (l.extras & (kShades | kGoggles)) {
        // Both kinds of eyewear share this block, and goggles win if a Look sets both flags.
        const bool goggles = l.extras & kGoggles;
        if (goggles) {
            cairo_new_path(cr);
            // The strap goes first, so that the lenses cover its middle.
            cairo_move_to(cr, -R, -R * 0.02);
            cairo_line_to(cr, R, -R * 0.02);
            cairo_set_line_width(cr, R * 0.16);
            SetColor(cr, Hex(0x3a2a1a));
            cairo_stroke(cr);
        }
        for (int s : {-1, 1}) {
            cairo_new_path(cr);
            if (goggles) Circle(cr, s * R * 0.38, -R * 0.02, R * 0.27);
            else RoundedRect(cr, s * R * 0.38 - R * 0.3, -R * 0.2, R * 0.6, R * 0.36, R * 0.12);
            SetVertical(cr, -R * 0.25, R * 0.2, goggles ? Hex(0x9ae0ff) : Hex(0x3a3a5a), goggles ? Hex(0x3a7aaa) : Hex(0x0a0a14));
            FillAndOutline(cr, 5, goggles ? Hex(0x8a6a3a) : kInk);
            cairo_new_path(cr);
            cairo_move_to(cr, s * R * 0.38 - R * 0.16, -R * 0.1);
            cairo_line_to(cr, s * R * 0.38 - R * 0.02, -R * 0.1);
            cairo_set_line_width(cr, 4);
            SetColor(cr, Hex(0xffffff, 0.7));
            cairo_stroke(cr);
        }
        if (!goggles) {
            cairo_move_to(cr, -R * 0.1, -R * 0.1);
            cairo_line_to(cr, R * 0.1, -R * 0.1);
            cairo_set_line_width(cr, 5);
            SetColor(cr, kInk);
            cairo_stroke(cr);
        }
    }
    if (l.extras & kHeartClips) {
        for (int s : {-1, 1}) {
            // The clips lie over the hair but are drawn before the hat.
            Heart(cr, s * R * 0.75, -R * 0.65, R * 0.2);
            FillAndOutline(cr, Hex(0xff2a6a), 4);
        }
    }
    switch (l.hat) {
    case Hat::None:
    case Hat::Hood:
        break;
    case Hat::Cap:
    case Hat::CapBack: {
        cairo_new_path(cr);
        cairo_arc(cr, 0, -R * 0.3, R * 0.98, kPi + 0.15, 2 * kPi - 0.15);
        // Closing the arc draws a straight lower edge across the forehead.
        cairo_close_path(cr);
        Shade(cr, 0, -R * 0.8, R, l.hatColor);
        FillAndOutline(cr, 6);
        // Turning the cap round only mirrors the peak; the dome and the button are the same for
        // both.
        const double dir = l.hat == Hat::Cap ? 1 : -1;
        cairo_new_path(cr);
        cairo_move_to(cr, dir * R * 0.2, -R * 0.55);
        cairo_curve_to(cr, dir * R * 1.0, -R * 0.62, dir * R * 1.5, -R * 0.5, dir * R * 1.55, -R * 0.38);
        cairo_line_to(cr, dir * R * 0.3, -R * 0.4);
        cairo_close_path(cr);
        FillAndOutline(cr, Darker(l.hatColor, 0.2), 5);
        Circle(cr, 0, -R * 1.26, R * 0.1);
        FillAndOutline(cr, Lighter(l.hatColor, 0.4), 4);
        break;
    }
    case Hat::Captain:
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 1.05, -R * 0.55);
        cairo_curve_to(cr, -R * 1.3, -R * 1.2, R * 1.3, -R * 1.2, R * 1.05, -R * 0.55);
        cairo_close_path(cr);
        Shade(cr, 0, -R * 0.9, R, l.hatColor);
        FillAndOutline(cr, 6);
        RoundedRect(cr, -R * 0.95, -R * 0.7, R * 1.9, R * 0.25, R * 0.1);
        FillAndOutline(cr, Hex(0x1a1a2a), 5);
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 0.8, -R * 0.45);
        cairo_curve_to(cr, -R * 0.3, -R * 0.2, R * 0.3, -R * 0.2, R * 0.8, -R * 0.45);
        cairo_close_path(cr);
        FillAndOutline(cr, Hex(0x101018), 4);
        // An anchor badge.
        cairo_new_path(cr);
        cairo_move_to(cr, 0, -R * 1.0);
        cairo_line_to(cr, 0, -R * 0.75);
        cairo_move_to(cr, -R * 0.12, -R * 0.9);
        cairo_line_to(cr, R * 0.12, -R * 0.9);
        cairo_set_line_width(cr, 5);
        SetColor(cr, l.trim);
        cairo_stroke(cr);
        break;
    case Hat::StrawHat:
    case Hat::WideBrim: {
        const bool wide = l.hat == Hat::WideBrim;
        cairo_save(cr);
        cairo_translate(cr, 0, -R * 0.6);
        // Flattens a circle into the brim's ellipse, with a half height of about 0.46 R for the
        // straw hat. The matrix is restored before the outline so that the ink keeps an even
        // width.
        cairo_scale(cr, 1, 0.28);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, R * (wide ? 1.9 : 1.65), 0, 2 * kPi);
        cairo_restore(cr);
        Shade(cr, 0, -R * 0.6, R * 1.8, l.hatColor);
        FillAndOutline(cr, 6);
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 0.75, -R * 0.6);
        // The crown of the hat is drawn after the brim and hides its middle, while the band then
        // covers the seam between them.
        cairo_curve_to(cr, -R * 0.8, -R * (wide ? 1.6 : 1.35), R * 0.8, -R * (wide ? 1.6 : 1.35), R * 0.75, -R * 0.6);
        cairo_close_path(cr);
        Shade(cr, 0, -R * 1.0, R, l.hatColor);
        FillAndOutline(cr, 6);
        RoundedRect(cr, -R * 0.76, -R * 0.8, R * 1.52, R * 0.18, R * 0.05);
        FillAndOutline(cr, wide ? l.trim : Hex(0xc8403a), 4);
        if (!wide) {   // a patch
            RoundedRect(cr, R * 0.15, -R * 1.2, R * 0.3, R * 0.25, 3);
            FillAndOutline(cr, Hex(0x7a9a4a), 3);
        }
        break;
    }
    case Hat::Helmet:
        break;   // drawn last, over the whole head
    case Hat::Crown:
        cairo_new_path(cr);
        cairo_move_to(cr, -R * 0.6, -R * 0.85);
        cairo_line_to(cr, -R * 0.7, -R * 1.55);
        cairo_line_to(cr, -R * 0.35, -R * 1.2);
        cairo_line_to(cr, 0, -R * 1.7);
        cairo_line_to(cr, R * 0.35, -R * 1.2);
        cairo_line_to(cr, R * 0.7, -R * 1.55);
        cairo_line_to(cr, R * 0.6, -R * 0.85);
        cairo_close_path(cr);
        SetVertical(cr, -R * 1.7, -R * 0.85, Hex(0xfff4a0), Hex(0xe09a10));
        FillAndOutline(cr, 6);
        Circle(cr, 0, -R * 1.05, R * 0.1);
        FillAndOutline(cr, Hex(0xff3040), 3);
        break;
    }
    if (l.extras & kHeadphones) {
        cairo_new_path(cr);
        cairo_arc(cr, 0, -R * 0.1, R * 1.12, kPi + 0.2, 2 * kPi - 0.2);
        // The wide ink stroke leaves a border of 0.07 R on either side of the narrower one.
        // Stroking clears the path, so the same arc has to be built twice.
        cairo_set_line_width(cr, R * 0.28);
        SetColor(cr, kInk);
        cairo_stroke(cr);
        cairo_arc(cr, 0, -R * 0.1, R * 1.12, kPi + 0.2, 2 * kPi - 0.2);
        cairo_set_line_width(cr, R * 0.14);
        SetColor(cr, Hex(0x3a3a4a));
        cairo_stroke(cr);
        for (int s : {-1, 1}) {
            // The ear cups follow the band and cover its lower ends.
            RoundedRect(cr, s * R * 1.0 - R * 0.2, -R * 0.3, R * 0.4, R * 0.6, R * 0.15);
            SetVertical(cr, -R * 0.3, R * 0.3, Lighter(l.trim, 0.3), Darker(l.trim, 0.2));
            FillAndOutline(cr, 5);
        }
    }
    if (l.extras & kAntenna) {
        cairo_new_path(cr);
        cairo_move_to(cr, 0, -R * 0.95);
        cairo_line_to(cr, R * 0.15, -R * 1.55);
        cairo_set_line_width(cr, 12);
        SetColor(cr, kInk);
        cairo_stroke(cr);
        // The rod is built a second time for the thinner metal stroke, since the ink stroke used
        // up the first path.
        cairo_move_to(cr, 0, -R * 0.95);
        cairo_line_to(cr, R * 0.15, -R * 1.55);
        cairo_set_line_width(cr, 5);
        SetColor(cr, Hex(0x9aa4b4));
        cairo_stroke(cr);
        Circle(cr, R * 0.15, -R * 1.6, R * 0.16);
        SetRadial(cr, R * 0.1, -R * 1.65, R * 0.2, Hex(0xffffff), l.trim);
        FillAndOutline(cr, 4);
        for (int s : {-1, 1}) {   // ear bolts
            RoundedRect(cr, s * R * 1.05 - R * 0.12, -R * 0.25, R * 0.24, R * 0.5, R * 0.08);
            FillAndOutline(cr, Hex(0x8a94a4), 4);
        }
    }
    // The glass is partly transparent and has to come last, so that it tints the head, hair and
    // other headgear inside it.
    if (l.hat == Hat::Helmet) {
        Circle(cr, 0, -R * 0.05, R * 1.32);
        SetRadial(cr, -R * 0.4, -R * 0.5, R * 1.4, Hex(0xffffff, 0.35), Hex(0xaad8ff, 0.18));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 6);
        SetColor(cr, kInk);
        cairo_stroke(cr);
        cairo_new_path(cr);
        // A short arc just inside the glass at the upper left, on the same side as the light on
        // the other parts.
        cairo_arc(cr, 0, -R * 0.05, R * 1.12, kPi + 0.5, kPi + 1.2);
        cairo_set_line_width(cr, 7);
        SetColor(cr, Hex(0xffffff, 0.8));
        cairo_stroke(cr);
        // The collar closes the lower opening and overlaps the edge of the glass.
        RoundedRect(cr, -R * 1.1, R * 1.0, R * 2.2, R * 0.3, R * 0.12);
        FillAndOutline(cr, l.trim, 5);
    }
}

void DrawHead(cairo_t* cr, const Look& l, const Pose& p, double R) {
    // The caller must have moved the origin to the centre of the head. The layers go from back to
    // front: hair and hood behind, skull, ears, face, front hair, then headwear.
    HeadBack(cr, l, R);
    HeadShape(cr, l, R);
    Shade(cr, 0, 0, R, l.skin);
    FillAndOutline(cr, 6);
    if (l.body != Body::Robot && !(l.extras & kBeak)) {   // ears
        for (int s : {-1, 1}) {
            // The test does not depend on the side, so leaving the loop on the first turn drops
            // both ears.
            if (l.hat == Hat::Hood || (l.extras & (kFins | kHeadphones))) break;
            Circle(cr, s * R * 0.98, R * 0.1, R * 0.16);
            Shade(cr, s * R * 0.98, R * 0.1, R * 0.16, l.skin);
            FillAndOutline(cr, 4);
        }
    }
    if (l.extras & kBeak) {   // a feathered face disc
        cairo_new_path(cr);
        cairo_save(cr);
        // Squeezes both circles to 0.85 of their height; at 0.38 R from the middle with a radius
        // of 0.45 R they overlap into a single mask around the eyes.
        cairo_scale(cr, 1.0, 0.85);
        cairo_arc(cr, -R * 0.38, 0, R * 0.45, 0, 2 * kPi);
        cairo_new_sub_path(cr);
        cairo_arc(cr, R * 0.38, 0, R * 0.45, 0, 2 * kPi);
        cairo_restore(cr);
        SetColor(cr, l.trim);
        cairo_fill(cr);
    }
    Face(cr, l, p, R);
    HairFront(cr, l, R);
    HeadTop(cr, l, R);
    // Comes after the face and hair, so the rim lies over the forehead, in an ink stroke and a
    // narrower coloured one.
    if (l.hat == Hat::Hood) {   // the hood's rim over the forehead
        cairo_new_path(cr);
        cairo_arc(cr, 0, R * 0.05, R * 1.1, kPi + 0.35, 2 * kPi - 0.35);
        cairo_set_line_width(cr, R * 0.22);
        SetColor(cr, kInk);
        cairo_stroke(cr);
        cairo_arc(cr, 0, R * 0.05, R * 1.1, kPi + 0.35, 2 * kPi - 0.35);
        cairo_set_line_width(cr, R * 0.12);
        SetColor(cr, Lighter(l.hatColor, 0.15));
        cairo_stroke(cr);
    }
}

// ---- the body -------------------------------------------------------------------------------

void Microphone(cairo_t* cr, V hand, double angle) {
    V end = Along(hand, angle, 34);
    // The handle starts 14 pixels behind the hand and ends in the ball 34 in front of it, so it
    // appears to pass through the fist.
    Limb(cr, {Along(hand, angle, -14), end}, 12, Hex(0x2a2a3a));
    Circle(cr, end.x, end.y, 15);
    SetRadial(cr, end.x - 5, end.y - 5, 18, Hex(0xffffff), Hex(0x8a94a8));
    FillAndOutline(cr, 5);
    cairo_new_path(cr);
    for (int i = -1; i <= 1; ++i) {
        cairo_move_to(cr, end.x - 12, end.y + i * 6);
        cairo_line_to(cr, end.x + 12, end.y + i * 6);
    }
    cairo_save(cr);
    // Keeps the mesh within 13 pixels of the centre, inside the ball's radius of 15, although its
    // lines are drawn longer.
    Circle(cr, end.x, end.y, 13);
    cairo_clip(cr);
    cairo_new_path(cr);
    for (int i = -1; i <= 1; ++i) {
        cairo_move_to(cr, end.x - 14, end.y + i * 6);
        cairo_line_to(cr, end.x + 14, end.y + i * 6);
        cairo_move_to(cr, end.x + i * 6, end.y - 14);
        cairo_line_to(cr, end.x + i * 6, end.y + 14);
    }
    cairo_set_line_width(cr, 1.6);
    SetColor(cr, Hex(0x5a6478, 0.8));
    cairo_stroke(cr);
    // Lifts the clip; otherwise the hand drawn next would be cut off by it.
    cairo_restore(cr);
}

// The origin is the point on the floor between the feet, so the body extends into negative y.
// Parts are painted from back to front: shadow, cape, legs, torso, head and arms. The caller's
// matrix is respected, which is how DrawShowcase scales a figure.
void DrawFigure(Canvas& canvas, const Look& l, const Pose& p, double originX, double originY) {
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    // Only a positive bounce is applied here, before the shadow; a negative one waits until the
    // shadow has been painted.
    cairo_translate(cr, originX, originY + p.bounce * (p.bounce > 0 ? 1 : 0));
    const double hs = l.hs, ws = l.ws;
    const double lift = p.bounce < 0 ? p.bounce : 0;   // a jump lifts everything but the shadow
    // The floor shadow.
    cairo_save(cr);
    // A circle flattened to 0.22 of its height. Cairo keeps a finished path where it is when the
    // matrix is restored, so the fill still paints the ellipse.
    cairo_scale(cr, 1, 0.22);
    Circle(cr, 0, 0, 80 * ws);
    cairo_restore(cr);
    SetColor(cr, Hex(0x000000, 0.28));
    cairo_fill(cr);
    cairo_translate(cr, 0, lift);

    // A crouch lowers the hip by up to 28 percent: with hs = 1 and crouch 0.45 it moves from -150
    // to about -131. The shoulders keep their distance from the hip, so the whole upper body comes
    // down with it.
    const double hipY = -150 * hs * (1 - 0.28 * p.crouch);
    const double shoulderY = hipY - 100 * hs;
    // The hips take only a fifth of the lean and the shoulders all of it, so a lean of -20 moves
    // them by -4 and -20 and the body slants instead of sliding.
    const V hipL{-20 * ws + p.lean * 0.2, hipY}, hipR{20 * ws + p.lean * 0.2, hipY};
    const V footL{-36 * ws, -6}, footR{36 * ws, -6};
    // The knee lies halfway between hip and foot and is pushed outwards by 12 pixels plus 34 times
    // the crouch, which makes 30.7 at 0.55.
    const V kneeL{(hipL.x + footL.x) / 2 - 12 - p.crouch * 34, (hipL.y + footL.y) / 2};
    const V kneeR{(hipR.x + footR.x) / 2 + 12 + p.crouch * 34, (hipR.y + footR.y) / 2};
    const V shoulderC{p.lean, shoulderY};
    const double sw = 50 * ws;
    // Arms are attached 6 pixels inside the torso's edge and 12 below its top, so their round ends
    // overlap the body without a gap.
    const V shoulderL{shoulderC.x - sw + 6, shoulderY + 12}, shoulderR{shoulderC.x + sw - 6, shoulderY + 12};

    // The cape hangs behind the figure and so has to precede the legs and the torso.
    if (l.extras & kCape) {
        cairo_new_path(cr);
        cairo_move_to(cr, shoulderL.x - 6, shoulderY);
        cairo_curve_to(cr, -120 * ws, hipY, -130 * ws, -40, -110 * ws, -20);
        cairo_line_to(cr, 110 * ws, -20);
        cairo_curve_to(cr, 130 * ws, -40, 120 * ws, hipY, shoulderR.x + 6, shoulderY);
        cairo_close_path(cr);
        SetVertical(cr, shoulderY, 0, Hex(0xc81a3a), Hex(0x5a0a1a));
        FillAndOutline(cr, 7);
    }

    // Legs and shoes.
    const bool robot = l.body == Body::Robot;
    Limb(cr, {hipL, kneeL, footL}, (robot ? 30 : 32) * ws, l.legs);
    Limb(cr, {hipR, kneeR, footR}, (robot ? 30 : 32) * ws, l.legs);
    for (int s : {-1, 1}) {
        V f = s < 0 ? footL : footR;
        cairo_new_path(cr);
        // Each shoe is moved 8 pixels outwards from its foot, so that the toes point away from the
        // middle.
        RoundedRect(cr, f.x - 24 + s * 8, f.y - 16, 48, 26, 12);
        SetVertical(cr, f.y - 16, f.y + 10, Lighter(l.shoes, 0.25), Darker(l.shoes, 0.2));
        FillAndOutline(cr, 6);
    }

    // Torso.
    cairo_new_path(cr);
    const double hw = 44 * ws;
    if (robot) {
        // The box reaches 18 pixels below the hip line and so covers the upper ends of the legs.
        RoundedRect(cr, shoulderC.x - sw - 4, shoulderY, (sw + 4) * 2, hipY - shoulderY + 18, 16);
    } else {
        cairo_move_to(cr, shoulderC.x - sw, shoulderY + 8);
        cairo_curve_to(cr, shoulderC.x - sw + 4, shoulderY - 6, shoulderC.x + sw - 4, shoulderY - 6, shoulderC.x + sw, shoulderY + 8);
        double bottom = hipY + 14;
        double flare = 0;
        // The hem is measured from the hip, so it drops with a crouch; flare widens it on both
        // sides, by 30 pixels for a dress and 12 for a coat.
        if (l.body == Body::Dress) bottom = hipY + 70 * hs, flare = 30;
        if (l.body == Body::Coat) bottom = hipY + 60 * hs, flare = 12;
        // Down the right side to the hem, across it, then up the left side as a mirror image.
        // Shoulders and hips have separate centres, which bends the torso when the figure leans.
        cairo_curve_to(cr, shoulderC.x + sw + 2, hipY - 40, hipR.x + hw - 18 + flare, bottom - 30, hipR.x + hw - 14 + flare, bottom);
        cairo_curve_to(cr, hipR.x + 10, bottom + 8, hipL.x - 10, bottom + 8, hipL.x - hw + 14 - flare, bottom);
        cairo_curve_to(cr, hipL.x - hw + 18 - flare, bottom - 30, shoulderC.x - sw - 2, hipY - 40, shoulderC.x - sw, shoulderY + 8);
        cairo_close_path(cr);
    }
    // FillAndOutline clears the path, and the outline is needed once more as a clip for the trim.
    cairo_path_t* torso = cairo_copy_path(cr);
    SetVertical(cr, shoulderY, hipY + 60, Lighter(l.top, 0.25), Darker(l.top, 0.25));
    FillAndOutline(cr, 7);
    // Trim: a belt, a zip or a chest panel, clipped to the torso.
    cairo_save(cr);
    cairo_append_path(cr, torso);
    cairo_clip(cr);
    if (robot) {
        RoundedRect(cr, shoulderC.x - 30, shoulderY + 22, 60, 44, 8);
        FillAndOutline(cr, Hex(0x1a2a3a), 4);
        for (int i = 0; i < 3; ++i) {
            Circle(cr, shoulderC.x - 16 + i * 16, shoulderY + 44, 6);
            SetColor(cr, i == 1 ? l.trim : Hex(0xff5a7a));
            cairo_fill(cr);
        }
    } else if (l.body == Body::Coat) {
        // Longer than any torso here on purpose; the clip trims the strip at the hem.
        cairo_rectangle(cr, shoulderC.x - 8, shoulderY, 16, 400);
        SetColor(cr, Darker(l.top, 0.3));
        cairo_fill(cr);
        for (int i = 0; i < 3; ++i) {
            Circle(cr, shoulderC.x + 16, shoulderY + 30 + i * 30, 5);
            SetColor(cr, l.trim);
            cairo_fill(cr);
        }
    } else {
        // The belt, too, is far wider than the body and cut to shape by the clip.
        cairo_rectangle(cr, -200, hipY - 6, 400, 16);
        SetColor(cr, l.trim);
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, shoulderC.x - 26, shoulderY - 2);
        cairo_curve_to(cr, shoulderC.x - 18, shoulderY + 22, shoulderC.x + 18, shoulderY + 22, shoulderC.x + 26, shoulderY - 2);
        cairo_set_line_width(cr, 8);
        // Stroked in the trim colour that is still set from the belt, which makes the neckline
        // match.
        cairo_stroke(cr);
    }
    if (l.extras & kApron) {
        RoundedRect(cr, hipL.x - 22, shoulderY + 28, hipR.x - hipL.x + 44, 200, 10);
        // A shirt whose trim has more than half blue gets an apron in that colour, and any other a
        // brown one. The picker's trim has blue 0xb8, about 0.72, so the apron is blue; the
        // smith's has 0x40, about 0.25, so it is brown.
        SetVertical(cr, shoulderY, hipY + 60, (l.body == Body::Shirt && l.trim.b > 0.5) ? Lighter(l.trim, 0.1) : Hex(0x8a5a30),
                    (l.body == Body::Shirt && l.trim.b > 0.5) ? Darker(l.trim, 0.2) : Hex(0x5a3418));
        FillAndOutline(cr, 5);
    }
    // The clip ends here, before the neck, head and arms, which reach outside the torso.
    cairo_restore(cr);
    cairo_path_destroy(torso);

    // The head, tilted on the neck.
    const double R = l.headR;
    const V neck{shoulderC.x, shoulderY + 2};
    // The neck starts slightly inside the torso and is drawn over it; the scarf and the head then
    // cover its ends.
    Limb(cr, {neck, {neck.x, neck.y - 14}}, 22, l.skin);
    if (l.extras & kScarf) {
        RoundedRect(cr, neck.x - 34, neck.y - 12, 68, 22, 11);
        SetVertical(cr, neck.y - 12, neck.y + 10, Lighter(l.accent, 0.3), Darker(l.accent, 0.15));
        FillAndOutline(cr, 5);
        cairo_new_path(cr);
        cairo_move_to(cr, neck.x + 14, neck.y + 6);
        // The loose end swings against the lean by half of it: a lean of 20 moves its two lower
        // corners 10 pixels to the left.
        cairo_line_to(cr, neck.x + 30 - p.lean * 0.5, neck.y + 44);
        cairo_line_to(cr, neck.x + 8 - p.lean * 0.5, neck.y + 48);
        cairo_close_path(cr);
        FillAndOutline(cr, l.accent, 5);
    }
    cairo_save(cr);
    cairo_translate(cr, neck.x, neck.y - 4);
    cairo_rotate(cr, p.tilt);
    // The steps run neck, rotation, then up by 0.92 R, so the head turns about the neck and not
    // about its own centre. With R = 50 the centre lies 46 pixels above the pivot.
    cairo_translate(cr, 0, -R * 0.92);
    DrawHead(cr, l, p, R);
    cairo_restore(cr);

    // Arms on top, the microphone in the screen-right hand.
    const double ua = 56 * hs, fa = 50 * hs, aw = (robot ? 24 : 22) * ws;
    auto arm = [&](V shoulder, Arm a, bool mic) {
        // The elbow comes from the shoulder and the hand from the elbow, each with its own
        // absolute angle.
        V elbow = Along(shoulder, a.upper, ua), hand = Along(elbow, a.fore, fa);
        const bool longSleeve = l.body == Body::Coat || robot;
        Limb(cr, {shoulder, elbow, hand}, aw, longSleeve ? l.top : l.skin);
        if (!longSleeve) {
            // A short sleeve covers 55 percent of the upper arm and is 6 pixels wider than the
            // bare arm beneath it, so it has to be drawn second.
            V sleeveEnd = Along(shoulder, a.upper, ua * 0.55);
            Limb(cr, {shoulder, sleeveEnd}, aw + 6, l.top);
        }
        // Drawn before the hand, so the fist closes over the handle. The microphone is turned 0.35
        // radians anticlockwise from the forearm's direction.
        if (mic) Microphone(cr, hand, a.fore - 0.35);
        Circle(cr, hand.x, hand.y, robot ? 15 : 14);
        Shade(cr, hand.x, hand.y, 14, robot ? Hex(0x8a94a4) : l.skin);
        FillAndOutline(cr, 5);
    };
    arm(shoulderL, p.left, false);
    arm(shoulderR, p.right, true);
    cairo_restore(cr);
}

// Decorations around a frame: floating notes while singing, sparkles on "confirm", sweat on a miss.
void Decorate(Canvas& canvas, const Pose& p, double cx, double top, double frame) {
    cairo_t* cr = canvas.cr();
    if (p.note >= 0) {
        const Rgb c = kLaneColor[p.note];
        const double offsets[4][2] = {{-150, 60}, {-130, 150}, {-40, -10}, {150, 70}};
        // The second frame moves the note 8 pixels right and 14 up. In a sheet cell, lane 0 starts
        // at (60, 100) and goes to (68, 86).
        double x = cx + offsets[p.note][0] + frame * 8, y = top + offsets[p.note][1] - frame * 14;
        // Glow ignores the current matrix, so x and y must already be canvas pixels. It is painted
        // first, and the sharp note goes on top.
        Glow(canvas, WithAlpha(c, 0.9), 10, [&](cairo_t* g) { TextPath(g, "\u266A", Face::Bold, 54, x, y); });
        cairo_new_path(cr);
        TextPath(cr, "\u266A", Face::Bold, 54, x, y);
        cairo_set_line_width(cr, 8);
        SetColor(cr, kInk);
        // The fill afterwards covers the inner half of this stroke, leaving 4 pixels of ink around
        // the note.
        cairo_stroke_preserve(cr);
        SetColor(cr, Lighter(c, 0.35));
        cairo_fill(cr);
    }
    if (p.sparkles) {
        const double pts[5][3] = {{-120, 40, 18}, {115, 20, 22}, {-95, 150, 12}, {120, 140, 14}, {0, -10, 12}};
        for (int i = 0; i < 5; ++i) {
            // In the second frame, odd sparkles grow to 1.3 and even ones shrink to 0.8 of their
            // size, so they twinkle in turn: 22 becomes 28.6 while 18 becomes 14.4.
            double s = pts[i][2] * (frame ? ((i % 2) ? 1.3 : 0.8) : 1);
            Star(cr, cx + pts[i][0], top + pts[i][1], s, 4, 0.35);
            FillAndOutline(cr, i % 2 ? Hex(0xfff080) : Hex(0xffffff), 3);
        }
    }
    if (p.miss) {
        // The drop slides down 10 pixels between the two frames.
        double x = cx + 70, y = top + 70 + frame * 10;
        cairo_new_path(cr);
        cairo_move_to(cr, x, y - 20);
        cairo_curve_to(cr, x + 14, y, x + 12, y + 14, x, y + 14);
        cairo_curve_to(cr, x - 12, y + 14, x - 14, y, x, y - 20);
        cairo_close_path(cr);
        FillAndOutline(cr, Hex(0x9ad8ff), 4);
    }
}

// With seven columns, the fourteen poses fill two rows, which makes a sheet of 2940 by 880 pixels.
constexpr int kFrameW = 420, kFrameH = 440, kColumns = 7;

// One frame of a figure sheet, as it is pasted into the sheet.
void DrawFrame(Canvas& cell, const Look& look, const PoseFrame& pose) {
    const Pose& p = pose.pose;
    // The last character of the name is the animation step, so miss_1 gives 1; a name ending in
    // anything but a digit would give a meaningless offset.
    const int frame = pose.name[std::char_traits<char>::length(pose.name) - 1] - '0';
    // The figure's origin is set 34 pixels above the lower edge, which leaves room for the shadow,
    // the shoes' outline and a downward bounce.
    DrawFigure(cell, look, p, kFrameW / 2.0, kFrameH - 34);
    if (p.miss) {   // a miss drains the colour towards a cold violet
        cairo_t* cr = cell.cr();
        // ATOP paints only where the cell already has ink, so the transparent background stays
        // clear. The operator is put back afterwards because the decorations need normal drawing.
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        SetColor(cr, Hex(0x5a4aa8, 0.42));
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    // Added after the tint, so the drop of sweat keeps its own colour.
    Decorate(cell, p, kFrameW / 2.0, 40, frame);
}

// Feet stand on the frame's bottom-centre pivot line.
SpriteRect FrameRect(const PoseFrame& pose, int x, int y) { return {pose.name, x, y, kFrameW, kFrameH, 0, -0.5}; }

std::string FrameSize() { return std::to_string(kFrameW) + "x" + std::to_string(kFrameH) + ", pivot at the feet"; }

void FigureSheet(Output& out, const std::string& key, const std::string& who, const Look& look) {
    const std::vector<PoseFrame> poses = Poses();
    // Rounds up to whole rows: 14 poses give 2, and a fifteenth would give 3.
    const int rows = static_cast<int>((poses.size() + kColumns - 1) / kColumns);
    Canvas sheet(kFrameW * kColumns, kFrameH * rows);
    std::vector<SpriteRect> sprites;
    for (size_t i = 0; i < poses.size(); ++i) {
        const int col = static_cast<int>(i % kColumns), row = static_cast<int>(i / kColumns);
        const int fx = col * kFrameW, fy = row * kFrameH;
        // A separate cell cuts off whatever reaches past its edges, so it cannot spill into a
        // neighbouring frame, and limits the miss tint to this one pose.
        Canvas cell(kFrameW, kFrameH);
        DrawFrame(cell, look, poses[i]);
        cairo_t* cr = sheet.cr();
        cairo_set_source_surface(cr, cell.surface(), fx, fy);
        cairo_paint(cr);
        // The rectangle uses the same position as the paste above; the two have to stay together
        // for the names to match the pictures.
        sprites.push_back(FrameRect(poses[i], fx, fy));
    }
    out.SaveSheet("Sprites/Characters/" + key + "/" + who, sheet, sprites, "Characters",
                  key + " " + who + " figure: idle, left, down, up, right, miss, confirm, two frames each (idle_0 .. confirm_1, " +
                      FrameSize() + ")");
}

// The sheet's "idle_0" frame on its own, for a screen that shows the figure standing still: it
// decodes in a fourteenth of the time of the whole sheet.
void IdleFrame(Output& out, const std::string& key, const std::string& who, const Look& look) {
    // Takes the first pose through the same DrawFrame as the sheet, so both show the same picture.
    const PoseFrame idle = Poses().front();
    Canvas cell(kFrameW, kFrameH);
    DrawFrame(cell, look, idle);
    out.SaveSheet("Sprites/Characters/" + key + "/" + who + "_idle", cell, {FrameRect(idle, 0, 0)}, "Characters",
                  key + " " + who + " figure standing still: the sheet's " + idle.name + " frame alone (" + FrameSize() + ")");
}

void Icon(Canvas& canvas, const Look& l, double cx, double cy, double size, Rgb ring) {
    cairo_t* cr = canvas.cr();
    // Leaves 6 pixels around the disc for its outline: a size of 150 gives a radius of 69.
    const double r = size / 2 - 6;
    Circle(cr, cx, cy, r);
    SetRadial(cr, cx, cy - r * 0.3, r * 1.2, Lighter(ring, 0.45), Darker(ring, 0.35));
    FillAndOutline(cr, 6);
    cairo_save(cr);
    // Horns, hats and long hair may be larger than the disc, so they are cut off 3 pixels inside
    // its edge.
    Circle(cr, cx, cy, r - 3);
    cairo_clip(cr);
    cairo_translate(cr, cx, cy + size * 0.08);
    // Brings every head to the same radius, 0.3 of the icon's size. At 150 that is 45 pixels, so
    // the owl's radius of 60 is scaled by 0.75 and one of 50 by 0.9.
    const double scale = size * 0.3 / l.headR;
    cairo_scale(cr, scale, scale);
    Pose face;
    face.mouth = Mouth::Grin;
    DrawHead(cr, l, face, l.headR);
    cairo_restore(cr);
    // The rim is stroked again without the clip, because the head may have covered its inner half.
    Circle(cr, cx, cy, r);
    cairo_set_line_width(cr, 6);
    SetColor(cr, kInk);
    cairo_stroke(cr);
    // A pale arc at the upper left. The path is empty after the stroke, so no line leads into it.
    cairo_arc(cr, cx, cy, r - 6, kPi + 0.5, kPi * 1.5);
    cairo_set_line_width(cr, 4);
    SetColor(cr, Hex(0xffffff, 0.5));
    cairo_stroke(cr);
}

}  // namespace

void DrawShowcase(Canvas& canvas, const std::string& key, const std::string& poseName, double x, double y, double scale) {
    const auto opponents = Opponents();
    auto it = opponents.find(key);
    // An unknown key is not an error here: it shows the hero with a yellow scarf. An unknown pose
    // name, by contrast, ends in the exception below.
    const Look look = it == opponents.end() ? Hero(Hex(0xffd040)) : it->second;
    for (const PoseFrame& f : Poses()) {
        if (f.name != poseName) continue;
        cairo_t* cr = canvas.cr();
        cairo_save(cr);
        // Moving before scaling keeps x and y in the caller's units, so the feet stay at that
        // point whatever the scale.
        cairo_translate(cr, x, y);
        cairo_scale(cr, scale, scale);
        // Only the body is drawn, without the notes, sparkles or miss tint that DrawFrame adds.
        DrawFigure(canvas, look, f.pose, 0, 0);
        cairo_restore(cr);
        return;
    }
    throw std::logic_error("no pose " + poseName);
}

void DrawCharacters(Output& out) {
    const auto opponents = Opponents();
    std::vector<std::string> keys;
    for (const auto& week : state::catalogue::kWeeks)
        for (int s = 0; s < week.songCount; ++s) {
            std::string key(week.songs[s].character);
            // Characters may appear in several songs, so repeats are skipped. The order of first
            // appearance is kept, and it sets the order of the icons later.
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
    for (const std::string& key : keys) {
        auto it = opponents.find(key);
        // A character added to the catalogue without a row in Opponents stops the run here instead
        // of leaving its pictures out.
        if (it == opponents.end()) throw std::logic_error("no look for character key " + key);
        FigureSheet(out, key, "opponent", it->second);
        // The hero is drawn again for every opponent, because the scarf takes that opponent's
        // accent colour.
        FigureSheet(out, key, "player", Hero(it->second.accent));
    }
    // The start screen's two figures (scenes/MenuScenes.cpp): the final song's pair.
    IdleFrame(out, "boss", "opponent", opponents.at("boss"));
    IdleFrame(out, "boss", "player", Hero(opponents.at("boss").accent));
    // The icon sheet: "<key>_icon" for every key, then the hero as "player_icon".
    constexpr int kIcon = 150, kCols = 5;
    // One more than the keys, for the hero's icon in the last place.
    const int count = static_cast<int>(keys.size()) + 1;
    // Rounds the number of rows up: 20 icons need 4 rows of five, and 21 need 5.
    Canvas grid(kIcon * kCols, kIcon * ((count + kCols - 1) / kCols));
    std::vector<SpriteRect> sprites;
    for (int i = 0; i < count; ++i) {
        const bool hero = i == static_cast<int>(keys.size());
        // The last index is past the end of keys, so the hero has to be chosen before keys is
        // read. The choice yields a temporary Look, which the reference keeps alive until the end
        // of this turn.
        const Look& look = hero ? Hero(Hex(0xffd040)) : opponents.at(keys[i]);
        const int x = (i % kCols) * kIcon, y = (i / kCols) * kIcon;
        Icon(grid, look, x + kIcon / 2.0, y + kIcon / 2.0, kIcon, hero ? Hex(0x2a5cff) : look.accent);
        sprites.push_back({(hero ? std::string("player") : keys[i]) + "_icon", x, y, kIcon, kIcon, 0, 0});
    }
    out.SaveSheet("iconGrid", grid, sprites, "Characters",
                  "icon sheet: \"<key>_icon\" for every character key and \"player_icon\", 150x150 each");
}

}  // namespace content::art
