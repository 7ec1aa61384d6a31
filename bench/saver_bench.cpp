// One whole screen-saver cycle (save, a random phase that a waiting key ends
// at once, restore) against the least such a cycle can cost: the same bytes
// written and read back in one go, and the framebuffer copied twice.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/screen_saver.h"
#include "platform/dos_names.h"
#include "platform/files.h"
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
        bytes += " " + std::to_string(c) + " ";
      }
    }
  }
  if (mode == 12) bytes += '\0';
  return bytes;
}

void Limit(benchmark::State& state, int mode) {
  testing_support::BootedMachine m(mode);
  testing_support::PaintPattern();
  const std::string name = platform::CurrentPath() + "\\tmp\\screen.scr";
  const std::string bytes = SaverFileBytes(mode);
  const size_t pixels = static_cast<size_t>(platform::ScreenWidth()) * platform::ScreenHeight();
  std::vector<uint8_t> copy(pixels), again(pixels), back(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), platform::FrameBuffer(), pixels);
    if (mode == 12) {
      platform::OpenFile(name, platform::FileMode::Binary, 1);
      platform::WriteBytes(1, 1, bytes.data(), bytes.size());
    } else {
      platform::OpenFile(name, platform::FileMode::Output, 1);
      platform::WriteText(1, bytes);
    }
    platform::CloseFile(1);
    platform::OpenFile(name, platform::FileMode::Binary, 1);
    platform::ReadBytes(1, 1, back.data(), back.size());
    platform::CloseFile(1);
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
