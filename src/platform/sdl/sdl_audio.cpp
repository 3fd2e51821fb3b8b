#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace dn7::platform::sdl {

namespace {
// SDL_mixer's end-of-channel callback carries no user data, so it reaches the one open
// audio object through this pointer (set while that object lives).
std::atomic<SdlAudio*> activeAudio{nullptr};
}  // namespace

SdlAudio::SdlAudio(std::string resourceDir) : dir_(std::move(resourceDir)) {
  for (auto& s : stopping_) s = false;
  for (auto& g : generation_) g = 0;
  int freq = 0, chans = 0;
  Uint16 fmt = 0;
  if (Mix_QuerySpec(&freq, &fmt, &chans)) {
    frequency_ = freq;
    format_ = fmt;
    outChannels_ = chans;
  }
  Mix_AllocateChannels(kAudioChannels);
  activeAudio = this;
  Mix_ChannelFinished(&SdlAudio::channelFinished);
}

SdlAudio::~SdlAudio() {
  Mix_ChannelFinished(nullptr);
  activeAudio = nullptr;
  {
    std::lock_guard<std::mutex> lock(posterMutex_);
    poster_ = nullptr;
  }
  Mix_HaltChannel(-1);
  for (auto& ch : channels_) freeView(ch);
  for (auto& [id, chunk] : sounds_) {
    if (chunk) Mix_FreeChunk(chunk);
  }
}

void SdlAudio::setPoster(Poster poster) {
  std::lock_guard<std::mutex> lock(posterMutex_);
  poster_ = std::move(poster);
}

void SdlAudio::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(posterMutex_);
  if (poster_) poster_(std::move(fn));
}

SdlAudio::Channel* SdlAudio::at(int channel) {
  if (channel < 1 || channel > kAudioChannels) return nullptr;
  return &channels_[static_cast<std::size_t>(channel - 1)];
}

SoundId SdlAudio::load(const std::string& path) {
  if (path.empty()) return 0;
  const std::string full = (path.front() == '/' || dir_.empty()) ? path : dir_ + "/" + path;
  Mix_Chunk* chunk = Mix_LoadWAV(full.c_str());
  if (!chunk) {
    SDL_Log("audio: cannot load %s (%s)", full.c_str(), Mix_GetError());
    return 0;
  }
  const SoundId id = next_++;
  sounds_[id] = chunk;
  return id;
}

SoundId SdlAudio::loadSound(const std::string& path) { return load(path); }
SoundId SdlAudio::loadStream(const std::string& path) { return load(path); }

void SdlAudio::dispose(SoundId sound) {
  auto it = sounds_.find(sound);
  if (it == sounds_.end()) return;
  for (int c = 1; c <= kAudioChannels; ++c) {
    if (at(c)->sound == sound) halt(c);
  }
  Mix_FreeChunk(it->second);
  sounds_.erase(it);
}

void SdlAudio::channelFinished(int mixerChannel) {
  if (SdlAudio* self = activeAudio.load()) self->onFinished(mixerChannel);
}

void SdlAudio::onFinished(int mixerChannel) {
  // Runs on the mixer's thread (or inside a halt on the event thread): only atomics here.
  if (mixerChannel < 0 || mixerChannel >= kAudioChannels) return;
  const auto i = static_cast<std::size_t>(mixerChannel);
  if (stopping_[i]) return;
  const std::uint64_t gen = generation_[i];
  post([this, mixerChannel, gen] { finishOnEventThread(mixerChannel + 1, gen, true); });
}

void SdlAudio::finishOnEventThread(int channel, std::uint64_t generation, bool completed) {
  Channel& ch = *at(channel);
  if (ch.sound == 0 || ch.generation != generation) return;  // stopped or replaced meanwhile
  if (completed && ch.view && ch.loopsAfterView != 0 && !ch.fading && sounds_.count(ch.sound)) {
    // The seeked pass is over; the rest of the loops play the whole sound.
    freeView(ch);
    const int loops = ch.loopsAfterView < 0 ? -1 : ch.loopsAfterView - 1;
    ch.loopsAfterView = 0;
    if (Mix_PlayChannel(channel - 1, sounds_[ch.sound], loops) >= 0) {
      applyVolume(channel);
      return;
    }
  }
  auto cb = std::move(ch.onComplete);
  const bool faded = ch.fading;
  freeView(ch);
  ch = Channel{.volume = ch.volume};
  if (cb) cb(completed && !faded);
}

void SdlAudio::freeView(Channel& ch) {
  if (ch.view) {
    Mix_FreeChunk(ch.view);  // a view does not own the samples
    ch.view = nullptr;
  }
}

void SdlAudio::halt(int channel) {
  Channel& ch = *at(channel);
  const auto i = static_cast<std::size_t>(channel - 1);
  stopping_[i] = true;
  Mix_HaltChannel(channel - 1);
  stopping_[i] = false;
  if (ch.sound == 0) return;
  auto cb = std::move(ch.onComplete);
  freeView(ch);
  ch = Channel{.volume = ch.volume};
  ++generation_[i];
  // Delivered like every ending: later, on the event thread.
  if (cb) post([cb] { cb(false); });
}

void SdlAudio::applyVolume(int channel) {
  Mix_Volume(channel - 1, static_cast<int>(std::lround(at(channel)->volume * master_ * MIX_MAX_VOLUME)));
}

int SdlAudio::mixerVolume(int channel) const {
  if (channel < 1 || channel > kAudioChannels) return 0;
  return Mix_Volume(channel - 1, -1);
}

double SdlAudio::lengthMs(const Mix_Chunk* chunk) const {
  const int bytesPerFrame = SDL_AUDIO_BITSIZE(format_) / 8 * outChannels_;
  if (!chunk || bytesPerFrame <= 0 || frequency_ <= 0) return 0;
  return 1000.0 * chunk->alen / bytesPerFrame / frequency_;
}

int SdlAudio::play(SoundId sound, const PlayOptions& options) {
  auto it = sounds_.find(sound);
  if (it == sounds_.end()) return 0;
  int n = options.channel;
  if (n == 0) {
    for (int c = 1; c <= kAudioChannels && n == 0; ++c) {
      if (at(c)->sound == 0 && !Mix_Playing(c - 1)) n = c;
    }
    if (n == 0) return 0;  // every channel busy
  }
  Channel* ch = at(n);
  if (!ch) return 0;
  if (ch->sound != 0) {
    if (Mix_Playing(n - 1)) {
      halt(n);
    } else {
      // Ended in the mixer, its ending not delivered yet: it completed.
      auto cb = std::move(ch->onComplete);
      freeView(*ch);
      *ch = Channel{.volume = ch->volume};
      if (cb) post([cb] { cb(true); });
    }
  }
  const auto i = static_cast<std::size_t>(n - 1);
  ch->generation = ++generation_[i];
  ch->sound = sound;
  ch->loops = options.loops;
  ch->onComplete = options.onComplete;
  ch->startedTicks = SDL_GetTicks();
  applyVolume(n);
  if (Mix_PlayChannel(n - 1, it->second, options.loops < 0 ? -1 : options.loops) < 0) {
    SDL_Log("audio: cannot play on channel %d (%s)", n, Mix_GetError());
    *ch = Channel{.volume = ch->volume};
    return 0;
  }
  if (suspendedAll_) {
    // Started while the window is away (a timer of the game): heard once it is back.
    Mix_Pause(n - 1);
    ch->suspended = true;
  }
  return n;
}

bool SdlAudio::isChannelPlaying(int channel) {
  Channel* ch = at(channel);
  return ch && ch->sound != 0 && Mix_Playing(channel - 1) && !Mix_Paused(channel - 1);
}

bool SdlAudio::isChannelPaused(int channel) {
  Channel* ch = at(channel);
  return ch && ch->sound != 0 && Mix_Paused(channel - 1) && !ch->suspended;
}

void SdlAudio::stop(int channel) {
  if (channel == 0) {
    for (int c = 1; c <= kAudioChannels; ++c) halt(c);
    return;
  }
  if (at(channel)) halt(channel);
}

void SdlAudio::pause(int channel) {
  if (channel == 0) {
    for (int c = 1; c <= kAudioChannels; ++c) pause(c);
    return;
  }
  Channel* ch = at(channel);
  if (!ch || ch->sound == 0) return;
  Mix_Pause(channel - 1);
  ch->suspended = false;  // the game's own pause outlives a resume from the background
}

void SdlAudio::resume(int channel) {
  if (channel == 0) {
    for (int c = 1; c <= kAudioChannels; ++c) resume(c);
    return;
  }
  Channel* ch = at(channel);
  if (!ch || ch->sound == 0) return;
  if (suspendedAll_) {
    // The window is away: the channel goes on with the others when it is back.
    ch->suspended = Mix_Paused(channel - 1) != 0;
    return;
  }
  Mix_Resume(channel - 1);
  ch->suspended = false;
}

void SdlAudio::setVolume(int channel, double volume) {
  volume = std::clamp(volume, 0.0, 1.0);
  if (channel == 0) {
    for (int c = 1; c <= kAudioChannels; ++c) setVolume(c, volume);
    return;
  }
  if (Channel* ch = at(channel)) {
    ch->volume = volume;
    applyVolume(channel);
  }
}

double SdlAudio::getVolume(int channel) {
  if (channel == 0) return master_;
  const Channel* ch = at(channel);
  return ch ? ch->volume : 0;
}

void SdlAudio::seek(int channel, double milliseconds) {
  Channel* ch = at(channel);
  // A sound that has ended in the mixer (its ending not delivered yet) is over: a seek
  // must not start it again under the ending that is on its way.
  if (!ch || ch->sound == 0 || !Mix_Playing(channel - 1)) return;
  Mix_Chunk* whole = sounds_[ch->sound];
  const double len = lengthMs(whole);
  if (!whole || len <= 0) return;
  const int bytesPerFrame = SDL_AUDIO_BITSIZE(format_) / 8 * outChannels_;
  const double pos = std::clamp(milliseconds, 0.0, len);
  const Uint32 offset = static_cast<Uint32>(pos / 1000.0 * frequency_) * static_cast<Uint32>(bytesPerFrame);
  if (offset >= whole->alen) return;
  // Passes already played stay played; the current one moves to `pos`.
  const double elapsed = SDL_GetTicks() - ch->startedTicks;
  const int passes = static_cast<int>(std::floor(elapsed / len));
  int after = ch->loops < 0 ? -1 : std::max(0, ch->loops - passes);
  const bool paused = Mix_Paused(channel - 1) != 0;
  const auto i = static_cast<std::size_t>(channel - 1);
  stopping_[i] = true;
  Mix_HaltChannel(channel - 1);
  stopping_[i] = false;
  freeView(*ch);
  ch->view = Mix_QuickLoad_RAW(whole->abuf + offset, whole->alen - offset);
  ch->loopsAfterView = after;
  ch->startedTicks = SDL_GetTicks() - static_cast<Uint32>(pos);
  if (!ch->view || Mix_PlayChannel(channel - 1, ch->view, 0) < 0) {
    halt(channel);
    return;
  }
  applyVolume(channel);
  if (paused) Mix_Pause(channel - 1);
}

void SdlAudio::fadeOut(int channel, double milliseconds) {
  if (channel == 0) {
    for (int c = 1; c <= kAudioChannels; ++c) fadeOut(c, milliseconds);
    return;
  }
  Channel* ch = at(channel);
  if (!ch || ch->sound == 0) return;
  const int ms = static_cast<int>(std::lround(milliseconds));
  if (ms <= 0 || !Mix_Playing(channel - 1)) {
    halt(channel);
    return;
  }
  ch->fading = true;  // a fade ends the sound early: it stops, not completes
  // The mixer does not fade a channel at volume 0 (a muted game, a silent channel) and
  // would leave it playing for ever; there is nothing to hear, so it just ends on time.
  if (Mix_Volume(channel - 1, -1) == 0) {
    Mix_ExpireChannel(channel - 1, ms);
  } else {
    Mix_FadeOutChannel(channel - 1, ms);
  }
}

void SdlAudio::setMasterVolume(double volume) {
  master_ = std::clamp(volume, 0.0, 1.0);
  for (int c = 1; c <= kAudioChannels; ++c) applyVolume(c);
}

void SdlAudio::suspendAll() {
  suspendedAll_ = true;
  for (int c = 1; c <= kAudioChannels; ++c) {
    Channel& ch = *at(c);
    if (ch.sound != 0 && Mix_Playing(c - 1) && !Mix_Paused(c - 1)) {
      Mix_Pause(c - 1);
      ch.suspended = true;
    }
  }
}

void SdlAudio::resumeAll() {
  suspendedAll_ = false;
  for (int c = 1; c <= kAudioChannels; ++c) {
    Channel& ch = *at(c);
    if (ch.suspended) {
      Mix_Resume(c - 1);
      ch.suspended = false;
    }
  }
}

}  // namespace dn7::platform::sdl
