// The desktop and the wallpaper against the bare file reading they cannot
// avoid, measured in the same run on the same files: the desktop reads its
// icon file once per icon, the wallpaper is read once.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/bmp_loader.h"
#include "platform/dos_names.h"
#include "shell/desktop.h"
#include "shell/tables.h"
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

void BM_DrawDesktop255_Limit(benchmark::State& state) {
  BootedMachine m(12);
  DeskOf255(m);
  const std::string path = (m.start / "gfx" / "icon.ico").string();
  std::vector<char> buffer(IconFile().size() + 1);
  for (auto _ : state) {
    for (int k = 0; k < kIcons; ++k) ReadWhole(path, buffer);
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
  for (auto _ : state) ReadWhole(path, buffer);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(WallpaperFile().size()));
}
BENCHMARK(BM_LoadWallpaper_Limit)->Unit(benchmark::kMillisecond);

}  // namespace
