/*
 * Opens the profile overlay, acts on it by taps, keys and typed text, and checks the name field,
 * the avatar pages, the stored state and the intents sent. Tests address objects by name, so
 * renaming one on the screen breaks them. A test that opens the profile twice hides the current
 * overlay first, because closing the profile brings up the leaderboard.
 */
#include "game/online/profile.h"

#include <gtest/gtest.h>

#include "online_screens_fixture.h"
#include "platform/widgets/text_field.h"

namespace dn7::game {
namespace {

class ProfileTest : public test::OnlineScreens {
 protected:
  void open() {
    ASSERT_TRUE(app.runtime().scenes().showOverlay(std::string(scenes::profile)));
    app.advance(1);
  }
  // Looks the field up afresh on each call, so after a reopening it gives the current one; null
  // when the name is missing or belongs to another type.
  std::shared_ptr<platform::TextField> field() {
    return std::dynamic_pointer_cast<platform::TextField>(app.findByName("profileName"));
  }
};

TEST_F(ProfileTest, NameIsCutToFifteenWhenTypingPastIt) {
  game.stateManager.set(gameKeys::username, std::string());
  open();
  ASSERT_TRUE(field());
  EXPECT_EQ(field()->text(), "No Name");
  tapObject("profileName");
  EXPECT_EQ(field()->selectedText(), "No Name") << "editing begins with everything selected";
  app.typeText("ABCDEFGHIJKLMNO");
  EXPECT_EQ(field()->text(), "ABCDEFGHIJKLMNO");
  app.typeText("P");
  EXPECT_EQ(field()->text(), "ABCDEFGHIJKLMNO");
  // Moves the caret to the start: the same full field that refused "P" at its end takes "Z" here
  // and grows to 16 characters.
  field()->setSelection(0, 0);
  app.typeText("Z");
  EXPECT_EQ(field()->text(), "ZABCDEFGHIJKLMNO") << "text put in before the 15th character is not cut";
}

TEST_F(ProfileTest, AnEmptyNameIsStoredAndShownAsNoName) {
  open();
  tapObject("profileName");
  // One backspace empties the field because the tap selected the whole name.
  app.key("backspace");
  EXPECT_EQ(field()->text(), "");
  app.key("back");
  EXPECT_EQ(game.stateManager.get(gameKeys::username), "");
  EXPECT_EQ(overlay(), std::string(scenes::leaderboard)) << "closing reopens the leaderboard";
  EXPECT_EQ(countlyIntents, std::vector<std::string>{"updateUser"});
  app.runtime().scenes().hideOverlay();
  open();
  EXPECT_EQ(field()->text(), "No Name");
}

TEST_F(ProfileTest, PagesHoldTwelveAvatarsAndTheLastThree) {
  open();
  EXPECT_TRUE(app.findByName("avatar0"));
  EXPECT_TRUE(app.findByName("avatar11"));
  EXPECT_FALSE(app.findByName("avatar12"));
  EXPECT_FALSE(app.findByName("profileBack"));
  // Nine taps lead from page 1 to page 10, whose first avatar is 12 * 9 = 108.
  for (int page = 2; page <= 10; ++page) {
    tapObject("profileNext");
    app.advance(1);
  }
  EXPECT_TRUE(app.findByName("avatar108"));
  EXPECT_TRUE(app.findByName("avatar110"));
  EXPECT_FALSE(app.findByName("avatar107"));
  EXPECT_FALSE(app.findByName("profileNext"));
  EXPECT_TRUE(app.findByName("profileBack"));
}

TEST_F(ProfileTest, ChosenAvatarIsStoredAtOnceAndOutlined) {
  open();
  // Page 4 starts at avatar 36, so 37 is on it.
  for (int page = 2; page <= 4; ++page) {
    tapObject("profileNext");
    app.advance(1);
  }
  tapObject("avatar37");
  // Read before the overlay closes, so the tap alone must have stored it.
  EXPECT_EQ(game.stateManager.getData("avatar"), nlohmann::ordered_json(37));
  const platform::Bounds outline = app.findByName("avatarOutline")->contentBounds();
  const platform::Bounds avatar = app.findByName("avatar37")->contentBounds();
  EXPECT_NEAR((outline.xMin + outline.xMax) / 2, (avatar.xMin + avatar.xMax) / 2, 1e-6);
  EXPECT_LT(outline.width(), avatar.width());
  app.key("back");
  EXPECT_EQ(overlay(), std::string(scenes::leaderboard));
}

TEST_F(ProfileTest, TheDebugNameTurnsDebugModeOnAndAnotherNameClosesThePanel) {
  open();
  field()->setText(game.settings.debugUserName);
  tapObject("onlineClose");
  EXPECT_TRUE(game.isDebug);
  EXPECT_EQ(debuggerIntents.back(), "show");
  app.runtime().scenes().hideOverlay();
  open();
  field()->setText("Someone");
  tapObject("onlineButton");
  EXPECT_EQ(debuggerIntents.back(), "hide");
  EXPECT_TRUE(game.isDebug) << "debug mode stays on for the run";
}

}  // namespace
}  // namespace dn7::game
