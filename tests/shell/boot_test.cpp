#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine/console.h"
#include "pc/machine/video.h"
#include "shell/boot_helpers.h"
#include "shell/startup.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using namespace testing_support::boot;

TEST(Boot, EscapeEndsTheShell) {
  StartDir start;
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 1, "esc"), {"--max-time", "60"});
  EXPECT_EQ(r.status, 0) << r.trace << r.err;
}

// The first trace lines, as "T WHAT".
std::vector<std::string> FirstLines(const RunResult& r, size_t n) {
  return std::vector<std::string>(r.traceLines.begin(), r.traceLines.begin() + std::min(n, r.traceLines.size()));
}

// A script asked for (--watch's, after it changed) starts once the desktop
// is drawn, as a click on its icon starts it: the beep, the pauses, its
// first lines; the boot script and a script no icon runs are not clicked.
TEST(Boot, AScriptAskedForStartsAsItsIconWouldOnceTheDesktopIsDrawn) {
  const struct {
    const char* asked;
    bool starts;
  } cases[] = {{"mine.txt", true}, {"boot.txt", false}, {"notes.md", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    StartDir start;
    start.Desk("mine.txt", "newwin 1 100 100 mine\nPRINTX\n");
    start.Desk("notes.md", "newwin 1 100 100 notes\nPRINTY\n");
    shell::OpenAfterStartUp(c.asked);
    RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 5, "esc"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Has("skip desk\\MINE.txt:2 PRINTX"), c.starts) << r.trace;
    EXPECT_EQ(r.TimeOf("beep") == kDesktopReady, c.starts) << r.trace;
    // Asked once: the next start-up starts nothing.
    EXPECT_FALSE(RunHeadless(start.root(), Key(kDesktopReady + 5, "esc")).Has("skip desk\\MINE.txt:2 PRINTX"));
  }
}

TEST(Boot, TextScreenMessagesAndPausesThenGraphics) {
  StartDir start;
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 0.5, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_EQ(FirstLines(r, 4), (std::vector<std::string>{"0.000 print initialization....", "1.000 print mouse found",
                                                         "2.000 print entering in graphic mode", "3.000 mode 12"}));
  EXPECT_EQ(r.err, "");
}

TEST(Boot, CyanScreenWithOkThenBootingThenBothPaintedOver) {
  StartDir start;
  const fs::path dir = start.dir.path();
  RunResult r =
      RunHeadless(start.root(), Shot(kGraphicsMode + 0.5, dir / "ok.png") + Shot(kBooting + 0.5, dir / "booting.png") +
                                    Shot(kBootLoaded + 1, dir / "cyan.png") + Key(kDesktopReady + 0.5, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  Picture ok = ReadShot(dir / "ok.png");
  ASSERT_EQ(ok.width, 640);
  ASSERT_EQ(ok.height, 480);
  // "ok" in colour 15 covers only its glyph pixels in columns 7 to 22 and
  // rows 0 to 7; everything else is cyan.
  EXPECT_TRUE(PictureShows(ok, {0, 0, 639, 479}, [](int x, int y) { return Ink("ok", 0, 0, x, y) ? 15 : 3; }));
  EXPECT_EQ(ok.at(7, 3), 15) << "the o's left stroke is in column 7";
  EXPECT_TRUE(PictureShows(ok, {0, 0, 6, 7}, [](int, int) { return 3; }));
  EXPECT_TRUE(PictureShows(ok, {23, 0, 639, 7}, [](int, int) { return 3; }));
  EXPECT_EQ(ok.palette[3 * 3 + 1], 170);  // cyan as the display shows it
  EXPECT_EQ(ok.palette[3 * 3 + 2], 170);

  Picture booting = ReadShot(dir / "booting.png");
  EXPECT_TRUE(PictureShows(booting, {0, 0, 639, 479}, [](int x, int y) {
    return Ink("ok", 0, 0, x, y) || Ink("booting...", 0, 20, x, y) ? 15 : 3;
  }));
  Picture cyan = ReadShot(dir / "cyan.png");
  EXPECT_TRUE(PictureShows(cyan, {0, 0, 639, 479}, [](int, int) { return 3; }));
}

TEST(Boot, WithoutAMouseItWaitsForAKeyAndNeverLeavesTheTextScreen) {
  StartDir start;
  const fs::path shot = start.dir / "end.png";
  RunResult r = RunHeadless(start.root(), Key(4, "space"), {"--no-mouse", "--screenshot", shot.string()});
  EXPECT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_EQ(r.traceLines, (std::vector<std::string>{"0.000 print initialization....",
                                                     "1.000 print mouse not found,exiting...", "4.000 exit 0"}));
  // Still the text screen, with both messages on its first two rows.
  EXPECT_EQ(pc::ScreenMode(), 0);
  std::string row1, row2;
  for (int col = 1; col <= 26; ++col) {
    row1 += static_cast<char>(pc::TextCell(1, col));
    row2 += static_cast<char>(pc::TextCell(2, col));
  }
  EXPECT_EQ(row1, "initialization....        ");
  EXPECT_EQ(row2, "mouse not found,exiting...");
  Picture p = ReadShot(shot);
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 400);  // the 80 x 25 text screen
}

TEST(Boot, WithoutAMouseAndNoKeyTheHeadlessRunStops) {
  StartDir start;
  RunResult r = RunHeadless(start.root(), "", {"--no-mouse"});
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(r.Has("mode 12"));
}

struct ConfigFailure {
  const char* name;
  const char* contents;  // nullptr: no tresko.ini at all
  const char* error;     // what standard error begins with
  std::vector<std::string> modes;  // the modes the trace shows
  const char* hint;      // what its second line, saying what to do, begins with
};

class BootFailure : public ::testing::TestWithParam<ConfigFailure> {};

TEST_P(BootFailure, EndsWithTheRunTimeError) {
  const ConfigFailure& c = GetParam();
  StartDir start;
  fs::remove(start / "tresko.ini");
  if (c.contents != nullptr) WriteFile(start / "tresko.ini", c.contents);
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
  EXPECT_EQ(r.status, 1) << r.trace;
  EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
  // The error, then what to do about it; the trace has only the error.
  const size_t end = r.err.find('\n');
  ASSERT_NE(end, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n', end + 1), r.err.size() - 1) << "two lines: " << r.err;
  EXPECT_EQ(r.err.find(c.hint, end + 1), end + 1) << r.err;
  ASSERT_GE(r.traceLines.size(), 2u);
  EXPECT_EQ(r.Whats()[r.traceLines.size() - 2], "error " + r.err.substr(0, end));
  EXPECT_EQ(r.Whats().back(), "exit 1");
  std::vector<std::string> modes;
  for (const std::string& what : r.Whats()) {
    if (what.rfind("mode ", 0) == 0) modes.push_back(what);
  }
  EXPECT_EQ(modes, c.modes) << r.trace;
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, BootFailure,
    ::testing::Values(
        ConfigFailure{"Missing", nullptr, "File not found", {}, "tresko runs in its start directory, which holds"},
        ConfigFailure{"Empty", "", "Input past end of file", {}, "tresko.ini is empty: its first entry"},
        // Mode 0 is the text screen, where the flood fill fails.
        ConfigFailure{"ModeZero", "0\r\n", "Illegal function call", {"mode 0"}, "the display mode, the first entry of tresko.ini"},
        ConfigFailure{"EmptyFirstEntry", "\r\n", "Illegal function call", {"mode 0"}, "the display mode, the first entry"},
        ConfigFailure{"NotANumber", "twelve\r\n", "Illegal function call", {"mode 0"}, "the display mode, the first entry"},
        ConfigFailure{"OnlyComments", "' nothing but a comment\r\n", "Illegal function call", {"mode 0"},
                      "the display mode, the first entry of tresko.ini (its first line that is not a comment), is empty"},
        ConfigFailure{"ModeThirteen", "13\r\n", "Illegal function call", {},
                      "the display mode, the first entry of tresko.ini (its first line that is not a comment), is \"13\": "
                      "it must be 12 for 640 x 480 or 7 for 320 x 200"},
        ConfigFailure{"SevenAndAHalfRoundsToEight", "7.5\r\n", "Illegal function call", {}, "the display mode"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(BootFailure, TheConfigurationFileIsNamed) {
  StartDir start;
  fs::remove(start / "tresko.ini");
  RunResult r = RunHeadless(start.root(), "");
  EXPECT_NE(r.err.find("\\tresko.ini"), std::string::npos) << r.err;
  EXPECT_EQ(r.TimeOf("print entering in graphic mode"), -1);  // nothing after the failing read
  fs::remove(start / "desk" / "boot.txt");
  WriteFile(start / "tresko.ini", "12\r\n");
  r = RunHeadless(start.root(), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("File not found", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\\desk\\boot.txt"), std::string::npos) << r.err;
}

// A start directory that lacks one of its parts ends the run with the
// run-time error and a line that says what a start directory holds; other
// run-time errors get no such line.
TEST(BootFailure, AMissingPartOfTheStartDirectorySaysWhatToDo) {
  struct Case {
    const char* name;
    const char* remove;
    const char* error;  // the first line's beginning
    bool hint;
  };
  const Case cases[] = {
      {"no desk", "desk", "Path not found: open for input", true},
      {"no boot script", "desk/boot.txt", "File not found: open for input", true},
      {"no gfx", "gfx", "Path not found: open for binary", true},
      {"no tmp", "tmp", "Path not found: save image", true},
      {"a wildcard picture name", nullptr, "Bad file name", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDir start;
    // The wallpaper on, so that gfx is looked into; boot opens a window, which
    // saves what it covers in tmp.
    start.Config({"12", "-", "1", c.remove ? "wall.bmp" : "*.bmp", "icon.bmp", "0", "5"});
    start.Desk("boot.txt", "newwin 1 100 100 boot\r\n");
    WriteFile(start / "gfx" / "wall.bmp", "BM");
    if (c.remove) fs::remove_all(start / c.remove);
    RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    const size_t end = r.err.find('\n');
    ASSERT_NE(end, std::string::npos);
    const std::string rest = r.err.substr(end + 1);
    if (c.hint) {
      EXPECT_EQ(rest,
                "tresko runs in its start directory, which holds tresko.ini, desk/ with boot.txt, gfx/ and tmp/; "
                "start it there, or with --dir DIR, or copy the bundled demo/ (--user-dir makes your own copy)\n");
    } else {
      EXPECT_EQ(rest, "");
    }
    EXPECT_TRUE(r.Has("error " + r.err.substr(0, end))) << r.trace;
  }
}

// Keys pressed during the start-up pauses end them early; the key stays
// waiting for the first pass of the main loop.
struct EarlyKey {
  const char* name;
  std::string events;
  std::vector<std::string> trace;  // from "mode 12" on, the times included
};

class KeysDuringStartUp : public ::testing::TestWithParam<EarlyKey> {};

TEST_P(KeysDuringStartUp, EndThePauseAndReachTheFirstPass) {
  StartDir start;
  RunResult r = RunHeadless(start.root(), GetParam().events);
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  std::vector<std::string> got;
  for (const std::string& line : r.traceLines) {
    if (line.find(" mode ") != std::string::npos || line.find(" print ") != std::string::npos ||
        line.find(" beep") != std::string::npos || line.find(" exit") != std::string::npos) {
      got.push_back(line);
    }
  }
  EXPECT_EQ(got, GetParam().trace) << r.trace;
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, KeysDuringStartUp,
    ::testing::Values(
        // Escape in the first pause: every later pause runs in full (the key
        // already waits), and the first pass, at 8.5, ends the shell.
        EarlyKey{"EscapeInTheFirstPause",
                 Key(0.5, "esc"),
                 {"0.000 print initialization....", "0.500 print mouse found", "1.500 print entering in graphic mode",
                  "2.500 mode 12", "10.500 print p l e a s e    w a i t . . .", "10.500 mode 7", "10.500 mode 0",
                  "10.500 exit 0"}},
        // Tab during the "ok" pause: "booting..." at once, the beep on the first pass.
        EarlyKey{"TabWhileOkShows",
                 Key(kGraphicsMode + 0.25, "tab") + Key(9.5, "esc"),
                 {"0.000 print initialization....", "1.000 print mouse found", "2.000 print entering in graphic mode",
                  "3.000 mode 12", "7.250 beep", "11.500 print p l e a s e    w a i t . . .", "11.500 mode 7",
                  "11.500 mode 0", "11.500 exit 0"}},
        // Escape in the last pause, after the boot script was loaded.
        EarlyKey{"EscapeInTheLastPause",
                 Key(kBootLoaded + 2, "esc"),
                 {"0.000 print initialization....", "1.000 print mouse found", "2.000 print entering in graphic mode",
                  "3.000 mode 12", "10.000 print p l e a s e    w a i t . . .", "10.000 mode 7", "10.000 mode 0",
                  "10.000 exit 0"}},
        // A modifier ends a pause too, but leaves no key: the shell goes on.
        EarlyKey{"ShiftInAPause",
                 Key(1.5, "shift") + Key(9.5, "esc"),
                 {"0.000 print initialization....", "1.000 print mouse found", "1.500 print entering in graphic mode",
                  "2.500 mode 12", "11.500 print p l e a s e    w a i t . . .", "11.500 mode 7", "11.500 mode 0",
                  "11.500 exit 0"}},
        // Each new key ends the pause it falls in; both wait for the main
        // loop, whose first pass reads the Tab (a beep), the next the Escape.
        EarlyKey{"TabThenEscape",
                 Key(0.5, "tab") + Key(0.7, "esc"),
                 {"0.000 print initialization....", "0.500 print mouse found", "0.700 print entering in graphic mode",
                  "1.700 mode 12", "7.700 beep", "9.716 print p l e a s e    w a i t . . .", "9.716 mode 7",
                  "9.716 mode 0", "9.716 exit 0"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
