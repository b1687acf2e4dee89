// arrowfall_gen_art: draws every picture of the game into the resource folder.
//   arrowfall_gen_art --out DIR [--contact-sheet FILE] [--manifest FILE]
// The pictures depend on nothing but this code, the catalogue and the DejaVu fonts, so two
// runs write byte-identical files.
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "content/art/Art.h"

int main(int argc, char** argv) {
    std::string outDir, contactSheet, manifest;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--out") outDir = argv[i + 1];
        else if (flag == "--contact-sheet") contactSheet = argv[i + 1];
        else if (flag == "--manifest") manifest = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    if (outDir.empty() || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s --out DIR [--contact-sheet FILE] [--manifest FILE]\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        content::art::Output out(outDir);
        content::art::DrawPlayArt(out);
        content::art::DrawCharacters(out);
        content::art::DrawWeeks(out);
        content::art::DrawScreens(out);
        if (!manifest.empty()) {
            std::ofstream m(manifest, std::ios::binary);
            m << out.ManifestTable();
            if (!m) throw std::runtime_error("cannot write " + manifest);
        }
        if (!contactSheet.empty()) out.WriteContactSheet(contactSheet);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("art: %zu pictures in %.2f s\n", out.count(), seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "art: %s\n", e.what());
        return 1;
    }
    return 0;
}
