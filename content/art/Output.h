#pragma once
// Where the pictures go: each one is written as a PNG under the resource folder, sheets also
// get "<path>.atlas.json", and every file is remembered (path, size, what it is) for the
// manifest table and the contact sheet.
#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/art/Canvas.h"

namespace content::art {

struct SpriteRect {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    double pivotX = 0, pivotY = 0;   // (0,0) centre, (-0.5,-0.5) bottom left
};

class Output {
public:
    explicit Output(std::filesystem::path root) : root_(std::move(root)) {}
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // `path` is the resource path without ".png" ("Sprites/Play/arrow_left").
    void Save(const std::string& path, const Canvas& canvas, const std::string& section, const std::string& what);
    void SaveSheet(const std::string& path, const Canvas& canvas, const std::vector<SpriteRect>& sprites,
                   const std::string& section, const std::string& what);

    // The markdown table of every file written so far.
    std::string ManifestTable() const;
    void WriteContactSheet(const std::filesystem::path& file) const;
    size_t count() const { return entries_.size(); }

private:
    struct Entry {
        std::string file;      // relative to the root, with extension
        int width = 0, height = 0;
        std::string section, what;
        cairo_surface_t* thumb = nullptr;
        bool sheet = false;
    };
    void Write(const std::string& file, cairo_surface_t* surface);

    std::filesystem::path root_;
    std::vector<Entry> entries_;
};

}  // namespace content::art
