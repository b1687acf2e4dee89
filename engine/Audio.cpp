/*
 * Plays a game object's sounds through the platform's audio device and keeps their loudness tied
 * to the mixer. A source joins the mixer's list in OnEnable and leaves it in OnDisable, so a
 * change of group volume can be pushed to the voices already sounding. The clip has one voice that
 * Play replaces, while one-shots collect in a list of their own, and Pause, UnPause, Stop and
 * ApplyVolume act on both.
 */
#include "engine/Audio.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/Engine.h"

namespace engine {

void AudioMixer::SetVolume(AudioGroup group, float volume) {
    volumes_[Index(group)] = std::clamp(volume, 0.0f, 1.0f);
    for (AudioSource* source : sources_)
        if (source->group == group) source->ApplyVolume();
}

IAudioDevice& AudioSource::Device() const { return engine().platform().Audio(); }

float AudioSource::Mixed() const { return volume_ * engine().Extension<AudioMixer>().Volume(group); }

void AudioSource::Play() {
    IAudioDevice& device = Device();
    // Checked before anything else, so a clip, startAt or rate changed while paused is not heard
    // until Stop has been called.
    if (device.IsPaused(voice_)) {
        device.Resume(voice_);
        return;
    }
    device.Stop(voice_);
    voice_ = {};
    if (!clip) {
        spdlog::warn("audio: {} has no clip to play", gameObject().name);
        return;
    }
    voice_ = startAt == 0 && rate == 1 ? device.Play(clip.handle, loop, Mixed())
                                       : device.PlayFrom(clip.handle, loop, Mixed(), startAt, rate);
}

void AudioSource::Pause() {
    IAudioDevice& device = Device();
    device.Pause(voice_);
    for (const OneShot& shot : oneShots_) device.Pause(shot.voice);
}

void AudioSource::UnPause() {
    IAudioDevice& device = Device();
    device.Resume(voice_);
    for (const OneShot& shot : oneShots_) device.Resume(shot.voice);
}

void AudioSource::Stop() {
    IAudioDevice& device = Device();
    device.Stop(voice_);
    voice_ = {};
    for (const OneShot& shot : oneShots_) device.Stop(shot.voice);
    oneShots_.clear();
}

void AudioSource::PlayOneShot(const AudioClip& sound, float volumeScale) {
    if (!sound) {
        spdlog::warn("audio: {} was asked to play a missing sound", gameObject().name);
        return;
    }
    // Without this the list would grow with each sound played. Paused shots are kept, or UnPause
    // could not resume them.
    ForgetEndedOneShots();
    const float scale = std::clamp(volumeScale, 0.0f, 1.0f);
    // The scale is stored so that ApplyVolume can mix again later: volume 0.5, group 0.8 and scale
    // 0.5 give 0.2.
    if (const VoiceHandle voice = Device().Play(sound.handle, false, Mixed() * scale)) oneShots_.push_back({voice, scale});
}

void AudioSource::ForgetEndedOneShots() {
    IAudioDevice& device = Device();
    std::erase_if(oneShots_, [&](const OneShot& shot) { return !device.IsPlaying(shot.voice) && !device.IsPaused(shot.voice); });
}

bool AudioSource::isPlaying() const { return Device().IsPlaying(voice_); }
bool AudioSource::isPaused() const { return Device().IsPaused(voice_); }
double AudioSource::time() const { return Device().Position(voice_); }

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    ApplyVolume();
}

void AudioSource::ApplyVolume() {
    IAudioDevice& device = Device();
    const float mixed = Mixed();
    device.SetVolume(voice_, mixed);
    for (const OneShot& shot : oneShots_) device.SetVolume(shot.voice, mixed * shot.scale);
}

void AudioSource::OnEnable() {
    engine().Extension<AudioMixer>().sources_.push_back(this);
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    // The mixer holds a bare pointer, which must be gone before this source is freed.
    std::erase(engine().Extension<AudioMixer>().sources_, this);
    Stop();
}

}  // namespace engine
