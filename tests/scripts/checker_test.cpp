// The script checker on small scripts: each finding, the lines it is
// found on, and the scripts it must leave alone.
#include "scripts/checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using shell::CheckScript;
using shell::Finding;
using shell::ScriptSetting;

struct Expected {
  int64_t line;
  std::string says;  // parts of the message, separated by "|"
};

// Filled in by position, so the order of the members matters. mode and boot stand last with
// defaults, and a case names them only when it differs from a script started by its icon on the
// 640 x 480 screen. An empty list of findings demands that the checker stays silent.
struct Case {
  const char* why;
  std::string script;
  std::vector<Expected> findings;
  int16_t mode = 12;
  bool boot = false;
};

// Shown when an expectation fails, so that a wrong count or line can be judged from all the
// findings together.
std::string Listing(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings) out += std::to_string(f.line) + ": " + f.message + "\n";
  return out;
}

// Findings are paired by index, so their order is tested too. The count must match exactly: an
// extra finding fails a case as surely as a missing one.
void ExpectFindings(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptSetting setting;
    setting.mode = c.mode;
    setting.boot = c.boot;
    const std::vector<Finding> found = CheckScript(c.script, setting);
    // ASSERT because the loop below indexes both lists. It leaves the function, so the cases after
    // a wrong count in the same table are not run.
    ASSERT_EQ(found.size(), c.findings.size()) << Listing(found);
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].line, c.findings[i].line) << Listing(found);
      const std::string& says = c.findings[i].says;
      // Cuts `says` at the bars: `ab|c` gives `ab` with bar 2, then `c` with bar 4, the size
      // standing in for npos, and at 5 the loop ends. Each part is looked for from the start of
      // the message, so the order of the parts is not tested.
      for (size_t at = 0; at <= says.size();) {
        const size_t bar = std::min(says.find('|', at), says.size());
        const std::string part = says.substr(at, bar - at);
        EXPECT_NE(found[i].message.find(part), std::string::npos) << "wanted \"" << part << "\" in\n" << Listing(found);
        at = bar + 1;
      }
    }
  }
}

// A text window at the top left: every later print is the flowing kind.
const std::string kText = "newwin 0 10 10 t\n";
// A grey window at the top left.
const std::string kGrey = "newwin 1 10 10 t\n";

// Guards against false alarms, with scripts close to a limit. The eleven lines are just what a
// script can keep, its first ten and its last. The boot window at (300, 270) ends at column 620
// and row 470 and fits only because it does not cascade: 50 more rows would take it to 520.
TEST(CheckScript, ScriptsThatDoWhatTheySayFindNothing) {
  ExpectFindings({
      {"the five-line example", "newwin 0 100 80 demo\nprint hello\nprint world\nsleep 2\nend\n", {}, 12, true},
      {"a label loop", kText + "top\nprint x\ngoto top\n", {}},
      {"comments", kText + "' a comment\n'glued\nrem a remark\nprint x\n", {}},
      {"a reserved word as a label", kText + "loop\nprint x\nsleep 0.5\ngoto loop\n", {}},
      {"placed text with the stand-in byte", kGrey + "print 10 40 two\xffwords 4\n", {}},
      {"commas between fields", "newwin 1,10,10,t\nprint 10,40,hi,4\n", {}},
      {"CR LF line ends", "newwin 0 10 10 t\r\nprint x\r\n", {}},
      {"a number in hex", kGrey + "print &H10 40 hi 4\n", {}},
      {"eleven lines",
       kText + "print 1\nprint 2\nprint 3\nprint 4\nprint 5\nprint 6\nprint 7\nprint 8\nprint 9\nend\n",
       {}},
      {"a boot script's first window does not cascade", "newwin 0 300 270 welcome\n", {}, 12, true},
      {"a window at 0 0 on the 320 x 200 screen", "newwin 0 0 0 small\nprint x\n", {}, 7},
      {"lines of blanks", kText + "   \nprint x\n", {}},
      {"trailing empty lines", kText + "print x\n\n\n", {}},
  });
}

// A line that is no command may be a label, so an unknown word is a finding only when no goto
// names it. `Goto top` yields the finding about its capital alone and none about a missing label,
// since it is not taken as a goto.
TEST(CheckScript, WordsTheInterpreterPassesOver) {
  ExpectFindings({
      {"a keyword in capitals", kText + "PRINT hello\n", {{2, "keywords are lower case: `print`"}}},
      {"a keyword's first capital", kText + "Goto top\n", {{2, "keywords are lower case: `goto`"}}},
      {"a misspelt keyword", kText + "prin x\n", {{2, "`prin` is no keyword"}}},
      {"a misspelling guessed", kText + "pirnt x\n", {{2, "(`print`?)"}}},
      {"a keyword without its blank", kText + "sleep5\n", {{2, "write a blank after `sleep`"}}},
      {"a tab after the keyword", kText + "print\thello\n", {{2, "a tab does not separate fields"}}},
      {"a comment of another language", kText + "# a note\n", {{2, "a comment begins with ' or rem"}}},
      {"a word no goto names", kText + "again\nprint x\n", {{2, "no goto names this line"}}},
      {"a reserved word", kText + "cls\n", {{2, "`cls` is a reserved word that does nothing"}}},
  });
}

TEST(CheckScript, GotosThatFindNoLabel) {
  ExpectFindings({
      {"no such label", kText + "goto nowhere\n", {{2, "no line is `nowhere`"}}},
      {"the label on the first line", "start\nbeep\ngoto start\n", {{3, "line 1 is never searched"}}},
      {"a blank after the label",
       kText + "top \nbeep\ngoto top\n",
       {{2, "no goto names this line"}, {4, "line 2 is `top `, with a blank after the label"}}},
      {"the label in other letters",
       kText + "Top\nbeep\ngoto top\n",
       {{2, "no goto names this line"}, {4, "line 2 is `Top`, and a goto compares lines byte for byte"}}},
      {"goto alone", kText + "goto\n", {{2, "goto without a label"}}},
      {"a label of two words",
       kText + "my label\nbeep\ngoto my label\n",
       {{2, "no goto names this line"}, {4, "`label` is ignored"}, {4, "no line is `my`"}}},
  });
  // The label on a line the loader does not keep.
  std::string lost = kText;
  for (int i = 2; i <= 10; ++i) lost += i == 2 ? "goto far\n" : "beep\n";
  lost += "far\nbeep\nend\n";
  ExpectFindings({{"a label past the tenth line",
                   lost,
                   {{2, "the label is line 11, past the lines a script keeps"},
                    {11, "lines 11 to 12 never run: a script keeps its first ten lines and its last one (line 13)"}}}});
}

TEST(CheckScript, TextArgumentsThatEndAtABlank) {
  ExpectFindings({
      {"words after the text",
       kText + "print Hi from my script!\n",
       {{2,
         "prints only `Hi`: a blank or a comma ends the text, so `from my script!` is dropped; write the byte 255 "
         "for each blank|`Hi\\xfffrom\\xffmy\\xffscript!`"}}},
      {"a comma in the text",
       kText + "print Hello, world\n",
       {{2, "`Hello\\xffworld`; a comma always separates fields"}}},
      {"a placed text of two words",
       kGrey + "print 10 20 Hello world 4\n",
       {{2,
         "draws only `Hello`: a blank or a comma ends the text, so `world` is read as the colour (0) and `4` is "
         "dropped"}}},
      {"a title of two words", "newwin 0 10 10 my window\n", {{1, "the title is only `my`"}}},
  });
}

// A missing argument is not empty but takes the line's last field. `newwin 0 10 10` is titled
// `10`, and `newwin 1` uses its 1 for X, Y and TITLE alike.
TEST(CheckScript, MissingAndSurplusArguments) {
  ExpectFindings({
      {"print alone", kText + "print\n", {{2, "print alone writes the word `print`"}}},
      {"placed text without its colour",
       kGrey + "print 10 20 hi\n",
       {{2, "COLOUR is missing, so it takes the line's last field, `hi`, which reads as the number 0"}}},
      {"newwin without a title",
       "newwin 0 10 10\n",
       {{1, "TITLE is missing, so it takes the line's last field, `10`"}}},
      {"newwin with its kind alone",
       "newwin 1\n",
       {{1, "X, Y and TITLE are missing, so each takes the line's last field, `1`"}}},
      {"sleep alone", kText + "sleep\n", {{2, "sleep alone waits no time"}}},
      {"sleep with two numbers", kText + "sleep 1 2\n", {{2, "sleep takes one number: `2` is ignored"}}},
      {"beep with a number", "beep 3\n", {{1, "`beep` takes no argument: `3` is ignored"}}},
  });
}

// A number is read as far as it goes, rounded and then held within its range, and the later checks
// use the result. That is why 40000 gives two findings on one line: it reads as 32767, and a
// window there leaves the screen.
TEST(CheckScript, NumbersThatDoNotReadAsWritten) {
  ExpectFindings({
      {"letters after the number",
       kGrey + "print 10px 40 hi 4\n",
       {{2, "X `10px` reads as 10: the number ends before `px`"}}},
      {"no number at all", kGrey + "print 10 40 hi red\n", {{2, "COLOUR `red` is no number: it reads as 0"}}},
      {"a half", kGrey + "print 10 40 hi 1.5\n", {{2, "COLOUR `1.5` reads as 2: it is rounded, a half to the even"}}},
      {"a fraction", "newwin 1 10.7 10 t\n", {{1, "X `10.7` reads as 11: it is rounded to a whole number"}}},
      {"beyond 16 bits",
       "newwin 1 40000 10 t\n",
       {{1, "X `40000` reads as 32767: numbers are held between -32768 and 32767"},
        {1, "the window leaves the 640 x 480 screen"}}},
      {"a colour past 15", kGrey + "print 10 40 hi 16\n", {{2, "colour 16 is drawn as 15: the colours are 0 to 15"}}},
      {"seconds with a unit", kText + "sleep 2s\n", {{2, "SECONDS `2s` reads as 2: the number ends before `s`"}}},
      {"a negative sleep", kText + "sleep -1\n", {{2, "sleep -1 waits no time"}}},
      {"a sleep of a day", kText + "sleep 86400\n", {{2, "sleep 86400 never ends"}}},
  });
}

// Glyphs go by bytes and not by letters: è is two bytes in UTF-8 and leaves two blanks, while the
// lone byte E8 leaves one. ÿ typed in a UTF-8 editor is likewise two bytes and not the single 255
// that stands for a blank. Some literals are split before `b`, which a hex escape would otherwise
// take in.
TEST(CheckScript, TextsThatDrawOtherwise) {
  ExpectFindings({
      {"a letter beyond ASCII",
       kText + "print apr\xc3\xa8s\n",
       {{2, "the text `après` shows as `apr  s`: only bytes up to 127 have a glyph"}}},
      {"the letter y with diaeresis for a blank",
       kText + "print a\xc3\xbf"
               "b\n",
       {{2, "the stand-in for a blank is the single byte 255"}}},
      {"a lone byte above 127 but 255",
       kText + "print a\xe8"
               "b\n",
       {{2, "`a\\xe8b` shows as `a b`"}}},
      {"a tab in the text",
       kGrey + "print 10 40 a\tb 4\n",
       {{2, "holds a tab, which draws one of the PC's picture symbols"}}},
      {"a title beyond ASCII", "newwin 1 10 10 caf\xc3\xa9\n", {{1, "the title `café` shows as `caf  `"}}},
      {"a title too long for its bar",
       "newwin 1 10 10 " + std::string(38, 'x') + "\n",
       {{1, "the title is 38 characters long and runs past the title bar, which shows 37"}}},
      {"placed text past the right edge",
       kGrey + "print 280 40 hello 4\n",
       {{2, "past its right edge (to column 326 of 320)"}}},
      {"placed text below the bottom", kGrey + "print 10 195 hello 4\n", {{2, "below its bottom (to row 202 of 200)"}}},
  });
}

TEST(CheckScript, WindowsThatLeaveTheScreen) {
  ExpectFindings({
      {"a window that does not cascade",
       "newwin 1 400 100 t\n",
       {{1, "at (400, 100) it reaches past the right edge (to column 720 of 639)"}}},
      {"a cascading window of an icon",
       "newwin 0 240 180 story\n",
       {{1,
         "with 2 windows open before it: it cascades to (340, 280), where it reaches past the right edge (to "
         "column 660 of 639) and below the bottom (to row 480 of 479)|from x 119 and y 79 or less it fits wherever "
         "it cascades to"}}},
      {"the boot script's second window",
       "newwin 0 10 10 a\nnewwin 0 200 200 b\n",
       {{2, "with 2 windows open before it: it cascades to (300, 300)"}},
       12,
       true},
      {"on the 320 x 200 screen",
       "newwin 1 170 130 welcome\n",
       {{1, "the window leaves the 320 x 200 screen: at (170, 130)|it fits only at 0 0"}},
       7},
      {"a second own window on the 320 x 200 screen",
       "newwin 0 0 0 a\nnewwin 0 0 0 b\n",
       {{2, "with 1 window open before it: it cascades to (50, 50)"}},
       7},
      {"a sixth window", "beep\ntop\nnewwin 1 0 0 t\ngoto top\n", {{3, "a sixth window is refused with a beep"}}},
  });
  // No screen to fit for a mode the shell cannot show.
  ExpectFindings({{"another mode", "newwin 1 400 400 t\n", {}, 13}});
}

// Lines that cannot be reached are reported once, at the first of them, together with what stops
// the script before it: an end, a shutdown, an empty line, an endless loop or a jump.
TEST(CheckScript, LinesThatNeverRun) {
  ExpectFindings({
      {"print before any window",
       "print hello\nnewwin 0 10 10 t\n",
       {{1, "print draws nothing here: the script has no window"}}},
      {"after end", kText + "end\nprint x\n", {{3, "this line never runs: the script ends on line 2"}}},
      {"after system", "system\nbeep\n", {{2, "the shell shuts down on line 1"}}},
      {"after an empty line",
       kText + "print x\n\nprint y\n",
       {{4, "this line never runs: the empty line 3 stops the script for good"}}},
      {"after a loop", kText + "top\nprint x\ngoto top\nend\n", {{5, "lines 2 to 4 repeat for ever"}}},
      {"jumped over", kText + "goto on\nprint skipped\non\nprint x\n", {{3, "the goto on line 2 jumps over it"}}},
  });
  std::string fourteen = kText;
  for (int i = 2; i <= 14; ++i) fourteen += "print " + std::to_string(i) + "\n";
  ExpectFindings({{"fourteen lines",
                   fourteen,
                   {{11, "lines 11 to 13 never run: a script keeps its first ten lines and its last one (line 14)"}}}});
}

TEST(CheckScript, EmptyFilesCannotBeLoaded) {
  ExpectFindings({
      {"an empty script", "", {{1, "the script is empty: it cannot be loaded"}}},
      {"an empty boot script", "", {{1, "the shell cannot load it and ends with a run-time error"}}, 12, true},
  });
}

// Quoted text reaches a terminal, so control bytes such as the escape that starts a colour code
// are spelled out. Well-formed UTF-8 like é stays readable, while the lone byte 255 is escaped.
TEST(CheckScript, QuotesShowWhatTheBytesAre) {
  EXPECT_EQ(shell::Quoted("a\tb\x1b[31m"), "`a\\x09b\\x1b[31m`");
  EXPECT_EQ(shell::Quoted("\xff\xc3\xa9"), "`\\xffé`");
  // 70 characters are cut to the first 60, with three dots to mark the cut.
  EXPECT_EQ(shell::Quoted(std::string(70, 'x')), "`" + std::string(60, 'x') + "...`");
}

// The line comes back through the second argument. It is 2 after the first call, so the 0 expected
// after a file of comments only shows that it is reset when there is no entry. Comment lines and a
// blank before the number are passed over.
TEST(CheckScript, TheModeIsTheFirstEntry) {
  int64_t line = 0;
  EXPECT_EQ(shell::ConfiguredMode("' comment\n12\n-\n", line), 12);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(shell::ConfiguredMode("' only comments\n", line), 0);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(shell::ConfiguredMode(" 7\n", line), 7);
}

}  // namespace
