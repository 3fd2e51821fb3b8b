/*
 * Exercises the store behind deviceData.json: what a load makes of absent, unknown or damaged
 * content, what the setters write, and where text that cannot be used is kept. Tests put text into
 * the in-memory files of a StoreRun, build a manager on its context and read back the files,
 * events, toasts and errors. The constructor itself loads and saves, so the content must be in
 * place before it runs. A second manager on the same run plays a restart.
 */
#include "game/core/device_state_manager.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace dn7::game {
namespace {

using Json = nlohmann::ordered_json;

class DeviceStateManagerTest : public ::testing::Test {
 protected:
  testing::StoreRun run;
};

TEST_F(DeviceStateManagerTest, LoadsAppliesTheDefaultAndSaves) {
  struct Case {
    const char* content;  // nullptr: no file
    AdGiftOwed expected;
  };
  const Case cases[] = {{nullptr, AdGiftOwed::none},
                        {R"({})", AdGiftOwed::none},
                        {R"({"adGiftOwed": "freeSpins"})", AdGiftOwed::freeSpins},
                        {R"({"adGiftOwed": "doubleCredits"})", AdGiftOwed::doubleCredits},
                        {R"({"adGiftOwed": "lottery"})", AdGiftOwed::none}};
  for (const auto& c : cases) {
    run.files.files.clear();
    if (c.content) run.files.files["deviceData.json"] = c.content;
    DeviceStateManager device(run.context());
    EXPECT_EQ(device.adGiftOwed(), c.expected) << (c.content ? c.content : "none");
    // Building the manager already saves, so the field is in the file even where there was none to
    // load.
    EXPECT_TRUE(run.file("deviceData.json").contains("adGiftOwed"));
  }
}

TEST_F(DeviceStateManagerTest, StoresTheRewardAndFalseAgain) {
  DeviceStateManager device(run.context());
  // No reward is stored as the JSON value false, not as a text or a missing field.
  EXPECT_EQ(run.file("deviceData.json"), (Json{{"adGiftOwed", false}}));
  device.setData("adGiftOwed", "doubleCredits");
  EXPECT_EQ(run.file("deviceData.json"), (Json{{"adGiftOwed", "doubleCredits"}}));
  DeviceStateManager restarted(run.context());
  EXPECT_EQ(restarted.adGiftOwed(), AdGiftOwed::doubleCredits);
  restarted.setAdGiftOwed(AdGiftOwed::none);
  EXPECT_EQ(run.file("deviceData.json"), (Json{{"adGiftOwed", false}}));
  EXPECT_EQ(restarted.getData("adGiftOwed"), Json(false));
}

TEST_F(DeviceStateManagerTest, ReadingAnAbsentFieldReportsIt) {
  DeviceStateManager device(run.context());
  EXPECT_EQ(device.getData("lastAd"), std::nullopt);
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(run.events[0].first, "Error");
  EXPECT_EQ(run.events[0].second.at("error"), "State Manager lastAd is nil");
  EXPECT_EQ(run.toasts, std::vector<std::string>{"deviceStateManager(lastAd) = nil"});
}

// Unlike the game's own store, which does not write added credits while the automatic player is
// active, this one goes on saving.
TEST_F(DeviceStateManagerTest, AutomaticPlayerDoesNotStopItsSaves) {
  run.fakePlayer = true;
  DeviceStateManager device(run.context());
  device.setAdGiftOwed(AdGiftOwed::freeSpins);
  EXPECT_EQ(run.file("deviceData.json")["adGiftOwed"], "freeSpins");
}

TEST_F(DeviceStateManagerTest, TextCutInsideACharacterIsStillSaved) {
  DeviceStateManager device(run.context());
  // 0xC3 opens a two-byte UTF-8 character whose second byte is missing. By default nlohmann's dump
  // throws on such text; here the stray byte is stored as U+FFFD, the bytes EF BF BD.
  EXPECT_NO_THROW(device.setData("lastAd", Json(std::string("ad\xC3"))));
  EXPECT_NO_THROW(device.setData("adGiftOwed", Json(std::string("\xFF"))));  // refused, and printed
  EXPECT_EQ(run.file("deviceData.json")["lastAd"], "ad\xEF\xBF\xBD");
  device.setAdGiftOwed(AdGiftOwed::freeSpins);
  EXPECT_EQ(run.file("deviceData.json")["adGiftOwed"], "freeSpins");
}

TEST_F(DeviceStateManagerTest, UnreadableFileIsKeptAside) {
  run.files.files["deviceData.json"] = "{\"adGiftOwed\": \"freeSp";
  DeviceStateManager device(run.context());
  EXPECT_EQ(device.keptAside(), std::optional<std::string>("deviceData.json.unreadable"));
  EXPECT_EQ(run.files.files.at("deviceData.json.unreadable"), "{\"adGiftOwed\": \"freeSp");
}

TEST_F(DeviceStateManagerTest, KeepsAsideWhateverNumberOfCopiesIsAlreadyThere) {
  run.files.files["deviceData.json.unreadable"] = "copy";
  // The first copy carries no number and the second ends in .2, so names up to .100 make a hundred
  // copies and the next free one is .101.
  for (int n = 2; n <= 100; ++n) run.files.files["deviceData.json.unreadable." + std::to_string(n)] = "copy";
  run.files.files["deviceData.json"] = "{damaged";
  DeviceStateManager device(run.context());
  EXPECT_EQ(device.keptAside(), std::optional<std::string>("deviceData.json.unreadable.101"));
  EXPECT_EQ(run.files.files.at("deviceData.json.unreadable.101"), "{damaged");
}

TEST_F(DeviceStateManagerTest, FileThatCouldNotBeKeptAsideIsNeverWrittenOver) {
  testing::NoRenameFiles files;
  files.files["deviceData.json"] = "{\"adGiftOwed\": \"freeSp";
  DeviceStateManager device(run.context(&files));
  // While the damaged text cannot be moved away, the new reward lives in memory alone and the file
  // is left as it was.
  device.setAdGiftOwed(AdGiftOwed::doubleCredits);
  EXPECT_EQ(files.files.at("deviceData.json"), "{\"adGiftOwed\": \"freeSp");
  EXPECT_EQ(device.adGiftOwed(), AdGiftOwed::doubleCredits);
  EXPECT_EQ(run.errors().size(), 1u);
  // Once renaming works, the next save moves the damaged text aside and writes the whole state,
  // the earlier reward included.
  files.renameWorks = true;
  device.setData("lastAd", "x");
  EXPECT_EQ(files.files.at("deviceData.json.unreadable"), "{\"adGiftOwed\": \"freeSp");
  EXPECT_EQ(Json::parse(files.files.at("deviceData.json"))["adGiftOwed"], "doubleCredits");
}

TEST_F(DeviceStateManagerTest, LoadThatResetsTheRewardKeepsTheOriginalFileAside) {
  const std::string content = R"({"adGiftOwed": "lots", "lastAd": "x"})";
  run.files.files["deviceData.json"] = content;
  DeviceStateManager device(run.context());
  EXPECT_EQ(device.adGiftOwed(), AdGiftOwed::none);
  // Text that parses but holds an unknown reward goes to .original, not .unreadable, and its other
  // field is kept.
  EXPECT_EQ(run.files.files.at("deviceData.json.original"), content);
  EXPECT_EQ(run.file("deviceData.json")["lastAd"], "x");
}

}  // namespace
}  // namespace dn7::game
