/*
 * Tests what happens once the shell is told to end: the picture is striped, a pause runs, the
 * message is printed, tmp is emptied, a last mode is set and the program exits. Most tests drive a
 * complete headless run with timed events and judge it by its trace, its screenshots and the files
 * left on disk. The last test calls ShutDown directly on a booted machine, where both the normal
 * end and an error arrive as exceptions. A read-only file in tmp serves to halt the sequence right
 * after the message, so that the screen can be compared pixel by pixel.
 */
#include "shell/shutdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/machine/errors.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "shell/boot_helpers.h"
#include "support/bmp_files.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/font_files.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using namespace testing_support::boot;

// The blanks between the letters count as cells: 28 characters, so 224 pixels in either font.
// Being a literal of its own, it makes a change to the shell's text fail here.
constexpr const char* kMessage = "p l e a s e    w a i t . . .";

// The colour of pixel (x, y) if it lies in one of the console cells of
// `text` printed from (x0, y0) in cells of 8 x `height`; -1 outside them.
int ConsoleInk(const std::string& text, int x0, int y0, int height, int x, int y) {
  // The range check must come before the lookup below, which would otherwise index outside the
  // text.
  if (y < y0 || y >= y0 + height || x < x0 || x >= x0 + 8 * static_cast<int>(text.size())) return -1;
  // For text printed from x0 = 232, pixel x = 250 is 18 pixels in: character 2, the "l", and
  // column 2 within its cell. The unsigned cast keeps codes above 127 from becoming negative font
  // offsets.
  const auto code = static_cast<unsigned char>(text[static_cast<size_t>((x - x0) / 8)]);
  // Both fonts store one byte per pixel row, 16 or 8 bytes to a character; a height other than 16
  // takes the 8-row font.
  const uint8_t bits = height == 16 ? VgaFont()[code * 16 + (y - y0)] : RomFont()[code * 8 + (y - y0)];
  // The top bit is the leftmost pixel, so column 2 tests 0x20.
  return (bits & (0x80 >> ((x - x0) % 8))) ? 15 : 0;
}

// A wallpaper that leaves no pixel black.
std::string Wallpaper() {
  // The remainder is 0 to 14 and the 1 added makes it 1 to 15: the last pixel (639, 479) gives (91
  // + 479) % 15 + 1 = 1. A black pixel inside the wallpaper therefore has to come from something
  // drawn over it.
  return bmp::Bmp8(640, 480, [](int x, int y) { return (x / 7 + y) % 15 + 1; });
}

// Sub-directories are listed as well as their contents. The sort is needed because directory
// iteration has no defined order, and the iterator throws if `dir` does not exist.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Escape from the main loop ----

TEST(Shutdown, StripesOverThePictureDuringThePause) {
  StartDir start;
  // The sixth entry, 0, keeps the screen saver off, so it cannot disturb the pictures.
  start.Config({"12", "x", "1", "wall.bmp", "icon.bmp", "0", "5"});
  WriteFile(start / "gfx" / "wall.bmp", Wallpaper());
  WriteFile(start / "tmp" / "leftover", "x");
  // The first shot comes after the pass count has settled at one second, so the status line is the
  // same in both pictures. The second falls inside the pause, which runs from 1.5 to 3.5.
  RunResult r =
      RunHeadless(start.root(), Shot(kDesktopReady + 1.3, start.dir / "before.png") + Key(kDesktopReady + 1.5, "esc") +
                                    Shot(kDesktopReady + 2.5, start.dir / "striped.png"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  const Picture before = ReadShot(start.dir / "before.png"), striped = ReadShot(start.dir / "striped.png");
  EXPECT_TRUE(PictureShows(striped, {0, 0, 639, 479}, [&](int x, int y) { return y % 2 == 0 ? 0 : before.at(x, y); }));
  // The message follows the 2-second pause, the deletion follows it, then mode 7.
  EXPECT_EQ(r.TimeOf(std::string("print ") + kMessage), kDesktopReady + 1.5 + kShutdownPause);
  const std::vector<std::string> whats = r.Whats();
  // An event that is not in the trace gets the index past the end, so a missing message fails the
  // first comparison below.
  auto at = [&](const std::string& what) { return std::find(whats.begin(), whats.end(), what) - whats.begin(); };
  const auto deleted = std::find_if(whats.begin(), whats.end(),
                                    [](const std::string& w) { return w.find("\\tmp\\leftover") != std::string::npos; });
  ASSERT_NE(deleted, whats.end()) << r.trace;
  EXPECT_LT(at(std::string("print ") + kMessage), deleted - whats.begin());
  EXPECT_LT(deleted - whats.begin(), at("mode 7"));
  EXPECT_EQ(whats.back(), "exit 0");
}

TEST(Shutdown, AKeyShortensThePause) {
  StartDir start;
  // Without the second key the pause would last until 3.0; the key at 1.4 ends it at once.
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 1, "esc") + Key(kDesktopReady + 1.4, "a"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.TimeOf(std::string("print ") + kMessage), kDesktopReady + 1.4);
  EXPECT_EQ(r.TimeOf("mode 7"), kDesktopReady + 1.4);
}

TEST(Shutdown, EmptiesTmpOfOrdinaryFilesOnly) {
  StartDir start;
  const fs::path tmp = start / "tmp";
  // Names with blanks, a long extension and two dots check that the deletion does not depend on
  // the short DOS form.
  for (const char* name : {"back 1", "front 1", "back 2", "screen.scr", "Some Long Name.data", "x.y.z"}) {
    WriteFile(tmp / name, "image");
  }
  WriteFile(tmp / ".keep", "hidden");
  WriteFile(tmp / "sub" / "inner.txt", "in a sub-directory");
  WriteFile(start / "outside.txt", "a link's target");
  // Removing the link must not touch the file it points to, which is why the target's contents are
  // read back afterwards.
  fs::create_symlink(start / "outside.txt", tmp / "link");
  WriteFile(start / "desk" / "other.txt", "rem other\n");
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 1, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_EQ(Entries(tmp), (std::vector<std::string>{".keep", "sub", "sub/inner.txt"}));
  EXPECT_EQ(ReadFile(start / "outside.txt"), "a link's target");
  EXPECT_TRUE(fs::exists(start / "desk" / "other.txt"));
  EXPECT_TRUE(fs::exists(start / "tresko.ini"));
  int deletes = 0;
  for (const std::string& what : r.Whats()) {
    if (what.rfind("delete ", 0) == 0 && what.find("\\start\\tmp\\") != std::string::npos) ++deletes;
  }
  // The six files written in the loop and the link; the hidden file and the sub-directory with its
  // contents are left alone.
  EXPECT_EQ(deletes, 7) << r.trace;
}

TEST(Shutdown, NothingToDeleteIsANormalEnd) {
  StartDir start;
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 1, "esc"));
  EXPECT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_TRUE(r.Has("mode 7"));
  EXPECT_EQ(r.err, "");
  // The second run starts with no tmp directory at all, not just an empty one.
  fs::remove_all(start / "tmp");
  r = RunHeadless(start.root(), Key(kDesktopReady + 1, "esc"));
  EXPECT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_TRUE(r.Has("mode 7"));
}

TEST(Shutdown, WindowsOpenAreWipedAndTheirFilesDeleted) {
  StartDir start;
  // The script is still in its 60-second sleep when Escape arrives, so the window is open and its
  // two picture files exist at shutdown.
  start.Desk("boot.txt", "newwin 0 150 100 hello\r\nprint hi\r\nsleep 60\r\n");
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 1, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_TRUE(r.Has("delete " + DosPathOf(start / "tmp" / "back 1"))) << r.trace;
  EXPECT_TRUE(r.Has("delete " + DosPathOf(start / "tmp" / "front 1"))) << r.trace;
  EXPECT_TRUE(Entries(start / "tmp").empty());
}

// A start directory's name may hold control characters: the trace writes
// them as \xHH, so every event stays one line.
TEST(Shutdown, ControlCharactersInTheStartDirectoryAreEscapedInTheTrace) {
  StartDir start;
  start.Desk("boot.txt", "newwin 0 150 100 hello\r\n");
  const fs::path odd = start.dir / "odd\nname\twith\x1b\x7f";
  // From here on start.root() no longer exists; the run and the later checks have to use `odd`.
  fs::rename(start.root(), odd);
  RunResult r = RunHeadless(odd, Key(kDesktopReady + 1, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  // The doubled backslashes make this the visible text \x0a and so on, not the control characters
  // themselves.
  std::string escaped = DosPathOf(start.dir / "odd\\x0aname\\x09with\\x1b\\x7f");
  EXPECT_TRUE(r.Has("delete " + escaped + "\\tmp\\back 1")) << r.trace;
  EXPECT_TRUE(r.Has("delete " + escaped + "\\tmp\\front 1")) << r.trace;
  for (const std::string& line : r.traceLines) {
    // Times have three decimals, so the point stands four places before the first blank: in
    // "12.000 exit 0" the blank is at 6 and the point at 2.
    EXPECT_TRUE(line.size() > 6 && line[line.find(' ') - 4] == '.') << line;
    // Without the cast, bytes above 127 could be negative where char is signed and would count as
    // control characters.
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }))
        << line;
  }
  // Escape at 10.000 plus the full 2-second pause, as no key cuts it short.
  EXPECT_EQ(r.traceLines.back(), "12.000 exit 0");
  EXPECT_TRUE(Entries(odd / "tmp").empty());
}

// A read-only file in tmp stops the deletion: the run ends with the error
// before the last mode is set, so the last picture shows the message.
struct Stopped {
  int mode;
  // The message's top left pixel as it finally stands on the screen, after any scrolling, and the
  // height of its character cells.
  int messageX, messageY, cellHeight;
};

class ShutdownStopped : public ::testing::TestWithParam<Stopped> {};

TEST_P(ShutdownStopped, ByAReadOnlyFileShowingTheMessage) {
  const Stopped& c = GetParam();
  StartDir start;
  start.Config({std::to_string(c.mode), "x", "1", "wall.bmp", "icon.bmp", "0", "5"});
  WriteFile(start / "gfx" / "wall.bmp", Wallpaper());
  WriteFile(start / "tmp" / "a.dat", "x");
  WriteFile(start / "tmp" / "ro.dat", "x");
  // POSIX lets a read-only file be removed if its directory is writable, so the refusal expected
  // below comes from the program's own check.
  fs::permissions(start / "tmp" / "ro.dat", fs::perms::owner_read);
  const fs::path last = start.dir / "last.png";
  RunResult r =
      RunHeadless(start.root(), Shot(kDesktopReady + 0.5, start.dir / "before.png") + Key(kDesktopReady + 0.6, "esc"),
                  {"--screenshot", last.string()});
  EXPECT_EQ(r.status, 1) << r.trace;
  EXPECT_EQ(r.err.rfind("Path/File access error", 0), 0u) << r.err;
  // No mode is set after the error; the run's end restores the text screen.
  std::vector<std::string> modes;
  for (const std::string& what : r.Whats()) {
    if (what.rfind("mode ", 0) == 0) modes.push_back(what);
  }
  // The whole list is compared because in the mode 7 case the start-up itself sets mode 7; a
  // second "mode 7" would be the shutdown's.
  EXPECT_EQ(modes, (std::vector<std::string>{"mode " + std::to_string(c.mode), "mode 0"})) << r.trace;
  EXPECT_TRUE(fs::exists(start / "tmp" / "a.dat"));  // nothing was deleted
  const Picture before = ReadShot(start.dir / "before.png"), p = ReadShot(last);
  ASSERT_EQ(p.width, before.width);
  EXPECT_TRUE(PictureShows(p, {0, 0, p.width - 1, p.height - 1}, [&](int x, int y) {
    int cell = ConsoleInk(kMessage, c.messageX, c.messageY, c.cellHeight, x, y);
    if (cell >= 0) return cell;
    // Row 25 began at y = 192 and now stands at 184, so each pixel shows what was 8 lines lower
    // and the bottom 8 lines are blank. The shift is even, so the stripes keep their parity. The
    // message is tested first because its position already includes the scroll.
    if (c.mode == 7) y += 8;  // the grid scrolled by a row
    if (y >= p.height) return 0;
    return y % 2 == 0 ? 0 : before.at(x, y);
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ShutdownStopped,
    ::testing::Values(
        // Row 25, column 30 of the 80 x 30 grid: pixel (232, 384).
        Stopped{12, 232, 384, 16},
        // The 40-column grid: row 25 from column 13, ending at the last
        // column; the line break on the last row then scrolls it up a row.
        Stopped{7, 96, 184, 8}),
    [](const auto& tested) { return "Mode" + std::to_string(tested.param.mode); });

// ---- The two variants called directly ----

struct Direct {
  shell::ShutdownFrom from;
  bool cleared;        // the screen cleared after the pause
  int finalMode;       // set before the end
  int showCounter;     // the pointer driver's counter afterwards (shown before)
};

class ShutdownVariant : public ::testing::TestWithParam<Direct> {};

TEST_P(ShutdownVariant, PointerClearingAndTheLastMode) {
  // Each half has its own block so that the first machine is destroyed before the second is
  // booted.
  const Direct& c = GetParam();
  {
    // Stopped by a read-only file: the screen as the variant leaves it.
    BootedMachine m(12);
    PaintPattern();
    const std::vector<uint8_t> painted = Screen();
    pc::MouseShow();
    WriteFile(m.start / "tmp" / "ro", "x");
    fs::permissions(m.start / "tmp" / "ro", fs::perms::owner_read);
    try {
      shell::ShutDown(c.from);
      FAIL() << "ShutDown returned";
    } catch (const pc::RuntimeError& e) {
      EXPECT_EQ(e.name(), "Path/File access error");
    }
    // Machine time is in microseconds; the whole-number division accepts 2.0 up to just under 3
    // seconds.
    EXPECT_EQ(pc::MachineTime() / 1000000, 2);  // the pause
    EXPECT_EQ(pc::MouseShowCounter(), c.showCounter);
    const std::vector<uint8_t> now = Screen();
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        int cell = ConsoleInk(kMessage, 232, 384, 16, x, y);
        int want = cell >= 0 ? cell : (c.cleared || y % 2 == 0) ? 0 : painted[static_cast<size_t>(y) * 640 + x];
        // ASSERT stops at the first wrong pixel, which keeps a bad screen from reporting up to
        // 307200 failures.
        ASSERT_EQ(now[static_cast<size_t>(y) * 640 + x], want) << x << "," << y;
      }
    }
  }
  {
    BootedMachine m(12);
    WriteFile(m.start / "tmp" / "back 1", "x");
    try {
      shell::ShutDown(c.from);
      FAIL() << "ShutDown returned";
    } catch (const pc::ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
    }
    // The mode can still be read here because the program's end is only an exception and the
    // machine lives until the block closes.
    EXPECT_EQ(pc::ScreenMode(), c.finalMode);
    EXPECT_FALSE(fs::exists(m.start / "tmp" / "back 1"));
  }
}

// From the main loop the striped picture and the pointer stay and mode 7 comes last; from a script
// the screen is cleared, the pointer is hidden once (0 to -1) and mode 0 comes last.
INSTANTIATE_TEST_SUITE_P(Callers, ShutdownVariant,
                         ::testing::Values(Direct{shell::ShutdownFrom::MainLoop, false, 7, 0},
                                           Direct{shell::ShutdownFrom::Script, true, 0, -1}),
                         [](const auto& tested) {
                           return tested.param.from == shell::ShutdownFrom::Script ? "Script" : "MainLoop";
                         });

}  // namespace
