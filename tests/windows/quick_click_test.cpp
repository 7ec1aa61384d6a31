// Clicks shorter than a main-loop pass: the mouse driver reports a press
// released before the program read the buttons as pressed by that read, and
// released by the next; a pause still forgets the presses made during it.
#include <gtest/gtest.h>

#include "base/tables.h"
#include "pc/machine/machine.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using shell::ShellState;
using shell::WindowTable;

TEST(QuickClick, TheDriverKeepsAPressUntilItIsRead) {
  BootedMachine m(
      12, Move(0.5, 10, 20) + Press(0.5) + Release(0.5) + Press(1.5, "right") + Press(1.5) + Release(1.5, "right"));
  int16_t x, y, b;
  // Reads after the machine has waited to `at` (no pause: it would forget).
  struct Read {
    double at;
    int16_t buttons;
  };
  const Read reads[] = {{0.6, 1}, {0.6, 0}, {1.6, 3}, {1.6, 1}, {1.6, 1}};
  for (const Read& r : reads) {
    while (pc::MachineTime() < r.at * 1e6) m.host().Wait(static_cast<int64_t>(r.at * 1e6));
    pc::MouseRead(x, y, b);
    EXPECT_EQ(b, r.buttons) << "at " << r.at;
  }
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
}

TEST(QuickClick, APauseForgetsThePressesMadeDuringIt) {
  BootedMachine m(12, Press(0.5) + Release(0.6) + Press(1.5, "right"));
  pc::Pause(1);  // the left click falls inside
  int16_t x, y, b;
  pc::MouseRead(x, y, b);
  EXPECT_EQ(b, 0);
  pc::Pause(1);  // a press still held at its end is there
  pc::MouseRead(x, y, b);
  EXPECT_EQ(b, 2);
}

// The desk: BOOT is icon 1 (y 0), DEMO icon 2 (y 60).
constexpr int kDemoX = 45, kDemoY = 75;

TEST(QuickClick, InTheShell) {
  struct Case {
    const char* what;
    std::string events;
    int beeps;     // the clicks' beeps and the demo script's one
    int programs;  // boot and demo
    int16_t windowX;
  };
  const Case cases[] = {
      {"press and release at the same time start the icon",
       Move(kDesktopReady + 1.5, kDemoX, kDemoY) + Press(kDesktopReady + 1.5) + Release(kDesktopReady + 1.5), 2, 2,
       100},
      {"a click of a millisecond",
       Move(kDesktopReady + 1.5, kDemoX, kDemoY) + Press(kDesktopReady + 1.5) + Release(kDesktopReady + 1.501), 2, 2,
       100},
      {"a second click during the pause after the first is forgotten",
       Move(kDesktopReady + 1.5, kDemoX, kDemoY) + Press(kDesktopReady + 1.5) + Release(kDesktopReady + 1.5) +
           Press(kDesktopReady + 2) + Release(kDesktopReady + 2),
       2, 2, 100},
      {"quick clicks pick a window up and drop it",
       Move(kDesktopReady + 1, 150, 90) + Press(kDesktopReady + 1) + Release(kDesktopReady + 1) +
           Move(kDesktopReady + 1.2, 250, 90) + Press(kDesktopReady + 1.4) + Release(kDesktopReady + 1.4),
       1, 1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    start.Desk("boot.txt", "newwin 1 100 80 w\nsleep 100\n");
    start.Desk("demo.txt", "beep\nsleep 100\n");
    // A window at (100, 80) has the focus; take it away first (its pause
    // ends at 10.2), except where the window itself is clicked.
    const std::string focus = c.windowX == 100 ? Click(kDesktopReady + 0.2, 600, 450) : "";
    RunResult r = RunHeadless(start.root(), focus + c.events, {"--max-time", "13"});
    ASSERT_EQ(r.status, 3) << r.trace << r.err;
    EXPECT_EQ(r.Count("beep"), c.beeps + (focus.empty() ? 0 : 1)) << r.trace;
    EXPECT_EQ(ShellState.programCount, c.programs);
    EXPECT_EQ(WindowTable[1].x, c.windowX);
  }
}

}  // namespace
