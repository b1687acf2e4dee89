#pragma once
// Resources by path: the game's files under the resources folder, named without extension.
//
//   Resources                   one per engine (engine.Extension<Resources>()), over one
//                               folder and one platform
//     LoadText                  "<path>.json", "<path>.txt" or "<path>"; read fresh every call
//     LoadAudioClip             "<path>.ogg" or "<path>.wav"; cached
//     LoadAudioFile             a music file the player brought, anywhere; the latest one stays
//                               loaded, the one before it is unloaded
//     LoadSprite                "<path>.png" as one sprite; cached
//     LoadAllSprites            a sliced sheet: "<path>.png" + "<path>.atlas.json"; cached
//     RegisterPrefab / Instantiate   templates: builders registered under a path
//                               ("Prefabs/<key>"); Instantiate makes the root object and the
//                               builder fills it in before any of its behaviours wakes
//     DefaultRoot               "resources/" beside the running executable
//
// A path is relative and uses '/' ("Sounds/click"). An absolute path, a ".." part or a
// name that resolves outside the folder is refused like a missing resource: one logged error
// and an empty result, and the game goes on.
//
// Sheet atlas ("<path>.atlas.json"), sprites in file order:
//   {"sprites": [{"name": "icon0", "x": 0, "y": 0, "w": 64, "h": 64, "pivotX": 0, "pivotY": 0}]}
// x, y, w, h are pixels of the PNG, y down; pivotX/pivotY are optional and use Sprite::pivot's
// convention ((0,0) centre, (-0.5,-0.5) bottom left). A PNG without an atlas is a sheet of one
// sprite named after the file's stem.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Platform.h"
#include "engine/Sprite.h"

namespace engine {

class Resources : public IEngineExtension {
public:
    // The engine's platform over DefaultRoot(); templates need this form.
    explicit Resources(Engine& engine);
    // Files only: Instantiate logs an error and makes nothing.
    Resources(IPlatform& platform, std::filesystem::path root);

    // "resources" in the folder of the running executable.
    static std::filesystem::path DefaultRoot();
    const std::filesystem::path& Root() const { return root_; }
    // Another folder (tests, tools). Cached sprites and clips of the old one stay cached.
    void SetRoot(std::filesystem::path root) { root_ = std::move(root); }

    std::optional<std::string> LoadText(std::string_view path) const;
    // An invalid clip (no handle, length 0) when missing.
    AudioClip LoadAudioClip(std::string_view path);
    // A file outside the resources (the player's own music): whatever the audio device decodes.
    // An invalid clip when it cannot be loaded; the device has logged why. Loading another file
    // unloads the one before (its clips go invalid and a voice still on it stops).
    AudioClip LoadAudioFile(const std::filesystem::path& file);
    // Null when missing. The sprite lives as long as this object.
    const Sprite* LoadSprite(std::string_view path);
    // Empty when missing. The sprites live as long as this object.
    std::span<const Sprite> LoadAllSprites(std::string_view path);

    // `build` receives the new root object (named after the path's last part, already under
    // the parent) and adds its components and children. A second registration replaces the
    // first, with a warning.
    using PrefabBuilder = std::function<void(GameObject& root)>;
    void RegisterPrefab(std::string_view path, PrefabBuilder build);
    bool HasPrefab(std::string_view path) const;
    // A new copy of the template as the last child of `parent` (a scene root when null), its
    // local placement as the builder sets it. Null, with a logged error, for an unknown path.
    GameObject* Instantiate(std::string_view path, Transform* parent = nullptr);

    // The file a resource path names under the root with `extension` appended, or nothing
    // (with a logged error) when the path is not a safe relative resource path.
    std::optional<std::filesystem::path> Locate(std::string_view path, std::string_view extension) const;

private:
    std::optional<std::filesystem::path> FindFile(std::string_view path,
                                                  std::initializer_list<std::string_view> extensions) const;
    bool IsInside(const std::filesystem::path& file) const;
    std::optional<std::vector<Sprite>> ReadSheet(std::string_view path);
    TextureHandle Texture(const std::filesystem::path& png);

    Engine* engine_ = nullptr;
    IPlatform& platform_;
    std::filesystem::path root_;
    std::map<std::string, PrefabBuilder, std::less<>> prefabs_;
    std::map<std::filesystem::path, TextureHandle> textures_;
    std::map<std::string, AudioClip, std::less<>> clips_;
    std::string fileClip_;   // the key in clips_ of the player's file loaded last
    std::map<std::string, Sprite, std::less<>> sprites_;
    std::map<std::string, std::vector<Sprite>, std::less<>> sheets_;
};

}  // namespace engine
