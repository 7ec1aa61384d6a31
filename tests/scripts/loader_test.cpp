/*
 * Checks how a script file becomes a program in a slot: how its text is split into lines, which
 * slot it claims and what a failed load leaves behind. Most tests construct a BootedMachine, write
 * a script with Desk, pass the returned name to LoadProgram and then read the shared globals
 * ProgramTable and ShellState. The snapshot type covers the opposite case, where a refused load
 * must leave those globals as they were. The last two tests run the whole shell headless instead
 * and judge it by exit status, trace and error text.
 */
#include "scripts/loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/dos/files.h"
#include "scripts/interpreter.h"
#include "scripts/scripts_helpers.h"
#include "shell/click.h"
#include "support/event_text.h"

namespace {

using namespace testing_support::scripts;
using shell::LoadFailure;
using shell::LoadProgram;
using shell::ProgramTable;
using shell::ShellState;

std::string Numbered(int from, int to, const std::string& end = "\n") {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

// Copies the slot's whole line array rather than the first lineCount entries, so text left over
// behind the program's end shows up in a comparison.
std::vector<std::string> StoredLines(int16_t slot) {
  const auto& lines = ProgramTable[slot].lines;
  return {lines.begin(), lines.end()};
}

// Pads the list with empty strings to the eleven entries that StoredLines returns for a slot,
// which also demands that the unused entries are empty.
std::vector<std::string> Expected(std::vector<std::string> lines) {
  lines.resize(11);
  return lines;
}

// A snapshot of everything a load may change.
struct ProgramState {
  // Slots are numbered from 1, hence the extra element; entry 0 is copied but not compared.
  std::array<shell::ProgramSlot, shell::kSlots + 1> slots;
  int16_t programCount, currentProgram;
  // The values follow the order in which the fields are declared. The two counters have the same
  // type, so exchanging them in one place only would still compile.
  static ProgramState Now() { return {ProgramTable, ShellState.programCount, ShellState.currentProgram}; }
  void ExpectUnchanged() const {
    EXPECT_EQ(ShellState.programCount, programCount);
    EXPECT_EQ(ShellState.currentProgram, currentProgram);
    for (int s = 1; s <= shell::kSlots; ++s) {
      EXPECT_EQ(ProgramTable[s].lineCount, slots[s].lineCount) << "slot " << s;
      EXPECT_EQ(ProgramTable[s].pc, slots[s].pc) << "slot " << s;
      EXPECT_EQ(ProgramTable[s].sleepStart, slots[s].sleepStart) << "slot " << s;
      EXPECT_EQ(ProgramTable[s].lines, slots[s].lines) << "slot " << s;
    }
  }
};

struct LengthCase {
  const char* why;
  std::string file;
  // Listed without padding, since Expected adds it. The count is a separate field because it stops
  // at 10 even when an eleventh entry holds text.
  std::vector<std::string> lines;
  int16_t lineCount;
};

TEST(LoadProgram, StoresElevenLinesWithTheLastLineInTheEleventh) {
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("line " + std::to_string(i));
  std::vector<std::string> eleven = ten, fourteen = ten;
  eleven.push_back("line 11");
  fourteen.push_back("line 14");
  const LengthCase cases[] = {
      {"three lines", Numbered(1, 3), {"line 1", "line 2", "line 3"}, 3},
      {"ten lines", Numbered(1, 10), ten, 10},
      {"eleven lines", Numbered(1, 11), eleven, 10},
      {"fourteen lines: the 11th to 13th are lost", Numbered(1, 14), fourteen, 10},
      {"one empty line", "\n", {""}, 1},
      {"blanks stay part of a line", "  top \nx\n", {"  top ", "x"}, 2},
      {"an empty line in the middle", "a\n\nb\n", {"a", "", "b"}, 3},
  };
  for (const LengthCase& c : cases) {
    // A new machine for each case, because the checks below expect slot 1 and a program count of
    // 1.
    BootedMachine m;
    LoadProgram(m.Desk("prog.txt", c.file));
    EXPECT_EQ(StoredLines(1), Expected(c.lines)) << c.why;
    EXPECT_EQ(ProgramTable[1].lineCount, c.lineCount) << c.why;
    EXPECT_EQ(ProgramTable[1].pc, 0) << c.why;
    EXPECT_EQ(ShellState.currentProgram, 1) << c.why;
    EXPECT_EQ(ShellState.programCount, 1) << c.why;
    EXPECT_EQ(m.Count("beep"), 0) << c.why;
  }
}

// The binary case passes explicit lengths, 5 with the line end and 4 without, because a string
// built from the bare literal would stop at the zero byte after "a".
TEST(LoadProgram, LineEnds) {
  const LengthCase cases[] = {
      {"CR LF", "a\r\nb b\r\n", {"a", "b b"}, 2},
      {"LF", "a\nb b\n", {"a", "b b"}, 2},
      {"mixed", "a\r\nb\nc\r\n", {"a", "b", "c"}, 3},
      {"a last line without a line end counts", "a\nlast", {"a", "last"}, 2},
      {"a single line without a line end", "beep", {"beep"}, 1},
      {"an empty line after CR LF", "a\r\n\r\nb", {"a", "", "b"}, 3},
      {"binary bytes are kept", std::string("a\0b\xff\n", 5), {std::string("a\0b\xff", 4)}, 1},
  };
  for (const LengthCase& c : cases) {
    BootedMachine m;
    LoadProgram(m.Desk("prog.txt", c.file));
    EXPECT_EQ(StoredLines(1), Expected(c.lines)) << c.why;
    EXPECT_EQ(ProgramTable[1].lineCount, c.lineCount) << c.why;
  }
}

TEST(LoadProgram, ALineOverTheLongestTextIsCut) {
  BootedMachine m;
  LoadProgram(m.Desk("long.txt", "print " + std::string(40000, 'x') + "\r\nbeep\r\n"));
  // "print " takes 6 of the 32767 characters kept. The line has 40006, so 7239 are dropped; they
  // must not spill into the next entry, which has to be "beep".
  EXPECT_EQ(ProgramTable[1].lines[0], "print " + std::string(32767 - 6, 'x'));
  EXPECT_EQ(ProgramTable[1].lines[1], "beep");
  EXPECT_EQ(ProgramTable[1].lineCount, 2);
}

TEST(LoadProgram, ASixthProgramBeepsOnceAndChangesNothing) {
  BootedMachine m;
  for (int i = 1; i <= 5; ++i) LoadProgram(m.Desk("p" + std::to_string(i) + ".txt", "rem " + std::to_string(i)));
  ASSERT_EQ(ShellState.programCount, 5);
  ASSERT_EQ(ShellState.currentProgram, 5);
  // A value other than zero, so that a refused load that resets a running program's position is
  // noticed.
  ProgramTable[3].pc = 1;
  const ProgramState before = ProgramState::Now();
  // With no slot left, both failure modes must give the same result: one beep and no run-time
  // error.
  for (LoadFailure mode : {LoadFailure::Error, LoadFailure::Beep}) {
    // The count keeps growing over both passes, so only the difference made by this load is
    // checked.
    const int beeps = m.Count("beep");
    LoadProgram(m.Desk("sixth.txt", "beep\n"), mode);
    EXPECT_EQ(m.Count("beep"), beeps + 1);
    before.ExpectUnchanged();
  }
}

// With n programs loaded, at least one of the slots 1 to n + 1 is free, so the search can stop
// there. Slots 1 and 3 taken give n = 2 and slot 2 is claimed; with 1 and 2 taken the first two
// are full and the program goes to slot 3.
TEST(LoadProgram, TakesTheLowestFreeSlotAmongTheFirstProgramCount) {
  struct SlotCase {
    std::vector<int16_t> taken;
    int16_t claimed;
  };
  for (const SlotCase& c : {SlotCase{{1, 3}, 2}, SlotCase{{2, 3}, 1}, SlotCase{{}, 1}, SlotCase{{1, 2}, 3},
                          SlotCase{{3}, 1}, SlotCase{{2, 4}, 1}, SlotCase{{1, 4}, 2}}) {
    BootedMachine m;
    for (int16_t s : c.taken) SetProgram(s, {"rem " + std::to_string(s)});
    // SetProgram fills only the slot, so the count the search depends on has to be set by hand.
    ShellState.programCount = static_cast<int16_t>(c.taken.size());
    LoadProgram(m.Desk("new.txt", "beep\n"));
    EXPECT_EQ(ShellState.currentProgram, c.claimed);
    EXPECT_EQ(ShellState.programCount, c.taken.size() + 1);
    EXPECT_EQ(ProgramTable[c.claimed].lines[0], "beep");
    for (int16_t s : c.taken) EXPECT_EQ(ProgramTable[s].lines[0], "rem " + std::to_string(s));
  }
}

TEST(LoadProgram, AShorterProgramLeavesNothingOfTheOldOneInItsSlot) {
  BootedMachine m;
  LoadProgram(m.Desk("seven.txt", "end\n2\n3\n4\n5\n6\n7\n"));
  ASSERT_EQ(ProgramTable[1].lineCount, 7);
  shell::StepProgram();  // end: no window, the slot is freed
  ASSERT_EQ(ProgramTable[1].lineCount, 0);
  ASSERT_EQ(ShellState.programCount, 0);
  LoadProgram(m.Desk("three.txt", "a\nb\nc\n"));
  EXPECT_EQ(ShellState.currentProgram, 1);
  // Compares all eleven entries: lines "4" to "7" of the old program would be found here even
  // though lineCount is 3.
  EXPECT_EQ(StoredLines(1), Expected({"a", "b", "c"}));
  EXPECT_EQ(ProgramTable[1].lineCount, 3);
}

// A program closed with the right button while it sleeps leaves its slot
// with the sleep's start; the next program there must not inherit it.
TEST(LoadProgram, ANewProgramDoesNotInheritASleep) {
  BootedMachine m;
  LoadProgram(m.Desk("sleeper.txt", "newwin 0 100 80 zz\nsleep 60\n"));
  // The first step opens the window and the second starts the sleep, which sets sleepStart.
  shell::StepProgram();
  shell::StepProgram();
  // If the start were still zero here, the final check would pass without proving anything.
  ASSERT_NE(ProgramTable[1].sleepStart, 0.0f);
  ASSERT_EQ(ShellState.focusedWindow, 1);
  shell::HandleClick(200, 90, 2);  // the right button on the title bar
  ASSERT_EQ(ProgramTable[1].lineCount, 0);
  LoadProgram(m.Desk("next.txt", "sleep 1\n"));
  ASSERT_EQ(ShellState.currentProgram, 1);
  EXPECT_EQ(ProgramTable[1].sleepStart, 0.0f);
  EXPECT_EQ(ProgramTable[1].pc, 0);
}

TEST(LoadProgram, AnUnreadableScriptFromAnIconBeepsOnceAndChangesNothing) {
  struct FailCase {
    const char* why;
    bool create;
    std::string contents;
  };
  for (const FailCase& c : {FailCase{"missing", false, ""}, FailCase{"empty", true, ""}}) {
    for (int loaded : {0, 2}) {
      BootedMachine m;
      for (int i = 1; i <= loaded; ++i) LoadProgram(m.Desk("p" + std::to_string(i) + ".txt", "rem\nbeep\n"));
      // Set even when nothing is loaded: slot 1 is then the one the load would claim, so clearing
      // it before the file proves readable would show up as a change.
      ProgramTable[1].pc = 1;
      const ProgramState before = ProgramState::Now();
      // Desk creates the file and returns its name; for the missing case the same kind of path is
      // built without creating anything.
      const std::string name = c.create ? m.Desk("bad.txt", c.contents) : shell::CurrentPath() + "\\desk\\bad.txt";
      const int beeps = m.Count("beep");
      LoadProgram(name, LoadFailure::Beep);
      EXPECT_EQ(m.Count("beep"), beeps + 1) << c.why << " with " << loaded;
      before.ExpectUnchanged();
      // The shell goes on: the next good script loads on the same stream.
      LoadProgram(m.Desk("good.txt", "beep\n"), LoadFailure::Beep);
      EXPECT_EQ(ShellState.programCount, loaded + 1) << c.why;
      EXPECT_EQ(ProgramTable[ShellState.currentProgram].lines[0], "beep") << c.why;
    }
  }
}

// The script stream is closed and opened anew per load and left open.
TEST(LoadProgram, EachLoadReopensTheScriptStream) {
  BootedMachine m;
  // Occupies the shell's stream with another file, so the first load has to cope with one that is
  // already open.
  pc::OpenFile(m.Desk("other.txt", "x\n"), pc::FileMode::Input, shell::kShellFile);
  LoadProgram(m.Desk("a.txt", "a\n"));
  EXPECT_TRUE(pc::FileIsOpen(shell::kShellFile));
  LoadProgram(m.Desk("b.txt", "b\n"));
  EXPECT_TRUE(pc::FileIsOpen(shell::kShellFile));
  // Reading "b" into the second slot shows that the stream was moved on from a.txt, which the
  // first load had left open.
  EXPECT_EQ(ProgramTable[2].lines[0], "b");
}

TEST(LoadProgram, AMissingOrEmptyBootScriptIsARunTimeErrorNamingIt) {
  struct BootCase {
    const char* why;
    bool present;
    std::string error;
  };
  for (const BootCase& c : {BootCase{"missing", false, "File not found"}, BootCase{"empty", true, "Input past end of file"}}) {
    StartDir start;
    if (c.present) {
      start.Desk("boot.txt", "");
    } else {
      // A start directory comes with a boot script of its own, so leaving it unwritten is not
      // enough to make it missing.
      fs::remove(start / "desk" / "boot.txt");
    }
    // The Escape would end a shell that had started normally with status 0, so status 1 shows that
    // the error stopped the run first.
    RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"), {"--max-time", "60"});
    EXPECT_EQ(r.status, 1) << c.why << "\n" << r.trace << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.why << ": " << r.err;
    EXPECT_NE(r.err.find("\\desk\\boot.txt"), std::string::npos) << c.why << ": " << r.err;
    EXPECT_FALSE(r.Has("exit 0")) << c.why;
  }
}

// Clicking the icon of a file that has no script beeps and the shell runs on.
TEST(LoadProgram, AnIconWithoutAReadableScriptDoesNotEndTheShell) {
  // Both clicks land 15 pixels right of and below the icon's position: (45, 15) for the first and
  // (45, 75) for the second.
  StartDir start;
  start.Desk("a.txt", "");    // empty: icon 1
  start.Desk("b.dat", "beep\n");  // no b.txt behind icon 2
  // Icon 1 at (30, 0), icon 2 at (30, 60); boot is icon 3.
  RunResult r = RunHeadless(start.root(),
                            Move(kDesktopReady + 1, 45, 15) + Press(kDesktopReady + 1) + Release(kDesktopReady + 1.1) +
                                Move(kDesktopReady + 4, 45, 75) + Press(kDesktopReady + 4) +
                                Release(kDesktopReady + 4.1) + Key(kDesktopReady + 7, "esc"),
                            {"--max-time", "60"});
  // Status 0 means that the shell outlived both failed loads and was ended by the Escape, unlike
  // the boot script's failure, which ends the run with 1.
  EXPECT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_TRUE(r.Has("exit 0"));
  // Each click beeps, and each failed load once more.
  EXPECT_EQ(r.TimesOf("beep").size(), 4u) << r.trace;
}

}  // namespace
