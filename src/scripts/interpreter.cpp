/*
 * Runs a script one line at a time: each StepProgram call takes the line at the current slot's pc,
 * maps its first field to a statement through the keyword table, carries it out and normally moves
 * pc on by one. What lasts between calls is kept in the program slot (pc, the start of a sleep,
 * the skips already traced) and in the shell's window and program tables. A line that has no
 * effect goes to the trace and the script continues. The lookups at the end also answer questions
 * about lines without running them.
 */
#include "scripts/interpreter.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "base/arg_field.h"
#include "base/paths.h"
#include "base/tables.h"
#include "display/text_renderer.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"
#include "windows/window_command.h"

namespace shell {

namespace {

// In the order the keyword is tested; the words with no action are accepted
// and skipped like any unknown word.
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

int16_t Number(const std::string& line, int16_t field) { return pc::ToInt16(pc::NumericValue(ArgField(line, field))); }

// Flowing text at the text cursor, with wrap and scroll.
void PrintFlowing(int16_t w, const std::string& text) {
  WindowSlot& win = WindowTable[w];
  const int right = win.x + win.width, bottom = win.y + win.height;
  for (char ch : text) {
    DrawText(pc::Clamp16(win.cursorX - 4), win.cursorY, std::string_view(&ch, 1), 15, w);
    win.cursorX = pc::Clamp16(int{win.cursorX} + 8);
    // In a window 320 wide the limit is 308: from 3, the 38th character leaves the cursor at 307
    // and the 39th at 315, so a row started at 3 holds 39 characters.
    if (win.cursorX > win.width - 12) {
      win.cursorX = 3;
      win.cursorY = pc::Clamp16(int{win.cursorY} + 9);
    }
    if (win.cursorY > win.height - 12) {
      // Created for this scroll alone and released unread: the capture and
      // the put move the pixels directly.
      const auto words = std::make_unique_for_overwrite<int16_t[]>(32001);
      const std::span<int16_t> buffer(words.get(), 32001);
      // The pointer is hidden while the pixels move, or its image could be copied along with them.
      pc::MouseHide();
      // Moves the text up 9 pixels, from y + 34 to y + 25, the same step as a row; the fill then
      // blanks the strip left at the bottom.
      pc::CaptureAndPut(win.x + 3, win.y + 34, right - 4, bottom - 4, buffer, win.x + 3, win.y + 25);
      pc::FillBox(win.x + 3, bottom - 13, right - 4, bottom - 4, 0);
      pc::MouseShow();
      win.cursorX = pc::Clamp16(int{win.cursorX} + 3);
      win.cursorY = pc::Clamp16(int{win.cursorY} - 9);
    }
  }
}

// False when there is no window to write into.
bool Print(const std::string& line) {
  const int16_t w = ShellState.focusedWindow;
  if (w == 0) return false;
  if (WindowTable[w].kind == 0) {
    PrintFlowing(w, ArgField(line, 2));
  } else {
    // Other kinds of window take x and y from fields 2 and 3, the text from field 4, and from
    // field 5 the value that flowing text fixes at 15.
    DrawText(Number(line, 2), Number(line, 3), ArgField(line, 4), Number(line, 5), w);
  }
  return true;
}

// On success pc rests on the label itself, so the caller must not advance it; the next step passes
// over the label. On failure pc is unchanged.
bool Goto(ProgramSlot& p, const std::string& line) {
  const int label = FindLabel(p.lines, p.lineCount, p.pc, ArgField(line, 2));
  if (label < 0) return false;
  p.pc = static_cast<int16_t>(label);
  return true;
}

double SleepSeconds(const std::string& line) { return pc::NumericValue(ArgField(line, 2)); }

// A line passed over without effect is named in the trace the first time
// the loaded script reaches it, by its script (from the start directory on)
// and its line in the file: "skip desk\BOOT.TXT:3 PRINT hello". Comments,
// labels and lines of blanks mean nothing, and are left out.
void TraceSkip(ProgramSlot& p, const std::string& line) {
  const auto bit = static_cast<uint16_t>(1u << p.pc);
  if ((p.skipsTraced & bit) != 0) return;
  // Marked before the tests below, so a comment or label is also examined only once.
  p.skipsTraced |= bit;
  if (ArgField(line, 1).empty() || IsComment(line) || IsGotoTarget(p.lines, line)) return;
  std::string here = CurrentPath();
  // A root directory already ends in a backslash; adding one elsewhere keeps DESK from matching
  // the start of DESK2.
  if (here.empty() || here.back() != '\\') here += '\\';
  const std::string name = p.script.compare(0, here.size(), here) == 0 ? p.script.substr(here.size()) : p.script;
  // The last stored line holds the file's last line.
  const int64_t fileLine = p.pc < kProgramLines - 1 ? p.pc + 1 : p.fileLines;
  pc::Trace("skip " + name + ":" + std::to_string(fileLine) + " " + line);
}

void End(int16_t s) {
  ShellScalars& state = ShellState;
  WindowCommand("close", 0, 0, 0, 0, 0, "");
  --state.programCount;
  FreeProgramSlot(s);
  // Steps back to the slot before; after slot 1 this is 0, for which StepProgram does nothing.
  state.currentProgram = static_cast<int16_t>(s - 1);
}

}  // namespace

std::span<const Keyword> Keywords() { return kStatements; }

// The match is exact, including letter case, and an unknown word gives the same None as a listed
// word without action.
Statement StatementOf(std::string_view keyword) {
  for (const Keyword& k : kStatements) {
    if (k.word == keyword) return k.statement;
  }
  return Statement::None;
}

// Compares whole lines, first below pc, then from index 1 up to the line before pc. With pc 5 and
// the label at both 2 and 8, 8 wins. Index 0 is never searched.
int FindLabel(std::span<const std::string> lines, int lineCount, int pc, std::string_view target) {
  const int top = static_cast<int>(lines.size()) - 1;
  for (int i = pc + 1; i <= std::min(lineCount, top); ++i) {
    if (lines[static_cast<size_t>(i)] == target) return i;
  }
  for (int i = 1; i <= std::min(pc - 1, top); ++i) {
    if (lines[static_cast<size_t>(i)] == target) return i;
  }
  return -1;
}

bool IsComment(std::string_view line) {
  const std::string keyword = ArgField(line, 1);
  // Tests only the first character, so a mark with text directly after it counts too.
  return keyword == "rem" || (!keyword.empty() && keyword[0] == '\'');
}

bool IsGotoTarget(std::span<const std::string> lines, std::string_view line) {
  for (const std::string& l : lines) {
    if (StatementOf(ArgField(l, 1)) == Statement::Goto && ArgField(l, 2) == line) return true;
  }
  return false;
}


bool SleepWaits(float& sleepStart, double seconds, float clock) {
  // Zero means no sleep is running, which is why the start is cleared once the time is up.
  if (sleepStart == 0) sleepStart = clock;
  float elapsed = clock - sleepStart;
  // Started at 86399 and read at 1.5, the difference of -86397.5 becomes 2.5 seconds.
  if (elapsed < 0) elapsed += 86400.0f;  // the clock passed midnight
  if (elapsed < seconds) return true;
  sleepStart = 0;
  return false;
}

// Only looks at the line and changes no slot; seconds is written only when the result is Sleeps.
LineWait CurrentLineWait(double& seconds) {
  const int16_t s = ShellState.currentProgram;
  if (s < 1 || s > kSlots) return LineWait::Never;
  const ProgramSlot& p = ProgramTable[s];
  if (p.pc < 0 || p.pc >= kProgramLines || p.lines[p.pc].empty()) return LineWait::Never;
  const std::string& line = p.lines[p.pc];
  if (StatementOf(ArgField(line, 1)) != Statement::Sleep) return LineWait::No;
  seconds = SleepSeconds(line);
  return LineWait::Sleeps;
}

// Returns true only for the system statement; halting, waiting and ending all return false.
bool StepProgram() {
  const int16_t s = ShellState.currentProgram;
  if (s < 1 || s > kSlots) return false;
  ProgramSlot& p = ProgramTable[s];
  if (p.pc < 0 || p.pc >= kProgramLines) return false;  // ran past its last line: halted
  const std::string line = p.lines[p.pc];
  // An empty line halts the script for good, since pc stays on it.
  if (line.empty()) return false;
  switch (StatementOf(ArgField(line, 1))) {
    case Statement::Print:
      if (!Print(line)) TraceSkip(p, line);
      break;
    case Statement::Beep:
      pc::Beep();
      break;
    case Statement::Goto:
      if (Goto(p, line)) return false;
      TraceSkip(p, line);
      break;
    case Statement::Sleep:
      // Leaving pc here makes the next call test the same sleep again.
      if (SleepWaits(p.sleepStart, SleepSeconds(line), pc::TimeOfDay())) return false;
      break;
    case Statement::NewWin:
      WindowCommand("open", Number(line, 2), Number(line, 3), Number(line, 4), 320, 200, ArgField(line, 5));
      break;
    case Statement::End:
      End(s);
      // The slot has been freed, so pc must not be advanced through p.
      return false;
    case Statement::System:
      return true;
    case Statement::None:
      TraceSkip(p, line);
      break;
  }
  p.pc = pc::Clamp16(int{p.pc} + 1);
  return false;
}

}  // namespace shell
