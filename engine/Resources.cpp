// Path safety is checked twice: by the name's shape (relative, no "..", no NUL) before any
// file is touched, and by where the found file really is (symbolic links resolved) so that a
// link inside the folder cannot lead a name outside it either.
#include "engine/Resources.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "engine/DataFolder.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

Sprite MakeSprite(std::string name, TextureHandle texture, float x, float y, float width, float height,
                  Vec2 pivot = {}) {
    Sprite sprite;
    sprite.name = std::move(name);
    sprite.texture = texture;
    sprite.x = x, sprite.y = y, sprite.width = width, sprite.height = height;
    sprite.pivot = pivot;
    return sprite;
}

// The sprite takes its name from the file without folder or extension, so "ui/icons.png" gives
// "icons", and its rectangle starts at 0,0 and spans the full size in info.
Sprite WholeImage(const fs::path& png, TextureHandle texture, const TextureInfo& info) {
    return MakeSprite(png.stem().string(), texture, 0, 0, static_cast<float>(info.width),
                      static_cast<float>(info.height));
}

// Why an atlas entry cannot be used, or empty when it can.
std::string CheckEntry(const nlohmann::json& entry, const TextureInfo& info) {
    if (!entry.is_object()) return "not an object";
    // The order of tests matters: operator[] on a const json object requires the key to exist, so
    // contains has to come first, here and in the loops below. ReadSheet relies on these checks
    // when it converts the fields without testing them again.
    if (!entry.contains("name") || !entry["name"].is_string()) return "no \"name\" text";
    for (const char* field : {"x", "y", "w", "h"})
        if (!entry.contains(field) || !entry[field].is_number()) return fmt::format("no number \"{}\"", field);
    // The pivot is optional, so only a present value of the wrong type is refused; ReadSheet fills
    // a missing one with 0.
    for (const char* field : {"pivotX", "pivotY"})
        if (entry.contains(field) && !entry[field].is_number()) return fmt::format("\"{}\" is not a number", field);
    const double x = entry["x"], y = entry["y"], w = entry["w"], h = entry["h"];
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return "a negative position or an empty size";
    // An entry may touch the image's edge but not cross it: in a 64 wide image x 48 with w 16 sums
    // to 64 and passes, while w 17 is refused. The test is skipped when the image size is not
    // positive.
    if (info.width > 0 && info.height > 0 && (x + w > info.width || y + h > info.height))
        return fmt::format("outside the {}x{} image", info.width, info.height);
    return {};
}

}  // namespace

Resources::Resources(Engine& engine) : engine_(&engine), platform_(engine.platform()), root_(DefaultRoot()) {}

// No engine is passed in here, and Instantiate refuses to build while engine_ is null; the loaders
// need only the platform and the root.
Resources::Resources(IPlatform& platform, fs::path root) : platform_(platform), root_(std::move(root)) {}

fs::path Resources::DefaultRoot() {
    std::error_code error;
    // On Linux this link names the running binary, so the resources folder is found next to it
    // whatever the working directory is. Only the fallback depends on the working directory.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        spdlog::warn("resources: cannot find the executable ({}); looking in ./resources", error.message());
        return fs::current_path() / "resources";
    }
    return executable.parent_path() / "resources";
}

// Checks the name's shape and joins it to the root without touching the disk, so a returned path
// may not exist. The extension plays no part in the checks: a path accepted with one extension is
// accepted with all of them.
std::optional<fs::path> Resources::Locate(std::string_view path, std::string_view extension) const {
    const auto refuse = [&](std::string_view why) -> std::optional<fs::path> {
        spdlog::error("resources: refusing \"{}\": {}", path, why);
        return std::nullopt;
    };
    if (path.empty()) return refuse("an empty path");
    if (path.find('\0') != std::string_view::npos) return refuse("a NUL character");
    const fs::path relative(path);
    if (relative.is_absolute() || relative.has_root_path()) return refuse("an absolute path");
    // Compares whole path components, so "a/../b" is refused while a name such as "a..b" passes.
    for (const fs::path& part : relative)
        if (part == "..") return refuse("a \"..\" part");
    // The extension is appended to the text, not substituted, so "v1.2" with ".png" becomes
    // "v1.2.png".
    return root_ / (std::string(path) + std::string(extension));
}

bool Resources::IsInside(const fs::path& file) const {
    std::error_code error;
    const fs::path real = fs::canonical(file, error);
    const fs::path base = fs::canonical(root_, error);
    // The second canonical call resets error, so a failure of the first shows only as an empty
    // real path. Both tests are needed.
    if (error || real.empty()) return false;
    // Walks both paths component by component; the file is inside when the root runs out first.
    // With root /data/res, /data/res/a.png matches, but /data/res2/a.png stops at "res" against
    // "res2", which a plain text prefix would let through.
    const auto [rootEnd, fileAt] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    return rootEnd == base.end();
}

std::optional<fs::path> Resources::FindFile(std::string_view path,
                                            std::initializer_list<std::string_view> extensions) const {
    // Refuses a bad name once, before the loop, which is why the loop may dereference Locate
    // unchecked.
    if (!Locate(path, "")) return std::nullopt;
    for (std::string_view extension : extensions) {
        const fs::path file = *Locate(path, extension);
        std::error_code error;
        if (!fs::is_regular_file(file, error)) continue;
        // A link leading outside ends the search at once; later extensions are not tried.
        if (!IsInside(file)) {
            spdlog::error("resources: refusing \"{}\": it leads outside {}", path, root_.string());
            return std::nullopt;
        }
        return file;
    }
    spdlog::error("resources: no resource \"{}\" in {}", path, root_.string());
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(std::string_view path) const {
    // The first match wins, so "a" finds a.json before a.txt. The empty extension comes last and
    // lets callers give a full file name.
    const auto file = FindFile(path, {".json", ".txt", ""});
    if (!file) return std::nullopt;
    auto text = ReadFile(*file);
    if (!text) spdlog::error("resources: cannot read {}", file->string());
    return text;
}

AudioClip Resources::LoadAudioClip(std::string_view path) {
    // Only successful loads are cached, so a failed path is searched for again on each call.
    if (const auto cached = clips_.find(path); cached != clips_.end()) return cached->second;
    const auto file = FindFile(path, {".ogg", ".wav"});
    if (!file) return {};
    IAudioDevice& audio = platform_.Audio();
    const ClipHandle handle = audio.LoadClip(*file);
    if (!handle) return {};   // the device has logged why
    AudioClip clip{handle, audio.ClipLength(handle), std::string(path)};
    clips_.emplace(std::string(path), clip);
    return clip;
}

AudioClip Resources::LoadAudioFile(const fs::path& file) {
    const std::string key = "file:" + file.string();   // apart from the resource paths
    if (const auto cached = clips_.find(key); cached != clips_.end()) return cached->second;
    IAudioDevice& audio = platform_.Audio();
    // One player's file at a time: the one before is no longer playing, and a run through many
    // songs must not keep every one of them.
    if (!fileClip_.empty()) {
        if (const auto previous = clips_.find(fileClip_); previous != clips_.end()) {
            audio.UnloadClip(previous->second.handle);
            clips_.erase(previous);
        }
        // Cleared before the load, so a failure below leaves no key for a clip that is already
        // unloaded. Clips handed out earlier for the previous file hold a dead handle from here
        // on.
        fileClip_.clear();
    }
    const ClipHandle handle = audio.LoadClip(file);
    if (!handle) return {};
    AudioClip clip{handle, audio.ClipLength(handle), file.string()};
    clips_.emplace(key, clip);
    fileClip_ = key;
    return clip;
}

// Keyed by file, so LoadSprite and ReadSheet share one texture for the same image.
TextureHandle Resources::Texture(const fs::path& png) {
    if (const auto cached = textures_.find(png); cached != textures_.end()) return cached->second;
    const TextureHandle texture = platform_.LoadTexture(png);
    if (!texture) {
        spdlog::error("resources: cannot load the image {}", png.string());
        return {};
    }
    textures_.emplace(png, texture);
    return texture;
}

const Sprite* Resources::LoadSprite(std::string_view path) {
    if (const auto cached = sprites_.find(path); cached != sprites_.end()) return &cached->second;
    const auto png = FindFile(path, {".png"});
    if (!png) return nullptr;
    const TextureHandle texture = Texture(*png);
    if (!texture) return nullptr;
    const Sprite whole = WholeImage(*png, texture, platform_.GetTextureInfo(texture));
    // The caller gets a pointer into the cache, so entries of sprites_ must stay in place while
    // sprites are in use.
    return &sprites_.emplace(std::string(path), whole).first->second;
}

std::span<const Sprite> Resources::LoadAllSprites(std::string_view path) {
    if (const auto cached = sheets_.find(path); cached != sheets_.end()) return cached->second;
    auto sheet = ReadSheet(path);
    if (!sheet) return {};
    // The span views the cached vector, which must not be changed or erased while callers hold it.
    // A sheet that failed is not cached.
    return sheets_.emplace(std::string(path), std::move(*sheet)).first->second;
}

void Resources::RegisterPrefab(std::string_view path, PrefabBuilder build) {
    const auto [it, added] = prefabs_.insert_or_assign(std::string(path), std::move(build));
    if (!added) spdlog::warn("resources: template \"{}\" registered again; the new builder wins", it->first);
}

bool Resources::HasPrefab(std::string_view path) const { return prefabs_.find(path) != prefabs_.end(); }

GameObject* Resources::Instantiate(std::string_view path, Transform* parent) {
    const auto found = prefabs_.find(path);
    if (found == prefabs_.end()) {
        spdlog::error("resources: no template \"{}\"", path);
        return nullptr;
    }
    if (!engine_) {
        spdlog::error("resources: template \"{}\" needs an engine", path);
        return nullptr;
    }
    const std::size_t slash = path.rfind('/');
    // "ui/Button" names the object "Button"; a path without a slash is used whole.
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // A copy: the builder may register its own path again while it runs.
    const PrefabBuilder build = found->second;
    // Declared before the object is created, so the scope covers both CreateObject and the builder
    // and ends on return.
    Engine::BuildScope scope(*engine_);
    GameObject& root = engine_->CreateObject(name, parent);
    build(root);
    return &root;
}

std::optional<std::vector<Sprite>> Resources::ReadSheet(std::string_view path) {
    const auto png = FindFile(path, {".png"});
    if (!png) return std::nullopt;
    const TextureHandle texture = Texture(*png);
    if (!texture) return std::nullopt;
    const TextureInfo info = platform_.GetTextureInfo(texture);

    // The atlas lies beside the image: "ui/icons" pairs ui/icons.png with ui/icons.atlas.json.
    // Without one the whole image becomes the only sprite.
    const fs::path atlasFile = *Locate(path, ".atlas.json");
    std::error_code error;
    if (!fs::is_regular_file(atlasFile, error)) {
        return std::vector<Sprite>{WholeImage(*png, texture, info)};
    }
    // FindFile vouched only for the image, so the atlas needs its own check against links leading
    // outside.
    const auto text = IsInside(atlasFile) ? ReadFile(atlasFile) : std::nullopt;
    // With exceptions off, bad JSON yields a discarded value, and a refused or unreadable file
    // yields null. Neither is an object, so both end in the error below.
    const nlohmann::json atlas = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!atlas.is_object() || !atlas.contains("sprites") || !atlas["sprites"].is_array()) {
        spdlog::error("resources: {} is not an atlas (an object with a \"sprites\" list)", atlasFile.string());
        return std::nullopt;
    }
    std::vector<Sprite> sprites;
    for (const nlohmann::json& entry : atlas["sprites"]) {
        // One bad entry rejects the whole sheet. Every earlier entry was appended, so
        // sprites.size() is the zero-based index of the failing one.
        if (const std::string problem = CheckEntry(entry, info); !problem.empty()) {
            spdlog::error("resources: {}: sprite {}: {}", atlasFile.string(), sprites.size(), problem);
            return std::nullopt;
        }
        sprites.push_back(MakeSprite(entry["name"].get<std::string>(), texture, entry["x"].get<float>(),
                                     entry["y"].get<float>(), entry["w"].get<float>(), entry["h"].get<float>(),
                                     {entry.value("pivotX", 0.0f), entry.value("pivotY", 0.0f)}));
    }
    return sprites;
}

}  // namespace engine
