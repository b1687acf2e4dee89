// Any bytes as a music file whose length the headless backend reads from its headers (Ogg
// Vorbis through vorbisfile, WAV by its chunks): a finite length of at least 0, or -1 with a
// reason, never a crash. The bytes are a file in memory (memfd), reached by its /proc path as
// the backend reaches any file.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/headless/HeadlessAudio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("clip", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t written = 0; written < size;) {
        const ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0) std::abort();
        written += static_cast<std::size_t>(n);
    }
    std::string error;
    const double length = platform::headless::ReadClipLength(path, error);
    if (length < 0) {
        if (length != -1 || error.empty()) std::abort();
    } else if (!std::isfinite(length)) {
        std::abort();
    }
    return 0;
}
