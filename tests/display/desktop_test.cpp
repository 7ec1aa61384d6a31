#include "display/desktop.h"

#include <gtest/gtest.h>

#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/font.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "support/bmp_files.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support::bmp;
using shell::DesktopList;
using shell::IconAt;
using shell::ShellState;
using testing_support::BootedMachine;
using testing_support::kDesktopReady;
using testing_support::Key;
using testing_support::Move;
using testing_support::Press;
using testing_support::Release;
using testing_support::SamePicture;
using testing_support::Screen;
using testing_support::ScreenIs;
using testing_support::Shot;
namespace fs = std::filesystem;

// The icon picture of these tests: 32 x 32, colours 1 to 15, so that it
// shows on a black desktop.
Image IconPicture() {
  return MakeImage(32, 32, 4, [](int c, int r) -> uint32_t { return 1 + (c / 3 + r / 5 + (c * r) % 3) % 15; });
}

// A label as it should stand under an icon with its top-left corner at
// (x, y): a black box from labelX + 6 to labelX + 6 + 8L, rows labelY to
// labelY + 7, the text's glyphs in colour 15 from column labelX + 7, with
// labelX = x - 12 - floor(L / 2) and labelY = y + 33.
void PaintLabel(std::vector<uint8_t>& screen, int width, int x, int y, const std::string& label) {
  const int height = static_cast<int>(screen.size()) / width;
  const int length = static_cast<int>(label.size());
  const int labelX = x - 12 - length / 2, labelY = y + 33;
  auto set = [&](int px, int py, uint8_t colour) {
    if (px >= 0 && py >= 0 && px < width && py < height) screen[static_cast<size_t>(py) * width + px] = colour;
  };
  for (int py = labelY; py <= labelY + 7; ++py) {
    for (int px = labelX + 6; px <= labelX + 6 + 8 * length; ++px) set(px, py, 0);
  }
  for (int i = 0; i < length; ++i) {
    const uint8_t* glyph = &pc::GlyphTable[static_cast<unsigned char>(label[static_cast<size_t>(i)]) * 8];
    for (int r = 0; r < 8; ++r) {
      for (int bit = 0; bit < 8; ++bit) {
        if (glyph[r] & (0x80 >> bit)) set(labelX + 7 + 8 * i + bit, labelY + r, 15);
      }
    }
  }
}

std::string Entry(const std::string& name, const std::string& ext) {
  std::string e = name;
  e.resize(8, ' ');
  return e + " " + ext + "           10  05-17-96  9:05p";
}

void FillDesk(const std::vector<std::string>& names) {
  for (size_t k = 0; k < names.size(); ++k) DesktopList[k + 1] = Entry(names[k], "TXT");
  ShellState.desktopCount = static_cast<int16_t>(names.size());
}

TEST(Desktop, NineFilesInTwoColumnsOnAHeadlessScreenshot) {
  testing_support::StartDir start;
  const Image icon = IconPicture();
  testing_support::WriteFile(start / "gfx" / "icon.bmp", Bmp(icon));
  for (const char* name :
       {"a.txt", "bb.txt", "ccc.txt", "dddd.txt", "dddd.bat", "eeeeee.txt", "My Long Script.txt", "hhhhhhhh.txt"}) {
    start.Desk(name, "rem\n");
  }
  const fs::path shot = start.dir.path() / "desk.png";
  const testing_support::RunResult r = testing_support::RunHeadless(
      start.root(), Shot(kDesktopReady + 1, shot) + Key(kDesktopReady + 1.5, "esc"), {"--max-time", "60"});
  ASSERT_EQ(r.status, 0) << r.err;
  const testing_support::Picture p = testing_support::ReadShot(shot);
  ASSERT_EQ(p.width, 640);

  // Sorted by name; entries with the same name get the same label.
  const std::vector<std::string> labels = {"A", "BB", "BOOT", "CCC", "DDDD", "DDDD", "EEEEEE", "HHHHHHHH", "MYLONG~1"};
  std::vector<uint8_t> want(640 * 480, 0);
  for (size_t k = 0; k < labels.size(); ++k) {
    const int x = k < 7 ? 30 : 90, y = static_cast<int>(k % 7) * 60;
    Paint(want, 640, icon, x, y);
    PaintLabel(want, 640, x, y, labels[k]);
  }
  // All but the status line.
  EXPECT_TRUE(SamePicture({640, 480, want, {}}, p, testing_support::AllBut({{250, 388, 639, 400}})));
}

TEST(Desktop, TheLabelOfBootStandsUnderTheFirstIcon) {
  BootedMachine m(12);
  shell::ConfigTable[5] = "none.bmp";  // no picture: the label alone
  FillDesk({"BOOT"});
  pc::FillBox(0, 0, 639, 479, 3);
  shell::DrawDesktop();
  const uint8_t* fb = pc::FrameBuffer();
  int left = 640, right = -1, top = 480, bottom = -1, firstText = 640;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint8_t c = fb[y * 640 + x];
      if (c == 3) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      if (c == 15) firstText = std::min(firstText, x);
    }
  }
  EXPECT_EQ(left, 22);
  EXPECT_EQ(right, 54);
  EXPECT_EQ(top, 33);
  EXPECT_EQ(bottom, 40);
  EXPECT_EQ(firstText, 23);
  std::vector<uint8_t> want(640 * 480, 3);
  PaintLabel(want, 640, 30, 0, "BOOT");
  EXPECT_TRUE(ScreenIs(want));
  EXPECT_FALSE(fs::exists(m.start / "gfx" / "none.bmp")) << "the missing picture leaves no file";
  // After drawing, the layout position is the one after the last icon.
  EXPECT_EQ(ShellState.mouseX, 30);
  EXPECT_EQ(ShellState.mouseY, 60);
}

// The icons all show one picture, read once a drawing; a picture file that
// is missing is looked for at every icon, as each load looks: each makes
// the file, finds it empty and deletes it again.
TEST(Desktop, AMissingIconPictureIsLookedForAtEveryIcon) {
  BootedMachine m(12);
  shell::ConfigTable[5] = "none.ico";
  FillDesk({"ONE", "TWO", "THREE"});
  shell::DrawDesktop();
  int deletes = 0;
  for (const std::string& what : m.Whats()) {
    if (what.rfind("delete ", 0) == 0 && what.find("none.ico") != std::string::npos) ++deletes;
  }
  EXPECT_EQ(deletes, 3);
  EXPECT_FALSE(fs::exists(m.start / "gfx" / "none.ico"));
}

TEST(Desktop, LayoutPositionAfterTheLastIconAndColumnsOf255) {
  BootedMachine m(12);
  shell::ConfigTable[5] = "icon.bmp";
  testing_support::WriteFile(m.start / "gfx" / "icon.bmp", Bmp(IconPicture()));
  std::vector<std::string> names;
  for (int k = 1; k <= 255; ++k) names.push_back("F" + std::to_string(k));
  FillDesk(names);
  shell::DrawDesktop();
  // 255 icons: 36 full columns and 3 in the 37th, at x = 30 + 60 * 36.
  EXPECT_EQ(ShellState.mouseX, 30 + 60 * 36);
  EXPECT_EQ(ShellState.mouseY, 180);
  // The tenth column stands at x = 570: its first icon's pixels show.
  const Image icon = IconPicture();
  std::vector<uint8_t> want = Screen();
  Paint(want, 640, icon, 570, 0);
  EXPECT_TRUE(ScreenIs(want));
  EXPECT_EQ(pc::FrameBuffer()[5 * 640 + 575], icon.shown(5, 5));
}

TEST(Desktop, IconAtUsesStrictBoundsInTheFirstColumn) {
  BootedMachine m(12);
  FillDesk({"A", "B", "C"});
  struct Case {
    int16_t x, y, entry;
  };
  const Case cases[] = {
      {45, 70, 2}, {30, 10, 0}, {60, 10, 0}, {45, 0, 0},  {45, 30, 0}, {45, 1, 1},   {45, 29, 1},  {31, 1, 1},
      {59, 29, 1}, {31, 61, 2}, {59, 89, 2}, {45, 60, 0}, {45, 90, 0}, {45, 135, 3}, {45, 195, 0}, {-1, -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IconAt(c.x, c.y), c.entry) << c.x << ", " << c.y;
  ShellState.desktopCount = 0;
  for (const Case& c : cases) EXPECT_EQ(IconAt(c.x, c.y), 0) << c.x << ", " << c.y;
}

TEST(Desktop, IconsPastTheSeventhAreHitOnTheirOwnColumn) {
  BootedMachine m(12);
  FillDesk({"A", "B", "C", "D", "E", "F", "G", "H", "I"});
  struct Case {
    int16_t x, y, entry;
  };
  const Case cases[] = {
      {105, 15, 8}, {105, 75, 9}, {91, 1, 8},   {119, 29, 8}, {90, 15, 0},  {120, 15, 0},  {105, 0, 0},
      {105, 30, 0}, {105, 60, 0}, {105, 61, 9}, {105, 89, 9}, {105, 90, 0}, {105, 135, 0},  // no tenth icon
      {45, 375, 7}, {45, 435, 0}, {45, 495, 0},  // nothing below the seventh icon
      {165, 15, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IconAt(c.x, c.y), c.entry) << c.x << ", " << c.y;
  // Entry 255 stands in the 37th column, third row.
  std::vector<std::string> names(255, "X");
  FillDesk(names);
  EXPECT_EQ(IconAt(30 + 60 * 36 + 15, 120 + 15), 255);
  EXPECT_EQ(IconAt(30 + 60 * 36 + 15, 180 + 15), 0);
}

TEST(Desktop, AClickOnAnIconPastTheSeventhRunsItsAliasedScript) {
  testing_support::StartDir start;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"}) start.Desk(name, "rem\n");
  // Entry 9, the second icon of the second column: the script ends the shell.
  start.Desk("Zz Long Script.txt", "system\n");
  const testing_support::RunResult r = testing_support::RunHeadless(
      start.root(), Move(kDesktopReady + 1, 105, 75) + Press(kDesktopReady + 1.2) + Release(kDesktopReady + 1.3),
      {"--max-time", "30"});
  EXPECT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_GT(r.TimeOf("exit 0"), kDesktopReady + 1) << r.trace;
}

}  // namespace
