// The audio channels on SDL_mixer: 32 mixer channels, channel n of the interface being
// mixer channel n - 1. Sounds and streams are both decoded whole into chunks, so every
// channel plays the same way. A channel's volume times the master volume is what the
// mixer gets. An ending is reported by the mixer on its own thread and handed to the
// event thread through the poster; stop, fade-out and dispose report completed=false.
#pragma once

#include <SDL_mixer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/services.h"

namespace dn7::platform::sdl {

class SdlAudio : public Audio {
 public:
  using Poster = std::function<void(std::function<void()>)>;
  // The mixer must be open (Mix_OpenAudio). `resourceDir` resolves relative paths.
  explicit SdlAudio(std::string resourceDir);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Where endings go (the runtime's post). Set before the first play.
  void setPoster(Poster poster);

  SoundId loadSound(const std::string& path) override;
  SoundId loadStream(const std::string& path) override;
  void dispose(SoundId sound) override;
  int play(SoundId sound, const PlayOptions& options) override;
  bool isChannelPlaying(int channel) override;
  bool isChannelPaused(int channel) override;
  void stop(int channel) override;
  void pause(int channel) override;
  void resume(int channel) override;
  void setVolume(int channel, double volume) override;
  double getVolume(int channel) override;
  void seek(int channel, double milliseconds) override;
  void fadeOut(int channel, double milliseconds) override;
  void setMasterVolume(double volume) override;
  double masterVolume() override { return master_; }

  // The window going to the background and back: channels playing then are paused and
  // later resumed; channels the game paused itself stay paused. Sounds started or
  // resumed by the game in between wait for the window as well.
  void suspendAll();
  void resumeAll();

  // The mixer volume (0..128) a channel was given; for tests.
  int mixerVolume(int channel) const;

 private:
  struct Channel {
    SoundId sound = 0;
    std::uint64_t generation = 0;  // one per play, so a late ending cannot end a newer play
    std::function<void(bool)> onComplete{};
    double volume = 1;
    int loops = 0;
    Uint32 startedTicks = 0;
    Mix_Chunk* view = nullptr;  // a chunk over part of the sound's samples (after a seek)
    int loopsAfterView = 0;     // loops of the whole sound once the view has played
    bool suspended = false;  // paused by suspendAll, not by the game
    bool fading = false;
  };
  static void channelFinished(int mixerChannel);
  void onFinished(int mixerChannel);
  void finishOnEventThread(int channel, std::uint64_t generation, bool completed);
  void halt(int channel);  // stops without reporting completed=true
  void applyVolume(int channel);
  void post(std::function<void()> fn);
  void freeView(Channel& ch);
  SoundId load(const std::string& path);
  Channel* at(int channel);
  double lengthMs(const Mix_Chunk* chunk) const;

  std::string dir_;
  std::mutex posterMutex_;
  Poster poster_;  // guarded: the mixer's thread posts endings
  std::map<SoundId, Mix_Chunk*> sounds_;
  SoundId next_ = 1;
  std::array<Channel, kAudioChannels> channels_{};
  // Set while this object stops a channel on purpose; read by the mixer's callback.
  std::array<std::atomic<bool>, kAudioChannels> stopping_{};
  std::array<std::atomic<std::uint64_t>, kAudioChannels> generation_{};
  double master_ = 1;
  bool suspendedAll_ = false;  // between suspendAll and resumeAll
  int frequency_ = 44100;
  Uint16 format_ = AUDIO_S16SYS;
  int outChannels_ = 2;
};

}  // namespace dn7::platform::sdl
