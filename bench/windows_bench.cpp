// Window operations against the least work they cannot avoid, built from
// what each must leave: the image files as they end, and the screen. Each
// limit sits beside its operation, measured in the same run and in the same
// tmp directory, on a framebuffer of its own: the captures it must pack into
// bit planes, the pictures it must draw, and only the file transfers that
// the result needs, each file reached as the shell must reach it (beneath
// the start directory, no link on the way, no other name for a file it
// writes) with plain system calls.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/tables.h"
#include "least_work.h"
#include "pc/machine/font.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/video.h"
#include "shell/click.h"
#include "support/booted_machine.h"
#include "windows/stacking.h"
#include "windows/window_command.h"

namespace {

using least_work::kWidth;
using testing_support::BootedMachine;
using testing_support::PaintPattern;

constexpr size_t kBytes = shell::kImageFileBytes;   // 32,968
constexpr int kW = 321, kH = 201;                   // a window's rectangle, corners included

std::string Front(int slot) { return "tmp/front " + std::to_string(slot); }
std::string Back(int slot) { return "tmp/back " + std::to_string(slot); }

std::vector<uint8_t> FileBytes(const BootedMachine& m, const std::string& relative) {
  std::vector<uint8_t> bytes(kBytes);
  const int start = open(m.start.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  least_work::ReadWhole(start, relative, bytes.data(), kBytes);
  close(start);
  return bytes;
}

// The start directory, held as the shell holds it.
struct HeldStart {
  explicit HeldStart(const BootedMachine& m) : fd(open(m.start.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd < 0) std::abort();
  }
  ~HeldStart() { close(fd); }
  int fd;
};

void OpenFive() {
  for (int16_t i = 1; i <= 5; ++i) {
    shell::ShellState.currentProgram = i;
    shell::WindowCommand("open", 1, static_cast<int16_t>(40 * i), static_cast<int16_t>(30 * i), 320, 200,
                         "Window " + std::to_string(i));
  }
}

// Five overlapping windows; each iteration raises another of the four below
// the top, so every call restacks all five.
void BM_BringToFront5(benchmark::State& state) {
  BootedMachine m(12);
  PaintPattern();
  OpenFive();
  int16_t next = 1;
  for (auto _ : state) {
    shell::ShellState.focusedWindow = next;
    shell::BringToFront();
    shell::ShellState.focusedWindow = shell::ShellState.windowCount;
    next = static_cast<int16_t>(next % 4 + 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BringToFront5)->Unit(benchmark::kMicrosecond);

// What raising window f of t must leave: every window's picture, as the
// screen shows it once those above it are taken off, in the front file of
// its new slot (f and t exchange theirs); every slot's background, as it
// lies once the windows below are back in their new order, in its back
// file; and the screen with the windows put back. So each window is packed
// once as it is (its pixels kept for its put) and once as what lies under
// it: t packs of pictures and t of backgrounds, t back files read (the only
// copy of what lies under each window), 2t files written, t backgrounds
// unpacked onto the screen and t pictures copied back.
struct Restack {
  std::array<std::pair<int, int>, 6> corner{};  // each slot's window
  std::array<std::vector<uint8_t>, 6> kept;     // each slot's picture, row by row
  std::vector<uint8_t> image = std::vector<uint8_t>(kBytes), under = std::vector<uint8_t>(kBytes);

  void Raise(int startFd, uint8_t* screen, int f, int t) {
    auto slotAfter = [&](int i) { return i == f ? t : i == t ? f : i; };
    for (int i = t; i >= 1; --i) {
      const auto [x, y] = corner[i];
      kept[i].resize(static_cast<size_t>(kW) * kH);
      least_work::Pack(screen, kWidth, x, y, kW, kH, image.data(), kept[i].data());
      least_work::WriteOwn(startFd, Front(slotAfter(i)), image.data(), kBytes);
      least_work::ReadWhole(startFd, Back(i), under.data(), kBytes);
      least_work::Unpack(under.data(), screen, kWidth, x, y);
    }
    std::swap(corner[f], corner[t]);
    std::swap(kept[f], kept[t]);
    for (int i = 1; i <= t; ++i) {
      const auto [x, y] = corner[i];
      least_work::Pack(screen, kWidth, x, y, kW, kH, image.data());
      least_work::WriteOwn(startFd, Back(i), image.data(), kBytes);
      least_work::CopyIn(kept[i].data(), kW, kH, screen, kWidth, x, y);
    }
  }
};

void BM_BringToFront5_Limit(benchmark::State& state) {
  BootedMachine m(12);
  PaintPattern();
  OpenFive();
  HeldStart start(m);
  std::vector<uint8_t> screen(pc::FrameBuffer(), pc::FrameBuffer() + kWidth * least_work::kHeight);
  Restack restack;
  for (int i = 1; i <= 5; ++i) restack.corner[i] = {shell::WindowTable[i].x, shell::WindowTable[i].y};
  // Once: the shell raises window 1, the limit does from the same screen and
  // files, and both leave the same screen and files.
  std::array<std::vector<uint8_t>, 6> backs;
  for (int i = 1; i <= 5; ++i) backs[i] = FileBytes(m, Back(i));
  shell::ShellState.focusedWindow = 1;
  shell::BringToFront();
  std::vector<std::vector<uint8_t>> shellFiles;
  for (int i = 1; i <= 5; ++i) {
    shellFiles.push_back(FileBytes(m, Front(i)));
    shellFiles.push_back(FileBytes(m, Back(i)));
  }
  for (int i = 1; i <= 5; ++i) least_work::WriteOwn(start.fd, Back(i), backs[i].data(), kBytes);
  restack.Raise(start.fd, screen.data(), 1, 5);
  for (int i = 1; i <= 5; ++i) {
    if (FileBytes(m, Front(i)) != shellFiles[2 * i - 2] || FileBytes(m, Back(i)) != shellFiles[2 * i - 1]) {
      std::abort();
    }
  }
  if (std::memcmp(screen.data(), pc::FrameBuffer(), screen.size()) != 0) std::abort();
  int next = 2;
  for (auto _ : state) {
    restack.Raise(start.fd, screen.data(), next, 5);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
    next = next % 4 + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BringToFront5_Limit)->Unit(benchmark::kMicrosecond);

void BM_OpenClose(benchmark::State& state) {
  BootedMachine m(12);
  PaintPattern();
  shell::ShellState.currentProgram = 1;
  for (auto _ : state) {
    shell::WindowCommand("open", 0, 100, 80, 320, 200, "Bench");
    shell::WindowCommand("close", 0, 0, 0, 0, 0, "");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMicrosecond);

// The frame of a text window with its corners at (L, T) and (R, B) and its
// title, drawn as the shell draws one: the face in grey with a darker
// border and a white edge at the top left, the title bar in yellow with a
// black border and a white edge at the bottom right, the title in grey and
// again in black two pixels up and to the left, the text area black.
void DrawFrame(uint8_t* screen, int L, int T, int R, int B, const std::string& title) {
  using least_work::Fill;
  auto box = [&](int x1, int y1, int x2, int y2, uint8_t c) {
    Fill(screen, x1, y1, x2, y1, c);
    Fill(screen, x1, y2, x2, y2, c);
    Fill(screen, x1, y1, x1, y2, c);
    Fill(screen, x2, y1, x2, y2, c);
  };
  auto text = [&](int x, int y, uint8_t c) {
    for (size_t i = 0; i < title.size(); ++i) {
      const auto code = static_cast<unsigned char>(title[i]);
      if (code < 128) least_work::Glyph(screen, &pc::GlyphTable[code * 8], x + 7 + 8 * static_cast<int>(i), y, c);
    }
  };
  Fill(screen, L, T, R, B, 7);
  box(L + 1, T + 1, R - 1, B - 1, 8);
  Fill(screen, L + 1, T + 1, L + 1, B - 1, 15);
  Fill(screen, L + 1, T + 1, R - 1, T + 1, 15);
  Fill(screen, L + 4, T + 4, R - 4, T + 22, 14);
  box(L + 4, T + 4, R - 3, T + 23, 0);
  Fill(screen, R - 3, T + 4, R - 3, T + 22, 15);
  Fill(screen, L + 4, T + 23, R - 3, T + 23, 15);
  text(L + 8, T + 11, 7);
  text(L + 6, T + 9, 0);
  Fill(screen, L + 4, T + 24, R - 4, B - 4, 0);
}

// What opening a window and closing it again must leave: its back file
// holding what lay under it, its front file its new frame, and the screen
// as it was. The background is packed and kept, the frame drawn and packed,
// the two files written and the background copied back; the back file is
// not read again, as it holds what was just written.
void BM_OpenClose_Limit(benchmark::State& state) {
  BootedMachine m(12);
  PaintPattern();
  HeldStart start(m);
  const int x = 100, y = 80;
  const std::string title = "Bench";
  std::vector<uint8_t> screen(pc::FrameBuffer(), pc::FrameBuffer() + kWidth * least_work::kHeight);
  const std::vector<uint8_t> before = screen;
  std::vector<uint8_t> image(kBytes), kept(static_cast<size_t>(kW) * kH);
  auto open = [&] {
    least_work::Pack(screen.data(), kWidth, x, y, kW, kH, image.data(), kept.data());
    least_work::WriteOwn(start.fd, Back(1), image.data(), kBytes);
    DrawFrame(screen.data(), x, y, x + 320, y + 200, title);
    least_work::Pack(screen.data(), kWidth, x, y, kW, kH, image.data());
    least_work::WriteOwn(start.fd, Front(1), image.data(), kBytes);
  };
  auto close = [&] { least_work::CopyIn(kept.data(), kW, kH, screen.data(), kWidth, x, y); };
  // Once: the shell opens the window, the limit does, and both leave the
  // same screen and files; both close it.
  shell::ShellState.currentProgram = 1;
  shell::WindowCommand("open", 0, x, y, 320, 200, title);
  const std::vector<uint8_t> shellBack = FileBytes(m, Back(1)), shellFront = FileBytes(m, Front(1));
  open();
  if (std::memcmp(screen.data(), pc::FrameBuffer(), screen.size()) != 0 || FileBytes(m, Back(1)) != shellBack ||
      FileBytes(m, Front(1)) != shellFront) {
    std::abort();
  }
  shell::WindowCommand("close", 0, 0, 0, 0, 0, "");
  close();
  if (screen != before || std::memcmp(screen.data(), pc::FrameBuffer(), screen.size()) != 0) std::abort();
  for (auto _ : state) {
    open();
    close();
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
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
    shell::ShellState.currentProgram = 1;
    shell::WindowCommand("open", 1, 100, 80, 320, 200, "Bench");
    state.ResumeTiming();
    shell::HandleClick(200, 90, 1);
  }
  state.counters["x_real_time"] = benchmark::Counter(30.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Drag30Seconds)->Unit(benchmark::kMillisecond);

}  // namespace
