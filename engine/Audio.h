#pragma once
// Audio for game objects: clips loaded as resources and the sources that play them.
//
//   AudioClip      a loaded sound: its device handle, its length and its resource path
//   AudioSource    a behaviour that plays clips on the platform's audio device
//     Play / Pause / UnPause / Stop, isPlaying, time      the source's own clip
//     PlayOneShot                                         extra sounds that overlap it
//   AudioMixer     the player's volume for each AudioGroup (music, effects), applied on top
//                  of every source's own volume, at once to what is sounding
//
// A source's sounds play on the device whatever the game's time scale: pausing the game does
// not pause its music unless the game pauses the source. Disabling or destroying the source
// stops everything it plays.
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Platform.h"

namespace engine {

enum class AudioGroup : std::uint8_t { Effects, Music };

class AudioSource;

class AudioMixer : public IEngineExtension {
public:
    explicit AudioMixer(Engine&) {}
    float Volume(AudioGroup group) const { return volumes_[Index(group)]; }
    void SetVolume(AudioGroup group, float volume);   // clamped to 0..1

private:
    friend class AudioSource;
    static constexpr std::size_t Index(AudioGroup group) { return static_cast<std::size_t>(group); }
    float volumes_[2] = {1, 1};
    std::vector<AudioSource*> sources_;   // the enabled ones
};

struct AudioClip {
    ClipHandle handle;
    double length = 0;   // seconds
    std::string name;    // the resource path it was loaded from
    explicit operator bool() const { return static_cast<bool>(handle); }
    bool operator==(const AudioClip& other) const { return handle == other.handle; }
};

class AudioSource : public Behaviour {
public:
    AudioClip clip;
    bool loop = false;
    bool playOnAwake = true;   // plays `clip` each time the source is enabled
    AudioGroup group = AudioGroup::Effects;
    // Where Play starts the clip (seconds into it) and how fast it plays it: a practice play
    // slowed or sped up, a song's preview from its middle. time() reads seconds of the clip.
    double startAt = 0;
    double rate = 1;

    // Starts `clip` from its beginning, or, when the source is paused, goes on where it was
    // paused (a paused track "played" again continues). An invalid clip logs and plays nothing.
    void Play();
    // Pauses the clip and every one-shot still sounding.
    void Pause();
    // Resumes what Pause paused, where it was; does nothing unless paused.
    void UnPause();
    // Stops the clip and every one-shot; the next Play starts from the beginning.
    void Stop();
    // Plays `sound` once over whatever is sounding, at volume * volumeScale; it does not stop
    // an earlier one-shot or the clip.
    void PlayOneShot(const AudioClip& sound, float volumeScale = 1);

    // The source's own clip is sounding (false while paused, after Stop and once it ended).
    bool isPlaying() const;
    bool isPaused() const;
    // Seconds into the source's clip of what is heard now; 0 when nothing is loaded or playing.
    double time() const;

    float volume() const { return volume_; }
    void SetVolume(float volume);   // clamped to 0..1; applies at once to what is sounding

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct OneShot {
        VoiceHandle voice;
        float scale = 1;
    };
    friend class AudioMixer;
    IAudioDevice& Device() const;
    void ForgetEndedOneShots();
    float Mixed() const;   // volume_ times the mixer's volume for the group
    void ApplyVolume();

    VoiceHandle voice_;
    std::vector<OneShot> oneShots_;
    float volume_ = 1;
};

}  // namespace engine
