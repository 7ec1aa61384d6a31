// The screen saver: the screen saved column by column to tmp\screen.scr,
// random pixels until a key (which it keeps from the main loop), the screen
// painted back; in whole runs and called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

#include "base/tables.h"
#include "display/bmp_loader.h"
#include "display/screen_saver.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"
#include "support/bmp_files.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// The saver on, after 0.05 minutes (3 s) of idle time. The main loop's first
// pass (about 9.0 s) restarts the idle time, so the saver starts just after 12 s.
StartDir& SaverStart(StartDir& start, int mode, const char* boot = "rem\nsleep 100\n") {
  // The idle limit is 0.05 minutes, or 3 s, and the event times in the whole runs below are set
  // around it: a shot at kDesktopReady + 2.95 comes just before the saver starts, one at + 3.3
  // about 0.3 s into the random phase.
  start.Config(ConfigWith(mode, true, "1", "0.05"));
  // The wallpaper has the full size of the screen in the given mode, so that a column lost in
  // saving or repainting shows up as a difference and not as black on black.
  AddWallpaper(start, mode == 12 ? 640 : 320, mode == 12 ? 480 : 200);
  start.Desk("boot.txt", boot);
  start.Desk("demo.txt", "beep\n");
  return start;
}

int NonBlack(const Picture& p) {
  return static_cast<int>(std::count_if(p.pixels.begin(), p.pixels.end(), [](uint8_t c) { return c != 0; }));
}

// Random points on black: a 0.3 s stretch of the random phase sets about
// 15,000 pixels.
void ExpectRandomPhase(const Picture& p, int least, int most) {
  // Fewer pixels are lit than points were drawn: points can hit the same pixel twice, fall just
  // outside the screen, or have colour 0, which NonBlack does not count. The bounds are wide for
  // that reason.
  int lit = NonBlack(p);
  EXPECT_GE(lit, least);
  EXPECT_LE(lit, most);
}

// The key at + 3.5 ends the first cycle, so the second may start at + 6.5. The shot at + 6.4 must
// still show the desktop, and the one at + 6.7 about 0.2 s, or 10,000 points, of the next random
// phase.
TEST(ScreenSaver, ACycleInTheLargeModeSavesEveryPixelAndPaintsItBack) {
  StartDir start;
  SaverStart(start, 12);
  const std::string events = Shot(kDesktopReady + 2.95, start.dir / "before.png") +
                             Shot(kDesktopReady + 3.3, start.dir / "random.png") + Key(kDesktopReady + 3.5, "a") +
                             Shot(kDesktopReady + 4, start.dir / "after.png") +
                             Shot(kDesktopReady + 6.4, start.dir / "still.png") +
                             Shot(kDesktopReady + 6.7, start.dir / "again.png") + Key(kDesktopReady + 6.8, "a");
  RunResult r = RunHeadless(start.root(), events, {"--max-time", "16.5"});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;
  Picture before = ReadShot(start.dir / "before.png"), random = ReadShot(start.dir / "random.png");
  Picture after = ReadShot(start.dir / "after.png"), still = ReadShot(start.dir / "still.png");
  Picture again = ReadShot(start.dir / "again.png");

  // More than 200,000 of the 307,200 pixels must be lit first; two black screens would also pass
  // the comparison of before and after.
  ASSERT_GT(NonBlack(before), 200000) << "the wallpaper";
  ExpectRandomPhase(random, 5000, 20000);
  EXPECT_TRUE(SamePicture(before, after, kAllButTheStatusLine));
  // The idle time starts again when the saver ends: it does not start at once,
  // but three seconds later.
  EXPECT_TRUE(SamePicture(before, still, kAllButTheStatusLine));
  ExpectRandomPhase(again, 1000, 10000);

  // One byte per pixel, column by column, then a single 0.
  const std::string file = ReadFile(start / "tmp" / "screen.scr");
  // The saver has started twice by now, so this size, 640 * 480 + 1, also shows that the second
  // save replaced the first and was not appended to it.
  ASSERT_EQ(file.size(), 307201u);
  EXPECT_EQ(file.back(), 0);
  // Offset 480 is the top of the second column. Had the file been written row by row, it would
  // hold pixel (480, 0) instead.
  EXPECT_EQ(static_cast<uint8_t>(file[480]), before.at(1, 0));
  // For example, k = 1000 is column 2 (1000 / 480), row 40 (the remainder).
  for (size_t k = 0; k < 307200; ++k) {
    const int x = static_cast<int>(k / 480), y = static_cast<int>(k % 480);
    if (kStatusLine.Contains(x, y)) continue;
    ASSERT_EQ(static_cast<uint8_t>(file[k]), before.at(x, y)) << "offset " << k;
  }
}

// Against the large mode, the file here has blanks around each number and no closing 0. The run
// stops at 13.5 s, before another 3 s of idle time after the key at 12.5 s could start a second
// cycle.
TEST(ScreenSaver, ACycleInTheSmallModeWritesEveryColourAsText) {
  StartDir start;
  SaverStart(start, 7);
  const std::string events = Shot(kDesktopReady + 2.95, start.dir / "before.png") +
                             Shot(kDesktopReady + 3.3, start.dir / "random.png") + Key(kDesktopReady + 3.5, "a") +
                             Shot(kDesktopReady + 4, start.dir / "after.png");
  RunResult r = RunHeadless(start.root(), events, {"--max-time", "13.5"});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;
  Picture before = ReadShot(start.dir / "before.png"), random = ReadShot(start.dir / "random.png");
  Picture after = ReadShot(start.dir / "after.png");
  ASSERT_EQ(before.width, 320);
  ASSERT_GT(NonBlack(before), 40000);
  // The points are drawn over the large mode's ranges: about one in five lands.
  ExpectRandomPhase(random, 1000, 6000);
  // The status line lies below this screen: the whole picture comes back.
  EXPECT_TRUE(SamePicture(before, after));

  const std::string file = ReadFile(start / "tmp" / "screen.scr");
  std::string expected;
  for (int x = 0; x < 320; ++x) {
    // The entries have no fixed width: colour 7 gives " 7 " and colour 12 gives " 12 ", so a pixel
    // cannot be found by its offset as in the large mode.
    for (int y = 0; y < 200; ++y) expected += " " + std::to_string(before.at(x, y)) + " ";
  }
  EXPECT_EQ(file, expected);
}

TEST(ScreenSaver, TheEndingKeyNeverReachesTheMainLoopAndThePointerDoesNotEndIt) {
  struct Case {
    const char* key;
  };
  for (const Case c : {Case{"tab"}, Case{"esc"}}) {
    SCOPED_TRACE(c.key);
    StartDir start;
    SaverStart(start, 12);
    // Both moves fall inside the random phase, and the shot at + 3.4 comes after them: it must
    // still show random points. With 0.4 s of drawing there are about 20,000 of them, hence the
    // higher upper bound.
    const std::string events = Shot(kDesktopReady + 2.95, start.dir / "before.png") +
                               Move(kDesktopReady + 3.2, 400, 300) + Move(kDesktopReady + 3.3, 420, 310) +
                               Shot(kDesktopReady + 3.4, start.dir / "random.png") + Key(kDesktopReady + 3.5, c.key) +
                               Shot(kDesktopReady + 4, start.dir / "after.png");
    RunResult r = RunHeadless(start.root(), events, {"--max-time", "14"});
    // Tab would beep, Escape would end the shell.
    EXPECT_EQ(r.status, 3) << r.trace << r.err;
    EXPECT_FALSE(r.Has("beep")) << r.trace;
    EXPECT_FALSE(r.Has("print p l e a s e    w a i t . . .")) << r.trace;
    ExpectRandomPhase(ReadShot(start.dir / "random.png"), 5000, 30000);
    EXPECT_TRUE(
        SamePicture(ReadShot(start.dir / "before.png"), ReadShot(start.dir / "after.png"), kAllButTheStatusLine));
  }
}

// Shots a and b lie after the 3 s limit and must still show the desktop. The click at + 7 starts a
// new idle time, so c at + 9.9 comes just before the saver's start and d at + 10.3 just after it.
TEST(ScreenSaver, NeverWhileAWindowHasTheFocus) {
  StartDir start;
  SaverStart(start, 12, "newwin 0 100 80 w\nsleep 100\n");
  // At 16 s a press outside the window gives the desktop the focus; the
  // pointer moved for it, so the idle time runs from there.
  const std::string events = Shot(kDesktopReady + 3.5, start.dir / "a.png") +
                             Shot(kDesktopReady + 6.9, start.dir / "b.png") + Click(kDesktopReady + 7, 600, 450) +
                             Shot(kDesktopReady + 9.9, start.dir / "c.png") +
                             Shot(kDesktopReady + 10.3, start.dir / "d.png") + Key(kDesktopReady + 10.5, "a");
  RunResult r = RunHeadless(start.root(), events, {"--max-time", "20"});
  ASSERT_EQ(r.status, 3) << r.trace << r.err;
  Picture a = ReadShot(start.dir / "a.png"), b = ReadShot(start.dir / "b.png");
  Picture c = ReadShot(start.dir / "c.png"), d = ReadShot(start.dir / "d.png");
  // A pixel inside the window, to prove that it did open; otherwise the comparisons below would
  // say nothing about focus.
  EXPECT_EQ(a.at(110, 90), 14);
  EXPECT_TRUE(SamePicture(a, b, kAllButTheStatusLine));
  EXPECT_TRUE(SamePicture(a, c, kAllButTheStatusLine));
  ExpectRandomPhase(d, 5000, 30000);
}

// ---- Called directly ----

std::vector<uint8_t> PatternWithMarker() {
  testing_support::PaintPattern();
  pc::SetPixel(1, 0, 13);  // pixel number 481 (large mode) or 201 (small)
  return testing_support::Screen();
}

TEST(ScreenSaver, TheKeyEndsTheRandomPhaseAtItsFirstCheckAndIsConsumed) {
  for (int mode : {12, 7}) {
    SCOPED_TRACE(mode);
    BootedMachine m(mode, Key(0, "a"));
    const std::vector<uint8_t> before = PatternWithMarker();
    const int counter = pc::MouseShowCounter();
    const int64_t start = pc::MachineTime();
    shell::RunScreenSaver();
    EXPECT_EQ(pc::MachineTime() - start, pc::kPollCost);
    EXPECT_TRUE(ScreenIs(before));
    EXPECT_EQ(pc::ReadKey(), "");
    EXPECT_EQ(pc::MouseShowCounter(), counter);

    const std::string file = ReadFile(m.start / "tmp" / "screen.scr");
    const int h = mode == 12 ? 480 : 200, w = mode == 12 ? 640 : 320;
    if (mode == 12) {
      ASSERT_EQ(file.size(), 307201u);
      EXPECT_EQ(file[480], 13);
      for (int k = 0; k < w * h; ++k) {
        ASSERT_EQ(static_cast<uint8_t>(file[k]), before[static_cast<size_t>(k % h) * w + k / h]) << k;
      }
      EXPECT_EQ(file[307200], 0);
    } else {
      std::istringstream items(file);
      std::vector<int> colours;
      for (int c; items >> c;) colours.push_back(c);
      ASSERT_EQ(colours.size(), 64000u);
      EXPECT_EQ(colours[200], 13);
      for (int k = 0; k < w * h; ++k) ASSERT_EQ(colours[k], before[static_cast<size_t>(k % h) * w + k / h]) << k;
      EXPECT_EQ(file.find('\n'), std::string::npos);
    }
  }
}

TEST(ScreenSaver, AnAllBlackSmallScreenIsSixtyFourThousandZeros) {
  BootedMachine m(7, Key(0, "a"));
  shell::RunScreenSaver();
  std::string expected;
  for (int k = 0; k < 64000; ++k) expected += " 0 ";
  const std::string file = ReadFile(m.start / "tmp" / "screen.scr");
  EXPECT_EQ(file.size(), 192000u);
  EXPECT_EQ(file, expected);
  EXPECT_TRUE(ScreenIs(std::vector<uint8_t>(64000, 0)));
}

TEST(ScreenSaver, RandomPointsUseTheLargeModesRangesInBothModes) {
  // The shot at 0.1 s shows the points of the first 5,000 polls (one poll,
  // 20 microseconds, per point), give or take one; they are replayed here from
  // the same pseudo-random sequence.
  for (int mode : {12, 7}) {
    SCOPED_TRACE(mode);
    StartDir replayStart;
    std::vector<std::array<int, 3>> points;
    {
      BootedMachine fresh(mode);
      for (int i = 0; i < 5100; ++i) {
        const float r1 = pc::Random(), r2 = pc::Random(), r3 = pc::Random();
        points.push_back({static_cast<int>(pc::RoundHalfEven(r1 * 640.0f)),
                          static_cast<int>(pc::RoundHalfEven(r2 * 480.0f)),
                          static_cast<int>(pc::RoundHalfEven(r3 * 15.0f))});
      }
    }
    const fs::path shot = replayStart.dir / "random.png";
    {
      BootedMachine m(mode, Shot(0.1, shot) + Key(0.2, "a"));
      PatternWithMarker();
      shell::RunScreenSaver();
    }
    Picture p = ReadShot(shot);
    const int w = mode == 12 ? 640 : 320, h = mode == 12 ? 480 : 200;
    ASSERT_EQ(p.width, w);
    bool matched = false;
    for (int n = 4998; n <= 5002 && !matched; ++n) {
      std::vector<uint8_t> expected(static_cast<size_t>(w) * h, 0);
      for (int i = 0; i < n; ++i) {
        const auto [x, y, c] = points[i];
        if (x < w && y < h) expected[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(c);
      }
      matched = expected == p.pixels;
    }
    EXPECT_TRUE(matched);
  }
}

TEST(ScreenSaver, EveryFileIsClosedAfterwards) {
  for (int mode : {12, 7, 0}) {
    SCOPED_TRACE(mode);
    BootedMachine m(mode, Key(0, "a"));
    if (mode != 0) {
      WriteFile(m.start / "gfx" / "icon.bmp", bmp::Bmp8(16, 16, [](int x, int y) { return (x + y) % 16; }));
      shell::LoadBitmap(0, 0, pc::CurrentPath() + "\\gfx\\icon.bmp");
      ASSERT_TRUE(pc::FileIsOpen(255)) << "the picture file stays open after a load";
    }
    pc::OpenFile(pc::CurrentPath() + "\\tresko.ini", pc::FileMode::Input, 1);
    pc::OpenFile(pc::CurrentPath() + "\\desk\\boot.txt", pc::FileMode::Input, 7);
    const int counter = pc::MouseShowCounter();
    shell::RunScreenSaver();
    for (int n = 1; n <= 255; ++n) ASSERT_FALSE(pc::FileIsOpen(n)) << n;
    EXPECT_EQ(pc::MouseShowCounter(), counter);
    EXPECT_EQ(fs::exists(m.start / "tmp" / "screen.scr"), mode != 0);
  }
}

}  // namespace
