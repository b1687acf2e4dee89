#pragma once
// The tag syntax the step-chart formats (.sm and .ssc) share: "#NAME:value:value;", with
// "//" comments to the end of a line and "\" escaping the next character.
//
//   MsdTag      one tag: its name in upper case and its values, untrimmed
//   ParseMsd    every tag of a text, in order
//
// A tag whose ';' is missing ends where the next line starts with '#', or at the end of the
// text, as hand-edited files often need.
#include <string>
#include <string_view>
#include <vector>

namespace songs::import {

struct MsdTag {
    std::string name;
    std::vector<std::string> values;
    int line = 1;   // where the tag starts, for messages

    // The first value trimmed, or "" for a tag without one.
    std::string_view First() const;
};

std::vector<MsdTag> ParseMsd(std::string_view text);

}  // namespace songs::import
