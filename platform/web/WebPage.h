#pragma once
// What the browser page gives the game beyond SDL: a data folder that outlives the tab, and
// the console. Only the page's own entry (app/web) uses it.
//
//   MountDataFolder     IndexedDB under `root`, read back before `ready` runs
//   AfterFrame          counts the frame and keeps how long it took; writes the mounted
//                       folder back to IndexedDB when a file in it changed (one write in
//                       flight at a time; a change during it writes again after)
//   ConsoleLine         one line on the browser console
#include <string>
#include <string_view>

namespace platform::web {

using ReadyFunction = void (*)();

void MountDataFolder(const std::string& root, ReadyFunction ready);
void AfterFrame(double frameMs);
void ConsoleLine(std::string_view line);

}  // namespace platform::web
