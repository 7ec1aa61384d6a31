/*
 * Checks the opening and closing of windows by comparing three things that must agree: the screen
 * pixels, the slot records in WindowTable and the back and front files in tmp. The first tests act
 * directly on a BootedMachine, and later ones run the shell headless with a boot script and look
 * at its screenshot, trace and exit status. The direct tests share the global ShellState and
 * WindowTable, so they count on a new BootedMachine starting with no open windows. Closing works
 * on the slot in ShellState.focusedWindow, which is why several tests set that field before they
 * close or raise.
 */
#include "windows/window_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/paths.h"
#include "base/tables.h"
#include "display/text_renderer.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/errors.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"
#include "windows/stacking.h"
#include "windows/windows_helpers.h"

namespace {

using namespace testing_support::windows;
using shell::ShellState;
using shell::WindowCommand;
using shell::WindowTable;
using testing_support::PaintPattern;
using testing_support::Screen;

// Puts an image file back on the screen at (x, y).
void PutFile(const fs::path& host, int x, int y) {
  // The copy takes its length from the file, so the size check has to come before it or an
  // oversized file would run past the buffer. ASSERT_EQ returns from this helper only: the calling
  // test goes on, already marked as failed.
  std::vector<int16_t> image(shell::kImageWords);
  const std::string bytes = FileBytes(host);
  ASSERT_EQ(bytes.size(), shell::kImageFileBytes) << host;
  std::memcpy(image.data(), bytes.data(), bytes.size());
  pc::Put(x, y, image, pc::PutAction::Replace);
}

TEST(WindowOpen, SavesTheBackgroundAndTheFinishedWindow) {
  BootedMachine m(12);
  const fs::path tmp = m.start / "tmp";
  PaintPattern();
  const std::vector<uint8_t> before = Screen();
  // The corners are inclusive, so this takes 321 by 201 pixels. It must run before the window
  // opens, since it stands for what the back file should hold.
  const std::vector<int16_t> under = CaptureRect(100, 80, 420, 280);
  ShellState.programCount = 1;
  Open(0, 100, 80, "Notes", 3);

  EXPECT_EQ(ShellState.windowCount, 1);
  EXPECT_EQ(ShellState.focusedWindow, 1);
  EXPECT_EQ(ShellState.currentProgram, 3) << "opening does not change the running program";
  EXPECT_EQ(SlotText(WindowTable[1]), "x=100 y=80 width=320 height=200 title='Notes' cursor=2,25 kind=0 owner=3");
  EXPECT_TRUE(BuffersAreOneWord());

  ASSERT_TRUE(fs::exists(BackHost(tmp, 1)));
  ASSERT_TRUE(fs::exists(FrontHost(tmp, 1)));
  EXPECT_EQ(fs::file_size(BackHost(tmp, 1)), 32968u);
  EXPECT_EQ(fs::file_size(FrontHost(tmp, 1)), 32968u);
  EXPECT_TRUE(FileBytes(BackHost(tmp, 1)) == ImageBytes(under)) << "the back file is the screen as it was";
  EXPECT_TRUE(FileBytes(FrontHost(tmp, 1)) == ImageBytes(CaptureWindow(1))) << "the front file is the window";
  // Outside the window nothing changed.
  std::vector<uint8_t> now = Screen();
  // The screen copy has 640 bytes per row, one for each pixel. Columns 100 to 420 of rows 80 to
  // 280 are overwritten with their old values (421 is the exclusive end), so the comparison that
  // follows can fail only on a pixel outside the window.
  for (int y = 80; y <= 280; ++y) {
    std::copy(before.begin() + y * 640 + 100, before.begin() + y * 640 + 421, now.begin() + y * 640 + 100);
  }
  EXPECT_TRUE(SameScreen(before, now));

  // Putting the saved picture at the window's own corner must undo the opening completely, which
  // also shows that the file covers the last column and row, 420 and 280.
  PutFile(BackHost(tmp, 1), 100, 80);
  EXPECT_TRUE(ScreenIs(before)) << "the back file restores the screen";
}

TEST(WindowOpen, FileNamesEndInABlankAndTheSlotDigit) {
  BootedMachine m(12);
  const std::string path = pc::CurrentPath();
  // The shell's own names are DOS paths, while the files are looked up below on the host, under
  // the same blank-and-digit names.
  for (int16_t slot = 1; slot <= 5; ++slot) {
    const std::string digit = std::to_string(slot);
    EXPECT_EQ(shell::BackFile(slot), path + "\\tmp\\back " + digit);
    EXPECT_EQ(shell::FrontFile(slot), path + "\\tmp\\front " + digit);
  }
  for (int i = 0; i < 5; ++i) Open(1, static_cast<int16_t>(10 * i), 0, "w", 1);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m.start / "tmp")) names.push_back(entry.path().filename());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  // Comparing the whole list also shows that nothing besides the ten files is left in tmp.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"back 1", "back 2", "back 3", "back 4", "back 5", "front 1", "front 2",
                                             "front 3", "front 4", "front 5"}));
  for (const std::string& name : names) EXPECT_EQ(fs::file_size(m.start / "tmp" / name), 32968u) << name;
}

// Positions of windows opened one after another: kinds 0 and 2 cascade by
// 50 pixels for every window already open, any other kind stays put.
TEST(WindowOpen, CascadeFollowsTheKindAndTheNumberOfOpenWindows) {
  // x and y are what the caller asks for; wantX and wantY are what the slot must record
  // afterwards.
  struct Step {
    int16_t kind, x, y;
    int16_t wantX, wantY;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The offset is 50 times the number of windows already open, whatever their kinds. In "other
  // kinds stay" the fourth window asks for (0, 0) with three windows open and lands at (150, 150),
  // although none of those three was moved itself.
  const Case cases[] = {
      {"three text windows", {{0, 100, 80, 100, 80}, {0, 100, 80, 150, 130}, {0, 100, 80, 200, 180}}},
      {"a kind 1 window stays", {{0, 100, 80, 100, 80}, {0, 100, 80, 150, 130}, {1, 100, 80, 100, 80}}},
      {"kind 2 cascades", {{2, 10, 20, 10, 20}, {2, 10, 20, 60, 70}, {2, 10, 20, 110, 120}}},
      {"other kinds stay", {{3, 10, 20, 10, 20}, {-1, 30, 40, 30, 40}, {1, 0, 0, 0, 0}, {0, 0, 0, 150, 150}}},
      {"kind 1 first still counts", {{1, 5, 5, 5, 5}, {0, 100, 80, 150, 130}}},
      {"five windows", {{0, 0, 0, 0, 0}, {0, 0, 0, 50, 50}, {0, 0, 0, 100, 100}, {2, 0, 0, 150, 150}, {0, 0, 0, 200, 200}}},
  };
  for (const Case& c : cases) {
    // A new machine for each case brings the count back to zero; otherwise the windows of one case
    // would shift those of the next.
    BootedMachine m(12);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      Open(s.kind, s.x, s.y, "t", static_cast<int16_t>(i + 1));
      // No window is closed in these cases, so the slots fill in order and window i + 1 sits in
      // slot i + 1.
      const auto slot = static_cast<int16_t>(i + 1);
      EXPECT_EQ(ShellState.focusedWindow, slot) << c.name;
      EXPECT_EQ(WindowTable[slot].x, s.wantX) << c.name << ", window " << slot;
      EXPECT_EQ(WindowTable[slot].y, s.wantY) << c.name << ", window " << slot;
      EXPECT_EQ(WindowTable[slot].kind, s.kind) << c.name;
    }
  }
}

// A free slot below the top is taken first, and the offset still comes
// from how many windows are open.
TEST(WindowOpen, CascadeCountsWindowsNotSlots) {
  BootedMachine m(12);
  Open(1, 0, 0, "low", 1);
  Open(1, 330, 0, "high", 2);
  ShellState.focusedWindow = 1;  // close the lower one: slot 1 becomes free
  Close();
  ASSERT_EQ(ShellState.windowCount, 1);
  ASSERT_EQ(WindowTable[1].owner, 0);
  ASSERT_EQ(WindowTable[2].owner, 2);
  // One window is open at this moment, so (100, 80) moves by 50 to (150, 130). An offset taken
  // from the slot number would be 0 here, because the window goes into slot 1.
  Open(0, 100, 80, "new", 3);
  EXPECT_EQ(ShellState.windowCount, 2);
  EXPECT_EQ(ShellState.focusedWindow, 1);
  EXPECT_EQ(WindowTable[1].owner, 3);
  EXPECT_EQ(WindowTable[1].x, 150) << "two windows open: moved by 50, although it went to slot 1";
  EXPECT_EQ(WindowTable[1].y, 130);
}

// Positions near the ends of the 16-bit range are clamped, not wrapped.
TEST(WindowOpen, CascadeNearTheLimitsIsClamped) {
  BootedMachine m(12);
  PaintPattern();
  const std::vector<uint8_t> before = Screen();
  // This window is here to make the count one, so that the next opening has an offset to add.
  Open(1, 600, 400, "first", 1);
  const std::vector<uint8_t> withFirst = Screen();
  // 32740 + 50 is 32790, past the 16-bit limit, and must stop at 32767. -32760 + 50 is -32710,
  // which still fits and is kept as it is.
  EXPECT_NO_THROW(Open(0, 32740, -32760, "far", 2));
  EXPECT_EQ(WindowTable[2].x, 32767);
  EXPECT_EQ(WindowTable[2].y, -32710);
  EXPECT_TRUE(ScreenIs(withFirst)) << "nothing of it is on the screen";
  EXPECT_NO_THROW(Close());
  EXPECT_NO_THROW(Close());
  EXPECT_TRUE(ScreenIs(before));
  EXPECT_TRUE(BuffersAreOneWord());
}

TEST(WindowClose, RestoresTheScreenAndLeavesTheFiles) {
  BootedMachine m(12);
  const fs::path tmp = m.start / "tmp";
  PaintPattern();
  // screens[i] is the screen with i windows open, so each close must bring back the entry one
  // lower.
  std::vector<std::vector<uint8_t>> screens{Screen()};
  for (int16_t i = 1; i <= 3; ++i) {
    Open(0, 100, 80, "Window " + std::to_string(i), i);
    // The text is drawn after the window has opened, and the next window overlaps it. The text can
    // come back on a close only if the later window's back file took the screen as it was at that
    // moment.
    shell::DrawText(2, 25, "text of window " + std::to_string(i), 15, i);
    screens.push_back(Screen());
  }
  const shell::WindowSlot third = WindowTable[3];
  // Set beforehand so that the check after the close can tell whether closing touched the running
  // program.
  ShellState.currentProgram = 3;

  Close();
  EXPECT_EQ(ShellState.windowCount, 2);
  EXPECT_EQ(ShellState.focusedWindow, 2);
  EXPECT_EQ(ShellState.currentProgram, 3) << "the callers hand the program over";
  EXPECT_EQ(WindowTable[3].owner, 0);
  // An owner of 0 is what marks a slot as free. Changing only that field in the earlier copy and
  // comparing the whole record shows that the title, place and cursor stay behind.
  shell::WindowSlot freed = third;
  freed.owner = 0;
  EXPECT_EQ(SlotText(WindowTable[3]), SlotText(freed)) << "only the owner is cleared";
  EXPECT_TRUE(ScreenIs(screens[2]));
  EXPECT_TRUE(BuffersAreOneWord());
  EXPECT_EQ(fs::file_size(BackHost(tmp, 3)), 32968u);
  EXPECT_EQ(fs::file_size(FrontHost(tmp, 3)), 32968u);

  Close();
  EXPECT_TRUE(ScreenIs(screens[1]));
  Close();
  EXPECT_EQ(ShellState.windowCount, 0);
  EXPECT_EQ(ShellState.focusedWindow, 0);
  EXPECT_TRUE(ScreenIs(screens[0])) << "pixel for pixel what it was before";
  for (int slot = 1; slot <= 3; ++slot) {
    EXPECT_TRUE(fs::exists(BackHost(tmp, slot)));
    EXPECT_TRUE(fs::exists(FrontHost(tmp, slot)));
    EXPECT_EQ(WindowTable[slot].owner, 0);
  }
  // Nothing restores a closed window now: the next close is a no-op.
  Close();
  EXPECT_EQ(ShellState.windowCount, 0);
  EXPECT_TRUE(ScreenIs(screens[0]));
}

// The next window in a slot overwrites the files the last one left.
TEST(WindowClose, ReopeningASlotOverwritesItsFiles) {
  BootedMachine m(12);
  const fs::path tmp = m.start / "tmp";
  PaintPattern();
  Open(1, 10, 10, "old", 1);
  Close();
  const std::vector<uint8_t> before = Screen();
  // Taken after the old window is gone and before the new one opens. The two places differ, so
  // files left over from the window at (10, 10) would not match.
  const std::vector<int16_t> under = CaptureRect(200, 150, 520, 350);
  Open(1, 200, 150, "new", 1);
  EXPECT_TRUE(FileBytes(BackHost(tmp, 1)) == ImageBytes(under));
  EXPECT_TRUE(FileBytes(FrontHost(tmp, 1)) == ImageBytes(CaptureWindow(1)));
  Close();
  EXPECT_TRUE(ScreenIs(before));
}

TEST(WindowOpen, SixthWindowIsRefusedWithOneBeep) {
  BootedMachine m(12);
  const fs::path tmp = m.start / "tmp";
  PaintPattern();
  // The odd windows are of kind 1 and stay at (20, 20); the even ones cascade, the second to (70,
  // 70) and the fourth to (170, 170). Both sorts are therefore among the five that must survive
  // the refusal.
  for (int16_t i = 1; i <= 5; ++i) Open(i % 2 == 0 ? int16_t{0} : int16_t{1}, 20, 20, "w", i);
  const std::string tables = TablesText();
  const std::vector<uint8_t> screen = Screen();
  const auto files = DirectoryContents(tmp);
  const int beeps = m.Count("beep");
  const int counter = pc::MouseShowCounter();
  // Comparing contents would miss a file rewritten with the same bytes. Ageing the files first
  // makes any write show up in RecentFiles, so this has to come right before the refused opening.
  AgeFiles(tmp);

  Open(0, 300, 200, "sixth", 5);
  EXPECT_EQ(m.Count("beep"), beeps + 1);
  EXPECT_EQ(TablesText(), tables);
  EXPECT_TRUE(ScreenIs(screen));
  EXPECT_TRUE(DirectoryContents(tmp) == files);
  EXPECT_EQ(RecentFiles(tmp), std::vector<std::string>{});
  EXPECT_TRUE(BuffersAreOneWord());
  EXPECT_EQ(pc::MouseShowCounter(), counter);

  // The five are still whole: closing works from the top.
  Close();
  EXPECT_EQ(ShellState.windowCount, 4);
  EXPECT_EQ(ShellState.focusedWindow, 4);
}

TEST(WindowCommandWords, LclickBeepsAndAnythingElseDoesNothing) {
  BootedMachine m(12);
  const fs::path tmp = m.start / "tmp";
  PaintPattern();
  Open(0, 100, 80, "Keep", 2);
  // Drawn after the front file was written, so this text is on the screen but not in that file;
  // repainting the window from the file would lose it and fail the screen check.
  shell::DrawText(2, 25, "still here", 15, 1);
  const std::string tables = TablesText();
  const std::vector<uint8_t> screen = Screen();
  const auto files = DirectoryContents(tmp);
  struct Word {
    const char* word;
    int beeps;
  };
  // The near misses differ from a real word by case, a blank, an extra letter or a missing one:
  // words are compared exactly, with no trimming and no folding of case.
  const Word words[] = {{"lclick", 1}, {"Open", 0},   {"OPEN", 0},   {"opeN", 0},  {"Close", 0},   {"CLOSE", 0},
                        {"LClick", 0}, {"", 0},       {"open ", 0},  {" close", 0}, {"closed", 0}, {"op", 0},
                        {"rclick", 0}, {"lclick ", 0}, {"new", 0}};
  for (const Word& w : words) {
    const int beeps = m.Count("beep");
    const int counter = pc::MouseShowCounter();
    // The other arguments would make a proper opening, so a word wrongly taken for "open" would
    // show in the tables, the files and on the screen.
    WindowCommand(w.word, 0, 300, 200, 320, 200, "other");
    EXPECT_EQ(m.Count("beep"), beeps + w.beeps) << "'" << w.word << "'";
    EXPECT_EQ(TablesText(), tables) << "'" << w.word << "'";
    EXPECT_TRUE(ScreenIs(screen)) << "'" << w.word << "'";
    EXPECT_TRUE(DirectoryContents(tmp) == files) << "'" << w.word << "'";
    EXPECT_TRUE(BuffersAreOneWord());
    EXPECT_EQ(pc::MouseShowCounter(), counter) << "'" << w.word << "'";
  }
}

// A script's end while the desktop has the focus: nothing to restore.
TEST(WindowClose, WithoutFocusDoesNothing) {
  BootedMachine m(12);
  const fs::path tmp = m.start / "tmp";
  PaintPattern();
  Close();  // no window at all
  EXPECT_EQ(ShellState.windowCount, 0);
  EXPECT_EQ(ShellState.focusedWindow, 0);

  Open(0, 100, 80, "one", 1);
  Open(0, 100, 80, "two", 2);
  // Two windows are still open here, so it is the focus of 0, not an empty table, that must stop
  // the close.
  ShellState.focusedWindow = 0;  // a click on the desktop took the focus
  ShellState.currentProgram = 0;
  const std::string tables = TablesText();
  const std::vector<uint8_t> screen = Screen();
  const auto files = DirectoryContents(tmp);
  const int beeps = m.Count("beep");
  AgeFiles(tmp);
  Close();
  EXPECT_EQ(TablesText(), tables);
  EXPECT_TRUE(ScreenIs(screen));
  EXPECT_TRUE(DirectoryContents(tmp) == files);
  EXPECT_EQ(RecentFiles(tmp), std::vector<std::string>{});
  EXPECT_EQ(m.Count("beep"), beeps);
  EXPECT_TRUE(BuffersAreOneWord());
}

// A window at (500, 400) in the 640 x 480 mode, and windows in the 320 x 200
// mode, reach beyond the screen: opened, raised and closed without an error,
// the screen restored.
TEST(WindowOpen, WindowsBeyondTheScreenOpenRaiseAndClose) {
  struct Case {
    int mode;
    int16_t kind, x, y;
  };
  // Kind 0 does not move here, as no other window is open yet. In the 320 x 200 mode even a window
  // at (0, 0) reaches outside, because its inclusive corners end at column 320 and row 200.
  for (Case c : {Case{12, 1, 500, 400}, Case{12, 0, 500, 400}, Case{12, 1, -100, -50}, Case{7, 0, 0, 0},
                 Case{7, 1, 100, 60}, Case{7, 1, -30, 150}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
    BootedMachine m(c.mode);
    PaintPattern();
    const std::vector<uint8_t> before = Screen();
    const std::vector<int16_t> under = CaptureRect(c.x, c.y, c.x + 320, c.y + 200);
    // A run-time error is caught so that it is reported with its text under the case's trace, and
    // the remaining cases still run.
    try {
      Open(c.kind, c.x, c.y, "Edge", 1);
      EXPECT_TRUE(FileBytes(BackHost(m.start / "tmp", 1)) == ImageBytes(under));
      Open(1, 40, 30, "Other", 2);
      shell::DrawText(2, 25, "over", 15, 2);
      const std::vector<uint8_t> both = Screen();
      // Raising exchanges the slots of the focused and the top window but leaves the focus number
      // alone, so the test sets the focus itself around each raise. After the first raise "Edge"
      // is in slot 2; the second puts "Other" back there.
      ShellState.focusedWindow = 1;
      shell::BringToFront();
      ShellState.focusedWindow = 2;
      EXPECT_EQ(WindowTable[2].title, "Edge");
      ShellState.focusedWindow = 1;
      shell::BringToFront();  // and back again: the same picture
      ShellState.focusedWindow = 2;
      EXPECT_TRUE(ScreenIs(both));
      // The focus is on slot 2, the top window. Closing from the top down matters, as each back
      // file holds the screen as it was beneath its own window.
      Close();
      Close();
    } catch (const pc::RuntimeError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(ShellState.windowCount, 0);
    EXPECT_TRUE(ScreenIs(before));
    EXPECT_TRUE(BuffersAreOneWord());
  }
}

TEST(WindowOpen, PointerIsHiddenDuringEveryAction) {
  BootedMachine m(12);
  pc::MouseShow();
  // The counter must be back at 0 after each action: every hide needs its matching show, or the
  // pointer would stay hidden or be shown once too often.
  ASSERT_EQ(pc::MouseShowCounter(), 0);
  Open(0, 10, 10, "t", 1);
  EXPECT_EQ(pc::MouseShowCounter(), 0);
  Close();
  EXPECT_EQ(pc::MouseShowCounter(), 0);
}

// Whole runs of the shell: windows opened by the boot script.

TEST(WindowRun, BootScriptWindowsOnTheScreen) {
  // With the cascade the windows cover (100, 80) to (420, 280), (150, 130) to (470, 330) and (300,
  // 20) to (620, 220), which together span exactly the rectangle compared with the reference.
  testing_support::StartDir start;
  start.Desk("boot.txt",
             "newwin 0 100 80 First\r\nprint hello\r\nnewwin 0 100 80 Second\r\nprint world\r\n"
             "newwin 1 300 20 Third\r\n");
  const fs::path shot = start.dir / "windows.png";
  testing_support::RunResult r = testing_support::RunHeadless(
      start.root(), testing_support::Shot(testing_support::kDesktopReady + 1, shot), {"--max-time", "11"});
  EXPECT_EQ(r.status, 3) << r.trace << r.err;
  EXPECT_EQ(r.err, "");
  const testing_support::Picture picture = testing_support::ReadShot(shot);
  // The reference holds the windows' area only: the icons and the status
  // line belong to the desktop.
  EXPECT_TRUE(testing_support::MatchesGolden(picture, {100, 20, 620, 330}, "windows-boot-script"));
  // Each window's corner where the cascade put it; the third on top.
  struct Corner {
    int x, y;
  };
  // No later window covers these corners, so the same steps inward along the diagonal must meet
  // the same frame colours in all three.
  for (Corner c : {Corner{100, 80}, Corner{150, 130}, Corner{300, 20}}) {
    EXPECT_EQ(picture.at(c.x, c.y), 7) << c.x;
    EXPECT_EQ(picture.at(c.x + 1, c.y + 1), 15) << c.x;
    EXPECT_EQ(picture.at(c.x + 4, c.y + 4), 0) << c.x;
    EXPECT_EQ(picture.at(c.x + 5, c.y + 5), 14) << c.x;
  }
  // This point lies inside all three windows, so its colour tells which is on top. The next one,
  // at row 300, is below the first window's last row, 280, and left of the third, so only the
  // second can have drawn it.
  EXPECT_EQ(picture.at(310, 150), 7) << "the kind 1 window on top has no black client area";
  EXPECT_EQ(picture.at(200, 300), 0) << "the second window's client area";
  for (const char* name : {"back 1", "front 1", "back 2", "front 2", "back 3", "front 3"}) {
    EXPECT_EQ(fs::file_size(start / "tmp" / name), 32968u) << name;
  }
}

// A script's end closes its window: the screen is the desktop again.
TEST(WindowRun, EndRestoresTheDesktop) {
  testing_support::StartDir plain;
  // This script has as many lines as the closing one but opens no window, which gives the desktop
  // to compare with.
  plain.Desk("boot.txt", "rem\r\nrem\r\nrem\r\n");
  testing_support::StartDir closing;
  closing.Desk("boot.txt", "newwin 0 100 80 Gone\r\nprint soon\r\nend\r\n");
  testing_support::Picture pictures[2];
  int i = 0;
  for (testing_support::StartDir* start : {&plain, &closing}) {
    const fs::path shot = start->dir / "end.png";
    testing_support::RunResult r = testing_support::RunHeadless(
        start->root(), testing_support::Shot(testing_support::kDesktopReady + 1, shot), {"--max-time", "11"});
    EXPECT_EQ(r.status, 3) << r.trace << r.err;
    pictures[i++] = testing_support::ReadShot(shot);
  }
  EXPECT_TRUE(testing_support::SamePicture(pictures[0], pictures[1]));
  // Equal pictures would also result if the window had never opened; the back file left behind
  // shows that it did.
  EXPECT_TRUE(fs::exists(closing / "tmp" / "back 1"));
}

TEST(WindowRun, SixthWindowOfAScriptBeepsOnce) {
  std::string five, six;
  for (int i = 0; i < 5; ++i) five += "newwin 1 " + std::to_string(20 * i) + " 10 w\r\n";
  six = five + "newwin 1 300 300 six\r\n";
  int beeps[2] = {0, 0};
  int i = 0;
  for (const std::string& script : {five, six}) {
    testing_support::StartDir start;
    start.Desk("boot.txt", script);
    testing_support::RunResult r = testing_support::RunHeadless(start.root(), "", {"--max-time", "11"});
    EXPECT_EQ(r.status, 3) << r.trace << r.err;
    beeps[i++] = r.Count("beep");
  }
  // Only the difference counts, so beeps that both runs make for other reasons cancel out.
  EXPECT_EQ(beeps[1], beeps[0] + 1);
}

// Without tmp the first window's back file cannot be written: the shell
// ends with the run-time error, and nothing else in its directory changes.
TEST(WindowRun, MissingTmpEndsWithPathNotFound) {
  testing_support::StartDir start;
  start.Desk("boot.txt", "newwin 0 10 10 t\r\n");
  fs::remove_all(start / "tmp");
  // Taken after the script is written and tmp removed, so that only changes made by the run itself
  // can show.
  const auto before = DirectoryContents(start.root());
  testing_support::RunResult r = testing_support::RunHeadless(start.root(), "", {"--max-time", "60"});
  EXPECT_EQ(r.status, 1) << r.trace;
  // The message must name the file by its DOS path, as the shell knows it, not by the host's path.
  const std::string file = testing_support::DosPathOf(start.root()) + "\\tmp\\back 1";
  EXPECT_NE(r.err.find("Path not found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(file), std::string::npos) << r.err << " should name " << file;
  EXPECT_EQ(r.err.find("Path not found"), 0u) << "the error's name comes first: " << r.err;
  // The trace carries only the first line of the error text. Without a line break find gives npos,
  // and substr then takes the whole text.
  EXPECT_TRUE(r.Has("error " + r.err.substr(0, r.err.find('\n')))) << r.trace;
  EXPECT_TRUE(r.Has("exit 1")) << r.trace;
  EXPECT_FALSE(fs::exists(start / "tmp"));
  EXPECT_TRUE(DirectoryContents(start.root()) == before);
}

}  // namespace
