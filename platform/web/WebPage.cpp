#include "platform/web/WebPage.h"

#include <emscripten/emscripten.h>

#include <string>

namespace {

platform::web::ReadyFunction readyFunction = nullptr;

extern "C" EMSCRIPTEN_KEEPALIVE void arrowfall_data_folder_ready() {
    if (readyFunction) readyFunction();
}

// clang-format off
// The folder"s fingerprint is every file under it (path, size, change time): comparing it after
// each frame is a few stat calls, where asking IndexedDB would be a transaction per frame. It
// is first taken when the folder has been read back, so the first write of a first start
// counts as a change.
EM_JS(void, arrowfall_mount_data_folder, (const char* rootText), {
    var root = UTF8ToString(rootText);
    var state = Module.arrowfallData = {root: root, stamp: "", busy: false, again: false};
    state.fingerprint = function() {
        var stamp = "";
        (function walk(dir) {
            FS.readdir(dir).forEach(function(name) {
                if (name === "." || name === "..") return;
                var path = dir + "/" + name;
                var stat = FS.stat(path);
                if (FS.isDir(stat.mode)) walk(path);
                else stamp += path + ":" + stat.size + ":" + stat.mtime.getTime() + ";";
            });
        })(root);
        return stamp;
    };
    FS.mkdirTree(root);
    FS.mount(IDBFS, {}, root);
    FS.syncfs(true, function(error) {
        if (error) console.error("arrowfall: the saved data could not be read back: " + error);
        state.stamp = state.fingerprint();
        _arrowfall_data_folder_ready();
    });
});

// Module.arrowfallFrames counts the frames shown, Module.arrowfallFirstFrame holds when the
// first one was (performance.now()) and Module.arrowfallFrameMs the time the last frames took,
// for the page's scripts, the browser tests and the benchmark.
EM_JS(void, arrowfall_after_frame, (double frameMs), {
    Module.arrowfallFrames = (Module.arrowfallFrames || 0) + 1;
    if (Module.arrowfallFrames === 1) Module.arrowfallFirstFrame = performance.now();
    var times = Module.arrowfallFrameMs || (Module.arrowfallFrameMs = []);
    times.push(frameMs);
    if (times.length > 1200) times.splice(0, times.length - 1200);
    var state = Module.arrowfallData;
    if (!state) return;
    var stamp = state.fingerprint();
    if (stamp === state.stamp) return;
    state.stamp = stamp;
    if (state.busy) { state.again = true; return; }
    var write = function() {
        state.busy = true;
        FS.syncfs(false, function(error) {
            if (error) console.error("arrowfall: the data could not be saved: " + error);
            state.busy = false;
            if (state.again) { state.again = false; write(); }
        });
    };
    write();
});

EM_JS(void, arrowfall_console_line, (const char* text), {
    var line = UTF8ToString(text);
    if (Module.arrowfallKeep) Module.arrowfallKeep(line);
    console.log(line);
});
// clang-format on

}  // namespace

namespace platform::web {

void MountDataFolder(const std::string& root, ReadyFunction ready) {
    readyFunction = ready;
    arrowfall_mount_data_folder(root.c_str());
}

void AfterFrame(double frameMs) { arrowfall_after_frame(frameMs); }

void ConsoleLine(std::string_view line) {
    const std::string text(line);
    arrowfall_console_line(text.c_str());
}

}  // namespace platform::web
