/*
 * A single forward pass cuts the text into tags and has no failure result: text outside a tag is
 * passed over, and a tag cut short is still kept. The outer loop looks for '#'; the inner one
 * fills the name and then one value per ':' until ';'. From "#BPMS:0=120;" comes the tag BPMS with
 * the one value "0=120".
 */
#include "songs/import/Msd.h"

#include <cctype>

#include "songs/import/ImportedSong.h"

namespace songs::import {

std::string_view MsdTag::First() const { return values.empty() ? std::string_view{} : TrimSpace(values.front()); }

std::vector<MsdTag> ParseMsd(std::string_view text) {
    std::vector<MsdTag> tags;
    std::size_t i = 0;
    int line = 1;
    bool lineBlank = true;   // only white space so far on this line
    const auto skipComment = [&] {
        while (i < text.size() && text[i] != '\n') ++i;
    };
    while (i < text.size()) {
        // Outside a tag: everything up to the next '#' is ignored.
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') { skipComment(); continue; }
        if (c == '\n') ++line;
        if (c != '#') { ++i; continue; }
        ++i;
        MsdTag tag;
        tag.line = line;
        // Points at the string being filled: the name, then the newest value. Adding a value can
        // move the older ones, so it is set anew from each emplace_back.
        std::string* current = &tag.name;
        bool inName = true;
        lineBlank = false;
        while (i < text.size()) {
            const char d = text[i];
            // Stops at the newline without taking it, so the branch below still counts the line.
            if (d == '/' && i + 1 < text.size() && text[i + 1] == '/') { skipComment(); continue; }
            if (d == '\n') {
                ++line;
                lineBlank = true;
                current->push_back(d);
                ++i;
                continue;
            }
            // Left unconsumed for the outer loop, which opens the next tag with it. A '#' after
            // other text on its line is ordinary content.
            if (d == '#' && lineBlank) break;   // an unterminated tag: this '#' starts the next
            if (d != ' ' && d != '\t' && d != '\r') lineBlank = false;
            ++i;
            // The escaped character goes in as it is, so "\;" does not end the tag.
            if (d == '\\' && i < text.size()) {
                current->push_back(text[i++]);
                continue;
            }
            if (d == ';') break;
            if (d == ':') {
                if (inName) inName = false;
                current = &tag.values.emplace_back();
                continue;
            }
            current->push_back(d);
        }
        std::string name(TrimSpace(tag.name));
        for (char& n : name) n = static_cast<char>(std::toupper(static_cast<unsigned char>(n)));
        tag.name = std::move(name);
        tags.push_back(std::move(tag));
    }
    return tags;
}

}  // namespace songs::import
