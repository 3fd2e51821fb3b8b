/*
 * Checks the rules by which AudioClass maps sound ids to channels, against the fake audio and
 * timers of a HeadlessApp. A test loads ids, plays, stops or releases them through the manager,
 * then compares the manager's view (channelOf, registrationsOf) with what the backend recorded
 * (plays, playingOn). Time is moved by app.advance, so ends of sounds and fades are tested to the
 * millisecond. The sound switch is reached through callbacks into the fixture, which holds the
 * state the manager reads and writes.
 */
#include "game/services/audio_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace dn7::game {
namespace {

using platform::headless::HeadlessApp;

// A count of -1 repeats without end: a 1000 ms sound started that way is still playing after 5000
// ms.
PlaySoundParams loops(int n) {
  PlaySoundParams p;
  p.loops = n;
  return p;
}

// Sounds of 1000 ms (the fake's default length); `soundOn` stands for the game state.
class AudioClassTest : public ::testing::Test {
 protected:
  // The three ids are registered but not played, so every test starts with no channel reserved and
  // the first playSound gets channel 1.
  AudioClassTest() {
    audio.loadSound("reelStop", "sounds/reelStop.ogg");
    audio.loadSound("winCount", "sounds/winCount.ogg");
    audio.loadSound("betIncrease", "sounds/betIncrease.ogg");
  }
  HeadlessApp app;
  bool soundOn = true;
  // Counts calls of the storing callback, so a test can tell a switch that was stored from one
  // that was refused.
  int stores = 0;
  std::vector<std::string> printed;
  // Declared last because it is built from app's audio and timers and its callbacks use the
  // members above. Members are destroyed in reverse order, so the manager also goes before the app
  // it refers to.
  AudioClass audio{app.audio(), app.runtime().timers(), [this] { return soundOn; },
                   [this](bool on) {
                     soundOn = on;
                     ++stores;
                   },
                   [this](const std::string& line) { printed.push_back(line); }};
};

TEST_F(AudioClassTest, EachIdTakesTheFirstFreeChannelAndKeepsIt) {
  audio.playSound("reelStop");
  audio.playSound("winCount", loops(-1));
  EXPECT_EQ(audio.channelOf("reelStop"), 1);
  EXPECT_EQ(audio.channelOf("winCount"), 2);

  // The one-shot has finished; it keeps channel 1 and replays there at once.
  app.advance(1000);
  EXPECT_EQ(app.audio().playingOn(1), "");
  audio.playSound("reelStop");
  EXPECT_EQ(audio.channelOf("reelStop"), 1);
  EXPECT_EQ(app.audio().playingOn(1), "sounds/reelStop.ogg");
  // Both plays of reelStop were recorded on channel 1, so the replay reused the reservation.
  EXPECT_EQ(app.audio().playedOn(1).size(), 2u);

  // A finished sound's reserved channel is not handed to another id.
  app.advance(1000);
  ASSERT_EQ(app.audio().playingOn(1), "");
  // Channel 1 is silent but still belongs to reelStop, and winCount loops on 2, so the first free
  // one is 3.
  audio.playSound("betIncrease");
  EXPECT_EQ(audio.channelOf("betIncrease"), 3);
}

TEST_F(AudioClassTest, ASoundStillPlayingIsNotRestartedUntilStopped) {
  audio.playSound("winCount", loops(-1));
  app.advance(5000);
  audio.playSound("winCount", loops(-1));
  EXPECT_EQ(app.audio().plays().size(), 1u) << "a sound never overlaps itself";

  // An explicit stop gives the channel back, unlike a sound that simply runs out, which keeps its
  // reservation.
  audio.stopSound("winCount");
  EXPECT_EQ(audio.channelOf("winCount"), std::nullopt);
  EXPECT_EQ(app.audio().playingOn(1), "");
  // Another id takes the freed channel; winCount then looks for a channel afresh.
  audio.playSound("reelStop");
  audio.playSound("winCount", loops(-1));
  EXPECT_EQ(audio.channelOf("reelStop"), 1);
  EXPECT_EQ(audio.channelOf("winCount"), 2);
  // One play of winCount, one of reelStop and the second of winCount. The call made while winCount
  // was looping left no record.
  EXPECT_EQ(app.audio().plays().size(), 3u);
}

TEST_F(AudioClassTest, ChannelsBusyOutsideTheManagerOrAllTakenAreNotUsed) {
  // Channel 1 busy with a sound played past the manager.
  const platform::SoundId other = app.audio().loadSound("sounds/other.ogg");
  platform::PlayOptions busy;
  busy.channel = 1;
  busy.loops = -1;
  app.audio().play(other, busy);
  audio.playSound("reelStop");
  EXPECT_EQ(audio.channelOf("reelStop"), 2);

  // With 1 busy outside the manager and 2 held by reelStop, s0 lands on 3 and s29 on 32, the last
  // channel. The 31st sound, s30, finds nothing left.
  for (int i = 0; i < 31; ++i) {
    const std::string id = "s" + std::to_string(i);
    audio.loadSound(id, "sounds/" + id + ".ogg");
    audio.playSound(id);
  }
  EXPECT_EQ(audio.channelOf("s29"), 32);
  EXPECT_EQ(audio.channelOf("s30"), std::nullopt) << "every channel taken: the sound holds none";
  // A retry while everything is still taken must not reach the backend either, so the number of
  // recorded plays stays the same.
  const std::size_t plays = app.audio().plays().size();
  audio.playSound("s30");
  EXPECT_EQ(app.audio().plays().size(), plays);
}

TEST_F(AudioClassTest, PlayParamsReachTheChannel) {
  bool completed = false;
  PlaySoundParams p;
  p.volume = 0.4;
  p.seekTimer = 400;
  p.onComplete = [&] { completed = true; };
  audio.playSound("reelStop", p);
  // Must hold before going on, since the volume is read from channel 1 directly.
  ASSERT_EQ(audio.channelOf("reelStop"), 1);
  EXPECT_DOUBLE_EQ(app.audio().getVolume(1), 0.4);
  // Started 400 ms in, the 1000 ms sound ends after 600 ms.
  app.advance(599);
  EXPECT_FALSE(completed);
  app.advance(1);
  EXPECT_TRUE(completed);

  // reelStop has ended but keeps channel 1, so winCount gets its own channel and the volume
  // changes below cannot touch reelStop's.
  audio.playSound("winCount", loops(2));
  EXPECT_EQ(app.audio().plays().back().loops, 2);
  audio.setVolume("winCount", 0.25);
  EXPECT_DOUBLE_EQ(app.audio().getVolume(*audio.channelOf("winCount")), 0.25);
  // An absent volume is ignored rather than taken as zero: the 0.25 set before stays.
  audio.setVolume("winCount", std::nullopt);
  EXPECT_DOUBLE_EQ(app.audio().getVolume(*audio.channelOf("winCount")), 0.25);
}

TEST_F(AudioClassTest, PauseAndResumeActOnTheSoundsChannel) {
  audio.playSound("winCount", loops(-1));
  const int ch = *audio.channelOf("winCount");
  audio.pauseSound("winCount");
  EXPECT_TRUE(app.audio().isChannelPaused(ch));
  audio.resumeSound("winCount");
  EXPECT_TRUE(app.audio().isChannelPlaying(ch));
  // Sounds without a channel and unknown ids: nothing.
  audio.pauseSound("betIncrease");
  audio.stopSound("nothing");
  audio.playSound("nothing");
  audio.destroySound("nothing");
  // None of the four calls on other ids disturbed the looping sound or started a second one.
  EXPECT_TRUE(app.audio().isChannelPlaying(ch));
  EXPECT_EQ(app.audio().plays().size(), 1u);
}

TEST_F(AudioClassTest, RegistrationsAreCountedAndTheLastReleaseFreesTheSound) {
  audio.loadSound("wheelSound", "sounds/wheel.ogg");
  audio.loadSound("wheelSound", "sounds/wheel.ogg");
  EXPECT_EQ(audio.registrationsOf("wheelSound"), 2);
  audio.playSound("wheelSound", loops(-1));
  // The backend's handle is saved now because the manager drops the id with the last release, and
  // isLoaded needs the handle to show that the sound itself was freed.
  const platform::SoundId sound = app.audio().plays().back().sound;

  // The first of two releases: the count goes from 2 to 1, which stops the playback and frees the
  // channel but keeps the sound loaded.
  audio.destroySound("wheelSound");
  EXPECT_TRUE(audio.isRegistered("wheelSound"));
  EXPECT_EQ(audio.channelOf("wheelSound"), std::nullopt) << "a release stops the sound";
  audio.playSound("wheelSound");
  EXPECT_EQ(app.audio().plays().size(), 2u) << "still playable";

  audio.destroySound("wheelSound");
  EXPECT_FALSE(audio.isRegistered("wheelSound"));
  EXPECT_FALSE(app.audio().isLoaded(sound));
  audio.playSound("wheelSound");
  EXPECT_EQ(app.audio().plays().size(), 2u);
}

TEST_F(AudioClassTest, AFadedReleaseHappensWhenTheFadeIsOver) {
  audio.playSound("winCount", loops(-1));
  // Only schedules the release. Until the 500 ms are over the id stays registered and its channel
  // stays occupied.
  audio.destroySound("winCount", 500);
  app.advance(499);
  EXPECT_TRUE(audio.isRegistered("winCount"));
  EXPECT_EQ(app.audio().playingOn(1), "sounds/winCount.ogg");
  app.advance(1);
  EXPECT_FALSE(audio.isRegistered("winCount"));
  EXPECT_EQ(app.audio().playingOn(1), "");
}

// A bonus game closes (its music fades for 500 ms) and opens again before the fade is
// over; or its sound was already released outright and registered afresh. Either way
// the old release must not stop or drop the new registration's sound.
TEST_F(AudioClassTest, AFadedReleaseBelongsToTheRegistrationItWasMadeFor) {
  struct Case {
    const char* name;
    bool releasedOutrightToo;  // a plain destroySound follows the faded one
  };
  // Both cases run on the same fixture, so a pass has to end with the id unregistered, or the next
  // one would start with a wrong count.
  for (const Case c : {Case{"reopened during the fade", false}, Case{"released, then registered afresh", true}}) {
    SCOPED_TRACE(c.name);
    audio.loadStream("gambleBackground", "sounds/gambleBackground.ogg");
    audio.playSound("gambleBackground", loops(-1));
    audio.destroySound("gambleBackground", 500);
    if (c.releasedOutrightToo) audio.destroySound("gambleBackground");
    // 300 ms of the first fade remain when the id is registered again.
    app.advance(200);
    audio.loadStream("gambleBackground", "sounds/gambleBackground.ogg");
    const std::size_t plays = app.audio().plays().size();
    audio.playSound("gambleBackground", loops(-1));
    // Normally a sound that is still playing ignores playSound. A playback that is fading out must
    // not block the new one that way.
    EXPECT_EQ(app.audio().plays().size(), plays + 1) << "the new playback starts";
    const std::optional<int> channel = audio.channelOf("gambleBackground");
    ASSERT_TRUE(channel.has_value());

    app.advance(1000);  // well past the end of the first fade
    // Two registrations and one closing leave one, whether the closing was the faded release alone
    // or was followed by an outright one. Had the old fade also hit the new registration, this
    // would be 0 and the channel would be silent.
    EXPECT_EQ(audio.registrationsOf("gambleBackground"), 1);
    EXPECT_EQ(audio.channelOf("gambleBackground"), channel);
    EXPECT_EQ(app.audio().playingOn(*channel), "sounds/gambleBackground.ogg");

    audio.destroySound("gambleBackground");  // the second closing
    EXPECT_FALSE(audio.isRegistered("gambleBackground"));
    EXPECT_EQ(app.audio().playingOn(*channel), "");
  }
}

// The counterpart of reopening during a fade: with no release pending, loading the id again only
// raises the count from 1 to 2.
TEST_F(AudioClassTest, RegisteringAgainWithoutAFadeLeavesThePlaybackAlone) {
  audio.playSound("winCount", loops(-1));
  audio.loadSound("winCount", "sounds/winCount.ogg");
  EXPECT_EQ(app.audio().playingOn(1), "sounds/winCount.ogg");
  EXPECT_EQ(audio.registrationsOf("winCount"), 2);
}

TEST(AudioClassLifetime, APendingFadeDoesNotOutliveTheManager) {
  HeadlessApp app;
  {
    // Both sound state callbacks are empty here, and loading, playing and releasing have to work
    // without them.
    AudioClass audio(app.audio(), app.runtime().timers(), nullptr, nullptr);
    audio.loadSound("x", "sounds/x.ogg");
    audio.playSound("x", loops(-1));
    audio.destroySound("x", 300);
  }
  // The manager has gone with 300 ms of fade outstanding, so its timer must be gone too. Advancing
  // past that point would otherwise run a callback into a destroyed object.
  EXPECT_EQ(app.runtime().timers().pendingCount(), 0u);
  app.advance(1000);
}

TEST_F(AudioClassTest, AFileThatFailsToLoadIsRegisteredAndSilent) {
  // The path has to be marked as missing before loadSound, which is where the load fails.
  app.audio().missing.insert("sounds/broken.ogg");
  audio.loadSound("broken", "sounds/broken.ogg");
  EXPECT_TRUE(audio.isRegistered("broken"));
  audio.playSound("broken");
  EXPECT_TRUE(app.audio().plays().empty());
  EXPECT_EQ(audio.channelOf("broken"), std::nullopt);
  audio.destroySound("broken");
  EXPECT_FALSE(audio.isRegistered("broken"));
}

TEST_F(AudioClassTest, TheSoundSwitchMutesThroughTheMasterVolumeAndIsStored) {
  // toggleSound returns the new state, here off, after passing it to the storing callback.
  EXPECT_FALSE(audio.toggleSound());
  EXPECT_FALSE(soundOn);
  EXPECT_DOUBLE_EQ(app.audio().masterVolume(), 0);
  EXPECT_FALSE(audio.isSoundOn());

  // Sound off: sounds still start and reserve channels, silently.
  audio.playSound("winCount", loops(-1));
  EXPECT_EQ(app.audio().playingOn(1), "sounds/winCount.ogg");

  EXPECT_TRUE(audio.toggleSound());
  EXPECT_TRUE(soundOn);
  EXPECT_DOUBLE_EQ(app.audio().masterVolume(), 1);
  EXPECT_EQ(stores, 2);

  EXPECT_EQ(audio.setSoundOn(false), false);
  EXPECT_EQ(audio.setSoundOn(std::nullopt), std::nullopt);
  EXPECT_FALSE(soundOn) << "no value keeps the old state";
  // Two toggles and setSoundOn(false) make three stores. The call without a value adds none and
  // prints one line instead.
  EXPECT_EQ(stores, 3);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], "audioClass ERROR - No value passed to updateMute in audioClass");

  // The switch is what the game state holds, also when it changed elsewhere.
  soundOn = true;
  EXPECT_TRUE(audio.isSoundOn());
}

}  // namespace
}  // namespace dn7::game
