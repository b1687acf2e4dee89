// Key names as settings store them, and the player's volume per group of sounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>
#include <string>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Keys.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

using engine::Key;

// Settings keep names, so a key without a name or with a shared one could not be read back. The
// loop starts at 1 and Key::None is checked apart, because its name is empty and an empty name
// leads back to it.
TEST(Keys, EveryKeyHasOneNameThatLeadsBackToIt) {
    std::set<std::string> seen;
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
        const Key key = static_cast<Key>(i);
        const std::string name(engine::KeyName(key));
        ASSERT_FALSE(name.empty()) << "key " << i << " has no name";
        EXPECT_TRUE(seen.insert(name).second) << name << " names two keys";
        EXPECT_EQ(engine::KeyFromName(name), key) << name;
    }
    EXPECT_EQ(engine::KeyName(Key::None), "");
    EXPECT_EQ(engine::KeyFromName("left"), Key::None) << "names are exact";
    EXPECT_EQ(engine::KeyFromName(""), Key::None);
    EXPECT_TRUE(engine::IsPadKey(Key::PadA));
    EXPECT_TRUE(engine::IsPadKey(Key::PadRight));
    EXPECT_FALSE(engine::IsPadKey(Key::Delete));
}

// The volume each voice was last given.
class VolumeDevice final : public engine::IAudioDevice {
public:
    // Grows by one entry per Play and never shrinks, so an index handed out stays valid for the
    // whole test.
    std::vector<float> volumes;   // index = voice index
    engine::ClipHandle LoadClip(const std::filesystem::path&) override { return {1}; }
    double ClipLength(engine::ClipHandle) const override { return 10; }
    engine::VoiceHandle Play(engine::ClipHandle, bool, float volume) override {
        volumes.push_back(volume);
        // The index is taken after the push, so the first voice gets 0 and the numbers follow the
        // order of the Play calls.
        return {static_cast<std::uint32_t>(volumes.size() - 1), 1};
    }
    void Stop(engine::VoiceHandle) override {}
    void Pause(engine::VoiceHandle) override {}
    void Resume(engine::VoiceHandle) override {}
    void SetVolume(engine::VoiceHandle voice, float volume) override {
        // An empty handle is ignored. One with an index that was never handed out makes at()
        // throw, so it fails the test instead of writing elsewhere.
        if (voice) volumes.at(voice.index) = volume;
    }
    // Stop does nothing in this device, so a voice once started goes on counting as playing and
    // volume changes still have a voice to reach.
    bool IsPlaying(engine::VoiceHandle voice) const override { return static_cast<bool>(voice); }
    bool IsPaused(engine::VoiceHandle) const override { return false; }
    double Position(engine::VoiceHandle) const override { return 0; }
};

TEST(AudioMixer, AGroupsVolumeScalesItsSourcesAtOnceAndOnlyThem) {
    VolumeDevice device;
    platform::headless::HeadlessPlatform platform(device);
    engine::Engine engine(platform);
    const engine::AudioClip clip{{1}, 10, "clip"};

    auto& music = engine.CreateObject("Music").AddComponent<engine::AudioSource>();
    music.group = engine::AudioGroup::Music;
    // With playOnAwake off, no voice starts during the frame below, which keeps the voice numbers
    // tied to the explicit Play calls.
    music.playOnAwake = false;
    music.clip = clip;
    auto& effects = engine.CreateObject("Effects").AddComponent<engine::AudioSource>();
    effects.playOnAwake = false;
    effects.clip = clip;
    engine.Frame();
    music.SetVolume(0.5f);
    music.Play();     // voice 0
    effects.Play();   // voice 1

    auto& mixer = engine.Extension<engine::AudioMixer>();
    // Set after both voices have started, so the new value has to reach a sounding voice and not
    // just the next one.
    mixer.SetVolume(engine::AudioGroup::Music, 0.4f);
    EXPECT_FLOAT_EQ(device.volumes[0], 0.2f) << "0.5 of its own times the music's 0.4";
    EXPECT_FLOAT_EQ(device.volumes[1], 1.0f) << "the effect is untouched";
    mixer.SetVolume(engine::AudioGroup::Effects, 2.0f);
    EXPECT_FLOAT_EQ(mixer.Volume(engine::AudioGroup::Effects), 1.0f) << "clamped";
    // The Effects volume was clamped to 1, so this voice starts from its own 0.5. Halving the
    // group then gives 0.5 * 0.5 = 0.25. The source never had its group set, so this also shows
    // that Effects is the default.
    effects.PlayOneShot(clip, 0.5f);   // voice 2
    mixer.SetVolume(engine::AudioGroup::Effects, 0.5f);
    EXPECT_FLOAT_EQ(device.volumes[2], 0.25f) << "a one-shot follows too";
    music.Play();   // a new voice starts at the mixed volume
    EXPECT_FLOAT_EQ(device.volumes.back(), 0.2f);
}

}  // namespace
