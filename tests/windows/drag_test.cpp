// Dragging a window by its title bar: picked up by a press, followed after
// the release, dropped by the next press; the screen shows the window by
// exclusive-or while it moves; positions are clamped.
#include <gtest/gtest.h>

#include "base/tables.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "shell/click.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"
#include "windows/window_command.h"

namespace {

using namespace testing_support;
using shell::ShellState;
using shell::WindowTable;

// The window's rectangle at (bx, by) of one picture compared with the one at
// (ax, ay) of another, leaving out the status line.
Comparison WindowMoved(int ax, int ay, int bx, int by) {
  return {Rect{bx, by, bx + 320, by + 200}, {kStatusLine}, ax - bx, ay - by};
}

// A text window "drag" at (100, 80) over a wallpaper, with text in it.
const char* kBoot = "newwin 0 100 80 drag\nprint hello\nsleep 100\n";

StartDir& Prepare(StartDir& start, const char* boot) {
  start.Config(ConfigWith(12, true));
  AddWallpaper(start);
  start.Desk("boot.txt", boot);
  return start;
}

TEST(Drag, TheWindowLandsWhereThePointerTookItAndTheScreenBelowComesBack) {
  StartDir start;
  Prepare(start, kBoot);
  // Press and release on the title bar, move by (100, 100), press again.
  const std::string events = Shot(kDesktopReady + 0.4, start.dir / "open.png") + Click(kDesktopReady + 0.5, 200, 90) +
                             Shot(kDesktopReady + 0.52, start.dir / "wait.png") + Move(kDesktopReady + 0.56, 300, 190) +
                             Shot(kDesktopReady + 0.58, start.dir / "follow.png") +
                             Click(kDesktopReady + 0.6, 300, 190);
  RunResult r = RunHeadless(start.root(), events, {"--max-time", "11", "--screenshot", (start.dir / "end.png").string()});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;
  EXPECT_EQ(WindowTable[1].x, 200);
  EXPECT_EQ(WindowTable[1].y, 180);
  EXPECT_EQ(ShellState.focusedWindow, 1);
  EXPECT_EQ(ShellState.currentProgram, 1);
  // One beep for the pick-up; the dropping press belongs to the drag.
  EXPECT_EQ(r.TimesOf("beep").size(), 1u) << r.trace;

  // The same window opened at (200, 180) in the first place.
  StartDir there;
  Prepare(there, "newwin 0 200 180 drag\nprint hello\nsleep 100\n");
  RunResult direct = RunHeadless(there.root(), "", {"--max-time", "11", "--screenshot", (there.dir / "end.png").string()});
  ASSERT_EQ(direct.status, 3) << direct.trace << direct.err;
  // No window at all.
  StartDir bare;
  Prepare(bare, "rem\nsleep 100\n");
  RunResult none = RunHeadless(bare.root(), Shot(kDesktopReady + 0.4, bare.dir / "bare.png"), {"--max-time", "10"});
  ASSERT_EQ(none.status, 3) << none.trace << none.err;

  Picture open = ReadShot(start.dir / "open.png"), end = ReadShot(start.dir / "end.png");
  Picture wait = ReadShot(start.dir / "wait.png"), follow = ReadShot(start.dir / "follow.png");
  Picture directEnd = ReadShot(there.dir / "end.png"), bareShot = ReadShot(bare.dir / "bare.png");

  // The whole screen is that of the window opened there: the old place shows
  // the wallpaper again and the window kept its picture, text included.
  EXPECT_TRUE(SamePicture(directEnd, end, kAllButTheStatusLine));
  EXPECT_TRUE(SamePicture(open, end, WindowMoved(100, 80, 200, 180)));
  EXPECT_EQ(open.at(100 + 7, 80 + 27), 15) << "the first letter of hello";
  // Its background file is the wallpaper at the new place; its picture file
  // is the one written when it opened (not rewritten: it lacks the text).
  EXPECT_EQ(ReadFile(start / "tmp" / "back 1"), ReadFile(there / "tmp" / "back 1"));
  EXPECT_EQ(ReadFile(start / "tmp" / "front 1"), ReadFile(there / "tmp" / "front 1"));

  // While the button that picked it up is held, the rectangle shows either
  // the window or the window combined with itself (black).
  bool shown = DifferentPixels(open, wait, WindowMoved(100, 80, 100, 80)) == 0;
  bool black = true;
  for (int y = 80; y <= 280; ++y) {
    for (int x = 100; x <= 420; ++x) black = black && wait.at(x, y) == 0;
  }
  EXPECT_TRUE(shown || black);
  // After the move: the old place is the wallpaper again, the new place shows
  // the background or the window combined with it by exclusive-or.
  EXPECT_TRUE(SamePicture(bareShot, follow, AllBut({kStatusLine, {200, 180, 520, 380}})));
  bool background = DifferentPixels(bareShot, follow, WindowMoved(200, 180, 200, 180)) == 0;
  bool combined = true;
  for (int y = 0; y <= 200; ++y) {
    for (int x = 0; x <= 320; ++x) {
      combined = combined && follow.at(200 + x, 180 + y) == (open.at(100 + x, 80 + y) ^ bareShot.at(200 + x, 180 + y));
    }
  }
  EXPECT_TRUE(background || combined);
  EXPECT_FALSE(background && combined);
}

TEST(Drag, APressOffTheTitleBarDoesNotPickTheWindowUp) {
  // Only the title bar starts a drag: a press on the body leaves the window
  // where it is even when the pointer moves and presses again.
  StartDir start;
  Prepare(start, kBoot);
  RunResult r = RunHeadless(
      start.root(),
      Click(kDesktopReady + 0.5, 200, 200) + Move(kDesktopReady + 0.6, 300, 300) + Click(kDesktopReady + 1.7, 300, 300),
      {"--max-time", "12"});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;
  EXPECT_EQ(WindowTable[1].x, 100);
  EXPECT_EQ(WindowTable[1].y, 80);
  EXPECT_EQ(ShellState.focusedWindow, 1);
}

TEST(Drag, PositionsAreClampedToTheScreenInTheLargeMode) {
  struct Case {
    const char* what;
    std::string moves;  // between the pick-up at 9.5 and the drop at 9.6
    int x, y;           // mx, my of the drop
    int16_t wantX, wantY;
  };
  const Case cases[] = {
      {"against the right edge", Move(kDesktopReady + 0.57, 639, 90), 639, 90, 319, 80},
      {"against the bottom edge", Move(kDesktopReady + 0.57, 200, 479), 200, 479, 100, 279},
      {"into the corner", Move(kDesktopReady + 0.57, 639, 479), 639, 479, 319, 279},
      {"past the top-left corner", Move(kDesktopReady + 0.57, 0, 0), 0, 0, 0, 0},
      {"on from the edge: only the further movement counts",
       Move(kDesktopReady + 0.57, 639, 90) + Move(kDesktopReady + 0.58, 629, 90), 629, 90, 309, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    start.Desk("boot.txt", kBoot);
    const std::string events = Shot(kDesktopReady + 0.4, start.dir / "open.png") + Click(kDesktopReady + 0.5, 200, 90) +
                               c.moves + Click(kDesktopReady + 0.6, c.x, c.y);
    RunResult r = RunHeadless(start.root(), events, {"--max-time", "11", "--screenshot", (start.dir / "end.png").string()});
    ASSERT_EQ(r.status, 3) << r.trace << r.err;
    EXPECT_EQ(WindowTable[1].x, c.wantX);
    EXPECT_EQ(WindowTable[1].y, c.wantY);
    // The screenshot shows it there, whole, on the black desktop.
    Picture open = ReadShot(start.dir / "open.png"), end = ReadShot(start.dir / "end.png");
    EXPECT_TRUE(SamePicture(open, end, WindowMoved(100, 80, c.wantX, c.wantY)));
    if (c.wantX > 0) {
      EXPECT_EQ(end.at(c.wantX - 1, c.wantY + 10), 0);
    }
    EXPECT_EQ(end.at(c.wantX + 320, c.wantY + 10), 7);
  }
}

TEST(Drag, ClampsByMode) {
  // HandleClick called directly on a window of kind 1 that was opened at
  // (wx, wy); the pointer starts at (100, 100), moves to (mx, my) and the
  // next press drops the window.
  struct Case {
    const char* what;
    int mode;
    int16_t wx, wy;
    int mx, my;
    int16_t wantX, wantY;
  };
  const Case cases[] = {
      {"right and bottom edges in the large mode", 12, 300, 250, 150, 190, 319, 279},
      {"no right or bottom edge in the small mode", 7, 300, 250, 150, 190, 350, 340},
      {"negative positions become 0 in the large mode", 12, 50, 50, 0, 0, 0, 0},
      {"negative positions become 0 in the small mode", 7, 50, 50, 0, 0, 0, 0},
      {"no wrap-around past 32767", 7, 32700, 32700, 200, 190, 32767, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootedMachine m(c.mode, Move(0, 100, 100) + Move(0.02, c.mx, c.my) + Click(0.04, c.mx, c.my));
    ShellState.currentProgram = 1;
    shell::ProgramTable[1].lineCount = 1;
    ShellState.programCount = 1;
    shell::WindowCommand("open", 1, c.wx, c.wy, 320, 200, "w");
    ASSERT_EQ(ShellState.windowCount, 1);
    shell::HandleClick(static_cast<int16_t>(c.wx + 10), static_cast<int16_t>(c.wy + 10), 1);
    EXPECT_EQ(WindowTable[1].x, c.wantX);
    EXPECT_EQ(WindowTable[1].y, c.wantY);
    EXPECT_EQ(ShellState.focusedWindow, 1);
    // The drag's pointer reads land in the shell's pointer fields.
    EXPECT_EQ(ShellState.mouseX, c.mx);
    EXPECT_EQ(ShellState.mouseY, c.my);
    EXPECT_EQ(ShellState.mouseButtons, 1);
  }
}

TEST(Drag, TheWindowStaysPutUntilTheButtonThatPickedItUpIsReleased) {
  // While the button stays down the pointer's movement is not followed yet;
  // once released, the window keeps its offset to the pointer from the
  // pick-up.
  BootedMachine m(12, Move(0, 100, 100) + Press(0) + Move(0.02, 150, 120) + Release(0.04) + Move(0.06, 160, 130) +
                          Click(0.08, 160, 130));
  ShellState.currentProgram = 1;
  shell::ProgramTable[1].lineCount = 1;
  ShellState.programCount = 1;
  shell::WindowCommand("open", 1, 90, 90, 320, 200, "w");
  shell::HandleClick(100, 100, 1);
  EXPECT_EQ(WindowTable[1].x, 150);
  EXPECT_EQ(WindowTable[1].y, 120);
  EXPECT_GE(pc::MachineTime(), 80000);
}

}  // namespace
