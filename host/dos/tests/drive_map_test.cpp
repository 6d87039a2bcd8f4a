// The drive map: the defaults, DOSDRIVES over them letter by letter, the
// entries it refuses, and the setting a child program is given.
#include "host/dos/drive_map.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/files.h"
#include "testing/temp_folder.h"

namespace dos {
namespace {

using test_support::TempFolder;

// Checks how setting text becomes a table of drive letters and folders. Parsing skips the entries
// it cannot use, while an overlay either changes an existing map or returns a message and leaves
// the map as it was. The text that setting() writes joins the two: a parent's map is written out,
// laid over a child's own defaults, and must come out the same.
TEST(DriveMapTest, ParseTakesTheEntriesAsTheyStand) {
  const DriveMap map = DriveMap::parse("a=/media/disk/;C=/home/me/dos;;bad;7=/x;Q=");
  EXPECT_EQ(map.root(0), "/media/disk");
  EXPECT_EQ(map.root(2), "/home/me/dos");
  EXPECT_FALSE(map.mapped(1));
  // Drive 16 is Q:, whose entry has an empty folder, so the letter stays unmapped.
  EXPECT_FALSE(map.mapped(16));
  // The input never names Z:, yet the text ends in an empty "Z=". Laid over a child's defaults,
  // which map Z:, a silent gap would bring the drive back.
  EXPECT_EQ(map.setting(), "A=/media/disk;C=/home/me/dos;Z=");
  const DriveMap defaults = DriveMap::defaults("/dist", "/home/me");
  EXPECT_EQ(defaults.setting(), "A=/dist;C=/home/me;Z=/");
}

TEST(DriveMapTest, TheSettingGoesOverTheDefaultsOrIsRefusedWhole) {
  const TempFolder tmp;
  test_support::make_folder(tmp / "dist");
  test_support::make_folder(tmp / "home");
  test_support::make_folder(tmp / "games");
  test_support::write_file(tmp / "file", "x");
  struct Case {
    std::string setting;
    std::map<char, std::string> roots;  // every mapped letter; "" when refused
    std::string refusal;                // what the message must hold
  };
  const std::map<char, std::string> defaults = {{'A', tmp / "dist"}, {'C', tmp / "home"}, {'Z', "/"}};
  const std::vector<Case> cases = {
      {"", defaults, ""},
      {"D=" + (tmp / "games"), {{'A', tmp / "dist"}, {'C', tmp / "home"}, {'D', tmp / "games"}, {'Z', "/"}}, ""},
      {"c=" + (tmp / "games") + "/", {{'A', tmp / "dist"}, {'C', tmp / "games"}, {'Z', "/"}}, ""},
      {"Z=", {{'A', tmp / "dist"}, {'C', tmp / "home"}}, ""},
      {";z=;;d=" + (tmp / "games") + ";", {{'A', tmp / "dist"}, {'C', tmp / "home"}, {'D', tmp / "games"}}, ""},
      {"Q=", defaults, ""},
      {"garbage", {}, "DOSDRIVES entry \"garbage\" is not LETTER=FOLDER"},
      {"D=" + (tmp / "games") + ";D", {}, "entry \"D\" is not LETTER=FOLDER"},
      {"7=/x", {}, "DOSDRIVES entry \"7=/x\" names no drive"},
      {"[=/x", {}, "entry \"[=/x\" names no drive"},
      {"D=" + (tmp / "missing"), {}, "entry \"D=" + (tmp / "missing") + "\" names no folder"},
      {"D=" + (tmp / "file"), {}, "names no folder: " + (tmp / "file")},
      {"A=;C=;Z=", {}, "leaves no drive mapped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    DriveMap map = DriveMap::defaults(tmp / "dist", tmp / "home");
    const std::string refusal = map.overlay(c.setting);
    if (!c.refusal.empty()) {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
      // The refused row that starts with a good D: entry shows why the whole map is compared: D:
      // must not stay behind when the later entry fails.
      EXPECT_EQ(map.setting(), DriveMap::defaults(tmp / "dist", tmp / "home").setting()) << "changed when refused";
      continue;
    }
    EXPECT_EQ(refusal, "");
    // Goes through the whole alphabet, so a letter mapped by mistake or left over from the
    // defaults fails too.
    for (std::uint8_t drive = 0; drive < DriveMap::kDrives; ++drive) {
      const auto it = c.roots.find(static_cast<char>('A' + drive));
      EXPECT_EQ(map.mapped(drive), it != c.roots.end()) << static_cast<char>('A' + drive);
      if (it != c.roots.end()) {
        EXPECT_EQ(map.root(drive), it->second);
      }
    }
  }
}

TEST(DriveMapTest, AChildGetsThePartsMapThroughItsOwnDefaults) {
  const TempFolder tmp;
  for (const char* name : {"dist", "home", "games", "child"}) test_support::make_folder(tmp / name);
  DriveMap parent = DriveMap::defaults(tmp / "dist", tmp / "home");
  // Drops two defaults, keeps C: and adds D:, so the child has to undo, replace and add.
  ASSERT_EQ(parent.overlay("A=;D=" + (tmp / "games") + ";Z="), "");
  // The child runs from another folder, with its own defaults.
  DriveMap child = DriveMap::defaults(tmp / "child", "/elsewhere");
  ASSERT_EQ(child.overlay(parent.setting()), "");
  EXPECT_EQ(child.setting(), parent.setting());
  EXPECT_FALSE(child.mapped(0));
  EXPECT_FALSE(child.mapped(25));
  EXPECT_EQ(child.root(3), tmp / "games");
}

}  // namespace
}  // namespace dos
