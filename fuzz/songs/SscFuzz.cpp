// Any bytes through the .ssc reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ImportFuzz.h"
#include "songs/import/SscReader.h"

// A broken rule shows as an abort inside CheckImport; the return value is 0 for every input that
// passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_songs::CheckImport(songs::import::ReadSsc(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
