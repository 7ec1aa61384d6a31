// Window operations against the least work they cannot avoid. Each
// operation sits beside its limit, measured in the same run and in the same
// tmp directory: the captures it must pack into bit planes, the image files
// it must write and read, done with plain system calls (written in place),
// and the image copies its puts must make.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/tables.h"
#include "least_work.h"
#include "pc/image_buffer.h"
#include "pc/video.h"
#include "shell/click.h"
#include "support/booted_machine.h"
#include "windows/stacking.h"
#include "windows/window_command.h"

namespace {

using testing_support::BootedMachine;
using testing_support::PaintPattern;

constexpr size_t kBytes = tresko::kImageFileBytes;  // 32,968

// Written in place, then cut to its length: the file comes out the same as
// when it is emptied first, without the writeback that emptying forces.
void WriteImage(const std::string& path, const std::vector<char>& data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || pwrite(fd, data.data(), kBytes, 0) != static_cast<ssize_t>(kBytes) || ftruncate(fd, kBytes) != 0) {
    std::abort();
  }
  close(fd);
}

void ReadImage(const std::string& path, std::vector<char>& data) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || read(fd, data.data(), kBytes) != static_cast<ssize_t>(kBytes)) std::abort();
  close(fd);
}

// The least work: `packs` captures of a window's rectangle packed into bit
// planes, `files` transfers of a whole image, alternately written (the last
// image packed) and read, over the slots' own file names, and `copies`
// whole-image copies (the puts).
void LeastWork(benchmark::State& state, const BootedMachine& m, int packs, int files, int copies) {
  const std::string tmp = (m.start / "tmp").string() + "/";
  std::vector<char> image(kBytes, 7), other(kBytes);
  const std::vector<uint8_t> screen(platform::FrameBuffer(), platform::FrameBuffer() + 640 * 480);
  auto* packed = reinterpret_cast<uint8_t*>(image.data());
  // The packing is what a capture of the rectangle holds.
  std::vector<int16_t> captured(tresko::kImageWords);
  platform::Capture(100, 80, 420, 280, captured);
  if (least_work::Pack(screen.data(), 640, 100, 80, 321, 201, packed) != kBytes ||
      std::memcmp(packed, captured.data(), kBytes) != 0) {
    std::abort();
  }
  for (int slot = 1; slot <= 5; ++slot) WriteImage(tmp + "front " + std::to_string(slot), image);
  for (auto _ : state) {
    for (int i = 0; i < packs; ++i) {
      least_work::Pack(screen.data(), 640, 40 + 10 * i, 30 + 5 * i, 321, 201, packed);
      benchmark::ClobberMemory();
    }
    for (int i = 0; i < files; ++i) {
      const std::string name = tmp + "front " + std::to_string(i / 2 % 5 + 1);
      if (i % 2 == 0) {
        WriteImage(name, image);
      } else {
        ReadImage(name, other);
      }
    }
    for (int i = 0; i < copies; ++i) {
      std::memcpy(other.data(), image.data(), kBytes);
      benchmark::DoNotOptimize(other.data());
      benchmark::ClobberMemory();
    }
  }
}

// Five overlapping windows; each iteration raises another of the four below
// the top, so every call restacks all five.
void BM_BringToFront5(benchmark::State& state) {
  BootedMachine m(12);
  PaintPattern();
  for (int16_t i = 1; i <= 5; ++i) {
    tresko::ShellState.currentProgram = i;
    tresko::WindowCommand("open", 1, static_cast<int16_t>(40 * i), static_cast<int16_t>(30 * i), 320, 200,
                          "Window " + std::to_string(i));
  }
  int16_t next = 1;
  for (auto _ : state) {
    tresko::ShellState.focusedWindow = next;
    tresko::BringToFront();
    tresko::ShellState.focusedWindow = tresko::ShellState.windowCount;
    next = static_cast<int16_t>(next % 4 + 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BringToFront5)->Unit(benchmark::kMicrosecond);

// 2n = 10 windows captured and packed, 4n + 4 = 24 image files moved (12
// written, 12 read) and 2n = 10 images put.
void BM_BringToFront5_Limit(benchmark::State& state) {
  BootedMachine m(12);
  PaintPattern();
  LeastWork(state, m, 10, 24, 10);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BringToFront5_Limit)->Unit(benchmark::kMicrosecond);

void BM_OpenClose(benchmark::State& state) {
  BootedMachine m(12);
  PaintPattern();
  tresko::ShellState.currentProgram = 1;
  for (auto _ : state) {
    tresko::WindowCommand("open", 0, 100, 80, 320, 200, "Bench");
    tresko::WindowCommand("close", 0, 0, 0, 0, 0, "");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMicrosecond);

// Two rectangles captured and packed (what lies under the window, then the
// window), their files written, the first read again and put back.
void BM_OpenClose_Limit(benchmark::State& state) {
  BootedMachine m(12);
  PaintPattern();
  LeastWork(state, m, 2, 3, 1);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenClose_Limit)->Unit(benchmark::kMicrosecond);

// A window dragged for 30 virtual seconds, picked up and let go at once,
// then left still until a press drops it; the counter says how many times
// faster than real time it runs.
void BM_Drag30Seconds(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BootedMachine m(12, "at 0 move 200 90\nat 0 press left\nat 0.05 release left\nat 30.05 press left\n");
    PaintPattern();
    tresko::ShellState.currentProgram = 1;
    tresko::WindowCommand("open", 1, 100, 80, 320, 200, "Bench");
    state.ResumeTiming();
    tresko::HandleClick(200, 90, 1);
  }
  state.counters["x_real_time"] = benchmark::Counter(30.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Drag30Seconds)->Unit(benchmark::kMillisecond);

}  // namespace
