// One whole screen-saver cycle (save, a random phase that a waiting key ends
// at once, restore) against the least such a cycle can cost: the same bytes
// written and read back in one go with plain system calls, and the
// framebuffer copied twice.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/screen_saver.h"
#include "platform/host.h"
#include "platform/video.h"
#include "support/booted_machine.h"

namespace {

void InjectKey() {
  platform::InputEvent key;
  key.kind = platform::InputKind::Key;
  key.character = 'a';
  key.scan = 30;
  platform::Inject(key);
}

void SaverCycle(benchmark::State& state, int mode) {
  testing_support::BootedMachine m(mode);
  testing_support::PaintPattern();
  for (auto _ : state) {
    InjectKey();
    tresko::RunScreenSaver();
  }
}

void BM_SaverCycleLargeMode(benchmark::State& state) { SaverCycle(state, 12); }
void BM_SaverCycleSmallMode(benchmark::State& state) { SaverCycle(state, 7); }

// The file's bytes as the saver writes them, made once.
std::string SaverFileBytes(int mode) {
  const int w = platform::ScreenWidth(), h = platform::ScreenHeight();
  const uint8_t* fb = platform::FrameBuffer();
  std::string bytes;
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      const uint8_t c = fb[static_cast<size_t>(y) * w + x];
      if (mode == 12) {
        bytes += static_cast<char>(c);
      } else {
        bytes += ' ';
        bytes += std::to_string(c);
        bytes += ' ';
      }
    }
  }
  if (mode == 12) bytes += '\0';
  return bytes;
}

void Limit(benchmark::State& state, int mode) {
  testing_support::BootedMachine m(mode);
  testing_support::PaintPattern();
  const std::string path = (m.start / "tmp" / "screen.scr").string();
  const std::string bytes = SaverFileBytes(mode);
  const size_t pixels = static_cast<size_t>(platform::ScreenWidth()) * platform::ScreenHeight();
  std::vector<uint8_t> copy(pixels), again(pixels), back(bytes.size());
  // The large mode's file is written over in place; the small mode's is
  // written anew, as text output is.
  const int writeFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == 12 ? 0 : O_TRUNC);
  for (auto _ : state) {
    std::memcpy(copy.data(), platform::FrameBuffer(), pixels);
    int fd = open(path.c_str(), writeFlags, 0666);
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || pread(fd, back.data(), back.size(), 0) != static_cast<ssize_t>(back.size())) std::abort();
    close(fd);
    std::memcpy(again.data(), copy.data(), pixels);
    benchmark::DoNotOptimize(back.data());
    benchmark::DoNotOptimize(again.data());
  }
}

void BM_SaverCycleLargeMode_Limit(benchmark::State& state) { Limit(state, 12); }
void BM_SaverCycleSmallMode_Limit(benchmark::State& state) { Limit(state, 7); }

BENCHMARK(BM_SaverCycleLargeMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaverCycleLargeMode_Limit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaverCycleSmallMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaverCycleSmallMode_Limit)->Unit(benchmark::kMicrosecond);

}  // namespace
