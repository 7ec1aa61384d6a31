#include "windows/stacking.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

#include "base/tables.h"
#include "display/text_renderer.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "support/booted_machine.h"
#include "windows/window_command.h"
#include "windows/windows_helpers.h"

namespace {

using namespace testing_support::windows;
using shell::BringToFront;
using shell::ShellState;
using shell::WindowTable;
using testing_support::PaintPattern;
using testing_support::Screen;

// A window of a scene, at the place it should end up whatever its turn.
struct Win {
  int16_t kind, x, y, width, height;
  std::string title;
  int16_t owner;
  int16_t cursorX, cursorY;
  std::string text;  // drawn into the window right after it opens
  int16_t lateX = 10, lateY = 50;  // where text goes later, uncovered in the scene
};

void WriteLate(const Win& w, int16_t slot) { shell::DrawText(w.lateX, w.lateY, "late", 12, slot); }

// Opens the windows in this order over the pattern, each written into as
// soon as it is open, so every later window is opened over that text.
// With `late`, the later text is written at once as well.
void Build(const std::vector<Win>& order, bool late = false) {
  PaintPattern();
  for (size_t i = 0; i < order.size(); ++i) {
    const Win& w = order[i];
    const int nth = static_cast<int>(i) + 1;
    const bool cascades = w.kind == 0 || w.kind == 2;
    Open(w.kind, cascades ? Uncascaded(w.x, nth) : w.x, cascades ? Uncascaded(w.y, nth) : w.y, w.title, w.owner,
         w.width, w.height);
    const auto slot = static_cast<int16_t>(nth);
    WindowTable[slot].cursorX = w.cursorX;
    WindowTable[slot].cursorY = w.cursorY;
    shell::DrawText(10, 30, w.text, 15, slot);
    if (late) WriteLate(w, slot);
  }
}

struct Picture {
  std::vector<uint8_t> screen;
  std::vector<std::string> slots;        // the records of slots 1 to 5
  std::vector<std::string> backFiles;    // of the open slots, in slot order
};

Picture Take(const BootedMachine& m, size_t count) {
  Picture p{Screen(), {}, {}};
  for (int i = 1; i <= 5; ++i) p.slots.push_back(SlotText(WindowTable[i]));
  for (size_t i = 1; i <= count; ++i) p.backFiles.push_back(FileBytes(BackHost(m.start / "tmp", static_cast<int>(i))));
  return p;
}

// The scene with the windows exchanged as a raise exchanges them.
std::vector<Win> Exchanged(std::vector<Win> order, size_t f) {
  std::swap(order[f - 1], order.back());
  return order;
}

const Win kAlpha{0, 100, 80, 320, 200, "Alpha", 1, 34, 57, "alpha text", 10, 170};
const Win kBeta{1, 250, 160, 300, 180, "Beta", 2, 11, 12, "beta text", 200, 150};
const Win kGamma{2, 180, 40, 250, 220, "Gamma", 3, 2, 25, "gamma text", 10, 30};
const Win kDelta{0, 40, 200, 320, 200, "Delta", 4, 5, 6, "delta text", 10, 170};

// Raising slot f of the scene gives exactly the picture, the records and
// the back files of the same windows opened in the exchanged order; text
// written into any window since it opened, even just before the raise,
// stays with it.
TEST(BringToFront, GivesThePictureOfTheNewOrder) {
  struct Case {
    const char* name;
    std::vector<Win> scene;
    size_t focus;
  };
  const Case cases[] = {
      {"two windows, the lower raised", {kAlpha, kBeta}, 1},
      {"three windows, the bottom raised", {kAlpha, kBeta, kGamma}, 1},
      {"three windows, the middle raised", {kAlpha, kBeta, kGamma}, 2},
      {"four windows, the second raised", {kDelta, kAlpha, kGamma, kBeta}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Win> after = Exchanged(c.scene, c.focus);
    Picture want;
    {
      BootedMachine reference(12);
      Build(after, true);
      want = Take(reference, after.size());
    }
    BootedMachine m(12);
    const fs::path tmp = m.start / "tmp";
    Build(c.scene);
    const auto t = static_cast<int16_t>(c.scene.size());
    const auto f = static_cast<int16_t>(c.focus);
    for (int16_t i = 1; i <= t; ++i) WriteLate(c.scene[i - 1], i);
    const std::vector<int16_t> topPicture = CaptureWindow(t);
    const std::vector<std::string> records = Take(m, 0).slots;
    ShellState.focusedWindow = f;
    ShellState.currentProgram = WindowTable[f].owner;
    const int16_t program = ShellState.currentProgram;
    BringToFront();

    const Picture got = Take(m, c.scene.size());
    EXPECT_TRUE(SameScreen(want.screen, got.screen));
    EXPECT_EQ(got.slots, want.slots);
    EXPECT_EQ(got.slots[t - 1], records[f - 1]) << "the raised window's whole record is on top";
    EXPECT_EQ(got.slots[f - 1], records[t - 1]) << "the old top window's record took its slot";
    for (int16_t i = 1; i <= 5; ++i) {
      if (i != f && i != t) {
        EXPECT_EQ(got.slots[i - 1], records[i - 1]) << "slot " << i << " is left alone";
      }
    }
    for (size_t i = 0; i < got.backFiles.size(); ++i) {
      EXPECT_TRUE(got.backFiles[i] == want.backFiles[i]) << "back file of slot " << i + 1;
    }
    EXPECT_TRUE(FileBytes(FrontHost(tmp, f)) == ImageBytes(topPicture)) << "the old top window's picture, late text too";
    EXPECT_TRUE(FileBytes(FrontHost(tmp, t)) == ImageBytes(CaptureWindow(t))) << "the raised window's picture";
    EXPECT_EQ(ShellState.focusedWindow, f) << "the caller sets the focus";
    EXPECT_EQ(ShellState.windowCount, t);
    EXPECT_EQ(ShellState.currentProgram, program);
    EXPECT_TRUE(BuffersAreOneWord());
  }
}

// Raising the same window twice brings the old order back, picture and all.
TEST(BringToFront, RaisingBackRestoresTheFirstPicture) {
  BootedMachine m(12);
  Build({kAlpha, kBeta, kGamma});
  const std::vector<uint8_t> first = Screen();
  const std::string tables = TablesText();
  for (int round = 0; round < 2; ++round) {
    ShellState.focusedWindow = 1;
    BringToFront();
  }
  ShellState.focusedWindow = 3;
  EXPECT_TRUE(ScreenIs(first));
  EXPECT_EQ(TablesText(), tables);
}

// A free slot among the open ones is passed over in both loops: its files
// stay as they were and its record is not touched.
TEST(BringToFront, SkipsFreeSlots) {
  const Win low{1, 60, 60, 320, 200, "Low", 1, 1, 1, "low"};
  const Win aside{1, 450, 330, 180, 140, "Aside", 2, 2, 2, "aside"};
  const Win top{1, 200, 120, 320, 200, "Top", 3, 3, 3, "top"};
  std::vector<uint8_t> want;
  {
    BootedMachine reference(12);
    Build({top, low});
    want = Screen();
  }
  BootedMachine m(12);
  const fs::path tmp = m.start / "tmp";
  Build({low, aside, top});
  ShellState.focusedWindow = 2;  // the middle window goes, leaving slot 2 free below the top
  Close();
  ShellState.windowCount = 3;
  ASSERT_EQ(WindowTable[2].owner, 0);
  const std::string freeSlot = SlotText(WindowTable[2]);
  const std::string back2 = FileBytes(BackHost(tmp, 2)), front2 = FileBytes(FrontHost(tmp, 2));
  AgeFiles(tmp);

  ShellState.focusedWindow = 1;
  BringToFront();
  EXPECT_TRUE(ScreenIs(want));
  EXPECT_EQ(SlotText(WindowTable[2]), freeSlot);
  EXPECT_EQ(WindowTable[3].title, "Low");
  EXPECT_EQ(WindowTable[1].title, "Top");
  std::vector<std::string> written = RecentFiles(tmp);
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"back 1", "back 3", "front 1", "front 3"}));
  EXPECT_TRUE(FileBytes(BackHost(tmp, 2)) == back2);
  EXPECT_TRUE(FileBytes(FrontHost(tmp, 2)) == front2);
  EXPECT_TRUE(BuffersAreOneWord());
}

// Nothing to raise: the focus on the top window, or on the desktop (or, in
// a state the shell never reaches, above the top): no file is written and
// the screen does not change.
TEST(BringToFront, NothingToRaiseTouchesNothing) {
  for (int16_t focus : {int16_t{3}, int16_t{0}, int16_t{-1}, int16_t{4}, int16_t{5}}) {
    BootedMachine m(12);
    const fs::path tmp = m.start / "tmp";
    Build({kAlpha, kBeta, kGamma});
    ShellState.focusedWindow = focus;
    const std::vector<uint8_t> screen = Screen();
    const std::string tables = TablesText();
    const auto files = DirectoryContents(tmp);
    AgeFiles(tmp);
    BringToFront();
    EXPECT_TRUE(ScreenIs(screen)) << "focus " << focus;
    EXPECT_EQ(TablesText(), tables) << "focus " << focus;
    EXPECT_EQ(RecentFiles(tmp), std::vector<std::string>{}) << "focus " << focus;
    EXPECT_TRUE(DirectoryContents(tmp) == files) << "focus " << focus;
    EXPECT_TRUE(BuffersAreOneWord());
  }
  // No window at all.
  BootedMachine m(12);
  PaintPattern();
  const std::vector<uint8_t> screen = Screen();
  BringToFront();
  EXPECT_TRUE(ScreenIs(screen));
  EXPECT_TRUE(fs::is_empty(m.start / "tmp"));
}

// The raise takes a window's picture from what it saved only where a load
// of the front file would read that back: a front file that is a device
// (where one may be made), or one its owner may not read, is read as the
// plain way reads it, and fails as that load fails.
TEST(BringToFront, ReadsAFrontFileThatDoesNotGiveItsPictureBack) {
  BootedMachine m(12);
  Build({kAlpha, kBeta, kGamma});
  const fs::path front = FrontHost(m.start / "tmp", 2);
  fs::remove(front);
  if (mknod(front.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {  // /dev/null
    if (geteuid() == 0) GTEST_SKIP() << "no device may be made here, and the superuser reads any file";
    testing_support::WriteFile(front, "");
    fs::permissions(front, fs::perms::owner_write);
  }
  ShellState.focusedWindow = 1;
  EXPECT_EQ(testing_support::ErrorOf([] { BringToFront(); }), "Path/File access error");
}

// Neither hides nor shows the pointer: its caller runs with it hidden.
TEST(BringToFront, LeavesThePointerAlone) {
  BootedMachine m(12);
  Build({kAlpha, kBeta});
  const int counter = pc::MouseShowCounter();
  ShellState.focusedWindow = 1;
  BringToFront();
  EXPECT_EQ(pc::MouseShowCounter(), counter);
}

}  // namespace
