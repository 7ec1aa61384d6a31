// The desktop and the wallpaper against the least work they cannot avoid,
// measured in the same run on the same files: the file read with plain
// system calls (once: the desktop's icons all show the same picture), its
// rows decoded, and what shows of every picture and label written to a
// framebuffer of the limit's own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/tables.h"
#include "display/bmp_loader.h"
#include "display/desktop.h"
#include "least_work.h"
#include "pc/dos/names.h"
#include "pc/machine/font.h"
#include "pc/machine/video.h"
#include "support/bmp_files.h"
#include "support/booted_machine.h"

namespace {

using namespace testing_support::bmp;
using testing_support::BootedMachine;

constexpr int kIcons = 255;

std::string IconFile() {
  return Ico({MakeImage(32, 32, 4, [](int c, int r) -> uint32_t { return 1 + (c + r) % 15; })});
}

std::string WallpaperFile() {
  return Bmp(MakeImage(640, 480, 8, [](int c, int r) -> uint32_t { return static_cast<uint32_t>((c ^ r) & 15); }));
}

void DeskOf255(BootedMachine& m) {
  testing_support::WriteFile(m.start / "gfx" / "icon.ico", IconFile());
  shell::ConfigTable[5] = "icon.ico";
  for (int k = 1; k <= kIcons; ++k) {
    shell::DesktopList[k] = "ICON" + std::to_string(k) + std::string(8 - 4 - std::to_string(k).size(), ' ') +
                            " TXT           10  05-17-96  9:05p";
  }
  shell::ShellState.desktopCount = kIcons;
}

void BM_DrawDesktop255(benchmark::State& state) {
  BootedMachine m(12);
  DeskOf255(m);
  for (auto _ : state) shell::DrawDesktop();
  state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_DrawDesktop255)->Unit(benchmark::kMillisecond);

// Writes the rows of an 8-bit image that start at `rows` in the file
// (bottom row first) to the screen at (x, y): colours above 15 are 15.
void DrawRows(const uint8_t* rows, int width, int height, int x, int y, std::vector<uint8_t>& screen) {
  const int rowLength = (width + 3) / 4 * 4;
  for (int r = height - 1; r >= 0; --r, rows += rowLength) {
    uint8_t* out = &screen[static_cast<size_t>(y + r) * 640 + static_cast<size_t>(x)];
    for (int c = 0; c < width; ++c) out[c] = rows[c] > 15 ? 15 : rows[c];
  }
}

// The least the desktop must do: read the icon file once and decode its
// picture, then for every icon copy what shows of the picture to its place,
// seven to a column from (30, 0), columns 60 pixels apart, and under it
// black out the label's box and draw the label (the entry's first field)
// in white, its glyphs' set bits alone. Most of the 255 icons lie past the
// screen's right edge: nothing of them shows.
void BM_DrawDesktop255_Limit(benchmark::State& state) {
  BootedMachine m(12);
  DeskOf255(m);
  const int start = open(m.start.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const size_t size = IconFile().size();
  std::vector<uint8_t> file(size), icon(32 * 32), screen(640 * 480);
  const std::vector<std::string> entries(shell::DesktopList.begin() + 1, shell::DesktopList.begin() + 1 + kIcons);
  auto draw = [&] {
    least_work::ReadWhole(start, "gfx/icon.ico", file.data(), size);
    // The one image: directory (6 + 16 bytes), header (40), palette (64),
    // then 32 rows of 16 bytes, bottom row first.
    const uint8_t* rows = file.data() + 6 + 16 + 40 + 64;
    for (int r = 31; r >= 0; --r, rows += 16) {
      for (int c = 0; c < 32; ++c) {
        icon[static_cast<size_t>(r) * 32 + c] = c % 2 == 0 ? rows[c / 2] >> 4 : rows[c / 2] & 15;
      }
    }
    for (int k = 1; k <= kIcons; ++k) {
      const int x = 30 + 60 * ((k - 1) / 7), y = 60 * ((k - 1) % 7);
      const std::string& entry = entries[static_cast<size_t>(k - 1)];
      const int length = static_cast<int>(entry.find(' '));
      if (x >= 640) continue;
      const int shown = std::min(32, 640 - x);
      for (int r = 0; r < 32; ++r) {
        std::memcpy(&screen[static_cast<size_t>(y + r) * 640 + static_cast<size_t>(x)],
                    &icon[static_cast<size_t>(r) * 32], static_cast<size_t>(shown));
      }
      const int boxLeft = x - 12 - length / 2 + 6, boxTop = y + 33;
      least_work::Fill(screen.data(), boxLeft, boxTop, boxLeft + 8 * length, boxTop + 7, 0);
      for (int i = 0; i < length; ++i) {
        const int left = boxLeft + 1 + 8 * i;
        const uint8_t* glyph = &pc::GlyphTable[static_cast<unsigned char>(entry[static_cast<size_t>(i)]) * 8];
        if (left <= 640 - 8) {
          least_work::Glyph(screen.data(), glyph, left, boxTop, 15);
          continue;
        }
        for (int r = 0; r < 8; ++r) {
          for (int b = 0; b < 8 && left + b < 640; ++b) {
            if (glyph[r] & (0x80 >> b)) {
              screen[static_cast<size_t>(boxTop + r) * 640 + static_cast<size_t>(left + b)] = 15;
            }
          }
        }
      }
    }
  };
  // Once: the limit leaves the screen the shell leaves.
  shell::DrawDesktop();
  draw();
  if (std::memcmp(screen.data(), pc::FrameBuffer(), screen.size()) != 0) std::abort();
  for (auto _ : state) {
    draw();
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  close(start);
  state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_DrawDesktop255_Limit)->Unit(benchmark::kMillisecond);

void BM_LoadWallpaper(benchmark::State& state) {
  BootedMachine m(12);
  testing_support::WriteFile(m.start / "gfx" / "back.bmp", WallpaperFile());
  const std::string file = pc::CurrentPath() + "\\gfx\\back.bmp";
  for (auto _ : state) shell::LoadBitmap(0, 0, file);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(WallpaperFile().size()));
}
BENCHMARK(BM_LoadWallpaper)->Unit(benchmark::kMillisecond);

void BM_LoadWallpaper_Limit(benchmark::State& state) {
  BootedMachine m(12);
  testing_support::WriteFile(m.start / "gfx" / "back.bmp", WallpaperFile());
  const int start = open(m.start.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const size_t size = WallpaperFile().size();
  std::vector<uint8_t> file(size), screen(640 * 480);
  const uint8_t* rows = file.data() + 14 + 40 + 1024;
  for (auto _ : state) {
    least_work::ReadWhole(start, "gfx/back.bmp", file.data(), size);
    DrawRows(rows, 640, 480, 0, 0, screen);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  close(start);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_LoadWallpaper_Limit)->Unit(benchmark::kMillisecond);

}  // namespace
