/*
 * Writes canvases as PNG files below one root folder and keeps an entry with a thumbnail for each,
 * from which two reports are later built. Save checks, writes and records one picture; SaveSheet
 * runs Save first and then adds the atlas JSON. ManifestTable and WriteContactSheet only read the
 * entries, in saving order, and open a new heading when the section differs from the previous
 * entry's, so pictures of one section need to be saved one after another. Bad input from the
 * drawing code throws std::logic_error, failed writes throw std::runtime_error.
 */
#include "content/art/Output.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace content::art {

namespace fs = std::filesystem;

Output::~Output() {
    // Each entry owns its thumbnail. The class can't be copied, so no surface is destroyed twice.
    for (Entry& e : entries_) cairo_surface_destroy(e.thumb);
}

void Output::Write(const std::string& file, cairo_surface_t* surface) {
    fs::path target = root_ / file;
    fs::create_directories(target.parent_path());
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, target.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + target.string());
}

void Output::Save(const std::string& path, const Canvas& canvas, const std::string& section, const std::string& what) {
    const std::string file = path + ".png";
    // The check comes before the write, so a repeated path throws while the first picture is still
    // intact on disk. The entry is added only after Write has returned, so a failed write is not
    // listed.
    for (const Entry& e : entries_)
        if (e.file == file) throw std::logic_error("drawn twice: " + file);
    Write(file, canvas.surface());
    entries_.push_back({file, canvas.width(), canvas.height(), section, what, Thumbnail(canvas.surface(), 560, 560), false});
}

// Numbers as the atlas shows them: integers plainly, halves with one decimal.
static std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

void Output::SaveSheet(const std::string& path, const Canvas& canvas, const std::vector<SpriteRect>& sprites,
                       const std::string& section, const std::string& what) {
    // Save must run first: it creates the folder the atlas goes into, and back() below is the
    // entry it has just added.
    Save(path, canvas, section, what);
    entries_.back().sheet = true;
    std::ostringstream json;
    json << "{\"sprites\":[";
    for (size_t i = 0; i < sprites.size(); ++i) {
        const SpriteRect& s = sprites[i];
        // Right and bottom edges are exclusive: a 220 wide sprite at x 1100 ends at 1320 and still
        // fits a 1320 wide canvas. The atlas file is opened only after each rectangle has passed.
        if (s.x < 0 || s.y < 0 || s.x + s.w > canvas.width() || s.y + s.h > canvas.height())
            throw std::logic_error("sprite " + s.name + " lies outside " + path);
        json << (i ? ",\n  " : "\n  ") << "{\"name\":\"" << s.name << "\",\"x\":" << s.x << ",\"y\":" << s.y
             << ",\"w\":" << s.w << ",\"h\":" << s.h << ",\"pivotX\":" << Number(s.pivotX)
             << ",\"pivotY\":" << Number(s.pivotY) << "}";
    }
    json << "\n]}\n";
    // The atlas sits beside the image as "<resource path>.atlas.json".
    fs::path target = root_ / (path + ".atlas.json");
    std::ofstream out(target, std::ios::binary);
    out << json.str();
    if (!out) throw std::runtime_error("cannot write " + target.string());
}

std::string Output::ManifestTable() const {
    std::ostringstream out;
    std::string section;
    for (const Entry& e : entries_) {
        if (e.section != section) {
            section = e.section;
            out << "\n### " << section << "\n\n| path | size | what |\n|---|---|---|\n";
        }
        out << "| " << e.file << " | " << e.width << "x" << e.height << " | " << e.what;
        // Save put ".png" on the file name, so cutting 4 characters leaves the resource path:
        // a/b.png gives a/b.atlas.json.
        if (e.sheet) out << " (atlas: " << e.file.substr(0, e.file.size() - 4) << ".atlas.json)";
        out << " |\n";
    }
    return out.str();
}

void Output::WriteContactSheet(const fs::path& file) const {
    constexpr int kWidth = 2000, kMargin = 24, kGap = 18, kLabel = 26, kHeader = 56, kBoxW = 440, kBoxH = 220;
    struct Placed {
        const Entry* entry;
        int x, y, w, h;
    };
    // The layout is worked out first, because the canvas height is known only after the last row.
    // The pointers into entries_ stay valid since nothing is added here.
    std::vector<Placed> placed;
    std::vector<std::pair<std::string, int>> headers;
    int y = kMargin, x = kMargin, rowHeight = 0;
    std::string section;
    for (const Entry& e : entries_) {
        if (e.section != section) {
            section = e.section;
            if (rowHeight) y += rowHeight + kLabel + kGap;
            headers.emplace_back(section, y);
            y += kHeader;
            x = kMargin;
            rowHeight = 0;
        }
        int tw = cairo_image_surface_get_width(e.thumb), th = cairo_image_surface_get_height(e.thumb);
        // The 1.0 keeps small pictures from being enlarged. A 400x400 thumbnail gets min(1, 1.1,
        // 0.55) and is shown at 220x220.
        double scale = std::min({1.0, static_cast<double>(kBoxW) / tw, static_cast<double>(kBoxH) / th});
        int w = static_cast<int>(tw * scale), h = static_cast<int>(th * scale);
        int cellW = std::max(w, 120);
        // The right limit is 1976. After four 440 wide cells x is 1856, so a fifth of that width
        // wraps, while a 120 wide one ends exactly at 1976 and stays.
        if (x + cellW > kWidth - kMargin) {
            y += rowHeight + kLabel + kGap;
            x = kMargin;
            rowHeight = 0;
        }
        placed.push_back({&e, x, y, w, h});
        x += cellW + kGap;
        rowHeight = std::max(rowHeight, h);
    }
    y += rowHeight + kLabel + kMargin;

    Canvas sheet(kWidth, y);
    cairo_t* cr = sheet.cr();
    SetVertical(cr, 0, y, Hex(0x1d1a2e), Hex(0x0f0d1a));
    cairo_paint(cr);
    for (const auto& [title, hy] : headers) {
        cairo_save(cr);
        cairo_new_path(cr);
        double w = TextWidth(cr, title, Face::Bold, 30);
        TextPath(cr, title, Face::Bold, 30, kMargin + w / 2, hy + 24);
        SetColor(cr, Hex(0xffd45c));
        cairo_fill(cr);
        cairo_rectangle(cr, kMargin, hy + 44, kWidth - 2 * kMargin, 2);
        SetColor(cr, Hex(0xffd45c, 0.35));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    for (const Placed& p : placed) {
        // A checkerboard under each picture so transparency reads as transparency.
        cairo_save(cr);
        cairo_rectangle(cr, p.x, p.y, p.w, p.h);
        cairo_clip(cr);
        for (int cy = 0; cy < p.h; cy += 12)
            for (int cx = 0; cx < p.w; cx += 12) {
                bool dark = ((cx / 12) + (cy / 12)) % 2;
                cairo_rectangle(cr, p.x + cx, p.y + cy, 12, 12);
                SetColor(cr, dark ? Hex(0x34304a) : Hex(0x423d5c));
                cairo_fill(cr);
            }
        int tw = cairo_image_surface_get_width(p.entry->thumb);
        cairo_translate(cr, p.x, p.y);
        cairo_scale(cr, static_cast<double>(p.w) / tw, static_cast<double>(p.w) / tw);
        cairo_set_source_surface(cr, p.entry->thumb, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        std::string label = p.entry->file.substr(p.entry->file.rfind('/') == std::string::npos ? 0 : p.entry->file.rfind('/') + 1);
        label = label.substr(0, label.size() - 4);
        std::string dir = p.entry->file.substr(0, p.entry->file.rfind('/') == std::string::npos ? 0 : p.entry->file.rfind('/'));
        // 19 is the length of the prefix, so Sprites/Characters/x/left_0.png is labelled x/left_0
        // and not just left_0.
        if (dir.rfind("Sprites/Characters/", 0) == 0) label = dir.substr(19) + "/" + label;
        double size = 15;
        double w = TextWidth(cr, label, Face::Regular, size);
        double cell = std::max(p.w, 120);
        // A label wider than its cell is shrunk to fit: 180 pixels in a 120 cell turns size 15
        // into 10.
        if (w > cell) size *= cell / w;
        DrawText(cr, label, Face::Regular, size, p.x + std::min(w, cell) / 2, p.y + p.h + 14, Hex(0xd8d4ea));
    }
    if (!file.parent_path().empty()) fs::create_directories(file.parent_path());
    cairo_surface_flush(sheet.surface());
    if (cairo_surface_write_to_png(sheet.surface(), file.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + file.string());
}

}  // namespace content::art
