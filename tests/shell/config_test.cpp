#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tables.h"
#include "shell/boot_helpers.h"
#include "support/bmp_files.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using namespace testing_support::boot;

// The usual entries: mode 12, wallpaper on (wall.bmp), icon.bmp, saver on
// after 5 minutes. Cases change one entry or write the file themselves.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::string With(int entry, const std::string& value) {
  std::vector<std::string> lines = {"12", "not used", "1", "wall.bmp", "icon.bmp", "1", "5"};
  lines[static_cast<size_t>(entry - 1)] = value;
  return Lines(lines);
}

struct ConfigCase {
  const char* name;
  std::string contents;
  int mode;
  bool wallpaper;
  int saverEnabled;
  int saverDelay;
};

class Configuration : public ::testing::TestWithParam<ConfigCase> {};

// Start-up as far as the first pass of the main loop, then what it made of
// the configuration: the mode set, the wallpaper (a 4 x 2 picture in colour
// 5 at the top-left corner) and the saver's switch and delay.
TEST_P(Configuration, Entries) {
  const ConfigCase& c = GetParam();
  StartDir start;
  WriteFile(start / "tresko.ini", c.contents);
  WriteFile(start / "gfx" / "wall.bmp", bmp::Bmp8(4, 2, [](int, int) { return 5; }));
  const fs::path shot = start.dir / "desktop.png";
  RunResult r = RunHeadless(start.root(), Shot(kDesktopReady + 0.1, shot) + Key(kDesktopReady + 0.2, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_TRUE(r.Has("mode " + std::to_string(c.mode))) << r.trace;
  EXPECT_EQ(shell::ShellState.screenMode, c.mode);
  Picture p = ReadShot(shot);
  EXPECT_EQ(p.at(0, 0), c.wallpaper ? 5 : 0);
  EXPECT_EQ(p.at(3, 1), c.wallpaper ? 5 : 0);
  EXPECT_EQ(shell::ShellState.saverEnabled, c.saverEnabled);
  if (c.saverDelay > 0) {
    EXPECT_EQ(shell::ShellState.saverDelay, c.saverDelay);
  } else {
    EXPECT_LE(shell::ShellState.saverDelay, 0);  // no delay: the saver is off
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Configuration,
    ::testing::Values(
        ConfigCase{"Usual", With(1, "12"), 12, true, 1, 300},
        // entry 1: the leading number, rounded half to even
        ConfigCase{"ModeWithLetters", With(1, "12abc"), 12, true, 1, 300},
        ConfigCase{"ModeAfterABlank", With(1, " 7"), 7, true, 1, 300},
        ConfigCase{"ModeTwelveAndAHalf", With(1, "12.5"), 12, true, 1, 300},
        ConfigCase{"ModeElevenAndAHalf", With(1, "11.5"), 12, true, 1, 300},
        ConfigCase{"ModeInHex", With(1, "&HC"), 12, true, 1, 300},
        ConfigCase{"ModeWithExponent", With(1, "1.2E1"), 12, true, 1, 300},
        // entry 3: exactly the text "1"
        ConfigCase{"WallpaperBlankBefore", With(3, " 1"), 12, false, 1, 300},
        ConfigCase{"WallpaperBlankAfter", With(3, "1 "), 12, false, 1, 300},
        ConfigCase{"WallpaperZeroOne", With(3, "01"), 12, false, 1, 300},
        ConfigCase{"WallpaperOnePointZero", With(3, "1.0"), 12, false, 1, 300},
        ConfigCase{"WallpaperEmpty", With(3, ""), 12, false, 1, 300},
        // entry 4: no picture, or one that would leave gfx
        ConfigCase{"WallpaperNameEmpty", With(4, ""), 12, false, 1, 300},
        ConfigCase{"WallpaperNameLeavesGfx", With(4, "..\\gfx\\wall.bmp"), 12, false, 1, 300},
        ConfigCase{"WallpaperNameInOtherCase", With(4, "WALL.BMP"), 12, true, 1, 300},
        // entry 6: rounded, and only 1 switches the saver on
        ConfigCase{"SaverOnePointFour", With(6, "1.4"), 12, true, 1, 300},
        ConfigCase{"SaverOnePointFive", With(6, "1.5"), 12, true, 2, 300},
        ConfigCase{"SaverHalf", With(6, "0.5"), 12, true, 0, 300},
        ConfigCase{"SaverWord", With(6, "on"), 12, true, 0, 300},
        // entry 7: minutes times 60, rounded; too long clamped; none is off
        ConfigCase{"DelayHalfAMinute", With(7, "0.5"), 12, true, 1, 30},
        ConfigCase{"DelayJustUnderHalfASecond", With(7, "0.0083"), 12, true, 1, 0},
        ConfigCase{"DelayJustOverHalfASecond", With(7, "0.0084"), 12, true, 1, 1},
        ConfigCase{"DelayLongestThatFits", With(7, "546"), 12, true, 1, 32760},
        ConfigCase{"DelayTooLong", With(7, "547"), 12, true, 1, 32767},
        ConfigCase{"DelayFarTooLong", With(7, "1E9"), 12, true, 1, 32767},
        ConfigCase{"DelayZero", With(7, "0"), 12, true, 1, 0},
        ConfigCase{"DelayNegative", With(7, "-1"), 12, true, 1, 0},
        // comments do not count, empty lines do
        ConfigCase{"CommentsAndAnEmptyLine", Lines({"' c", "12", "' c", "", "1", "wall.bmp"}), 12, true, 0, 0},
        ConfigCase{"EmptyLineShiftsTheEntries", Lines({"12", "", "x", "1", "wall.bmp"}), 12, false, 0, 0},
        ConfigCase{"OnlyTheMode", Lines({"12"}), 12, false, 0, 0},
        ConfigCase{"EndsWithAComment", With(1, "12") + "' the end\r\n", 12, true, 1, 300},
        ConfigCase{"LineFeedsOnly", Lines({"7", "x", "1", "wall.bmp", "i", "1", "2"}, "\n"), 7, true, 1, 120},
        ConfigCase{"LastLineWithoutEnd", "12\r\nx\r\n1\r\nwall.bmp\r\ni\r\n1\r\n2", 12, true, 1, 120},
        ConfigCase{"MoreThanTenEntries",
                   Lines({"12", "x", "1", "wall.bmp", "i", "1", "2", "8", "9", "10", "11", "7", "' x", "13"}), 12,
                   true, 1, 120}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(Configuration, TableHoldsTheLinesAsRead) {
  StartDir start;
  WriteFile(start / "tresko.ini",
            Lines({"' comment", "12", "  two  ", "' comment", "", "four", "5", "6", "7", "8", "9", "ten", "eleven"}));
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 0.2, "esc"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> want = {"", "12", "  two  ", "", "four", "5", "6", "7", "8", "9", "ten"};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(shell::ConfigTable[i], want[i]) << "entry " << i;
}

}  // namespace
