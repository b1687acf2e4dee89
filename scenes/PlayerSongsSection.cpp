/*
 * Builds the part of a song list that shows the player's own folders: a heading at the given y,
 * then one row per folder below it. A folder that can't be played becomes greyed text; a playable
 * one gets a mediator on its row, which holds the folder and receives the clicks of the row's two
 * buttons. The same pass fills the heading mediator's items, the caller's focus order and, if one
 * is passed, the sorting order. That last one receives callbacks which run after the build, so
 * they carry their own data and don't refer to the folder listing, which dies when the build
 * returns.
 */
#include "scenes/PlayerSongsSection.h"

#include <string>

#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/UI.h"
#include "scenes/FreeplayScene.h"
#include "scenes/MenuLayout.h"
#include "menus/PlayerSongsMediator.h"
#include "songs/SongFolder.h"

using namespace menus;

namespace scenes {

namespace {

using namespace layout;
using engine::Vec2;

constexpr engine::Color kGreyed{0.5f, 0.5f, 0.55f, 1};
constexpr engine::Color kGreyText{0.72f, 0.72f, 0.76f, 1};
constexpr std::size_t kReasonLine = 42;   // bytes of a reason per line

// The default box suits the titles; callers with longer lines pass a wider one, such as 450 for a
// reason.
engine::Text& RowText(engine::Engine& engine, engine::Transform& row, std::string name, std::string value, Vec2 at,
                      float size, engine::Color color, Vec2 box = {270, 50}) {
    engine::Text& t = MakeText(engine, std::move(name), &row, std::move(value), at, size, color, box,
                               engine::TextAlign::Left);
    t.sortingOrder = FreeplayList::kTextOrder;
    return t;
}

engine::GameObject& Row(engine::Engine& engine, engine::Transform* list, std::string name, float y, engine::Color tint) {
    engine::GameObject& row = Node(engine, std::move(name), list, {0, y});
    engine::Image& backing =
        MakeImage(engine, "Backing", &row.transform, Sprite(engine, "Sprites/UI/panel_item"), {}, {}, tint);
    backing.sortingOrder = FreeplayList::kBackingOrder;
    // The backing stays out of raycasts, so it can't catch a touch meant for something else in the
    // list.
    backing.raycastTarget = false;
    return row;
}

// Two lines at most, broken at a space near the middle of a long reason.
std::string WrapReason(const std::string& reason) {
    if (reason.size() <= kReasonLine) return reason;
    // Looks for the last space at or before index 42, so the first line never exceeds 42 bytes. A
    // 60-byte reason with spaces at 38 and 45 breaks at 38: the first line has 38 bytes and the
    // remaining 21 follow, the space itself being dropped.
    const auto space = reason.rfind(' ', kReasonLine);
    // One unbroken run of more than 42 bytes has no space to break at, so it is cut at the limit
    // and nothing is dropped at the break.
    if (space == std::string::npos) return reason.substr(0, kReasonLine) + "\n" + songs::DisplayText(reason.substr(kReasonLine), kReasonLine);
    return reason.substr(0, space) + "\n" + songs::DisplayText(reason.substr(space + 1), kReasonLine);
}

// Returns the mediator so that the caller can add the playable rows to it as they are built.
PlayerSongsMediator& BuildHeading(engine::Engine& engine, engine::Transform* list, float y, bool empty) {
    engine::GameObject& row = Node(engine, "OwnSongs", list, {0, y});
    auto& section = row.AddComponent<PlayerSongsMediator>();
    MakeText(engine, "Heading", &row.transform, "YOUR SONGS", {0, 50}, 40, kWhite, {700, 60}).sortingOrder = FreeplayList::kTextOrder;
    const std::string hint = empty ? "Add song folders to songs/ in the data folder,\nor make one: arrowfall import FILE"
                                   : "From songs/ in the data folder: free to play";
    MakeText(engine, "Hint", &row.transform, hint, {0, -12}, 22, kSoft, {700, 70}).sortingOrder = FreeplayList::kTextOrder;
    engine::Text& last = MakeText(engine, "TxtLastPlay", &row.transform, "", {0, -66}, 22, kGold, {700, 40});
    last.sortingOrder = FreeplayList::kTextOrder;
    last.gameObject().SetActive(false);
    section.txtLastPlay = &last;
    return section;
}

// Returns null for an unplayable folder, which keeps that row out of the section's items. The
// index only serves to name the row ("own 0", "own 1").
PlayerSongItemMediator* BuildSongRow(engine::Engine& engine, engine::Transform* list, const songs::SongFolder& folder,
                                     int index, float y, std::vector<engine::Button*>& focusOrder, FreeplayOrder* order) {
    const bool playable = folder.Playable();
    engine::GameObject& row = Row(engine, list, "own " + std::to_string(index), y, playable ? kWhite : kGreyed);
    engine::Text& note = MakeText(engine, "Icon", &row.transform, "\u266A", {-268, 0}, 96, playable ? kGold : kGreyText,
                                  {130, 130});
    note.sortingOrder = FreeplayList::kItemOrder;
    RowText(engine, row.transform, "Title", folder.DisplayName(), {-50, 42}, 29, playable ? kWhite : kGreyText).fitWidth = true;
    if (!playable) {
        RowText(engine, row.transform, "Folder", "songs/" + songs::DisplayText(folder.name, 40) + ": cannot be played",
                {-20, 4}, 21, kGreyText, {330, 40});
        RowText(engine, row.transform, "Reason", WrapReason(songs::DisplayText(folder.problem, 2 * kReasonLine)),
                {40, -38}, 19, kGreyText, {450, 60});
        if (order) {
            const std::string title = folder.DisplayName();
            // The title is captured by value because the folder belongs to the caller's local
            // list. The two empty slots are where a playable row passes its buttons and its
            // preview.
            order->rows.push_back({&row.transform, [title] { return FreeplayRowKeys{title, "", 0, 0, 1}; }, {}, {}});
        }
        return nullptr;
    }
    RowText(engine, row.transform, "Artist", songs::DisplayText(folder.manifest.artist, 40), {-50, 2}, 22, kSoft).fitWidth = true;
    auto& item = row.AddComponent<PlayerSongItemMediator>();
    item.folder = folder;
    item.txtScore = &RowText(engine, row.transform, "TxtScore", "Best: 0", {-50, -44}, 28, kGold);

    // The handlers capture the mediator by reference; it sits on the row and the buttons sit
    // beneath it, so they belong to one object tree.
    engine::Button& difficulty = MakeButton(engine, "BtnDifficulty", &row.transform,
                                            Sprite(engine, "Sprites/UI/button_wide_blue"), {140, -44},
                                            [&item] { item.OnDifficultyClick(); }, {140, 56});
    difficulty.GetComponent<engine::Image>()->sortingOrder = FreeplayList::kItemOrder;
    engine::Text& label = MakeText(engine, "TxtDifficulty", &difficulty.transform(), "", {0, 0}, 20, kWhite, {130, 50});
    label.sortingOrder = FreeplayList::kTextOrder;
    item.txtDifficulty = &label;

    engine::Button& play = MakeButton(engine, "BtnPlay", &row.transform, Sprite(engine, "Sprites/UI/button_play"),
                                      {280, 0}, [&item] { item.OnPlayClick(); }, {110, 114});
    play.GetComponent<engine::Image>()->sortingOrder = FreeplayList::kItemOrder;
    engine::Text& rating = MakeText(engine, "TxtRating", &row.transform, "", {140, 10}, 18, kSoft, {140, 30});
    rating.sortingOrder = FreeplayList::kTextOrder;
    item.txtRating = &rating;
    // Difficulty comes before play, matching their places from left to right (x 140, then 280).
    focusOrder.insert(focusOrder.end(), {&difficulty, &play});
    item.btnDifficulty = &difficulty;
    item.btnPlay = &play;
    if (order) {
        // The sorting order may call back after the row is gone, so it gets a checked reference
        // and not a plain one.
        engine::Ref<PlayerSongItemMediator> self(&item);
        order->rows.push_back({&row.transform,
                               [self]() mutable {
                                   // Keys are worked out afresh on each call, so they follow the
                                   // difficulty picked at that moment.
                                   FreeplayRowKeys keys;
                                   keys.section = 1;
                                   auto* item = self.Get();
                                   // Without the item or its charts, only the section is filled
                                   // in. The check for empty charts also protects the remainder
                                   // below from a division by zero.
                                   if (!item || item->folder.manifest.charts.empty()) return keys;
                                   keys.title = item->folder.manifest.title;
                                   keys.artist = item->folder.manifest.artist;
                                   keys.rating = item->Rating();
                                   // The chart number is wrapped to the number of charts: with
                                   // three charts, 4 picks index 1.
                                   const auto& picked = item->folder.manifest.charts[item->chart % item->folder.manifest.charts.size()];
                                   // The best score is that of the picked difficulty alone, or 0
                                   // if none is stored.
                                   keys.best = engine::PlayerPrefs::GetInt(songs::ScoreKey(item->folder, picked.difficulty), 0);
                                   return keys;
                               },
                               {&difficulty, &play},
                               [title = folder.DisplayName(), music = folder.path / folder.manifest.music,
                                start = folder.manifest.previewStart] {
                                   // A manifest that gives no preview start passes on -1.
                                   return PreviewMusic{title, {}, music, start.value_or(-1)};
                               }});
    }
    return &item;
}

}  // namespace

int BuildPlayerSongsSection(engine::Engine& engine, engine::Transform* list, float y, float rowPitch,
                            std::vector<engine::Button*>& focusOrder, FreeplayOrder* order) {
    const auto& dataFolder = engine.app().dataFolder;
    const std::vector<songs::SongFolder> folders =
        dataFolder.empty() ? std::vector<songs::SongFolder>{}
                           : songs::ListSongFolders(songs::SongsFolderIn(dataFolder), songs::Charts::Later);
    PlayerSongsMediator& section = BuildHeading(engine, list, y, folders.empty());
    if (order) order->sectionHeading = &section.transform();
    int index = 0;
    for (const songs::SongFolder& folder : folders) {
        // The step down comes first because the heading occupies the starting y. Unplayable
        // folders use up a place too: three folders end at y - 3 * rowPitch, and the function
        // returns 4 with the heading counted.
        y -= rowPitch;
        if (PlayerSongItemMediator* item = BuildSongRow(engine, list, folder, index++, y, focusOrder, order))
            section.items.emplace_back(item);
    }
    return 1 + index;
}

}  // namespace scenes
