#pragma once
// The freeplay list as players sort and search it, and what it remembers between visits.
//
//   FreeplayRowKeys     what a row is sorted and searched by: its title, its artist (a catalogue
//                       song shows its week there), the rating and best score of the chart the
//                       row has chosen
//   FreeplaySort        the list's orders: as the catalogue has it (the game's own order, the
//                       default), by title, by artist, by difficulty (easiest first), by best
//                       score (highest first)
//   ArrangeRows         the rows to show, in order: those whose title or artist holds the
//                       search text (any case), sorted within their section (the catalogue,
//                       then the player's own songs), ties kept in catalogue order
//   FreeplayOrder       the behaviour: typed letters, digits and spaces go into the search,
//                       Backspace takes one back, the Sort button steps through the orders; it
//                       places the rows, hides the others and puts the focus order in step
//   FreeplayMemory      engine extension: the list's scroll and focus when it was left, so a
//                       return from a play finds the row it left
//   ChartRatingOf       the difficulty rating of a catalogue chart or a chart file, computed
//                       once per run from its notes (gameplay/ChartRating.h)
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/UI.h"

namespace menus {

class MenuFocus;

struct FreeplayRowKeys {
    std::string title;
    std::string artist;
    float rating = 0;
    int best = 0;
    int section = 0;   // 0 the catalogue, 1 the player's own songs
};

// What a row previews (menus/FreeplayPreview.h): a catalogue clip or a player's music file, and
// where its stretch starts.
struct PreviewMusic {
    std::string title;            // shown while it plays
    std::string clipResource;     // a catalogue song's "Music/<title>"
    std::filesystem::path file;   // or a player's music file
    double startSeconds = -1;     // negative: a third of the way in
};

enum class FreeplaySort : std::uint8_t { Catalogue, Title, Artist, Difficulty, Best };
inline constexpr int kFreeplaySorts = 5;
const char* FreeplaySortName(FreeplaySort sort);

std::vector<std::size_t> ArrangeRows(const std::vector<FreeplayRowKeys>& rows, FreeplaySort sort, std::string_view search);

struct FreeplayMemory : engine::IEngineExtension {
    explicit FreeplayMemory(engine::Engine&) {}
    bool kept = false;
    float scroll = 0;
    int focus = 1;
    FreeplaySort sort = FreeplaySort::Catalogue;
    std::string search;
};

// 0 when the chart cannot be read.
float ChartRatingOf(engine::Engine& engine, const std::string& chartResource);
float ChartFileRatingOf(engine::Engine& engine, const std::filesystem::path& chartFile);

class FreeplayOrder final : public engine::Behaviour {
public:
    struct Row {
        engine::Ref<engine::Transform> row;
        std::function<FreeplayRowKeys()> keys;
        std::vector<engine::Button*> buttons;   // in focus order
        std::function<PreviewMusic()> preview;   // none: the row has no music to preview
    };
    std::vector<Row> rows;
    engine::Ref<engine::Transform> sectionHeading;   // between the two sections, always shown
    engine::Ref<MenuFocus> focus;
    std::vector<engine::Button*> fixedButtons;       // before the rows' (the header's)
    std::vector<engine::Button*> trailingButtons;    // after them (the practice bar's)
    engine::Ref<engine::Text> txtSearch;
    engine::Ref<engine::Text> txtSort;
    engine::Ref<engine::Transform> content;          // the rows' container, which scrolls
    float firstRowY = 0, rowPitch = 190;
    // Told where the last shown row's centre lies after every layout (the scroller's range).
    std::function<void(float lastRowY)> onLayout;
    static constexpr std::size_t kMaxSearch = 24;

    FreeplaySort sort() const { return sort_; }
    const std::string& search() const { return search_; }
    void SetSort(FreeplaySort sort);
    void SetSearch(std::string search);
    void OnSortClick();
    // True when there was a search to clear (Escape clears it before it leaves the screen).
    bool ClearSearch();
    void Layout();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;   // the scroll and focus go to FreeplayMemory

private:
    void ShowLabels();

    FreeplaySort sort_ = FreeplaySort::Catalogue;
    std::string search_;
};

}  // namespace menus
