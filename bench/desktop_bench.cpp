// The desktop and the wallpaper against the least work they cannot avoid,
// measured in the same run on the same files: the file read with plain
// system calls (the desktop reads its icon file once per icon, the
// wallpaper is read once), its rows decoded and every pixel written to a
// framebuffer of the limit's own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/tables.h"
#include "display/bmp_loader.h"
#include "display/desktop.h"
#include "pc/dos_names.h"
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

// Open, read the whole file, close: what any loader must do at least.
void ReadWhole(const std::string& path, std::vector<char>& buffer) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  ssize_t n = read(fd, buffer.data(), buffer.size());
  if (n <= 0) std::abort();
  close(fd);
  benchmark::DoNotOptimize(buffer.data());
}

void DeskOf255(BootedMachine& m) {
  testing_support::WriteFile(m.start / "gfx" / "icon.ico", IconFile());
  tresko::ConfigTable[5] = "icon.ico";
  for (int k = 1; k <= kIcons; ++k) {
    tresko::DesktopList[k] = "ICON" + std::to_string(k) + std::string(8 - 4 - std::to_string(k).size(), ' ') +
                             " TXT           10  05-17-96  9:05p";
  }
  tresko::ShellState.desktopCount = kIcons;
}

void BM_DrawDesktop255(benchmark::State& state) {
  BootedMachine m(12);
  DeskOf255(m);
  for (auto _ : state) tresko::DrawDesktop();
  state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_DrawDesktop255)->Unit(benchmark::kMillisecond);

// Writes the rows of an image of `bits` 4 or 8 that start at `rows` in the
// file (bottom row first) to the screen at (x, y): colours above 15 are 15.
void DrawRows(const uint8_t* rows, int width, int height, int bits, int x, int y, std::vector<uint8_t>& screen) {
  const int rowLength = ((bits == 4 ? (width + 1) / 2 : width) + 3) / 4 * 4;
  for (int r = height - 1; r >= 0; --r, rows += rowLength) {
    uint8_t* out = &screen[static_cast<size_t>(y + r) * 640 + static_cast<size_t>(x)];
    for (int c = 0; c < width; ++c) {
      const uint8_t v = bits == 4 ? (c % 2 == 0 ? rows[c / 2] >> 4 : rows[c / 2] & 15) : rows[c];
      out[c] = v > 15 ? 15 : v;
    }
  }
}

void BM_DrawDesktop255_Limit(benchmark::State& state) {
  BootedMachine m(12);
  DeskOf255(m);
  const std::string path = (m.start / "gfx" / "icon.ico").string();
  std::vector<char> buffer(IconFile().size() + 1);
  std::vector<uint8_t> screen(640 * 480);
  // The one image: directory (6 + 16 bytes), header (40), palette (64).
  const auto* rows = reinterpret_cast<const uint8_t*>(buffer.data()) + 6 + 16 + 40 + 64;
  for (auto _ : state) {
    for (int k = 0; k < kIcons; ++k) {
      ReadWhole(path, buffer);
      DrawRows(rows, 32, 32, 4, 30 + 60 * (k / 7) % 600, 60 * (k % 7), screen);
    }
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_DrawDesktop255_Limit)->Unit(benchmark::kMillisecond);

void BM_LoadWallpaper(benchmark::State& state) {
  BootedMachine m(12);
  testing_support::WriteFile(m.start / "gfx" / "back.bmp", WallpaperFile());
  const std::string file = platform::CurrentPath() + "\\gfx\\back.bmp";
  for (auto _ : state) tresko::LoadBitmap(0, 0, file);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(WallpaperFile().size()));
}
BENCHMARK(BM_LoadWallpaper)->Unit(benchmark::kMillisecond);

void BM_LoadWallpaper_Limit(benchmark::State& state) {
  BootedMachine m(12);
  testing_support::WriteFile(m.start / "gfx" / "back.bmp", WallpaperFile());
  const std::string path = (m.start / "gfx" / "back.bmp").string();
  std::vector<char> buffer(WallpaperFile().size() + 1);
  std::vector<uint8_t> screen(640 * 480);
  const auto* rows = reinterpret_cast<const uint8_t*>(buffer.data()) + 14 + 40 + 1024;
  for (auto _ : state) {
    ReadWhole(path, buffer);
    DrawRows(rows, 640, 480, 8, 0, 0, screen);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(WallpaperFile().size()));
}
BENCHMARK(BM_LoadWallpaper_Limit)->Unit(benchmark::kMillisecond);

}  // namespace
