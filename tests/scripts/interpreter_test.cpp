/*
 * Checks how the script interpreter runs a program one line per pass, and what each line does to
 * the screen, the trace and the program and window tables. The first half boots the whole shell
 * with a script, plays keys, clicks and screenshots at times counted from kDesktopReady, then
 * reads the pictures and the trace. The second half works on a BootedMachine: a test fills a
 * program slot, makes it current in ShellState, calls StepProgram by hand and looks at
 * ProgramTable and WindowTable after each step. The machine has to exist before the tables are
 * filled, and a slot has to be current before it is stepped.
 */
#include "scripts/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tables.h"
#include "pc/machine/machine.h"
#include "scripts/loader.h"
#include "scripts/scripts_helpers.h"
#include "shell/main_loop.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/pictures.h"

namespace {

using namespace testing_support::scripts;
using shell::ProgramTable;
using shell::ShellState;
using shell::StepProgram;
using shell::WindowTable;

// A window opened by a first newwin at (100, 80) in the 640 x 480 mode: frame
// (100, 80)-(420, 280), text area (104, 104)-(416, 276).
constexpr int kLeft = 100, kTop = 80, kRight = 420, kBottom = 280;

// Letters and digits only, never a separator, in a sequence that makes
// neighbouring rows differ.
std::string Word(int length) {
  // The step of 7 shares no factor with the 62 characters, so all of them come up before the
  // sequence repeats. A row of 39 characters moves the start on by 39 * 7 = 273, which is 25
  // modulo 62, so a row drawn in its neighbour's place is noticed.
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string word;
  for (int i = 0; i < length; ++i) word += alphabet[(i * 7) % alphabet.size()];
  return word;
}

// Runs n passes directly, without the main loop between them, so nothing but the script lines acts
// on the tables.
void Steps(int n) {
  for (int i = 0; i < n; ++i) StepProgram();
}

// ---- Whole runs: what a script shows ----

TEST(StepProgram, TheFiveLineExample) {
  // At 60 passes a second newwin runs at 0, the prints at 1/60 and 2/60, and the sleep starts at
  // 3/60. It ends at about 2.05 seconds, so the shot at 2 still shows the window and the one at
  // 2.5 comes after end has closed it.
  ScriptRun run("newwin 0 100 80 demo\nprint hello\nprint world\nsleep 2\nend\n");
  const RunResult& r = run.Run(run.ShotAt(kDesktopReady + 0.5, "open") + run.ShotAt(kDesktopReady + 2, "still") +
                               run.ShotAt(kDesktopReady + 2.5, "closed") + Key(kDesktopReady + 3, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  for (const char* name : {"open", "still"}) {
    Picture pic = run.Read(name);
    EXPECT_EQ(pic.at(kLeft, kTop), 7) << name;
    EXPECT_EQ(pic.at(kRight, kBottom), 7) << name;
    EXPECT_EQ(pic.at(kLeft + 6, kTop + 6), 14) << name << ": the title bar";
    EXPECT_TRUE(ShowsText(pic, kLeft + 13, kTop + 9, "demo", 0)) << name << ": the title";
    // One row from window column 5, row 25; nothing else in the text area.
    EXPECT_TRUE(ShowsText(pic, kLeft + 5, kTop + 25, "helloworld", 15, 0)) << name;
    // These four areas are the rest of the text area around the string: the row above it, the
    // column left of it, what follows on its row and all below. Ten characters of 8 pixels end at
    // column 184, so the third area starts at 185.
    EXPECT_TRUE(AreaIs(pic, {kLeft + 4, kTop + 24, kRight - 4, kTop + 24}, 0)) << name;
    EXPECT_TRUE(AreaIs(pic, {kLeft + 4, kTop + 25, kLeft + 4, kTop + 32}, 0)) << name;
    EXPECT_TRUE(AreaIs(pic, {kLeft + 5 + 80, kTop + 25, kRight - 4, kTop + 32}, 0)) << name;
    EXPECT_TRUE(AreaIs(pic, {kLeft + 4, kTop + 33, kRight - 4, kBottom - 4}, 0)) << name;
  }
  // Closed after the sleep: the desktop under it is back.
  EXPECT_TRUE(AreaIs(run.Read("closed"), {kLeft, kTop, kRight, kBottom}, 0));
}

TEST(StepProgram, AFullFirstRowWrapsToTheSecond) {
  // 39 cells of 8 pixels take 312 columns, exactly 105 to 416, so the wrap must come after the
  // last character and not before it.
  const std::string word = Word(39);
  ScriptRun run("newwin 0 100 80 t\nprint " + word + "\nprint B\n");
  const RunResult& r = run.Run(run.ShotAt(kDesktopReady + 0.5, "rows") + Key(kDesktopReady + 1, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  Picture pic = run.Read("rows");
  // Cursor x 2 to 306: screen columns 105 to 416, the last one of the text area.
  EXPECT_TRUE(ShowsText(pic, kLeft + 5, kTop + 25, word, 15, 0));
  // The cursor stood at (3, 34).
  EXPECT_TRUE(ShowsText(pic, kLeft + 6, kTop + 34, "B", 15, 0));
  // B covers columns 106 to 113 of the second row. The two areas on either side of it must be
  // empty, which also shows that no part of the word ran over into this row.
  EXPECT_TRUE(AreaIs(pic, {kLeft + 4, kTop + 34, kLeft + 5, kTop + 41}, 0));
  EXPECT_TRUE(AreaIs(pic, {kLeft + 14, kTop + 34, kRight - 4, kTop + 41}, 0));
}

// 741 characters fill the 19 rows; the wrap after the last one scrolls the
// text area up by 9 pixels and leaves the cursor at (6, 187).
TEST(StepProgram, TheWrapAfterTheNineteenthRowScrollsOnce) {
  // 741 is 19 * 39. The word is printed as 740 characters and then the last one, with a sleep
  // between, so that one shot shows the full area just before the wrap and the next one just after
  // the scroll.
  const std::string word = Word(741);
  ScriptRun run("newwin 0 100 80 t\nprint " + word.substr(0, 740) + "\nsleep 1\nprint " + word.substr(740) +
                "\nsleep 1\nprint Z\n");
  const RunResult& r = run.Run(run.ShotAt(kDesktopReady + 0.5, "full") + run.ShotAt(kDesktopReady + 1.5, "scrolled") +
                               run.ShotAt(kDesktopReady + 2.5, "next") + Key(kDesktopReady + 3, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  Picture full = run.Read("full"), scrolled = run.Read("scrolled"), next = run.Read("next");

  // Before: row k (from 0) at y 105 + 9k, the first from column 105, the others from 106.
  // A full later row's last cell reaches the frame's column 417.
  for (int row = 0; row < 19; ++row) {
    // The last row holds only 38 characters at this point, because 740 = 18 * 39 + 38.
    const std::string text = word.substr(row * 39, row == 18 ? 38 : 39);
    const int left = kLeft + (row == 0 ? 5 : 6), top = kTop + 25 + 9 * row;
    // The first 38 cells lie inside the text area and are compared with their background. The 39th
    // of a later row starts at 106 + 304 = 410 and ends at 417, on the frame, so the check below
    // looks at its pixels without a background colour.
    EXPECT_TRUE(ShowsText(full, left, top, text.substr(0, 38), 15, 0)) << "row " << row;
    if (text.size() == 39) {
      EXPECT_TRUE(ShowsText(full, left + 8 * 38, top, text.substr(38), 15)) << "row " << row;
    }
  }
  // The 741st character goes to the end of row 19 before the scroll moves it.
  Picture expected = full;
  // A glyph is 8 bytes, one for each pixel row from the top, with the leftmost pixel in the high
  // bit. The character is drawn by hand at column 106 + 38 * 8 = 410 and row 105 + 18 * 9 = 267,
  // where the interpreter must have put it before scrolling.
  const uint8_t* glyph = &pc::GlyphTable[static_cast<unsigned char>(word[740]) * 8];
  for (int rr = 0; rr < 8; ++rr) {
    for (int c = 0; c < 8; ++c) {
      if (glyph[rr] & (0x80 >> c)) expected.pixels[(kTop + 187 + rr) * expected.width + kLeft + 310 + c] = 15;
    }
  }
  // (103, 114)-(416, 276) moved to (103, 105); (103, 267)-(416, 276) cleared.
  EXPECT_TRUE(SamePicture(expected, scrolled, Within({kLeft + 3, kTop + 25, kRight - 4, kBottom - 14}, 0, 9)));
  // Ten rows are cleared although the text moves by nine: the moved block ends at row 267, and
  // rows 267 to 276 are blanked after the move.
  EXPECT_TRUE(AreaIs(scrolled, {kLeft + 3, kBottom - 13, kRight - 4, kBottom - 4}, 0));
  // Around the text area nothing changed.
  EXPECT_TRUE(SamePicture(full, scrolled, Within({kLeft, kTop, kRight, kTop + 24})));
  EXPECT_TRUE(SamePicture(full, scrolled, Within({kLeft, kBottom - 3, kRight, kBottom})));
  EXPECT_TRUE(SamePicture(full, scrolled, Within({kLeft, kTop, kLeft + 2, kBottom})));
  // Column 417 lies outside the scrolled area, so pixels that the last cells of the later rows
  // left there must stay where they are.
  EXPECT_TRUE(SamePicture(full, scrolled, Within({kRight - 3, kTop, kRight, kBottom})));

  // The cursor stood at (6, 187): Z at column 109, row 267.
  EXPECT_TRUE(ShowsText(next, kLeft + 9, kTop + 187, "Z", 15, 0));
  // Z takes columns 109 to 116. These three areas cover the window except that cell and what lies
  // under it, so printing Z must change nothing else and must not scroll again.
  EXPECT_TRUE(SamePicture(scrolled, next, Within({kLeft, kTop, kRight, kTop + 186})));
  EXPECT_TRUE(SamePicture(scrolled, next, Within({kLeft, kTop + 187, kLeft + 8, kBottom})));
  EXPECT_TRUE(SamePicture(scrolled, next, Within({kLeft + 17, kTop + 187, kRight, kBottom})));
}

TEST(StepProgram, PositionedTextInAWindowOfAnotherKind) {
  // The sleep leaves time for a picture of the window before the text, which serves as the base
  // for the expected one.
  ScriptRun run("newwin 1 100 80 k\nsleep 1\nprint 10 20 hi 14\n");
  const RunResult& r = run.Run(run.ShotAt(kDesktopReady + 0.5, "before") + run.ShotAt(kDesktopReady + 1.5, "after") +
                               Key(kDesktopReady + 2, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  Picture before = run.Read("before"), after = run.Read("after");
  // The frame of the kind-1 window stands where newwin put it, without cascade.
  EXPECT_EQ(before.at(kLeft, kTop), 7);
  // "hi" at x + 17, y + 20 in colour 14 over the frame; nothing else changed.
  Picture expected = before;
  // The script's x of 10 lands at window column 17, so 7 is added to it, while y is used as it
  // stands. Only the set bits of each glyph are painted into the expected picture: a print that
  // also filled the cell's background would fail the comparison.
  const std::string text = "hi";
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = &pc::GlyphTable[static_cast<unsigned char>(text[i]) * 8];
    for (int rr = 0; rr < 8; ++rr) {
      for (int c = 0; c < 8; ++c) {
        if (glyph[rr] & (0x80 >> c)) {
          expected.pixels[(kTop + 20 + rr) * expected.width + kLeft + 17 + 8 * static_cast<int>(i) + c] = 14;
        }
      }
    }
  }
  EXPECT_TRUE(SamePicture(expected, after, Within({kLeft, kTop, kRight, kBottom})));
  // If the glyphs had no set bits, the expected picture would equal the first one and the check
  // above would pass without any text.
  EXPECT_NE(DifferentPixels(before, after, Within({kLeft, kTop, kRight, kBottom})), 0) << "nothing was drawn";
}

TEST(StepProgram, PrintWithoutAnArgumentWritesTheKeyword) {
  ScriptRun run("newwin 0 100 80 t\nprint\n");
  const RunResult& r = run.Run(run.ShotAt(kDesktopReady + 0.5, "shot") + Key(kDesktopReady + 1, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_TRUE(ShowsText(run.Read("shot"), kLeft + 5, kTop + 25, "print", 15, 0));
}

// Three passes a cycle: the goto, the label line, the beep.
TEST(StepProgram, ALabelLoopTakesThreePassesACycle) {
  // newwin runs on pass 0, the label on 1, the first beep on 2, the goto on 3, the label again on
  // 4 and the next beep on 5.
  ScriptRun run("newwin 0 10 10 t\ntop\nbeep\ngoto top\n");
  const RunResult& r = run.Run(Key(kDesktopReady + 1, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  const std::vector<double> beeps = r.TimesOf("beep");
  // One second has 60 passes, and beeps on passes 2, 5, 8 and so on up to 59 make 20. One is given
  // away for the moment at which Escape arrives.
  ASSERT_GE(beeps.size(), 19u) << r.trace;
  EXPECT_NEAR(beeps[0], kDesktopReady + 2.0 / 60, 0.002);
  for (size_t i = 1; i < beeps.size(); ++i) EXPECT_NEAR(beeps[i] - beeps[i - 1], 3.0 / 60, 0.0015) << i;
}

TEST(StepProgram, SleepWaitsOnTheTimeOfDay) {
  // Between two beeps: the sleep's passes, then one for the next beep.
  ScriptRun run("beep\nsleep 2\nbeep\nsleep 0.5\nbeep\nsleep 0\nbeep\nsleep abc\nbeep\nsleep\nbeep\n");
  const RunResult& r = run.Run(Key(kDesktopReady + 4, "esc"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  const std::vector<double> beeps = r.TimesOf("beep");
  ASSERT_EQ(beeps.size(), 6u) << r.trace;
  const double pass = 1.0 / 60;
  // The sleep line first runs one pass after the beep, so its time counts from there and the gap
  // exceeds the sleep by at least that pass. The upper limit leaves room for the pass that ends
  // the sleep and the one that beeps.
  EXPECT_GE(beeps[1] - beeps[0], 2 + pass - 0.001);
  EXPECT_LE(beeps[1] - beeps[0], 2 + 3 * pass);
  EXPECT_GE(beeps[2] - beeps[1], 0.5 + pass - 0.001);
  EXPECT_LE(beeps[2] - beeps[1], 0.5 + 3 * pass);
  // sleep 0, a non-number and no argument: on with the next line at the next pass.
  for (size_t i = 3; i < 6; ++i) EXPECT_NEAR(beeps[i] - beeps[i - 1], 2 * pass, 0.0015) << i;
}

TEST(StepProgram, ASleepAcrossMidnightEnds) {
  // The first pass comes 9 seconds after the start: the sleep begins at 23:59:59.
  ScriptRun run("beep\nsleep 2\nbeep\n");
  // The time of day falls back to 0 at midnight. A plain difference would be about 1 - 86399 =
  // -86398 seconds one second later, and the second beep would not come before Escape.
  const RunResult& r = run.Run(Key(kDesktopReady + 5, "esc"), {"--max-time", "60", "--start-time", "23:59:50"});
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  const std::vector<double> beeps = r.TimesOf("beep");
  ASSERT_EQ(beeps.size(), 2u) << r.trace;
  EXPECT_GE(beeps[1] - beeps[0], 2.0);
  EXPECT_LE(beeps[1] - beeps[0], 2.1);
}

TEST(StepProgram, SystemEndsTheShellAndNoLaterLineRuns) {
  ScriptRun run("newwin 0 100 80 t\nprint hi\nsleep 1\nsystem\nbeep\nprint more\n");
  // No Escape is sent here: the run has to end through the system line alone.
  const RunResult& r = run.Run(run.ShotAt(kDesktopReady + 0.5, "before") + run.ShotAt(kDesktopReady + 2, "pause"));
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  // Black stripes on the even rows; the odd rows keep the picture.
  Picture before = run.Read("before"), pause = run.Read("pause");
  for (int y = 0; y < 480; ++y) {
    if (y >= 390 && y <= 397) continue;  // the status line changes between the two
    if (y % 2 == 0) {
      // ASSERT stops at the first bad row, where EXPECT could report hundreds of them.
      ASSERT_TRUE(AreaIs(pause, {0, y, 639, y}, 0));
    } else {
      ASSERT_TRUE(SamePicture(before, pause, Within({0, y, 639, y})));
    }
  }
  const std::vector<std::string> whats = r.Whats();
  // Gives the position of the first trace entry equal to the text, or -1. Positions follow the
  // order of events, so comparing two of them compares their times.
  auto at = [&](const std::string& what) {
    for (size_t i = 0; i < whats.size(); ++i) {
      if (whats[i] == what) return static_cast<int>(i);
    }
    return -1;
  };
  const int message = at("print p l e a s e    w a i t . . .");
  ASSERT_GE(message, 0) << r.trace;
  // The sleep starts on pass 2 and ends a second later, at about 1.033, so system runs on the next
  // pass, at about 1.05. The message follows after the shutdown pause.
  EXPECT_NEAR(r.TimeOf("print p l e a s e    w a i t . . ."), kDesktopReady + 1.05 + kShutdownPause, 0.02) << r.trace;
  // tmp emptied after the message, then the text screen, then the end.
  int deletes = 0;
  // Only deletes after the message are counted, so files removed too early would leave the count
  // short.
  for (size_t i = message + 1; i < whats.size(); ++i) {
    if (whats[i].rfind("delete ", 0) == 0) {
      EXPECT_NE(whats[i].find("\\tmp\\"), std::string::npos) << whats[i];
      ++deletes;
    }
  }
  EXPECT_EQ(deletes, 2) << r.trace;  // back 1 and front 1
  // A missing entry gives -1 and fails here as well, since message is known to be 0 or more.
  EXPECT_GT(at("mode 0"), message);
  EXPECT_GT(at("exit 0"), at("mode 0"));
  EXPECT_EQ(at("mode 7"), -1) << "the Escape variant's mode";
  EXPECT_FALSE(r.Has("beep")) << r.trace;
  EXPECT_TRUE(fs::is_empty(run.start / "tmp"));
}

// Scripts the shell must survive: it runs on until Escape.
TEST(StepProgram, BadScriptsNeverEndTheShell) {
  std::string junk;
  // The fixed seed makes the same bytes on each run, so a failure can be repeated. The shift by 23
  // takes bits 23 to 30 for the byte, and line breaks and zero bytes may be among them.
  uint32_t seed = 12345;
  for (int i = 0; i < 4096; ++i) {
    seed = seed * 1103515245u + 12345u;
    junk += static_cast<char>(seed >> 23);
  }
  std::string thousand, manyLines;
  for (int i = 0; i < 1000; ++i) {
    thousand += "word" + std::to_string(i) + " ";
    manyLines += "unknown" + std::to_string(i) + "\n";
  }
  struct BadCase {
    const char* why;
    std::string script;
    // The number of beeps the trace must show; the largest size_t value means that the count is
    // not checked. A beep placed after the bad lines proves that the interpreter got past them, as
    // long as it is among the first eleven lines of the script. With "end" twice the count is 0,
    // because the first one already removes the program.
    size_t beeps;
  };
  const BadCase cases[] = {
      {"binary junk", junk, static_cast<size_t>(-1)},
      {"binary junk in a window", "newwin 0 100 80 t\nprint " + junk.substr(0, 2000) + "\n" + junk, static_cast<size_t>(-1)},
      {"a 100,000-byte word", "newwin 0 100 80 t\nprint " + std::string(100000, 'x') + "\nbeep\n", 1},
      {"a 100,000-byte line", std::string(100000, 'q') + "\nbeep\n", 1},
      {"numbers that do not fit", "newwin 0 1e9 -99999 a\nnewwin 1 -99999 1e9 b\nprint 1e9 -99999 big 1e9\n"
       "print -99999 1e9 x -99999\nnewwin 2 99999 99999 c\nprint 99999 99999 y 99999\nsleep -99999\n"
       "goto 1e9\nbeep\nend\n", 1},
      {"a text window at the far end", "newwin 0 1e9 1e9 t\nprint " + Word(2000) + "\nbeep\nend\n", 1},
      {"a thousand unknown words", thousand + "\n" + thousand + "\nbeep\n", 1},
      {"a thousand lines of unknown words", manyLines, 0},
      {"labels that do not exist", "goto nowhere\ngoto ,,x\ngoto 0\ngoto   \ngoto\nbeep\n", 1},
      {"running past the eleventh line", "beep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\n", 11},
      {"end without a window, twice", "end\nend\nbeep\n", 0},
      {"print without a window", "print hello\nprint 1 2 x 3\nbeep\n", 1},
  };
  for (const BadCase& c : cases) {
    ScriptRun run(c.script);
    // Escape comes three seconds in and can only end the run with status 0 if the shell is still
    // handling its input by then.
    const RunResult& r = run.Run(Key(kDesktopReady + 3, "esc"));
    EXPECT_EQ(r.status, 0) << c.why << "\n" << r.trace << r.err;
    EXPECT_TRUE(r.Has("exit 0")) << c.why;
    if (c.beeps != static_cast<size_t>(-1)) {
      EXPECT_EQ(r.TimesOf("beep").size(), c.beeps) << c.why << "\n" << r.trace;
    }
  }
}

// ---- Direct steps: the line index and the tables ----

TEST(StepProgram, GotoSearchesAfterItselfThenFromLineOne) {
  struct GotoCase {
    const char* why;
    std::vector<std::string> lines;
    // Both are line indexes from 0: where the goto stands, and where pc must be after one step. A
    // target that is not found gives from + 1, so the script simply goes on.
    int16_t from, to;
  };
  const std::vector<std::string> twoLabels = {"rem", "rem", "L", "rem", "goto L", "rem", "L", "goto L", "rem"};
  std::vector<std::string> eleven(11, "rem");
  eleven[3] = "goto last";
  // Index 10 is the last of the eleven stored lines, so a search that stopped one short would miss
  // this label and leave pc at 4.
  eleven[10] = "last";
  const GotoCase cases[] = {
      {"the label after the goto first", twoLabels, 4, 6},
      {"then from line 1", twoLabels, 7, 2},
      {"line 0 is never searched", {"start", "rem", "goto start"}, 2, 3},
      {"line 0 is never searched, from below either", {"start", "goto start", "rem"}, 1, 2},
      {"a trailing blank is part of the line", {"rem", "top ", "goto top"}, 2, 3},
      {"a leading blank too", {"rem", " top", "goto top"}, 2, 3},
      {"compared byte for byte", {"rem", "Top", "goto top"}, 2, 3},
      {"the goto line itself is never found", {"rem", "goto", "rem"}, 1, 2},
      {"a label that does not exist", {"rem", "goto nowhere", "rem"}, 1, 2},
      {"commas separate the target", {"rem", "top", "goto,top"}, 2, 1},
      {"the eleventh stored line is searched", eleven, 3, 10},
      {"a label line may be any line", {"rem", "print x", "goto print"}, 2, 3},
  };
  for (const GotoCase& c : cases) {
    BootedMachine m;
    SetProgram(1, c.lines);
    ShellState.currentProgram = 1;
    ShellState.programCount = 1;
    ProgramTable[1].pc = c.from;
    StepProgram();
    EXPECT_EQ(ProgramTable[1].pc, c.to) << c.why;
  }
}

TEST(StepProgram, TheLabelLoopRunsPrintEveryThirdPass) {
  BootedMachine m;
  SetProgram(1, {"newwin 0 10 10 t", "top", "print x", "goto top"});
  ShellState.currentProgram = 1;
  ShellState.programCount = 1;
  StepProgram();
  // The first step ran newwin and left pc at 1. From there the label gives 2, print gives 3 and
  // goto returns to 1. Each round prints one character of 8 pixels, so cursorX reads 10, 18 and
  // 26.
  const std::vector<int16_t> cycle = {2, 3, 1};
  for (int round = 0; round < 3; ++round) {
    for (int16_t want : cycle) {
      StepProgram();
      EXPECT_EQ(ProgramTable[1].pc, want);
    }
    EXPECT_EQ(WindowTable[1].cursorX, 2 + 8 * (round + 1));
  }
}

TEST(StepProgram, ALabelLineIsExecutedWhenJumpedTo) {
  BootedMachine m;
  SetProgram(1, {"rem", "goto beep", "rem", "beep"});
  ShellState.currentProgram = 1;
  ShellState.programCount = 1;
  // The second step only moves pc to the label line. That line runs on the step after it, and as
  // it is also a command, it beeps.
  Steps(2);
  EXPECT_EQ(ProgramTable[1].pc, 3);
  StepProgram();
  EXPECT_EQ(ProgramTable[1].pc, 4);
  EXPECT_EQ(m.Count("beep"), 1);
}

TEST(StepProgram, SleepKeepsItsLineAndClearsItsStart) {
  BootedMachine m;
  SetProgram(1, {"sleep 2", "rem"});
  ShellState.currentProgram = 1;
  StepProgram();
  EXPECT_EQ(ProgramTable[1].pc, 0);
  // The start is kept in seconds since midnight, and 43200 is noon, the time at which this machine
  // begins. After one pause 1 second has passed and the line stays; after the second 2 have
  // passed, pc moves on and the start goes back to 0.
  EXPECT_EQ(ProgramTable[1].sleepStart, 43200.0f);
  pc::Pause(1);
  StepProgram();
  EXPECT_EQ(ProgramTable[1].pc, 0);
  EXPECT_EQ(ProgramTable[1].sleepStart, 43200.0f);
  pc::Pause(1);
  StepProgram();
  EXPECT_EQ(ProgramTable[1].pc, 1);
  EXPECT_EQ(ProgramTable[1].sleepStart, 0.0f);
}

TEST(StepProgram, ASleepFromJustBeforeMidnight) {
  // 86399 is 23:59:59, one second before the clock wraps.
  BootedMachine m(12, "", 86399);
  SetProgram(1, {"sleep 2", "rem"});
  ShellState.currentProgram = 1;
  StepProgram();
  EXPECT_EQ(ProgramTable[1].sleepStart, 86399.0f);
  pc::Pause(1);
  // Makes sure that the clock has really wrapped, as otherwise the rest would test an ordinary
  // sleep. One second has passed here; at time 1 it is 1 - 86399 + 86400 = 2, and the sleep ends.
  ASSERT_EQ(pc::TimeOfDay(), 0.0f);
  StepProgram();
  EXPECT_EQ(ProgramTable[1].pc, 0);
  pc::Pause(1);
  StepProgram();
  EXPECT_EQ(ProgramTable[1].pc, 1);
  EXPECT_EQ(ProgramTable[1].sleepStart, 0.0f);
}

TEST(StepProgram, ASleepOverWhileAnotherProgramRanGoesOnAtOnce) {
  BootedMachine m;
  SetProgram(1, {"sleep 1", "beep"});
  SetProgram(2, {"rem", "rem", "rem"});
  ShellState.programCount = 2;
  ShellState.currentProgram = 1;
  StepProgram();
  ASSERT_EQ(ProgramTable[1].pc, 0);
  ShellState.currentProgram = 2;
  StepProgram();
  // Program 1's second runs out while program 2 is current. The start is kept in program 1's own
  // table entry, so its next step ends the sleep without waiting again.
  pc::Pause(2);
  StepProgram();
  EXPECT_EQ(ProgramTable[2].pc, 2);
  EXPECT_EQ(ProgramTable[1].pc, 0) << "a program that is not current does not move";
  ShellState.currentProgram = 1;
  StepProgram();
  EXPECT_EQ(ProgramTable[1].pc, 1);
  StepProgram();
  EXPECT_EQ(m.Count("beep"), 1);
}

TEST(StepProgram, EndHandsOverToTheSlotBelow) {
  BootedMachine m;
  // The pattern makes the background visible: on a plain black screen a window that was closed
  // without restoring what lay under it could go unnoticed.
  testing_support::PaintPattern();
  shell::LoadProgram(m.Desk("one.txt", "newwin 0 100 80 one\nprint a\nprint b\n"));
  StepProgram();
  // The screen with only window 1 open, which the end of program 2 must bring back exactly.
  const std::vector<uint8_t> withOne = testing_support::Screen();
  shell::LoadProgram(m.Desk("two.txt", "newwin 0 100 80 two\nend\n"));
  ASSERT_EQ(ShellState.currentProgram, 2);
  StepProgram();
  ASSERT_EQ(ShellState.focusedWindow, 2);
  ASSERT_EQ(WindowTable[2].owner, 2);
  StepProgram();
  EXPECT_EQ(ShellState.currentProgram, 1);
  EXPECT_EQ(ShellState.programCount, 1);
  EXPECT_EQ(ShellState.windowCount, 1);
  EXPECT_EQ(ShellState.focusedWindow, 1);
  EXPECT_EQ(WindowTable[2].owner, 0);
  // The slot is emptied, lines included, so nothing of program 2 stays in its table entry.
  EXPECT_EQ(ProgramTable[2].lineCount, 0);
  EXPECT_EQ(ProgramTable[2].pc, 0);
  for (const std::string& line : ProgramTable[2].lines) EXPECT_EQ(line, "");
  EXPECT_TRUE(ScreenIs(withOne)) << "window 2's background is back";
  // Program 1 goes on where it stood, into window 1.
  StepProgram();
  EXPECT_EQ(ProgramTable[1].pc, 2);
  EXPECT_EQ(WindowTable[1].cursorX, 10);
}

TEST(StepProgram, EndInTheFirstSlotLeavesNoProgramCurrent) {
  BootedMachine m;
  shell::LoadProgram(m.Desk("one.txt", "newwin 0 100 80 one\nend\nbeep\n"));
  Steps(2);
  EXPECT_EQ(ShellState.currentProgram, 0);
  EXPECT_EQ(ShellState.programCount, 0);
  EXPECT_EQ(ShellState.windowCount, 0);
  EXPECT_EQ(ShellState.focusedWindow, 0);
  // With no program current, passes of the main loop must not go on to the beep that follows end.
  for (int i = 0; i < 5; ++i) shell::MainLoopPass();
  EXPECT_EQ(m.Count("beep"), 0);
}

// The focused window closes whoever owns it; without one nothing closes.
TEST(StepProgram, EndClosesTheFocusedWindowOrNone) {
  BootedMachine m;
  shell::LoadProgram(m.Desk("one.txt", "newwin 0 100 80 one\n"));
  StepProgram();
  // This program opens no window, so the focused one still belongs to program 1. Its end closes
  // that window but removes only program 2: program 1 becomes current again with its line still
  // loaded.
  shell::LoadProgram(m.Desk("two.txt", "end\n"));
  StepProgram();
  EXPECT_EQ(ShellState.windowCount, 0) << "program 2's end closed program 1's window";
  EXPECT_EQ(ShellState.currentProgram, 1);
  EXPECT_EQ(ProgramTable[1].lineCount, 1);

  // The other half, with no window opened: end closes nothing but still removes its own program.
  BootedMachine m2;
  SetProgram(1, {"end", "beep"});
  ShellState.programCount = 1;
  ShellState.currentProgram = 1;
  StepProgram();
  EXPECT_EQ(ShellState.currentProgram, 0);
  EXPECT_EQ(ShellState.programCount, 0);
  EXPECT_EQ(ProgramTable[1].lineCount, 0);
}

TEST(StepProgram, AnEmptyLineHaltsForGood) {
  BootedMachine m;
  // An empty line stops the script, whereas a line of blanks is passed over. The 48 steps after
  // the halt must neither move pc nor reach the goto behind it.
  SetProgram(1, {"beep", "", "goto x", "x", "beep"});
  ShellState.currentProgram = 1;
  ShellState.programCount = 1;
  Steps(50);
  EXPECT_EQ(ProgramTable[1].pc, 1);
  EXPECT_EQ(m.Count("beep"), 1);
}

TEST(StepProgram, RunningPastTheEleventhLineHalts) {
  BootedMachine m;
  SetProgram(1, std::vector<std::string>(11, "beep"));
  ShellState.currentProgram = 1;
  ShellState.programCount = 1;
  Steps(11);
  EXPECT_EQ(ProgramTable[1].pc, 11);
  // pc stays one past the last index, 10, and does not go on counting with each pass.
  Steps(20);
  EXPECT_EQ(ProgramTable[1].pc, 11);
  EXPECT_EQ(m.Count("beep"), 11);
}

TEST(StepProgram, SkippedLinesMoveOnAndDrawNothing) {
  BootedMachine m;
  // The window is opened first so that a line wrongly taken for a print would change the screen or
  // move the cursor. It stays open while the lines below replace the program.
  SetProgram(1, {"newwin 0 100 80 t"});
  ShellState.currentProgram = 1;
  StepProgram();
  const std::vector<uint8_t> screen = testing_support::Screen();
  // Keywords count in lower case only, and a tab in front of print keeps it from being recognised,
  // while blanks and commas alone make a line with no words.
  const std::vector<std::string> skipped = {
      "PRINT hello", "Print hello", "'", "' a comment", "rem x", "let", "if", "pset 1 2", "line 1 2 3 4", "do", "loop",
      "cls", "inkey", "gosub x", "return", "circle", "paint", "endif", "for", "next", "playwav a", "locate 1 1",
      "currdrive", "currpath", "copyfile a b", "driveready", "numdrives", "dir", "SYSTEM", "End", "   ", ",,",
      "\tprint x"};
  for (const std::string& line : skipped) {
    SetProgram(1, {line, "rem"});
    StepProgram();
    EXPECT_EQ(ProgramTable[1].pc, 1) << line;
  }
  EXPECT_TRUE(ScreenIs(screen));
  EXPECT_EQ(WindowTable[1].cursorX, 2);
  EXPECT_EQ(ShellState.windowCount, 1);
  EXPECT_EQ(m.Count("beep"), 0);
}

// The trace names each line that did nothing, once a load, by its script
// and its line in the file; comments, labels and lines of blanks mean
// nothing and are left out.
TEST(StepProgram, ThePassedOverLinesAreTracedOnceEach) {
  std::string boot =
      "print early\nnewwin 0 10 10 t\n' a comment\ntop\nPRINT hello\ngoto nowhere\n   \nsleep 0.2\ngoto top\n";
  ScriptRun run(boot);
  run.start.Desk("late.txt", "beep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\nbeep\nlost\nprin last\n");
  const RunResult& r =
      run.Run(Click(kDesktopReady + 2, 600, 470) + Click(kDesktopReady + 4, 45, 75) + Key(kDesktopReady + 10, "esc"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> skips;
  for (const std::string& what : r.Whats()) {
    if (what.rfind("skip ", 0) == 0) skips.push_back(what);
  }
  EXPECT_EQ(skips, (std::vector<std::string>{"skip desk\\boot.txt:1 print early", "skip desk\\boot.txt:5 PRINT hello",
                                             "skip desk\\boot.txt:6 goto nowhere", "skip desk\\LATE.txt:12 prin last"}))
      << r.trace;
}

TEST(StepProgram, PositionedTextLeavesTheCursor) {
  BootedMachine m;
  // The second print tells the kinds of rounding apart: rounding halves up would turn 2.5 into 3
  // and 0.5 into 1, moving the text down a row and changing its colour.
  SetProgram(1, {"newwin 1 100 80 k", "print 10 20 hi 14", "print 1.5 2.5 x 0.5"});
  ShellState.currentProgram = 1;
  StepProgram();
  // Both values are set by hand to something a fresh window does not have, so a print that reset
  // or advanced the cursor would show.
  WindowTable[1].cursorX = 40;
  WindowTable[1].cursorY = 50;
  Steps(2);
  EXPECT_EQ(WindowTable[1].cursorX, 40);
  EXPECT_EQ(WindowTable[1].cursorY, 50);
  // Halves round to even: x 2, y 2 and colour 0, so the x's pixels start at (109, 82).
  const uint8_t* glyph = &pc::GlyphTable['x' * 8];
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      if (glyph[r] & (0x80 >> c)) {
        EXPECT_EQ(pc::ReadPixel(109 + c, 82 + r), 0) << c << ", " << r;
      }
    }
  }
}

TEST(StepProgram, PrintWithoutAFocusedWindowDrawsNothing) {
  BootedMachine m;
  testing_support::PaintPattern();
  const std::vector<uint8_t> screen = testing_support::Screen();
  SetProgram(1, {"print hello", "print 1 1 x 15", "beep"});
  ShellState.currentProgram = 1;
  Steps(3);
  EXPECT_EQ(ProgramTable[1].pc, 3);
  EXPECT_TRUE(ScreenIs(screen));
  // Windows are numbered from 1, and a focusedWindow of 0 means none. A print that used this index
  // all the same would move the cursor of entry 0.
  EXPECT_EQ(WindowTable[0].cursorX, 0);
  EXPECT_EQ(WindowTable[0].cursorY, 0);
}

// Numbers outside the 16-bit range are clamped to it.
TEST(StepProgram, NumbersThatDoNotFitAreClamped) {
  BootedMachine m;
  // The range is -32768 to 32767, so 1e9 becomes 32767 and -32769, one below it, becomes -32768.
  // The cascade is added after clamping: the second window's x is -32768 + 50 = -32718.
  SetProgram(1, {"newwin 0 1e9 -99999 a", "newwin 0 -1e9 99999 b", "newwin 1 40000 -32769 c"});
  ShellState.currentProgram = 1;
  Steps(3);
  EXPECT_EQ(WindowTable[1].x, 32767);
  EXPECT_EQ(WindowTable[1].y, -32768);
  EXPECT_EQ(WindowTable[2].x, -32768 + 50);  // the second window's cascade
  EXPECT_EQ(WindowTable[2].y, 32767);
  EXPECT_EQ(WindowTable[3].x, 32767);
  EXPECT_EQ(WindowTable[3].y, -32768);
  EXPECT_EQ(ShellState.windowCount, 3);
  EXPECT_EQ(ProgramTable[1].pc, 3);
}

}  // namespace
