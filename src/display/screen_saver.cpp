#include "display/screen_saver.h"

#include <array>
#include <string>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/video.h"
#include "shell/paths.h"
#include "shell/tables.h"

namespace tresko {

namespace {

constexpr int kSaverFile = 1;

std::string SaverFile() { return CurrentPath() + "\\tmp\\screen.scr"; }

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

// Mode 12: one byte per pixel, column by column, written as 16-bit values
// at successive byte positions, so each value's high byte (0) is overwritten
// by the next pixel's colour and only the last one remains.
void SaveBinary() {
  std::array<uint8_t, 481> column{};
  for (int x = 0; x <= 639; ++x) {
    for (int y = 0; y <= 479; ++y) column[y] = static_cast<uint8_t>(platform::ReadPixel(x, y));
    column[480] = 0;
    platform::WriteBytes(kSaverFile, int64_t{x} * 480 + 1, column.data(), column.size());
    platform::DrawLine(x, 0, x, 480, 0);
  }
}

void RestoreBinary() {
  std::array<uint8_t, 480> column{};
  for (int x = 0; x <= 639; ++x) {
    platform::ReadBytes(kSaverFile, int64_t{x} * 480 + 1, column.data(), column.size());
    for (int y = 0; y <= 479; ++y) platform::SetPixel(x, y, column[y]);
  }
}

// Mode 7: every colour as a number, " c ", 64,000 of them on one line.
void SaveText() {
  for (int x = 0; x <= 319; ++x) {
    std::string column;
    column.reserve(200 * 4);
    for (int y = 0; y <= 199; ++y) column += platform::DecimalText(platform::ReadPixel(x, y)) + " ";
    platform::WriteText(kSaverFile, column);
    platform::DrawLine(x, 0, x, 200, 0);
  }
}

void RestoreText() {
  for (int x = 0; x <= 319; ++x) {
    for (int y = 0; y <= 199; ++y) {
      platform::SetPixel(x, y, platform::ToInt16(platform::ReadNumberItem(kSaverFile)));
    }
  }
}

}  // namespace

void RunScreenSaver() {
  platform::MouseHide();
  if (ShellState.screenMode == 12) {
    platform::CloseFile(kSaverFile);
    platform::OpenFile(SaverFile(), platform::FileMode::Binary, kSaverFile);
    SaveBinary();
    RandomPhase();
    platform::CloseFile(kSaverFile);
    platform::OpenFile(SaverFile(), platform::FileMode::Binary, kSaverFile);
    RestoreBinary();
  } else if (ShellState.screenMode == 7) {
    platform::CloseFile(kSaverFile);
    platform::OpenFile(SaverFile(), platform::FileMode::Output, kSaverFile);
    SaveText();
    RandomPhase();
    platform::CloseFile(kSaverFile);
    platform::OpenFile(SaverFile(), platform::FileMode::Input, kSaverFile);
    RestoreText();
  }
  platform::MouseShow();
  platform::CloseAllFiles();
}

}  // namespace tresko
