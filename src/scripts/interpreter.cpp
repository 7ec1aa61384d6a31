#include "scripts/interpreter.h"

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "display/text_renderer.h"
#include "platform/image_buffer.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/video.h"
#include "scripts/arg_field.h"
#include "shell/shutdown.h"
#include "shell/tables.h"
#include "windows/window_command.h"

namespace tresko {

namespace {

enum class Statement { None, Print, Beep, Goto, Sleep, NewWin, End, System };

// In the order the keyword is tested; the words with no action are accepted
// and skipped like any unknown word.
struct Keyword {
  std::string_view word;
  Statement statement;
};
constexpr std::array<Keyword, 32> kStatements = {{
    {"'", Statement::None},        {"rem", Statement::None},       {"let", Statement::None},
    {"if", Statement::None},       {"pset", Statement::None},      {"line", Statement::None},
    {"do", Statement::None},       {"loop", Statement::None},      {"print", Statement::Print},
    {"cls", Statement::None},      {"inkey", Statement::None},     {"gosub", Statement::None},
    {"return", Statement::None},   {"beep", Statement::Beep},      {"goto", Statement::Goto},
    {"circle", Statement::None},   {"paint", Statement::None},     {"endif", Statement::None},
    {"sleep", Statement::Sleep},   {"newwin", Statement::NewWin},  {"end", Statement::End},
    {"for", Statement::None},      {"next", Statement::None},      {"playwav", Statement::None},
    {"locate", Statement::None},   {"currdrive", Statement::None}, {"currpath", Statement::None},
    {"copyfile", Statement::None}, {"driveready", Statement::None}, {"numdrives", Statement::None},
    {"dir", Statement::None},      {"system", Statement::System},
}};

Statement Lookup(const std::string& keyword) {
  for (const Keyword& k : kStatements) {
    if (k.word == keyword) return k.statement;
  }
  return Statement::None;
}

int16_t Number(const std::string& line, int16_t field) {
  return platform::ToInt16(platform::NumericValue(ArgField(line, field)));
}

// Flowing text at the text cursor, with wrap and scroll.
void PrintFlowing(int16_t w, const std::string& text) {
  WindowSlot& win = WindowTable[w];
  const int right = win.x + win.width, bottom = win.y + win.height;
  for (char ch : text) {
    DrawText(platform::Clamp16(win.cursorX - 4), win.cursorY, std::string_view(&ch, 1), 15, w);
    win.cursorX = platform::Clamp16(int{win.cursorX} + 8);
    if (win.cursorX > win.width - 12) {
      win.cursorX = 3;
      win.cursorY = platform::Clamp16(int{win.cursorY} + 9);
    }
    if (win.cursorY > win.height - 12) {
      // Created for this scroll alone and released unread: the capture and
      // the put move the pixels directly.
      const auto words = std::make_unique_for_overwrite<int16_t[]>(32001);
      const std::span<int16_t> buffer(words.get(), 32001);
      platform::MouseHide();
      platform::CaptureAndPut(win.x + 3, win.y + 34, right - 4, bottom - 4, buffer, win.x + 3, win.y + 25);
      platform::FillBox(win.x + 3, bottom - 13, right - 4, bottom - 4, 0);
      platform::MouseShow();
      win.cursorX = platform::Clamp16(int{win.cursorX} + 3);
      win.cursorY = platform::Clamp16(int{win.cursorY} - 9);
    }
  }
}

void Print(const std::string& line) {
  const int16_t w = ShellState.focusedWindow;
  if (w == 0) return;  // no window to write into
  if (WindowTable[w].kind == 0) {
    PrintFlowing(w, ArgField(line, 2));
  } else {
    DrawText(Number(line, 2), Number(line, 3), ArgField(line, 4), Number(line, 5), w);
  }
}

// Searches from the line after the goto to lineCount, then from 1 up to the
// line before it: line 0 and the goto itself are never found.
bool Goto(ProgramSlot& p, const std::string& line) {
  const std::string target = ArgField(line, 2);
  for (int i = p.pc + 1; i <= p.lineCount; ++i) {
    if (p.lines[i] == target) {
      p.pc = static_cast<int16_t>(i);
      return true;
    }
  }
  for (int i = 1; i <= p.pc - 1; ++i) {
    if (p.lines[i] == target) {
      p.pc = static_cast<int16_t>(i);
      return true;
    }
  }
  return false;
}

double SleepSeconds(const std::string& line) { return platform::NumericValue(ArgField(line, 2)); }

void End(int16_t s) {
  ShellScalars& state = ShellState;
  WindowCommand("close", 0, 0, 0, 0, 0, "");
  --state.programCount;
  FreeProgramSlot(s);
  state.currentProgram = static_cast<int16_t>(s - 1);
}

}  // namespace

bool SleepWaits(float& sleepStart, double seconds, float clock) {
  if (sleepStart == 0) sleepStart = clock;
  float elapsed = clock - sleepStart;
  if (elapsed < 0) elapsed += 86400.0f;  // the clock passed midnight
  if (elapsed < seconds) return true;
  sleepStart = 0;
  return false;
}

LineWait CurrentLineWait(double& seconds) {
  const int16_t s = ShellState.currentProgram;
  if (s < 1 || s > kSlots) return LineWait::Never;
  const ProgramSlot& p = ProgramTable[s];
  if (p.pc < 0 || p.pc >= kProgramLines || p.lines[p.pc].empty()) return LineWait::Never;
  const std::string& line = p.lines[p.pc];
  if (Lookup(ArgField(line, 1)) != Statement::Sleep) return LineWait::No;
  seconds = SleepSeconds(line);
  return LineWait::Sleeps;
}

void StepProgram() {
  const int16_t s = ShellState.currentProgram;
  if (s < 1 || s > kSlots) return;
  ProgramSlot& p = ProgramTable[s];
  if (p.pc < 0 || p.pc >= kProgramLines) return;  // ran past its last line: halted
  const std::string line = p.lines[p.pc];
  if (line.empty()) return;
  switch (Lookup(ArgField(line, 1))) {
    case Statement::Print:
      Print(line);
      break;
    case Statement::Beep:
      platform::Beep();
      break;
    case Statement::Goto:
      if (Goto(p, line)) return;
      break;
    case Statement::Sleep:
      if (SleepWaits(p.sleepStart, SleepSeconds(line), platform::TimeOfDay())) return;
      break;
    case Statement::NewWin:
      WindowCommand("open", Number(line, 2), Number(line, 3), Number(line, 4), 320, 200, ArgField(line, 5));
      break;
    case Statement::End:
      End(s);
      return;
    case Statement::System:
      ShutDown(ShutdownFrom::Script);
    case Statement::None:
      break;
  }
  p.pc = platform::Clamp16(int{p.pc} + 1);
}

}  // namespace tresko
