#include "game/services/audio_class.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace dn7::game {

AudioClass::AudioClass(platform::Audio& audio, platform::Timers& timers, std::function<bool()> loadSoundOn,
                       std::function<void(bool)> storeSoundOn, std::function<void(const std::string&)> print)
    : audio_(audio),
      timers_(timers),
      loadSoundOn_(std::move(loadSoundOn)),
      storeSoundOn_(std::move(storeSoundOn)),
      print_(std::move(print)) {}

AudioClass::~AudioClass() {
  // A fade that outlives the manager must not call back into it.
  for (const PendingRelease& f : fades_) timers_.cancel(f.timer);
}

void AudioClass::registerSound(const std::string& soundID, const std::string& soundPath, bool stream) {
  auto it = sounds_.find(soundID);
  if (it != sounds_.end()) {
    ++it->second.scenesUsingSound;
    releaseFadingNow(soundID);
    return;
  }
  Entry entry;
  entry.generation = nextGeneration_++;
  entry.sound = stream ? audio_.loadStream(soundPath) : audio_.loadSound(soundPath);
  sounds_.emplace(soundID, entry);
}

void AudioClass::loadSound(const std::string& soundID, const std::string& soundPath) {
  registerSound(soundID, soundPath, false);
}

void AudioClass::loadStream(const std::string& soundID, const std::string& soundPath) {
  registerSound(soundID, soundPath, true);
}

// A channel counts as taken while an entry holds it, even in silence, so a sound that has finished
// keeps its channel for the next play.
bool AudioClass::isReserved(int channel) const {
  return std::any_of(sounds_.begin(), sounds_.end(),
                     [channel](const auto& kv) { return kv.second.channel == channel; });
}

void AudioClass::playSound(const std::string& soundID, const PlaySoundParams& params) {
  auto it = sounds_.find(soundID);
  if (it == sounds_.end()) return;
  Entry& entry = it->second;
  if (entry.sound == 0) return;  // failed to load: registered, silent
  if (!entry.channel) {
    // Takes the lowest channel that no entry holds and on which nothing is playing. Channel
    // numbers start at 1.
    for (int c = 1; c <= platform::kAudioChannels; ++c) {
      if (!isReserved(c) && !audio_.isChannelPlaying(c)) {
        entry.channel = c;
        break;
      }
    }
    if (!entry.channel) return;  // every channel taken: nothing plays, no error
  }
  const int channel = *entry.channel;
  // A sound never overlaps itself: a play while it still sounds is ignored.
  if (audio_.isChannelPlaying(channel)) return;
  platform::PlayOptions options;
  options.channel = channel;
  options.loops = params.loops;
  if (params.onComplete) {
    // Called when the playback ends, finished or stopped.
    options.onComplete = [cb = params.onComplete](bool) { cb(); };
  }
  if (audio_.play(entry.sound, options) == 0) return;
  // The position applies to the started sound, so it is set after the start.
  if (params.seekTimer > 0) audio_.seek(channel, params.seekTimer);
  // A volume of 1.5 plays as 1.0, and -0.2 as 0.0.
  audio_.setVolume(channel, std::clamp(params.volume, 0.0, 1.0));
}

void AudioClass::setVolume(const std::string& soundID, std::optional<double> volume) {
  auto it = sounds_.find(soundID);
  if (it == sounds_.end() || !volume || !it->second.channel) return;
  audio_.setVolume(*it->second.channel, std::clamp(*volume, 0.0, 1.0));
}

void AudioClass::pauseSound(const std::string& soundID) {
  auto it = sounds_.find(soundID);
  if (it == sounds_.end() || !it->second.channel) return;
  audio_.pause(*it->second.channel);
}

void AudioClass::resumeSound(const std::string& soundID) {
  auto it = sounds_.find(soundID);
  if (it == sounds_.end() || !it->second.channel) return;
  audio_.resume(*it->second.channel);
}

void AudioClass::stopSound(const std::string& soundID) {
  auto it = sounds_.find(soundID);
  if (it == sounds_.end() || !it->second.channel) return;
  const int channel = *it->second.channel;
  it->second.channel.reset();  // released before the stop, so a callback may play again
  audio_.stop(channel);
}

void AudioClass::release(const std::string& soundID) {
  // Stops the sound even when other registrations remain. The lookup comes after it, because a
  // completion callback run by the stop may change the table.
  stopSound(soundID);
  auto it = sounds_.find(soundID);
  if (it == sounds_.end()) return;
  if (--it->second.scenesUsingSound > 0) return;
  // Copied out because erasing the entry invalidates the iterator.
  const platform::SoundId sound = it->second.sound;
  sounds_.erase(it);
  if (sound != 0) audio_.dispose(sound);
}

void AudioClass::destroySound(const std::string& soundID, std::optional<double> fadeOutMs) {
  auto it = sounds_.find(soundID);
  if (it == sounds_.end()) return;
  if (!fadeOutMs) {
    release(soundID);
    return;
  }
  const double ms = std::max(0.0, *fadeOutMs);
  if (it->second.channel) audio_.fadeOut(*it->second.channel, ms);
  const std::uint64_t generation = it->second.generation;
  auto handle = std::make_shared<platform::TimerHandle>();
  *handle = timers_.performWithDelay(ms, [this, soundID, generation, handle](const platform::TimerEvent&) {
    std::erase_if(fades_, [&](const PendingRelease& f) { return f.timer.id == handle->id; });
    // The entry it was made for may be gone (released meanwhile) and the id registered
    // afresh: that registration is not this release's to drop.
    auto entry = sounds_.find(soundID);
    if (entry != sounds_.end() && entry->second.generation == generation) release(soundID);
  });
  fades_.push_back(PendingRelease{*handle, soundID, generation});
}

void AudioClass::releaseFadingNow(const std::string& soundID) {
  auto it = sounds_.find(soundID);
  if (it == sounds_.end()) return;
  const std::uint64_t generation = it->second.generation;
  int due = 0;
  std::erase_if(fades_, [&](const PendingRelease& f) {
    if (f.soundID != soundID || f.generation != generation) return false;
    timers_.cancel(f.timer);
    ++due;
    return true;
  });
  if (due == 0) return;
  // The registration just made is never among those dropped, even when more releases
  // were asked for than there were registrations.
  stopSound(soundID);
  it->second.scenesUsingSound = std::max(1, it->second.scenesUsingSound - due);
}

std::optional<bool> AudioClass::setSoundOn(std::optional<bool> soundOnValue) {
  if (!soundOnValue) {
    if (print_) print_("audioClass ERROR - No value passed to updateMute in audioClass");
    return std::nullopt;
  }
  soundOn_ = *soundOnValue;
  if (storeSoundOn_) storeSoundOn_(*soundOnValue);
  // Muting goes through the master volume: sounds keep playing, silently.
  audio_.setMasterVolume(*soundOnValue ? 1.0 : 0.0);
  // Read back through isSoundOn, so with a loader the result is the stored state and not simply
  // the argument.
  return isSoundOn();
}

bool AudioClass::toggleSound() {
  if (isSoundOn()) {
    setSoundOn(false);
    return false;
  }
  setSoundOn(true);
  return true;
}

bool AudioClass::isSoundOn() const { return loadSoundOn_ ? loadSoundOn_() : soundOn_; }

std::optional<int> AudioClass::channelOf(const std::string& soundID) const {
  auto it = sounds_.find(soundID);
  if (it == sounds_.end()) return std::nullopt;
  return it->second.channel;
}

int AudioClass::registrationsOf(const std::string& soundID) const {
  auto it = sounds_.find(soundID);
  return it == sounds_.end() ? 0 : it->second.scenesUsingSound;
}

}  // namespace dn7::game
