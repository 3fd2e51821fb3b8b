// The mixer channels with SDL's dummy audio driver: it mixes in real time without a
// device, so endings really happen. Waits are bounded and only for endings.
#include "platform/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/headless/headless_app.h"

namespace dn7::platform::sdl {
namespace {

// A mono 16-bit WAV of a quiet tone.
void writeWav(const std::string& path, int milliseconds) {
  // Integer arithmetic: 60 ms gives 22050 * 60 / 1000 = 1323 samples, so 2646 bytes of data.
  const int rate = 22050;
  const int samples = rate * milliseconds / 1000;
  std::ofstream f(path, std::ios::binary);
  // Both helpers write the value's bytes in the machine's own order; WAV fields are little-endian,
  // so this relies on a little-endian host.
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  // The size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
  // data chunk's header, then two bytes per sample.
  u32(36 + samples * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(samples * 2);
  // The cast goes through the signed type first, because converting a negative double straight to
  // an unsigned integer is undefined.
  for (int i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(1000 * std::sin(i * 0.1))));
}

// The device is opened once for the suite, while each test gets its own folder, SdlAudio and
// queue. Callbacks run only when a test calls deliver(), so a test can look at the state between
// an ending and its report.
class SdlAudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The hint has to come before SDL_Init, which is where the audio driver is chosen.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 512), 0) << Mix_GetError();
  }
  static void TearDownTestSuite() {
    Mix_CloseAudio();
    SDL_Quit();
  }
  void SetUp() override {
    writeWav(folder.path() + "/short.wav", 60);
    writeWav(folder.path() + "/long.wav", 3000);
    // The poster only queues. The lock is there because an ending may be posted from another
    // thread than the one running the test.
    audio.setPoster([this](std::function<void()> fn) {
      std::lock_guard<std::mutex> lock(mutex);
      posted.push_back(std::move(fn));
    });
    shortSound = audio.loadSound("short.wav");
    longSound = audio.loadStream("long.wav");
    // Zero is the id of a sound that failed to load, so the tests can rely on both sounds being
    // there.
    ASSERT_NE(shortSound, 0u);
    ASSERT_NE(longSound, 0u);
  }

  // Runs what the mixer handed over, as the event thread would.
  void deliver() {
    std::deque<std::function<void()>> now;
    {
      // The queue is swapped out under the lock and run without it: a callback that plays or stops
      // a sound may post again, and locking this mutex twice on one thread would hang. Whatever is
      // posted meanwhile waits for the next call.
      std::lock_guard<std::mutex> lock(mutex);
      now.swap(posted);
    }
    for (auto& fn : now) fn();
  }
  // Delivers until `done` holds, for at most `limitMs`.
  bool deliverUntil(const std::function<bool()>& done, int limitMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the clock, so a last delivery that fulfils it counts even
    // when the limit has just passed.
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      deliver();
    }
    return true;
  }

  // Declared before `audio`, whose initializer reads the folder's path.
  headless::TempFolder folder;
  SdlAudio audio{folder.path()};
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  SoundId shortSound = 0, longSound = 0;
};

TEST_F(SdlAudioTest, ChannelZeroTakesTheFirstFreeChannelAndAnUnknownSoundPlaysNothing) {
  EXPECT_EQ(audio.play(longSound, {}), 1);
  EXPECT_EQ(audio.play(longSound, {}), 2);
  EXPECT_EQ(audio.play(longSound, {.channel = 7}), 7);
  // Taking channel 7 by number does not move the search: the lowest free channel is still 3.
  EXPECT_EQ(audio.play(longSound, {}), 3);
  EXPECT_TRUE(audio.isChannelPlaying(7));
  EXPECT_FALSE(audio.isChannelPlaying(4));
  EXPECT_EQ(audio.play(999, {}), 0);
  // One past the last channel, 32, is refused with 0, just like an unknown sound.
  EXPECT_EQ(audio.play(longSound, {.channel = 33}), 0);
  EXPECT_EQ(audio.loadSound("missing.wav"), 0u);
  for (int c = 4; c <= kAudioChannels; ++c) {
    if (c != 7) audio.play(longSound, {.channel = c});
  }
  EXPECT_EQ(audio.play(longSound, {}), 0);  // all 32 busy
}

TEST_F(SdlAudioTest, EndingsReachTheEventThreadCompletedOrStopped) {
  std::vector<std::pair<int, bool>> endings;
  // `which` is copied because the returned callback outlives this call; `endings` lives as long as
  // the test and is taken by reference.
  auto note = [&](int which) { return [&endings, which](bool completed) { endings.emplace_back(which, completed); }; };
  audio.play(shortSound, {.channel = 1, .onComplete = note(1)});
  audio.play(longSound, {.channel = 2, .onComplete = note(2)});
  audio.play(longSound, {.channel = 3, .onComplete = note(3)});
  audio.stop(2);
  EXPECT_TRUE(endings.empty()) << "endings are delivered later, not inside the call";
  EXPECT_FALSE(audio.isChannelPlaying(2));
  audio.fadeOut(3, 50);
  ASSERT_TRUE(deliverUntil([&] { return endings.size() == 3; }));
  // The 60 ms sound and the 50 ms fade finish close together, so the order of arrival is not
  // fixed.
  std::sort(endings.begin(), endings.end());
  EXPECT_EQ(endings, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {3, false}}));
  EXPECT_FALSE(audio.isChannelPlaying(1));
}

TEST_F(SdlAudioTest, AReplayEndsTheOldPlayOnceAndALateEndingCannotEndTheNewOne) {
  int oldEnds = 0, newEnds = 0;
  bool oldCompleted = true;
  audio.play(longSound, {.channel = 5, .onComplete = [&](bool c) { ++oldEnds, oldCompleted = c; }});
  // Playing on a busy channel replaces its sound: the first play must report once, as not
  // completed, and that report must not be counted for this one.
  audio.play(shortSound, {.channel = 5, .onComplete = [&](bool) { ++newEnds; }});
  ASSERT_TRUE(deliverUntil([&] { return newEnds == 1; }));
  EXPECT_EQ(oldEnds, 1);
  EXPECT_FALSE(oldCompleted);
  // Looping: plays until stopped, then reports once.
  int loopEnds = 0;
  audio.play(shortSound, {.channel = 6, .loops = -1, .onComplete = [&](bool) { ++loopEnds; }});
  // Long enough for three passes of the 60 ms sound, so a loop that wrongly ended would have
  // reported by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  deliver();
  EXPECT_EQ(loopEnds, 0);
  EXPECT_TRUE(audio.isChannelPlaying(6));
  // No channel is named, yet the loop on channel 6 ends: 0 is not limited to a single channel
  // here.
  audio.stop(0);
  deliver();
  EXPECT_EQ(loopEnds, 1);
}

// A fade ends the sound after its time whatever the volume: a muted game (master 0)
// or a silent channel still hears its fade-outs end.
TEST_F(SdlAudioTest, AFadeEndsTheSoundEvenWhenItIsSilent) {
  struct Case {
    const char* what;
    double master, channelVolume;
  };
  const Case cases[] = {{"audible", 1, 1}, {"muted by the master volume", 0, 1}, {"silent channel", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    audio.setMasterVolume(c.master);
    audio.setVolume(8, c.channelVolume);
    // `completed` starts as true, so the check for false passes only if the callback really
    // reported it.
    bool ended = false, completed = true;
    // Looping without end, the sound cannot finish by itself: only the fade can bring the ending.
    ASSERT_EQ(audio.play(longSound, {.channel = 8, .loops = -1, .onComplete = [&](bool done) {
                                       ended = true;
                                       completed = done;
                                     }}),
              8);
    audio.fadeOut(8, 100);
    EXPECT_TRUE(audio.isChannelPlaying(8)) << "a fade takes its time";
    ASSERT_TRUE(deliverUntil([&] { return ended; }, 2000));
    EXPECT_FALSE(completed);
    EXPECT_FALSE(audio.isChannelPlaying(8));
  }
  audio.setMasterVolume(1);
}

TEST_F(SdlAudioTest, ACountOfLoopsPlaysTheSoundThatManyExtraTimes) {
  writeWav(folder.path() + "/mid.wav", 300);
  const SoundId mid = audio.loadSound("mid.wav");
  ASSERT_NE(mid, 0u);
  bool ended = false, completed = false;
  const auto start = std::chrono::steady_clock::now();
  audio.play(mid, {.channel = 10, .loops = 2, .onComplete = [&](bool c) { ended = true, completed = c; }});
  // Three passes of 300 ms: half-way through, the first pass is long over.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  deliver();
  EXPECT_FALSE(ended);
  EXPECT_TRUE(audio.isChannelPlaying(10));
  ASSERT_TRUE(deliverUntil([&] { return ended; }, 3000));
  EXPECT_TRUE(completed);
  // Three passes take 900 ms; 50 ms of slack allows for the mixer working in blocks, while two
  // passes, 600 ms, would still fail.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(850));
}

TEST_F(SdlAudioTest, MasterVolumeScalesEveryChannelWithoutChangingItsOwnVolume) {
  audio.setVolume(3, 0.5);
  audio.play(longSound, {.channel = 3});
  // The mixer's scale runs to 128: 0.5 x 128 = 64, and with the master at 0.5 it is 0.5 x 0.5 x
  // 128 = 32.
  EXPECT_EQ(audio.mixerVolume(3), 64);
  audio.setMasterVolume(0.5);
  EXPECT_EQ(audio.mixerVolume(3), 32);
  EXPECT_EQ(audio.mixerVolume(4), 64);  // 1 x 0.5
  audio.setMasterVolume(0);
  EXPECT_EQ(audio.mixerVolume(3), 0);
  EXPECT_TRUE(audio.isChannelPlaying(3));  // muted, still playing
  EXPECT_DOUBLE_EQ(audio.getVolume(3), 0.5);
  EXPECT_DOUBLE_EQ(audio.getVolume(0), 0);
  audio.setMasterVolume(1);
  EXPECT_EQ(audio.mixerVolume(3), 64);
  audio.setVolume(3, 7);  // clamped
  EXPECT_DOUBLE_EQ(audio.getVolume(3), 1);
}

TEST_F(SdlAudioTest, PausesOfTheGameOutliveASuspendAndResume) {
  audio.play(longSound, {.channel = 1});
  audio.play(longSound, {.channel = 2});
  audio.pause(2);
  EXPECT_TRUE(audio.isChannelPaused(2));
  EXPECT_FALSE(audio.isChannelPlaying(2));
  audio.suspendAll();
  EXPECT_FALSE(audio.isChannelPlaying(1));
  // Resuming all lifts only the suspension; channel 2 keeps the pause the game gave it.
  audio.resumeAll();
  EXPECT_TRUE(audio.isChannelPlaying(1));
  EXPECT_TRUE(audio.isChannelPaused(2));
  audio.resume(2);
  EXPECT_TRUE(audio.isChannelPlaying(2));
}

TEST_F(SdlAudioTest, SoundsStartedOrResumedWhileSuspendedWaitForTheWindow) {
  audio.play(longSound, {.channel = 1});
  audio.pause(1);
  audio.suspendAll();
  EXPECT_EQ(audio.play(longSound, {.channel = 2}), 2);
  EXPECT_FALSE(audio.isChannelPlaying(2)) << "nothing is heard while the window is away";
  EXPECT_FALSE(audio.isChannelPaused(2)) << "the game did not pause it";
  // This clears the game's pause but not the suspension, so channel 1 is neither playing nor
  // paused until resumeAll().
  audio.resume(1);
  EXPECT_FALSE(audio.isChannelPlaying(1));
  EXPECT_FALSE(audio.isChannelPaused(1));
  audio.play(longSound, {.channel = 3});
  audio.pause(3);  // paused by the game meanwhile: stays paused
  audio.resumeAll();
  EXPECT_TRUE(audio.isChannelPlaying(1));
  EXPECT_TRUE(audio.isChannelPlaying(2));
  EXPECT_TRUE(audio.isChannelPaused(3));
}

TEST_F(SdlAudioTest, SeekAndDisposeActOnPlayingChannels) {
  bool ended = false, completed = true;
  audio.play(longSound, {.channel = 4, .onComplete = [&](bool c) { ended = true, completed = c; }});
  // Near the end of a three-second sound: it ends in a tenth of a second, and surely
  // well before the three seconds it would take unseeked.
  audio.seek(4, 2900);
  EXPECT_TRUE(audio.isChannelPlaying(4));
  ASSERT_TRUE(deliverUntil([&] { return ended; }, 2000));
  EXPECT_TRUE(completed);
  audio.seek(4, 100);  // an idle channel: nothing starts
  EXPECT_FALSE(audio.isChannelPlaying(4));

  // Ended in the mixer, the ending not yet delivered: the seek does not bring it back.
  int shortEnds = 0;
  bool shortCompleted = false;
  audio.play(shortSound, {.channel = 4, .onComplete = [&](bool c) { ++shortEnds, shortCompleted = c; }});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Nothing is delivered in this loop on purpose: the ending must still be queued when the seek
  // comes.
  while (audio.isChannelPlaying(4) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(audio.isChannelPlaying(4));
  audio.seek(4, 10);
  EXPECT_FALSE(audio.isChannelPlaying(4));
  ASSERT_TRUE(deliverUntil([&] { return shortEnds > 0; }, 2000));
  EXPECT_TRUE(shortCompleted);
  // A sound revived at 10 ms would have 50 ms left, so its second ending would show up within this
  // wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  deliver();
  EXPECT_EQ(shortEnds, 1);
  EXPECT_FALSE(audio.isChannelPlaying(4));

  bool disposedEnd = false;
  // Becomes true only if the callback runs and reports the play as not completed.
  audio.play(longSound, {.channel = 9, .onComplete = [&](bool c) { disposedEnd = !c; }});
  audio.dispose(longSound);
  // One delivery without waiting is enough, since disposing of the sound posts the ending of its
  // channel right away.
  deliver();
  EXPECT_TRUE(disposedEnd);
  EXPECT_FALSE(audio.isChannelPlaying(9));
  EXPECT_EQ(audio.play(longSound, {}), 0);
}

}  // namespace
}  // namespace dn7::platform::sdl
