// Pointer presses in whole headless runs: icons, raising, the focus rules,
// the right-button close and the pauses that follow every press.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/tables.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using shell::ProgramTable;
using shell::ShellState;
using shell::WindowTable;

// The desk: BOOT is icon 1 (y 0), DEMO icon 2 (y 60). Icon k's hit
// rectangle is 30 < x < 60, 60k - 60 < y < 60k - 30.
constexpr int kDemoX = 45, kDemoY = 75;

double LargestGap(const std::vector<double>& beeps, double from, double to, double& start) {
  double gap = 0;
  for (size_t i = 1; i < beeps.size(); ++i) {
    if (beeps[i - 1] < from || beeps[i] > to) continue;
    if (beeps[i] - beeps[i - 1] > gap) {
      gap = beeps[i] - beeps[i - 1];
      start = beeps[i - 1];
    }
  }
  return gap;
}

TEST(Dispatch, IconClickLoadsAndStartsItsProgramAfterTwoPauses) {
  StartDir start;
  start.Desk("boot.txt", "rem boot\n");
  start.Desk("demo.txt", "beep\nnewwin 0 100 80 demo\nprint hello\nsleep 100\n");
  const std::string events =
      Shot(kDesktopReady + 0.4, start.dir / "before.png") + Click(kDesktopReady + 0.5, kDemoX, kDemoY);
  RunResult r =
      RunHeadless(start.root(), events, {"--max-time", "13", "--screenshot", (start.dir / "end.png").string()});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;

  // The click's beep, then the program's own first line two seconds later.
  std::vector<double> beeps = r.TimesOf("beep");
  ASSERT_EQ(beeps.size(), 2u) << r.trace;
  EXPECT_NEAR(beeps[0], kDesktopReady + 0.5, 0.02);
  EXPECT_GE(beeps[1] - beeps[0], kIconPause);
  EXPECT_LT(beeps[1] - beeps[0], kIconPause + 0.05);

  EXPECT_EQ(ShellState.programCount, 2);
  EXPECT_EQ(ShellState.currentProgram, 2);
  EXPECT_EQ(ProgramTable[2].lines[1], "newwin 0 100 80 demo");
  EXPECT_EQ(ProgramTable[2].lineCount, 4);
  EXPECT_EQ(ShellState.windowCount, 1);
  EXPECT_EQ(WindowTable[1].owner, 2);

  // Before the click only the labels show (no icon picture is configured);
  // afterwards the program's window stands at (100, 80).
  Picture before = ReadShot(start.dir / "before.png"), end = ReadShot(start.dir / "end.png");
  int label = 0;
  for (int y = 33; y <= 40; ++y) {
    for (int x = 22; x <= 54; ++x) label += before.at(x, y) != 0;
  }
  EXPECT_GT(label, 0) << "the BOOT label";
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool labels = x <= 84 && ((y - 33) % 60 + 60) % 60 <= 7;
      if (!labels && !kStatusLine.Contains(x, y)) {
        ASSERT_EQ(before.at(x, y), 0) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(end.at(100, 80), 7);   // frame
  EXPECT_EQ(end.at(110, 90), 14);  // title bar
  EXPECT_EQ(end.at(200, 200), 0);  // text area
  EXPECT_EQ(end.at(99, 80), 0);
}

TEST(Dispatch, AProgramStartedWhileAnotherSleepsLeavesItsPlace) {
  StartDir start;
  // The boot program sleeps from the first pass (9.0 s) for four seconds.
  start.Desk("boot.txt", "rem\nsleep 4\nbeep\nsleep 100\n");
  start.Desk("demo.txt", "beep\nend\n");
  RunResult r = RunHeadless(start.root(), Click(kDesktopReady + 0.5, kDemoX, kDemoY), {"--max-time", "15"});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;
  // The click, demo's beep after the two pauses; demo's end hands over to the
  // slot below, whose sleep goes on where it was and ends four seconds after
  // it began (just after 13 s), not four seconds after the handover.
  std::vector<double> beeps = r.TimesOf("beep");
  ASSERT_EQ(beeps.size(), 3u) << r.trace;
  EXPECT_NEAR(beeps[0], kDesktopReady + 0.5, 0.02);
  EXPECT_NEAR(beeps[1], kDesktopReady + 0.5 + kIconPause, 0.03);
  EXPECT_NEAR(beeps[2], kDesktopReady + 4.03, 0.03);
  EXPECT_EQ(ShellState.programCount, 1);
  EXPECT_EQ(ShellState.currentProgram, 1);
  EXPECT_EQ(ProgramTable[1].pc, 3);
  EXPECT_EQ(ProgramTable[2].lineCount, 0);
}

// An icon whose script cannot be read refuses as the loader does (the loader's
// tests hold a missing or empty script to that): the click beeps, then the
// refusal, at once, and nothing is loaded.
TEST(Dispatch, AnIconWithoutItsScriptBeepsAndChangesNothing) {
  StartDir start;
  start.Desk("boot.txt", "rem\nsleep 100\n");
  start.Desk("demo.dat", "beep\n");  // icon 2, which has no .txt of its name
  RunResult r = RunHeadless(start.root(), Click(kDesktopReady + 0.5, kDemoX, kDemoY), {"--max-time", "12"});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  std::vector<double> beeps = r.TimesOf("beep");
  ASSERT_EQ(beeps.size(), 2u) << r.trace;  // the click and the refusal
  EXPECT_NEAR(beeps[1], beeps[0], 0.001);
  EXPECT_EQ(ShellState.programCount, 1);
  EXPECT_EQ(ShellState.currentProgram, 1);
  EXPECT_EQ(ProgramTable[2].lineCount, 0);
  EXPECT_EQ(ProgramTable[1].pc, 1);
}

TEST(Dispatch, EveryPressIsFollowedByOnePauseAndAnIconPressByTwo) {
  // The program beeps every third pass; the pause after a press silences it.
  struct Case {
    const char* what;
    std::string events;
    double gap;
  };
  const Case cases[] = {
      {"left press on the bare desktop", Click(kDesktopReady + 1, 300, 300), kClickPause},
      {"right press, no window focused", Click(kDesktopReady + 1, 300, 300, "right"), kClickPause},
      {"middle button", Click(kDesktopReady + 1, 300, 300, "middle"), kClickPause},
      {"both buttons",
       Move(kDesktopReady + 1, 300, 300) + Press(kDesktopReady + 1) + Press(kDesktopReady + 1, "right") +
           Release(kDesktopReady + 1.05) + Release(kDesktopReady + 1.05, "right"),
       kClickPause},
      {"icon", Click(kDesktopReady + 1, kDemoX, kDemoY), kIconPause},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    start.Desk("boot.txt", "rem\ntop\nbeep\ngoto top\n");
    start.Desk("demo.txt", "rem\ntop\nbeep\ngoto top\n");
    RunResult r = RunHeadless(start.root(), c.events, {"--max-time", "13.5"});
    ASSERT_EQ(r.status, 3) << r.trace << r.err;
    double from = 0;
    double gap = LargestGap(r.TimesOf("beep"), kDesktopReady + 0.5, kDesktopReady + 4.5, from);
    EXPECT_NEAR(from, kDesktopReady + 1, 0.02);
    EXPECT_GE(gap, c.gap);
    EXPECT_LT(gap, c.gap + 0.06);
  }
}

TEST(Dispatch, AHeldButtonIsHandledAgainAboutOnceASecond) {
  StartDir start;
  start.Desk("boot.txt", "rem\nsleep 100\n");
  RunResult r = RunHeadless(start.root(),
                            Move(kDesktopReady + 1, 300, 300) + Press(kDesktopReady + 1) + Release(kDesktopReady + 3.5),
                            {"--max-time", "14"});
  std::vector<double> beeps = r.TimesOf("beep");
  ASSERT_EQ(beeps.size(), 3u) << r.trace;
  EXPECT_NEAR(beeps[1] - beeps[0], 1.0, 0.04);
  EXPECT_NEAR(beeps[2] - beeps[1], 1.0, 0.04);
}

TEST(Dispatch, ALeftPressOutsideTheWindowsTakesTheFocusAndASecondStartsTheIcon) {
  StartDir start;
  start.Desk("boot.txt", "newwin 1 100 80 w\nsleep 100\n");
  start.Desk("demo.txt", "beep\nsleep 100\n");
  RunResult r =
      RunHeadless(start.root(), Click(kDesktopReady + 0.5, kDemoX, kDemoY) + Click(kDesktopReady + 1.6, kDemoX, kDemoY),
                  {"--max-time", "13"});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;
  // The first press only beeps; the second loads demo, whose beep follows
  // two seconds later.
  std::vector<double> beeps = r.TimesOf("beep");
  ASSERT_EQ(beeps.size(), 3u) << r.trace;
  EXPECT_NEAR(beeps[0], kDesktopReady + 0.5, 0.02);
  EXPECT_NEAR(beeps[1], kDesktopReady + 1.6, 0.02);
  EXPECT_NEAR(beeps[2], kDesktopReady + 1.6 + kIconPause, 0.03);
  EXPECT_EQ(ShellState.programCount, 2);
  EXPECT_EQ(ShellState.currentProgram, 2);
  EXPECT_EQ(ShellState.focusedWindow, 0);
  EXPECT_EQ(ShellState.windowCount, 1);
}

// Two windows of kind 1 (no cascade), each of its own program: "low" in slot 1
// at (100, 80) owned by program 1, "high" in slot 2 at (200, 150) owned by
// program 2, which has the focus. Both are 320 x 200. `press` is the input
// after that, from kDesktopReady + 4 on.
struct TwoWindows {
  StartDir start;
  RunResult run;
  Picture before, after;

  explicit TwoWindows(const std::string& press) {
    start.Desk("boot.txt", "newwin 1 100 80 low\nsleep 100\n");
    start.Desk("demo.txt", "newwin 1 200 150 high\nsleep 100\n");
    // Take the focus away from "low", then start demo from its icon.
    std::string events = Click(kDesktopReady + 0.5, 600, 450) + Click(kDesktopReady + 1.6, kDemoX, kDemoY) +
                         Shot(kDesktopReady + 3.9, start.dir / "before.png");
    run = RunHeadless(start.root(), events + press,
                      {"--max-time", "14.5", "--screenshot", (start.dir / "after.png").string()});
    before = ReadShot(start.dir / "before.png");
    after = ReadShot(start.dir / "after.png");
  }
};

TEST(Dispatch, PressesOnTwoWindows) {
  struct Case {
    const char* what;
    std::string press;
    int16_t focus, current, windows, programs;
    const char* top;     // title of the window in slot windowCount
    bool screenChanges;  // a raise or a close
  };
  const std::string both = Press(kDesktopReady + 4) + Press(kDesktopReady + 4, "right") +
                           Release(kDesktopReady + 4.05) + Release(kDesktopReady + 4.05, "right");
  const Case cases[] = {
      {"bodies overlap: the upper wins", Click(kDesktopReady + 4, 300, 200), 2, 2, 2, 2, "high", false},
      {"row y + 25 matches nothing", Click(kDesktopReady + 4, 450, 175), 0, 0, 2, 2, "high", false},
      {"row y + 26 is the body", Click(kDesktopReady + 4, 450, 176), 2, 2, 2, 2, "high", false},
      {"the top row matches nothing", Click(kDesktopReady + 4, 450, 150), 0, 0, 2, 2, "high", false},
      {"the left frame column matches nothing", Click(kDesktopReady + 4, 200, 320), 0, 0, 2, 2, "high", false},
      {"the column after it is the body", Click(kDesktopReady + 4, 201, 320), 2, 2, 2, 2, "high", false},
      {"the right frame column matches nothing", Click(kDesktopReady + 4, 520, 320), 0, 0, 2, 2, "high", false},
      {"10 rows below the lower window raises it", Click(kDesktopReady + 4, 150, 290), 2, 1, 2, 2, "low", true},
      {"24 rows below is still its body", Click(kDesktopReady + 4, 150, 304), 2, 1, 2, 2, "low", true},
      {"25 rows below is outside", Click(kDesktopReady + 4, 150, 305), 0, 0, 2, 2, "high", false},
      {"right press on a body only takes the focus", Click(kDesktopReady + 4, 450, 300, "right"), 0, 0, 2, 2, "high",
       false},
      {"right press outside every window", Click(kDesktopReady + 4, 600, 450, "right"), 0, 0, 2, 2, "high", false},
      {"right press on the lower title bar closes it", Click(kDesktopReady + 4, 150, 90, "right"), 1, 2, 1, 1, "high",
       true},
      {"right press on the upper title bar closes it", Click(kDesktopReady + 4, 450, 160, "right"), 1, 1, 1, 1, "low",
       true},
      {"both buttons on a title bar", Move(kDesktopReady + 4, 450, 160) + both, 2, 2, 2, 2, "high", false},
      {"middle button on a title bar", Click(kDesktopReady + 4, 450, 160, "middle"), 2, 2, 2, 2, "high", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoWindows t(c.press);
    ASSERT_EQ(t.run.status, 3) << t.run.trace << t.run.err;
    std::vector<double> beeps = t.run.TimesOf("beep");
    EXPECT_EQ(std::count_if(beeps.begin(), beeps.end(), [](double b) { return b >= kDesktopReady + 3.9; }), 1)
        << t.run.trace;
    EXPECT_EQ(ShellState.focusedWindow, c.focus);
    EXPECT_EQ(ShellState.currentProgram, c.current);
    EXPECT_EQ(ShellState.windowCount, c.windows);
    EXPECT_EQ(ShellState.programCount, c.programs);
    EXPECT_EQ(WindowTable[ShellState.windowCount].title, c.top);
    if (c.screenChanges) {
      EXPECT_NE(DifferentPixels(t.before, t.after, kAllButTheStatusLine), 0) << "the screen did not change";
    } else {
      EXPECT_TRUE(SamePicture(t.before, t.after, kAllButTheStatusLine));
    }
  }
}

TEST(Dispatch, RaisingTheLowerWindowDrawsItWhollyOnTop) {
  TwoWindows t(Click(kDesktopReady + 4, 150, 290));
  ASSERT_EQ(t.run.status, 3) << t.run.trace << t.run.err;
  // Where they overlap "high" showed its frame; now "low" covers it.
  EXPECT_EQ(t.before.at(201, 200), 15);
  EXPECT_EQ(t.after.at(201, 200), 7);
  EXPECT_EQ(WindowTable[1].title, "high");
  EXPECT_EQ(WindowTable[1].owner, 2);
  EXPECT_EQ(WindowTable[2].owner, 1);
  // "high" still shows below it, unchanged.
  EXPECT_TRUE(SamePicture(t.before, t.after, Within({200, 281, 520, 350})));
}

TEST(Dispatch, ARightCloseRestoresTheScreenAndFreesTheOwner) {
  // Closing "low" from below leaves the screen of a run that never opened it.
  TwoWindows closed(Click(kDesktopReady + 4, 150, 90, "right"));
  ASSERT_EQ(closed.run.status, 3) << closed.run.trace << closed.run.err;
  EXPECT_EQ(ProgramTable[1].lineCount, 0);
  EXPECT_EQ(ProgramTable[1].pc, 0);
  EXPECT_TRUE(std::all_of(ProgramTable[1].lines.begin(), ProgramTable[1].lines.end(),
                          [](const std::string& l) { return l.empty(); }));
  EXPECT_EQ(ProgramTable[2].lineCount, 2);
  EXPECT_EQ(WindowTable[1].owner, 2);
  EXPECT_EQ(WindowTable[2].owner, 0);

  StartDir start;
  start.Desk("boot.txt", "rem\nsleep 100\n");
  start.Desk("demo.txt", "newwin 1 200 150 high\nsleep 100\n");
  RunResult never = RunHeadless(start.root(), Click(kDesktopReady + 1.6, kDemoX, kDemoY),
                                {"--max-time", "14.5", "--screenshot", (start.dir / "after.png").string()});
  ASSERT_EQ(never.status, 3) << never.trace << never.err;
  EXPECT_TRUE(SamePicture(ReadShot(start.dir / "after.png"), closed.after, kAllButTheStatusLine));
}

TEST(Dispatch, ClosingTheLastWindowLeavesNothingFocusedOrRunning) {
  StartDir start;
  start.Desk("boot.txt", "newwin 0 100 80 only\nprint hello\nsleep 100\n");
  RunResult r = RunHeadless(
      start.root(), Shot(kDesktopReady + 0.4, start.dir / "open.png") + Click(kDesktopReady + 0.5, 200, 90, "right"),
      {"--max-time", "11", "--screenshot", (start.dir / "after.png").string()});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;
  EXPECT_EQ(ShellState.windowCount, 0);
  EXPECT_EQ(ShellState.focusedWindow, 0);
  EXPECT_EQ(ShellState.currentProgram, 0);
  EXPECT_EQ(ShellState.programCount, 0);
  EXPECT_EQ(ProgramTable[1].lineCount, 0);
  Picture open = ReadShot(start.dir / "open.png"), after = ReadShot(start.dir / "after.png");
  EXPECT_EQ(open.at(110, 90), 14);
  EXPECT_TRUE(AreaIs(after, {100, 80, 420, 280}, 0));
}

TEST(Dispatch, WithoutFocusOnlyBodiesAreTested) {
  // "low" at (100, 80), "high" at (200, 150), both of program 1, the focus
  // taken away. A press on low's title bar finds nothing; a press on high's
  // title bar lies in low's body and raises low.
  struct Case {
    const char* what;
    int x, y;
    int16_t focus;
    const char* top;
  };
  const Case cases[] = {
      {"title bar of low", 150, 90, 0, "high"},
      {"title bar of high over the body of low", 300, 160, 2, "low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    start.Desk("boot.txt", "newwin 1 100 80 low\nnewwin 1 200 150 high\nsleep 100\n");
    RunResult r = RunHeadless(start.root(), Click(kDesktopReady + 0.5, 600, 450) + Click(kDesktopReady + 1.6, c.x, c.y),
                              {"--max-time", "12"});
    ASSERT_EQ(r.status, 3) << r.trace << r.err;
    EXPECT_EQ(ShellState.focusedWindow, c.focus);
    EXPECT_EQ(WindowTable[ShellState.windowCount].title, c.top);
  }
}

}  // namespace
