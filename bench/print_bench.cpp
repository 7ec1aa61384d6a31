// The text form of print with a word that scrolls at every row, against its
// limit: one capture and put of the text area for every row the word fills.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/video.h"
#include "scripts/interpreter.h"
#include "shell/tables.h"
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

// Rows a word of `length` characters touches in a fresh 320 x 200 text
// window, by the cursor's wrap and scroll rules.
int RowsFilled(int length) {
  int cursorX = 2, cursorY = 25, rows = 0;
  bool rowStarted = false;
  for (int i = 0; i < length; ++i) {
    if (!rowStarted) ++rows;
    rowStarted = true;
    cursorX += 8;
    if (cursorX > 320 - 12) {
      cursorX = 3;
      cursorY += 9;
      rowStarted = false;
    }
    if (cursorY > 200 - 12) {
      cursorX += 3;
      cursorY -= 9;
    }
  }
  return rows;
}

void OpenTextWindow() {
  tresko::ShellState.currentProgram = 1;
  tresko::ShellState.programCount = 1;
  tresko::WindowCommand("open", 0, 100, 80, 320, 200, "bench");
}

void BM_PrintLongWord(benchmark::State& state) {
  testing_support::BootedMachine machine(12);
  OpenTextWindow();
  tresko::ProgramSlot& p = tresko::ProgramTable[1];
  p.lines[0] = "print " + LongWord();
  p.lineCount = 1;
  tresko::WindowSlot& w = tresko::WindowTable[1];
  for (auto _ : state) {
    p.pc = 0;
    w.cursorX = 2;
    w.cursorY = 25;
    tresko::StepProgram();
  }
  state.counters["per_char"] =
      benchmark::Counter(kWordLength, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrintLongWord)->Unit(benchmark::kMillisecond);

// The least a scrolling print must do: move the text area once per row.
void BM_PrintLongWord_Limit(benchmark::State& state) {
  testing_support::BootedMachine machine(12);
  OpenTextWindow();
  const tresko::WindowSlot& w = tresko::WindowTable[1];
  const int right = w.x + w.width, bottom = w.y + w.height;
  const int rows = RowsFilled(kWordLength);
  std::vector<int16_t> buffer(32001);
  for (auto _ : state) {
    for (int row = 0; row < rows; ++row) {
      platform::Capture(w.x + 3, w.y + 34, right - 4, bottom - 4, buffer);
      platform::Put(w.x + 3, w.y + 25, buffer, platform::PutAction::Replace);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["rows"] = rows;
  state.counters["per_char"] =
      benchmark::Counter(kWordLength, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrintLongWord_Limit)->Unit(benchmark::kMillisecond);

}  // namespace
