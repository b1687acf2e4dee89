// Any bytes through the replay reader: a replay or a one-line reason, never a crash; a replay it
// reads keeps its promises (lanes 0 to 3, events in the order of their frames) and reads back
// the same from the text it writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gameplay/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string reason;
    const auto replay = gameplay::ParseReplay(text, reason);
    if (!replay) {
        if (reason.empty() || reason.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    for (std::size_t i = 0; i < replay->events.size(); ++i) {
        const gameplay::ReplayEvent& event = replay->events[i];
        if (event.lane < 0 || event.lane > 3) std::abort();
        if (i > 0 && replay->events[i - 1].frameMs > event.frameMs) std::abort();
    }
    std::string again;
    const auto reread = gameplay::ParseReplay(gameplay::ToText(*replay), again);
    if (!reread || !(*reread == *replay)) std::abort();
    return 0;
}
