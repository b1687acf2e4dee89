// Any bytes as a song folder's song.json, and through DisplayText, which shows a player's names
// on the screen and in messages: a manifest or a reason, never a crash; whatever DisplayText
// returns is printable UTF-8 within its length; a manifest written back reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Utf8.h"
#include "songs/SongManifest.h"

namespace {

void CheckDisplayed(std::string_view text, std::size_t maxBytes) {
    const std::string shown = songs::DisplayText(text, maxBytes);
    if (!engine::IsValidUtf8(shown)) std::abort();
    if (shown.size() > maxBytes + 3) std::abort();   // "..." after a cut
    for (const char c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckDisplayed(text, 80);
    CheckDisplayed(text, size / 2);
    const songs::ManifestRead read = songs::ParseManifest(text);
    if (!read.manifest) {
        if (read.reason.empty()) std::abort();
        return 0;
    }
    const songs::SongManifest& manifest = *read.manifest;
    if (manifest.charts.empty() || manifest.charts.size() > songs::kMaxCharts) std::abort();
    for (const auto& chart : manifest.charts) {
        if (!songs::IsPlainFileName(chart.file)) std::abort();
        CheckDisplayed(chart.difficulty, 20);
    }
    if (!songs::IsPlainFileName(manifest.music)) std::abort();
    CheckDisplayed(manifest.title, 40);
    const songs::ManifestRead again = songs::ParseManifest(songs::ManifestJson(manifest));
    if (!again.manifest || again.manifest->title != manifest.title || again.manifest->artist != manifest.artist ||
        again.manifest->music != manifest.music || again.manifest->charts.size() != manifest.charts.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < manifest.charts.size(); ++i) {
        if (again.manifest->charts[i].difficulty != manifest.charts[i].difficulty ||
            again.manifest->charts[i].file != manifest.charts[i].file) {
            std::abort();
        }
    }
    return 0;
}
