// The text form of print with a word that scrolls at every row, against its
// limit: the least any implementation must do, each glyph's pixels written
// and the text area's rows moved up by 9 (memmove) at every scroll.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/tables.h"
#include "pc/machine/font.h"
#include "pc/machine/image_buffer.h"
#include "scripts/interpreter.h"
#include "support/booted_machine.h"
#include "windows/window_command.h"

namespace {

constexpr int kWordLength = 10000;

std::string LongWord() {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string word;
  for (int i = 0; i < kWordLength; ++i) word += alphabet[(i * 7) % alphabet.size()];
  return word;
}

void OpenTextWindow() {
  shell::ShellState.currentProgram = 1;
  shell::ShellState.programCount = 1;
  shell::WindowCommand("open", 0, 100, 80, 320, 200, "bench");
}

void BM_PrintLongWord(benchmark::State& state) {
  testing_support::BootedMachine machine(12);
  OpenTextWindow();
  shell::ProgramSlot& p = shell::ProgramTable[1];
  p.lines[0] = "print " + LongWord();
  p.lineCount = 1;
  shell::WindowSlot& w = shell::WindowTable[1];
  for (auto _ : state) {
    p.pc = 0;
    w.cursorX = 2;
    w.cursorY = 25;
    shell::StepProgram();
  }
  state.counters["per_char"] =
      benchmark::Counter(kWordLength, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrintLongWord)->Unit(benchmark::kMillisecond);

// The least a scrolling print must do, on a framebuffer of its own: the set
// pixels of every glyph written, and at every scroll the rows of the text
// area moved up by 9 and the band below them cleared.
void BM_PrintLongWord_Limit(benchmark::State& state) {
  testing_support::BootedMachine machine(12);
  OpenTextWindow();
  const shell::WindowSlot& w = shell::WindowTable[1];
  const std::string word = LongWord();
  std::vector<uint8_t> screen(640 * 480);
  const int left = w.x + 3, right = w.x + w.width - 4, bottom = w.y + w.height;
  const size_t width = static_cast<size_t>(right - left + 1);
  int scrolls = 0;
  for (auto _ : state) {
    int cursorX = 2, cursorY = 25;
    scrolls = 0;
    for (unsigned char ch : word) {
      const uint8_t* glyph = &pc::GlyphTable[(ch & 127) * 8];
      uint8_t* at = &screen[static_cast<size_t>(w.y + cursorY) * 640 + static_cast<size_t>(w.x + cursorX + 3)];
      for (int r = 0; r < 8; ++r) {
        for (int b = 0; b < 8; ++b) {
          if (glyph[r] & (0x80 >> b)) at[r * 640 + b] = 15;
        }
      }
      cursorX += 8;
      if (cursorX > w.width - 12) {
        cursorX = 3;
        cursorY += 9;
      }
      if (cursorY > w.height - 12) {
        for (int y = w.y + 25; y <= bottom - 13; ++y) {
          std::memmove(&screen[static_cast<size_t>(y) * 640 + left], &screen[static_cast<size_t>(y + 9) * 640 + left],
                       width);
        }
        for (int y = bottom - 13; y <= bottom - 4; ++y) std::memset(&screen[static_cast<size_t>(y) * 640 + left], 0, width);
        cursorX += 3;
        cursorY -= 9;
        ++scrolls;
      }
    }
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.counters["scrolls"] = scrolls;
  state.counters["per_char"] =
      benchmark::Counter(kWordLength, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrintLongWord_Limit)->Unit(benchmark::kMillisecond);

// The part of the print that its algorithm fixes: at every scroll the text
// area captured into an image buffer and put back 9 rows higher, which the
// scroll does in one (the buffer is released unread); and the same as two
// calls, the capture gathering the area's four bit planes.
void Scrolls(benchmark::State& state, bool inOne) {
  testing_support::BootedMachine machine(12);
  OpenTextWindow();
  const shell::WindowSlot& w = shell::WindowTable[1];
  const int right = w.x + w.width, bottom = w.y + w.height;
  std::vector<int16_t> buffer(32001);
  for (auto _ : state) {
    for (int scroll = 0; scroll < 244; ++scroll) {
      if (inOne) {
        pc::CaptureAndPut(w.x + 3, w.y + 34, right - 4, bottom - 4, buffer, w.x + 3, w.y + 25);
      } else {
        pc::Capture(w.x + 3, w.y + 34, right - 4, bottom - 4, buffer);
        pc::Put(w.x + 3, w.y + 25, buffer, pc::PutAction::Replace);
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}
void BM_PrintScrollsAlone(benchmark::State& state) { Scrolls(state, true); }
void BM_PrintScrollsAsCaptureAndPut(benchmark::State& state) { Scrolls(state, false); }
BENCHMARK(BM_PrintScrollsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintScrollsAsCaptureAndPut)->Unit(benchmark::kMillisecond);

}  // namespace
