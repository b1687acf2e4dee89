/*
 * Turns the sort order and search text into row positions, visibility and a focus order. SetSort
 * and SetSearch store their value both here and in FreeplayMemory, then call Layout, which asks
 * the rows for fresh keys, has ArrangeRows pick and order them, and places the result from top to
 * bottom. Start takes the remembered state back and OnDestroy saves the scroll and focus. Chart
 * ratings come from a cache shared by catalogue charts and chart files.
 */
#include "menus/FreeplayOrder.h"

#include <algorithm>
#include <cctype>

#include "ads/DesktopAds.h"
#include "engine/Keys.h"
#include "engine/Resources.h"
#include "gameplay/ChartRating.h"
#include "gameplay/SongReader.h"
#include "menus/MenuFocus.h"

using namespace gameplay;

namespace menus {

namespace {

using engine::Key;

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 become where char is signed.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What a key types into the search; 0 for a key that types nothing.
char Typed(Key key) {
    // Num0 to Num9 must follow one another in the enum: Num3 lies 3 past Num0 and gives '0' + 3,
    // which is '3'.
    if (key >= Key::Num0 && key <= Key::Num9) return static_cast<char>('0' + (static_cast<int>(key) - static_cast<int>(Key::Num0)));
    if (key == Key::Space) return ' ';
    if (key == Key::Minus) return '-';
    if (key == Key::Apostrophe) return '\'';
    const std::string_view name = engine::KeyName(key);
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
        return static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return 0;
}

// Ratings by chart, worked out once a run: a chart's notes do not change while the game runs.
struct ChartRatings : engine::IEngineExtension {
    explicit ChartRatings(engine::Engine&) {}
    std::map<std::string, float> byChart;
};

// A file that fails to read rates 0, so in the difficulty order it comes first within its section.
float RatingOfFile(const std::filesystem::path& file) {
    const SongReadResult read = SongReader::ReadFromJsonFile(file);
    return read ? DifficultyRating(read.song->notes) : 0.0f;
}

}  // namespace

const char* FreeplaySortName(FreeplaySort sort) {
    // The names stand in the order of the FreeplaySort values, which index them; a new order needs
    // its name at the same place and a higher kFreeplaySorts.
    static constexpr const char* kNames[kFreeplaySorts] = {"Catalogue", "Title", "Artist", "Difficulty", "Best score"};
    return kNames[static_cast<int>(sort) % kFreeplaySorts];
}

std::vector<std::size_t> ArrangeRows(const std::vector<FreeplayRowKeys>& rows, FreeplaySort sort, std::string_view search) {
    const std::string wanted = Lower(search);
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (wanted.empty() || Lower(rows[i].title).find(wanted) != std::string::npos ||
            Lower(rows[i].artist).find(wanted) != std::string::npos)
            shown.push_back(i);
    // The section is compared before the chosen order, so no order mixes the two sections.
    // Returning false means "not before": for Catalogue that holds within a section, and the
    // stable sort then leaves the rows in their given order.
    auto before = [&](std::size_t a, std::size_t b) {
        const FreeplayRowKeys& x = rows[a];
        const FreeplayRowKeys& y = rows[b];
        if (x.section != y.section) return x.section < y.section;
        switch (sort) {
            case FreeplaySort::Catalogue: return false;
            case FreeplaySort::Title: return Lower(x.title) < Lower(y.title);
            case FreeplaySort::Artist: return Lower(x.artist) < Lower(y.artist);
            case FreeplaySort::Difficulty: return x.rating < y.rating;
            case FreeplaySort::Best: return x.best > y.best;
        }
        return false;
    };
    std::stable_sort(shown.begin(), shown.end(), before);
    return shown;
}

float ChartRatingOf(engine::Engine& engine, const std::string& chartResource) {
    auto& cache = engine.Extension<ChartRatings>().byChart;
    if (auto found = cache.find(chartResource); found != cache.end()) return found->second;
    const auto file = engine.Extension<engine::Resources>().Locate(chartResource, ".json");
    const float rating = file ? RatingOfFile(*file) : 0.0f;
    // A chart that is missing or unreadable is stored as 0 too, so it is not looked for again
    // during this run.
    cache.emplace(chartResource, rating);
    return rating;
}

float ChartFileRatingOf(engine::Engine& engine, const std::filesystem::path& chartFile) {
    auto& cache = engine.Extension<ChartRatings>().byChart;
    // The prefix keeps file paths apart from catalogue resource names, as both kinds of key share
    // one map.
    const std::string key = "file:" + chartFile.string();
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    const float rating = RatingOfFile(chartFile);
    cache.emplace(key, rating);
    return rating;
}

// The first Layout must come before the focus is restored: it fills focus->buttons, which the
// remembered index points into. The same sort and search are taken back first, so that the index
// counts through a list built the same way. The index is still checked against the size, since the
// list may have become shorter.
void FreeplayOrder::Start() {
    const auto& memory = engine().Extension<FreeplayMemory>();
    sort_ = memory.sort;
    search_ = memory.search;
    Layout();
    if (!memory.kept) return;
    if (content) content->localPosition.y = memory.scroll;
    if (focus && memory.focus >= 0 && static_cast<std::size_t>(memory.focus) < focus->buttons.size())
        if (engine::Button* button = focus->buttons[static_cast<std::size_t>(memory.focus)].Get()) focus->Focus(*button);
    if (onLayout) Layout();   // the scroll back within the range
}

void FreeplayOrder::OnDestroy() {
    auto& memory = engine().Extension<FreeplayMemory>();
    memory.kept = true;
    memory.scroll = content ? content->localPosition.y : 0;
    memory.focus = focus ? focus->focused() : 0;
}

void FreeplayOrder::SetSort(FreeplaySort sort) {
    sort_ = sort;
    engine().Extension<FreeplayMemory>().sort = sort;
    Layout();
}

void FreeplayOrder::SetSearch(std::string search) {
    // The limit counts bytes, not characters.
    if (search.size() > kMaxSearch) search.resize(kMaxSearch);
    search_ = std::move(search);
    engine().Extension<FreeplayMemory>().search = search_;
    Layout();
}

// Wraps from the last order to the first: Best is 4, and (4 + 1) % 5 gives 0, Catalogue.
void FreeplayOrder::OnSortClick() { SetSort(static_cast<FreeplaySort>((static_cast<int>(sort_) + 1) % kFreeplaySorts)); }

bool FreeplayOrder::ClearSearch() {
    if (search_.empty()) return false;
    SetSearch("");
    return true;
}

void FreeplayOrder::Update() {
    if (ads::AdHoldsKeys(engine())) return;
    // The keys of one frame are gathered in a copy, so several of them cause one layout, and a
    // letter typed and erased within the frame causes none. A space is ignored while the text is
    // empty.
    std::string search = search_;
    for (const engine::InputEvent& event : engine().input().Events()) {
        if (event.kind != engine::InputEvent::Kind::KeyDown) continue;
        if (event.key == Key::Backspace) {
            if (!search.empty()) search.pop_back();
        } else if (const char c = Typed(event.key); c != 0 && !(c == ' ' && search.empty())) {
            search += c;
        }
    }
    if (search != search_) SetSearch(std::move(search));
}

void FreeplayOrder::ShowLabels() {
    if (txtSearch) txtSearch->text = search_.empty() ? "Type to search" : "Search: " + search_ + "_";
    if (txtSort) txtSort->text = std::string("Sort: ") + FreeplaySortName(sort_);
}

void FreeplayOrder::Layout() {
    ShowLabels();
    std::vector<FreeplayRowKeys> keys;
    keys.reserve(rows.size());
    // The keys are asked for on each layout because a row's rating and best score follow its
    // chosen difficulty. A row without a keys function gets blank ones: section 0, and hidden by a
    // non-empty search.
    for (const Row& row : rows) keys.push_back(row.keys ? row.keys() : FreeplayRowKeys{});
    const std::vector<std::size_t> shown = ArrangeRows(keys, sort_, search_);

    // Only rows whose visibility changes are switched: a row that stays keeps its routines (a
    // play it is loading) running.
    std::vector<bool> visible(rows.size(), false);
    for (std::size_t index : shown) visible[index] = true;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].row && rows[i].row->gameObject().activeSelf() != visible[i]) rows[i].row->gameObject().SetActive(visible[i]);
    // Taken before the button list is cleared below, so the same button can get the focus back at
    // its new place in the list.
    engine::Button* focused = focus ? focus->Focused() : nullptr;
    std::vector<engine::Button*> order = fixedButtons;
    float y = firstRowY;
    bool headingPlaced = false;
    auto placeHeading = [&] {
        // Runs at most once a layout, before the first shown row of a section above 0. The heading
        // takes a full row's pitch.
        if (headingPlaced || !sectionHeading) return;
        sectionHeading->localPosition.y = y;
        y -= rowPitch;
        headingPlaced = true;
    };
    for (std::size_t index : shown) {
        const Row& row = rows[index];
        if (keys[index].section > 0) placeHeading();
        if (!row.row) continue;
        row.row->localPosition.y = y;
        y -= rowPitch;
        order.insert(order.end(), row.buttons.begin(), row.buttons.end());
    }
    order.insert(order.end(), trailingButtons.begin(), trailingButtons.end());
    // Places the heading after the catalogue rows when no row of the second section is shown;
    // otherwise it was placed in the loop and this does nothing.
    placeHeading();
    if (focus) {
        focus->buttons.clear();
        for (engine::Button* button : order) focus->buttons.emplace_back(button);
        if (focused) focus->Focus(*focused);
    }
    // y is already one pitch below the last thing placed, so a pitch is added back. With firstRowY
    // 0, a pitch of 190, two catalogue rows, the heading and one own song, these lie at 0, -190,
    // -380 and -570; y ends at -760 and -570 is passed on.
    if (onLayout) onLayout(y + rowPitch);
}

}  // namespace menus
