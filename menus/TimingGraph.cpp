/*
 * Appends the whole picture to the draw list afresh on each draw, back to front, from `details`.
 * RangeMs sets one vertical scale for both the limit lines and DotPosition, so a press exactly on
 * a limit lands on its line. Positions are worked out around the graph's centre and go through the
 * object's world transform only when a command is made.
 */
#include "menus/TimingGraph.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

using namespace state;

namespace menus {

namespace {

constexpr engine::Color kBack{0.03f, 0.01f, 0.08f, 0.85f};
constexpr engine::Color kCentre{1, 1, 1, 0.5f};
constexpr engine::Color kLimit{0.86f, 0.82f, 1.0f, 0.28f};
constexpr engine::Color kGradeColours[4] = {
    {1.0f, 0.84f, 0.35f, 1}, {0.35f, 0.9f, 0.45f, 1}, {0.35f, 0.75f, 1.0f, 1}, {1.0f, 0.35f, 0.35f, 1}};
constexpr engine::Color kLabel{0.86f, 0.82f, 1.0f, 0.9f};
constexpr float kDot = 7;

void Quad(engine::DrawList& out, const engine::RenderState& state, engine::Vec2 at, engine::Vec2 size, engine::Color color) {
    engine::DrawCommand& c = out.commands.emplace_back();
    c.kind = engine::DrawCommand::Kind::Quad;
    c.size = size;
    c.transform = state.world;
    // Only the translation is replaced, so the quad keeps the object's own scale and rotation.
    const engine::Vec2 world = state.world.Apply(at);
    c.transform.tx = world.x;
    c.transform.ty = world.y;
    c.color = color;
    c.color.a *= state.alpha;
}

void Label(engine::DrawList& out, const engine::RenderState& state, engine::Vec2 at, std::string_view text) {
    engine::DrawCommand& c = out.commands.emplace_back();
    c.kind = engine::DrawCommand::Kind::Text;
    c.text = text;
    c.fontSize = 15;
    c.size = {TimingGraph::kLabelWidth, 18};
    c.align = engine::TextAlign::Right;
    c.transform = state.world;
    const engine::Vec2 world = state.world.Apply(at);
    c.transform.tx = world.x;
    c.transform.ty = world.y;
    c.color = kLabel;
    c.color.a *= state.alpha;
}

}  // namespace

std::string TimingGraph::LimitLabel(float limitMs) { return fmt::format("\u00b1{} ms", static_cast<int>(std::lround(limitMs))); }

float TimingGraph::RangeMs() const {
    // A little beyond the widest limit, so grade 3 presses show outside the lines.
    const float widest = std::max(details.gradeLimitsMs[2], 1.0f);
    // Takes the third limit as the widest: 100 ms gives a range of 125. The floor of 1 keeps the
    // divisions by this range off zero when no limits are set.
    return widest * 1.25f;
}

engine::Vec2 TimingGraph::DotPosition(const PressTiming& press) const {
    const float length = std::max(details.lengthMs, 1.0f);
    const float x = std::clamp(press.songTimeMs / length, 0.0f, 1.0f) * size.x - size.x / 2;
    // Early offsets are negative, hence the sign. At height 120 and range 125, 50 ms early gives
    // 0.4 * 56.5 = 22.6 up; half a dot is held back so that clamped dots stay inside.
    const float y = std::clamp(-press.offsetMs / RangeMs(), -1.0f, 1.0f) * (size.y / 2 - kDot / 2);
    return {x, y};
}

void TimingGraph::Draw(engine::DrawList& out, const engine::RenderState& state) {
    if (!enabled()) return;
    Quad(out, state, {}, size, kBack);
    for (std::size_t g = 0; g < details.gradeLimitsMs.size(); ++g) {
        const float limit = details.gradeLimitsMs[g];
        const float y = limit / RangeMs() * (size.y / 2 - kDot / 2);
        Quad(out, state, {0, y}, {size.x, 1.5f}, kLimit);
        Quad(out, state, {0, -y}, {size.x, 1.5f}, kLimit);
        // A zero limit puts both lines on the centre and gets no label.
        if (limit <= 0) continue;
        labels_[g] = LimitLabel(limit);
        // Above its early line: the three lines sit closer than a label is tall on the late side too.
        Label(out, state, {size.x / 2 - kLabelWidth / 2 - 2, y + 8}, labels_[g]);
    }
    Quad(out, state, {}, {size.x, 2}, kCentre);
    // The clamp keeps an unexpected grade within the four colours.
    for (const PressTiming& press : details.presses)
        Quad(out, state, DotPosition(press), {kDot, kDot}, kGradeColours[std::clamp(press.grade, 0, 3)]);
}

}  // namespace menus
