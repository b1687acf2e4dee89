// Any bytes through the .osu reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ImportFuzz.h"
#include "songs/import/OsuReader.h"

// The view carries its own length; the bytes have no terminating zero for the reader to lean on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_songs::CheckImport(songs::import::ReadOsu(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
