#include "display/screen_saver.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"

namespace shell {

namespace {

// Random pixels until a key, which is consumed here.
void RandomPhase() {
  do {
    const float r1 = pc::Random(), r2 = pc::Random(), r3 = pc::Random();
    const int x = pc::RoundHalfEven(r1 * 640.0f);
    const int y = pc::RoundHalfEven(r2 * 480.0f);
    const int colour = pc::RoundHalfEven(r3 * 15.0f);
    pc::SetPixel(x, y, colour);
  } while (pc::ReadKey().empty());
}

// The screen is taken whole: one screen read, one file operation and one
// screen write, column after column. Nothing looks at the screen in
// between, so it goes from state to state as if the columns went one by
// one. The room for it is kept from one saver to the next.
std::vector<uint8_t>& Columns(size_t bytes) {
  static std::vector<uint8_t> columns;
  columns.resize(bytes);
  return columns;
}

// Mode 12: one byte per pixel, column by column. The file holds what 16-bit
// writes at successive byte positions would leave (each value's high byte, 0,
// overwritten by the next pixel's colour, only the last one remaining): the
// columns and the last pixel's 0.
void SaveBinary() {
  std::vector<uint8_t>& bytes = Columns(640 * 480 + 1);
  pc::ReadColumns(0, 640, bytes);
  bytes.back() = 0;
  pc::WriteBytes(kShellFile, 1, bytes.data(), bytes.size());
  pc::FillBox(0, 0, 639, 480, 0);  // every column's line in colour 0
}

void RestoreBinary() {
  std::vector<uint8_t>& bytes = Columns(640 * 480);
  pc::ReadBytes(kShellFile, 1, bytes.data(), bytes.size());
  pc::SetColumns(0, 640, bytes);
}

// Mode 7: every colour as a number, " c ", 64,000 of them on one line.
void SaveText() {
  struct Item {
    char text[4];
    size_t length;
  };
  static const std::array<Item, 16> items = [] {
    std::array<Item, 16> all{};
    for (int c = 0; c < 16; ++c) {
      const std::string text = pc::DecimalText(c) + " ";
      std::memcpy(all[c].text, text.data(), text.size());
      all[c].length = text.size();
    }
    return all;
  }();
  static std::vector<char> text(320 * 200 * 4);
  std::vector<uint8_t>& colours = Columns(320 * 200);
  pc::ReadColumns(0, 320, colours);
  size_t length = 0;
  for (uint8_t c : colours) {
    const Item& item = items[c & 15];
    std::memcpy(text.data() + length, item.text, 4);  // the whole item and what may follow it
    length += item.length;
  }
  pc::WriteText(kShellFile, std::string_view(text.data(), length));
  pc::FillBox(0, 0, 319, 200, 0);
}

void RestoreText() {
  static std::vector<int16_t> values(320 * 200);
  std::vector<uint8_t>& colours = Columns(320 * 200);
  pc::ReadNumberItems(kShellFile, values);
  // Only the low byte of a colour counts, as for a single pixel.
  for (size_t i = 0; i < values.size(); ++i) colours[i] = static_cast<uint8_t>(values[i]);
  pc::SetColumns(0, 320, colours);
}

}  // namespace

void RunScreenSaver() {
  pc::MouseHide();
  if (ShellState.screenMode == 12) {
    pc::CloseFile(kShellFile);
    pc::OpenFile(SaverFile(), pc::FileMode::Binary, kShellFile);
    SaveBinary();
    RandomPhase();
    pc::CloseFile(kShellFile);
    pc::OpenFile(SaverFile(), pc::FileMode::Binary, kShellFile);
    RestoreBinary();
  } else if (ShellState.screenMode == 7) {
    pc::CloseFile(kShellFile);
    pc::OpenFile(SaverFile(), pc::FileMode::Output, kShellFile);
    SaveText();
    RandomPhase();
    pc::CloseFile(kShellFile);
    pc::OpenFile(SaverFile(), pc::FileMode::Input, kShellFile);
    RestoreText();
  }
  pc::MouseShow();
  pc::CloseAllFiles();
}

}  // namespace shell
