#include "display/screen_saver.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/files.h"
#include "pc/machine.h"
#include "pc/numbers.h"
#include "pc/video.h"

namespace tresko {

namespace {

// Random pixels until a key, which is consumed here.
void RandomPhase() {
  do {
    const float r1 = platform::Random(), r2 = platform::Random(), r3 = platform::Random();
    const int x = platform::RoundHalfEven(r1 * 640.0f);
    const int y = platform::RoundHalfEven(r2 * 480.0f);
    const int colour = platform::RoundHalfEven(r3 * 15.0f);
    platform::SetPixel(x, y, colour);
  } while (platform::ReadKey().empty());
}

// Columns are taken in groups, each group with one screen read, one file
// operation and one screen write. Nothing looks at the screen in between, so
// it goes from state to state as if the columns went one by one.
constexpr int kGroup = 64;

// Mode 12: one byte per pixel, column by column. The file holds what 16-bit
// writes at successive byte positions would leave (each value's high byte, 0,
// overwritten by the next pixel's colour, only the last one remaining): a
// group goes out in one write whose last byte is the 0 that the next group
// covers.
void SaveBinary() {
  std::array<uint8_t, kGroup * 480 + 1> bytes{};
  for (int x = 0; x <= 639; x += kGroup) {
    platform::ReadColumns(x, kGroup, bytes);
    bytes.back() = 0;
    platform::WriteBytes(kShellFile, int64_t{x} * 480 + 1, bytes.data(), bytes.size());
    platform::FillBox(x, 0, x + kGroup - 1, 480, 0);  // the group's lines in colour 0
  }
}

void RestoreBinary() {
  std::array<uint8_t, kGroup * 480> bytes{};
  for (int x = 0; x <= 639; x += kGroup) {
    platform::ReadBytes(kShellFile, int64_t{x} * 480 + 1, bytes.data(), bytes.size());
    platform::SetColumns(x, kGroup, bytes);
  }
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
      const std::string text = platform::DecimalText(c) + " ";
      std::memcpy(all[c].text, text.data(), text.size());
      all[c].length = text.size();
    }
    return all;
  }();
  std::array<uint8_t, kGroup * 200> colours{};
  std::array<char, kGroup * 200 * 4> text{};
  for (int x = 0; x <= 319; x += kGroup) {
    platform::ReadColumns(x, kGroup, colours);
    size_t length = 0;
    for (uint8_t c : colours) {
      const Item& item = items[c & 15];
      std::memcpy(text.data() + length, item.text, 4);  // the whole item and what may follow it
      length += item.length;
    }
    platform::WriteText(kShellFile, std::string_view(text.data(), length));
    platform::FillBox(x, 0, x + kGroup - 1, 200, 0);
  }
}

void RestoreText() {
  std::array<int16_t, kGroup * 200> values{};
  std::array<uint8_t, kGroup * 200> colours{};
  for (int x = 0; x <= 319; x += kGroup) {
    platform::ReadNumberItems(kShellFile, values);
    // Only the low byte of a colour counts, as for a single pixel.
    for (size_t i = 0; i < values.size(); ++i) colours[i] = static_cast<uint8_t>(values[i]);
    platform::SetColumns(x, kGroup, colours);
  }
}

}  // namespace

void RunScreenSaver() {
  platform::MouseHide();
  if (ShellState.screenMode == 12) {
    platform::CloseFile(kShellFile);
    platform::OpenFile(SaverFile(), platform::FileMode::Binary, kShellFile);
    SaveBinary();
    RandomPhase();
    platform::CloseFile(kShellFile);
    platform::OpenFile(SaverFile(), platform::FileMode::Binary, kShellFile);
    RestoreBinary();
  } else if (ShellState.screenMode == 7) {
    platform::CloseFile(kShellFile);
    platform::OpenFile(SaverFile(), platform::FileMode::Output, kShellFile);
    SaveText();
    RandomPhase();
    platform::CloseFile(kShellFile);
    platform::OpenFile(SaverFile(), platform::FileMode::Input, kShellFile);
    RestoreText();
  }
  platform::MouseShow();
  platform::CloseAllFiles();
}

}  // namespace tresko
