// `arrowfall prefs [--data-dir DIR]`: prints the whole preference store as one JSON object, so
// players and support can see what the game remembers. It only reads: a missing store prints
// {} and a damaged one is reported, never moved or repaired.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/Commands.h"
#include "engine/DataFolder.h"
#include "engine/Preferences.h"

namespace app {

namespace {

// A float as the shortest decimal that reads back as the same float (0.1f prints 0.1, not
// 0.10000000149011612). JSON has no NaN or infinity; those print as null.
nlohmann::json FloatJson(float value) {
    if (!std::isfinite(value)) return nullptr;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::strtod(std::string(text, end).c_str(), nullptr);
}

nlohmann::json ValueJson(const engine::Preferences::Value& value) {
    if (const int* i = std::get_if<int>(&value)) return *i;
    if (const float* f = std::get_if<float>(&value)) return FloatJson(*f);
    return std::get<std::string>(value);
}

}  // namespace

void AddPrefsCommand(CLI::App& cli, CommandRun& run, std::filesystem::path& dataDir) {
    CLI::App* command = cli.add_subcommand("prefs", "Print the preference store as one JSON object");
    AddDataDirOption(*command, dataDir);
    command->callback([&run, &dataDir] {
        run = [&dataDir] {
            const engine::DataFolder folder(engine::DataFolder::Resolve(app::kDataFolderName, dataDir));
            const auto file = folder.File(engine::Preferences::kFileName);
            std::string error;
            const auto entries = engine::Preferences::ReadEntries(file, &error);
            if (!entries) {
                std::cerr << "arrowfall prefs: cannot read " << file.string() << ": " << error << "\n";
                return 1;
            }
            nlohmann::json store = nlohmann::json::object();
            for (const auto& entry : *entries) store[entry.key] = ValueJson(entry.value);
            // Stored strings are not checked for UTF-8; print bad bytes as U+FFFD, never fail.
            std::cout << store.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
            return 0;
        };
    });
}

}  // namespace app
