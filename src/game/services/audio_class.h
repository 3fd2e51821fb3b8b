// The sound manager: named sounds and streams, reserved channels for the looping and
// per-purpose sounds, and the sound switch kept in the game state ("soundOn").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/services.h"

namespace dn7::game {

struct PlaySoundParams {
  int loops = 0;            // 0 once, -1 until stopped
  double volume = 1;        // 0..1
  double seekTimer = 0;     // start position, ms
  std::function<void()> onComplete;
};

class AudioClass {
 public:
  // `audio` and `timers` come from the runtime; the sound switch is read and stored
  // through the two functions (the game state value "soundOn").
  // `print` is the app-wide console print (silent outside debug mode).
  AudioClass(platform::Audio& audio, platform::Timers& timers,
             std::function<bool()> loadSoundOn, std::function<void(bool)> storeSoundOn,
             std::function<void(const std::string&)> print = {});
  ~AudioClass();
  AudioClass(const AudioClass&) = delete;
  AudioClass& operator=(const AudioClass&) = delete;

  void loadSound(const std::string& soundID, const std::string& soundPath);
  void loadStream(const std::string& soundID, const std::string& soundPath);
  void playSound(const std::string& soundID, const PlaySoundParams& params = {});
  void setVolume(const std::string& soundID, std::optional<double> volume);
  void pauseSound(const std::string& soundID);
  void resumeSound(const std::string& soundID);
  void stopSound(const std::string& soundID);
  // Drops one registration; with `fadeOutMs` the sound's channel fades to silence first
  // and the release happens when the fade is over. Registering the id again during the
  // fade ends the fade at once with its release, so the new registration starts with
  // the sound stopped and free to play; a release never reaches a later registration.
  void destroySound(const std::string& soundID, std::optional<double> fadeOutMs = std::nullopt);
  bool toggleSound();
  std::optional<bool> setSoundOn(std::optional<bool> soundOnValue);
  bool isSoundOn() const;
  std::optional<int> channelOf(const std::string& soundID) const;  // for tests
  bool isRegistered(const std::string& soundID) const { return sounds_.count(soundID) > 0; }
  int registrationsOf(const std::string& soundID) const;  // 0 when not registered

 private:
  struct Entry {
    platform::SoundId sound = 0;  // 0: the file did not load; the id plays nothing
    int scenesUsingSound = 1;
    std::optional<int> channel;   // reserved from the first play until stopSound
    std::uint64_t generation = 0; // tells this entry from an earlier one of the same id
  };
  // A release waiting for its fade to end, for the entry it was made for.
  struct PendingRelease {
    platform::TimerHandle timer;
    std::string soundID;
    std::uint64_t generation = 0;
  };
  void registerSound(const std::string& soundID, const std::string& soundPath, bool stream);
  void release(const std::string& soundID);
  // Does the pending releases of `soundID`'s current entry now, without their fades.
  void releaseFadingNow(const std::string& soundID);
  bool isReserved(int channel) const;
  platform::Audio& audio_;
  platform::Timers& timers_;
  std::function<bool()> loadSoundOn_;
  std::function<void(bool)> storeSoundOn_;
  std::function<void(const std::string&)> print_;
  bool soundOn_ = true;  // used only when no loader is given
  std::map<std::string, Entry> sounds_;
  std::vector<PendingRelease> fades_;
  std::uint64_t nextGeneration_ = 1;
};

}  // namespace dn7::game
