#pragma once
// TimingGraph: a small picture of a play's timing. Each press is a dot, left to right by when
// in the song it came, up for early and down for late by its offset, coloured by its grade;
// the grade limits of the chart's speed are lines either side of the centre line, each labelled
// with its offset in milliseconds at the graph's right end.
#include <array>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Render.h"
#include "state/PlayDetails.h"

namespace menus {

class TimingGraph final : public engine::Behaviour, public engine::IRenderable {
public:
    engine::Vec2 size{620, 120};   // layout units, centred on the object
    int sortingOrder = 0;
    state::PlayDetails details;

    void Draw(engine::DrawList& out, const engine::RenderState& state) override;
    int SortingOrder() const override { return sortingOrder; }

    // Where a press is drawn, in the graph's own units (centre 0,0), clamped to its box.
    engine::Vec2 DotPosition(const state::PressTiming& press) const;
    // The label of a grade limit's lines: "+-41 ms".
    static std::string LimitLabel(float limitMs);
    static constexpr float kLabelWidth = 74;   // the labels' column at the right, inside the box

private:
    float RangeMs() const;
    std::array<std::string, 3> labels_;   // alive until the frame is drawn
};

}  // namespace menus
