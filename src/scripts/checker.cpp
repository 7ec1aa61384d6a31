/*
 * Finds mistakes in a script without running it, and rewrites the lines whose correction is
 * certain. CheckScript keeps the text's lines as the loader does, and Follow then walks them to
 * learn which lines are reached, with what kind of window in front and how many windows already
 * open. Checker::Run uses that walk while it examines the kept lines in order, and returns the
 * findings sorted by file line. FixScript calls CheckScript again after each round of rewriting,
 * because one correction can bring out the next. Line indexes count from 0 inside and become file
 * line numbers only through Script::FileLine.
 */
#include "scripts/checker.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "base/arg_field.h"
#include "base/config.h"
#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"
#include "scripts/interpreter.h"
#include "scripts/loader.h"
#include "windows/window_command.h"

namespace shell {

namespace {

// These are the offsets from a window's corner to its last column and row, so a window covers 321
// x 201 pixels. Sums such as x + kWindowWidth therefore name the last column itself, not the one
// after it.
constexpr int kWindowWidth = 320, kWindowHeight = 200;  // every window newwin opens
constexpr int kTitleCharacters = 37;                    // what the title bar shows whole
// Bounds the memory a huge file can take. A label beyond this many lost lines is reported as a
// line that does not exist.
constexpr size_t kLostLinesKept = 1000;                 // lost lines remembered for labels
// Quoted counts characters shown against this, not bytes: a UTF-8 sequence or a \xNN escape counts
// as one.
constexpr size_t kQuotedBytes = 60;
// FixScript leaves lines of this length or more alone, since writing back a cut line would lose
// its tail.
constexpr size_t kLongestKeptLine = 32767;  // longer lines are cut as they are read
// Spliced into the middle of messages, after "; " and before ": " and the rewritten text, so it
// has neither a capital nor a full stop.
constexpr const char* kStandIn = "write the byte 255 for each blank, which draws nothing and moves on as a blank does";

// ---- Texts ----

// The length of the UTF-8 sequence of two to four bytes at `at`, or 0.
size_t Utf8Length(std::string_view s, size_t at) {
  // A read past the end gives 0, which is no continuation byte, so a sequence cut off by the end
  // of the text fails without a bounds check of its own.
  const auto b = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const unsigned lead = b(at);
  const auto follows = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return b(i) >= lo && b(i) <= hi; };
  // Leads C0 and C1 could only begin overlong forms, so two-byte sequences start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) return follows(at + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // The second byte has a narrower range after two of these leads: E0 needs A0 or more to rule
    // out overlong forms, and ED stops at 9F to rule out surrogates.
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return follows(at + 1, lo, hi) && follows(at + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // F0 needs 90 or more to rule out overlong forms, and F4 stops at 8F because code points end
    // at U+10FFFF.
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    return follows(at + 1, lo, hi) && follows(at + 2) && follows(at + 3) ? 4 : 0;
  }
  return 0;
}

std::string Hex(unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  return std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Takes the words from `from` up to but not including `to`; a `to` beyond the last word is
// harmless.
std::string Joined(const std::vector<std::string>& words, size_t from, size_t to, std::string_view glue) {
  std::string out;
  for (size_t i = from; i < to && i < words.size(); ++i) {
    if (i > from) out += glue;
    out += words[i];
  }
  return out;
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can be in a plain char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string NumberText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Counts the insertions, deletions and replacements that turn a into b, keeping a single row of
// the table; `diagonal` saves the value of the row above before it is overwritten. Two swapped
// letters count as 2, so "pirnt" is 2 from "print".
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// Where field n (from 1) begins in the line; the line's length when it has fewer.
size_t FieldStart(std::string_view line, size_t n) {
  size_t at = 0;
  // A run of blanks and commas is one separator. In "print  hello, world" field 2 begins at offset
  // 7 and field 3 at offset 14.
  for (size_t k = 1;; ++k) {
    at = line.find_first_not_of(" ,", at);
    if (at == std::string_view::npos) return line.size();
    if (k == n) return at;
    at = line.find_first_of(" ,", at);
    if (at == std::string_view::npos) return line.size();
  }
}

// What a text argument would need to say all that follows it: the rest of
// the line with the stand-in byte for each blank.
std::string WithStandIns(std::string_view line, size_t field) {
  std::string rest(line.substr(FieldStart(line, field)));
  rest.erase(std::remove(rest.begin(), rest.end(), ','), rest.end());  // no text can hold one
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  std::replace(rest.begin(), rest.end(), ' ', '\xff');
  return rest;
}

// ---- The script as the loader keeps it ----

struct Script {
  // The lines the loader holds and the count of lines it read.
  ScriptLines kept;
  std::vector<std::pair<int64_t, std::string>> lost;  // lines past the tenth that line 10 replaced

  int64_t FileLine(int index) const { return index < kProgramLines - 1 ? index + 1 : kept.linesRead; }
  std::span<const std::string> Lines() const { return kept.lines; }
};

Script ReadScript(std::string_view text) {
  Script script;
  script.kept = KeepLines(text);
  // Up to this count each line has a slot of its own and nothing is lost. Beyond it a second pass
  // is needed, because only the finished count tells which line is the last and so is not lost.
  if (script.kept.linesRead <= kProgramLines) return script;
  int64_t number = 0;
  pc::ForEachTextLine(text, [&](std::string_view line) {
    ++number;
    // Line 10 holds the last line; those between are replaced in turn.
    if (number > kProgramLines - 1 && number < script.kept.linesRead && script.lost.size() < kLostLinesKept) {
      script.lost.emplace_back(number, std::string(line));
    }
  });
  return script;
}

// ---- The way the script runs ----

enum Focus : uint8_t { kNoWindow, kTextWindow, kGreyWindow };

// What Follow learned about one line. The members are masks rather than single values because a
// loop can bring the script back to the line with another window in front or more windows open.
struct Visit {
  bool reached = false;
  uint8_t focus = 0;      // bit per Focus the line runs with
  uint8_t ownBefore = 0;  // newwin: bit k when the script has k windows open before it
};

// The five ways Follow can stop: at an empty line, after the last slot, at an end, at a system, or
// on coming back to a state it has already been in.
enum class Ending { Halt, PastLast, End, System, Loop };

// Lines never change and goto finds the same line every time, so a script
// runs one way; only the windows other scripts keep open are not known.
struct Path {
  std::array<Visit, kProgramLines> visits;
  Ending ending = Ending::PastLast;
  // Stays -1 for PastLast and Loop, so only the other three endings may use it to name a line.
  int endIndex = -1;                       // the line that ended it
  int loopFirst = 0, loopLast = 0;         // the lines that repeat, for Ending::Loop
  std::vector<std::pair<int, int>> jumps;  // gotos taken: from, to
};

Path Follow(const Script& script) {
  Path path;
  const auto lines = script.Lines();
  // A state is the line, the number of the script's own windows and the kind of window in front.
  // With 11 lines, 0 to 5 windows and 3 kinds there are 198 states, so the walk must end within
  // that many steps.
  bool seen[kProgramLines][kSlots + 1][3] = {};
  std::vector<int> order;  // the lines run, a state each
  std::vector<std::array<int, 3>> states;
  int pc = 0, own = 0;
  Focus focus = kNoWindow;
  for (;;) {
    if (pc < 0 || pc >= kProgramLines) {
      path.ending = Ending::PastLast;
      return path;
    }
    // Being on the same line again is not enough for a loop, since the windows may differ. A loop
    // that opens a window each round is walked until five are open and only then repeats a state,
    // which is how its refused sixth window comes to light.
    if (seen[pc][own][focus]) {
      path.ending = Ending::Loop;
      // The first visit to the repeated state marks where the loop begins. Lines run before it are
      // not part of the loop and stay out of its range.
      const auto first = std::find(states.begin(), states.end(), std::array<int, 3>{pc, own, focus});
      path.loopFirst = path.loopLast = pc;
      for (auto it = first; it != states.end(); ++it) {
        path.loopFirst = std::min(path.loopFirst, (*it)[0]);
        path.loopLast = std::max(path.loopLast, (*it)[0]);
      }
      return path;
    }
    seen[pc][own][focus] = true;
    states.push_back({pc, own, focus});
    Visit& v = path.visits[static_cast<size_t>(pc)];
    v.reached = true;
    // Adds to the mask, so that a print reached first in a text window and later in a grey one is
    // checked for both.
    v.focus = static_cast<uint8_t>(v.focus | (1u << focus));
    const std::string& line = lines[static_cast<size_t>(pc)];
    // Only a line with nothing in it stops the script; a line of blanks has a length and is passed
    // over.
    if (line.empty()) {
      path.ending = Ending::Halt;
      path.endIndex = pc;
      return path;
    }
    switch (StatementOf(ArgField(line, 1))) {
      case Statement::Goto: {
        const int label = FindLabel(lines, script.kept.lineCount, pc, ArgField(line, 2));
        if (label >= 0) {
          path.jumps.emplace_back(pc, label);
          pc = label;
          // Skips the ++pc below, so that the label's own line is the next one visited. A goto
          // that finds no label breaks out instead and goes on with the following line.
          continue;
        }
        break;
      }
      case Statement::NewWin:
        // Recorded before the window is counted, and also when all slots are taken; NewWin and Fit
        // read it as the number of windows open when the line starts.
        v.ownBefore = static_cast<uint8_t>(v.ownBefore | (1u << own));
        // With five windows open the newwin is refused, so neither the count nor the window in
        // front changes.
        if (own < kSlots) {
          ++own;
          focus = pc::ToInt16(pc::NumericValue(ArgField(line, 2))) == 0 ? kTextWindow : kGreyWindow;
        }
        break;
      case Statement::End:
      case Statement::System:
        path.ending = StatementOf(ArgField(line, 1)) == Statement::End ? Ending::End : Ending::System;
        path.endIndex = pc;
        return path;
      default:
        break;
    }
    ++pc;
  }
}

// ---- Findings ----

class Checker {
 public:
  // Keeps references to both arguments, so they must outlive the checker. When the mode's size is
  // not known, screenKnown_ stays false and no window is measured against the screen.
  Checker(const Script& script, const ScriptSetting& setting) : script_(script), setting_(setting) {
    screenKnown_ = pc::GraphicsModeSize(setting.mode, screenWidth_, screenHeight_);
  }

  std::vector<Finding> Run() {
    const Path path = Follow(script_);
    const auto lines = script_.Lines();
    for (int i = 0; i < kProgramLines; ++i) {
      const std::string& line = lines[static_cast<size_t>(i)];
      if (line.empty()) continue;
      // Must be set before the checks, because Say and SayFix take the file line from it and Goto
      // searches from it.
      index_ = i;
      // Lines that are never reached are checked too, but with empty masks: their arguments are
      // still examined, while findings that depend on the windows open do not arise.
      CheckLine(line, path.visits[static_cast<size_t>(i)]);
      if (!path.visits[static_cast<size_t>(i)].reached) NeverRuns(line, path);
    }
    LostLines();
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    // Moves the findings out, so Run is good for one call on each Checker.
    return std::move(findings_);
  }

 private:
  void Say(std::string message) { findings_.push_back({script_.FileLine(index_), std::move(message), {}}); }
  void SayFix(std::string message, std::string fixed) {
    findings_.push_back({script_.FileLine(index_), std::move(message), std::move(fixed)});
  }
  void SayAt(int64_t line, std::string message) { findings_.push_back({line, std::move(message), {}}); }
  std::string LineName(int index) const { return "line " + std::to_string(script_.FileLine(index)); }

  void CheckLine(const std::string& line, const Visit& visit) {
    // Kept for Text, which is given only one field but has to offer a fix for the whole line.
    line_ = &line;
    const std::vector<std::string> fields = Fields(line);
    if (fields.empty()) return;  // blanks alone: skipped, and meant to be
    const std::string& keyword = fields[0];
    const size_t args = fields.size() - 1;
    switch (StatementOf(keyword)) {
      case Statement::None:
        NoStatement(line, keyword);
        break;
      case Statement::Print:
        // The mask can hold several bits, so one print may get this finding and those of both
        // window kinds.
        if (visit.focus & (1u << kNoWindow)) {
          Say("print draws nothing here: the script has no window open when it runs (newwin opens one)");
        }
        // A line that runs in windows of both kinds has no one fix.
        certain_ = visit.focus == (1u << kTextWindow) || visit.focus == (1u << kGreyWindow);
        if (visit.focus & (1u << kTextWindow)) PrintFlowing(line, fields);
        if (visit.focus & (1u << kGreyWindow)) PrintPlaced(line, fields);
        // Set back because newwin lines also report through Suggest, and their fixes do not depend
        // on the window in front.
        certain_ = true;
        break;
      case Statement::NewWin:
        NewWin(line, fields, visit);
        break;
      case Statement::Goto:
        Goto(line, fields);
        break;
      case Statement::Sleep:
        if (args == 0) {
          Say("sleep alone waits no time: it reads its own word, `sleep`, as its number, which is 0");
        } else {
          if (args > 1) Say("sleep takes one number: " + Quoted(Joined(fields, 2, fields.size(), " ")) + " is ignored");
          Sleep(fields[1]);
        }
        break;
      case Statement::Beep:
      case Statement::End:
      case Statement::System:
        if (args > 0)
          Say(Quoted(keyword) + " takes no argument: " + Quoted(Joined(fields, 1, fields.size(), " ")) + " is ignored");
        break;
    }
  }

  // Unknown and reserved words.
  void NoStatement(const std::string& line, const std::string& keyword) {
    // A line some goto names is a label, so its odd first word is intended.
    if (IsComment(line) || IsGotoTarget(script_.Lines(), line)) return;
    for (const Keyword& k : Keywords()) {
      if (k.word == keyword) {
        Say(Quoted(keyword) + " is a reserved word that does nothing: the line is skipped");
        return;
      }
    }
    std::string word;
    const std::string likely = Likely(keyword, word);
    const std::string message = Quoted(keyword) + " is no keyword, and no goto names this line: it is skipped" + likely;
    // Likely fills `word` only when the meaning is certain. For a mere guess from spelling it
    // stays empty, and the finding carries no fix.
    if (word.empty()) {
      Say(message);
    } else {
      // Only the word is replaced, so the blanks before it and everything after it stay: "  PRINT
      // hello" becomes "  print hello". The min covers a line that ends with the word, where
      // find_first_of returns npos.
      const size_t start = FieldStart(line, 1), end = std::min(line.find_first_of(" ,", start), line.size());
      SayFix(message, line.substr(0, start) + word + line.substr(end));
    }
  }

  // What an unknown word most likely means; `fixed` is set to the word it
  // certainly means (a keyword in lower case, or followed by a blank).
  static std::string Likely(const std::string& word, std::string& fixed) {
    const std::string lower = Lower(word);
    for (const Keyword& k : Keywords()) {
      if (k.word == lower) {
        fixed = k.word;
        return "; keywords are lower case: " + Quoted(k.word);
      }
    }
    static constexpr std::string_view kActing[] = {"newwin", "system", "print", "sleep", "beep", "goto", "end"};
    for (std::string_view k : kActing) {
      // The character after the keyword must not be a letter: "sleep5" is split into "sleep 5",
      // while "sleeper" is left to the spelling guess below.
      if (lower.size() > k.size() && lower.compare(0, k.size(), k) == 0 &&
          !std::isalpha(static_cast<unsigned char>(lower[k.size()]))) {
        const bool tab = lower[k.size()] == '\t';
        // A tab is replaced by the blank; any other character is kept after it. The word keeps its
        // own case here, so "PRINT5" becomes "PRINT 5" and FixScript's next round makes it "print
        // 5".
        fixed = word.substr(0, k.size()) + " " + word.substr(k.size() + (tab ? 1 : 0));
        if (tab) return "; a tab does not separate fields: write a blank after " + Quoted(k);
        return "; write a blank after " + Quoted(k);
      }
    }
    if (lower[0] == '#' || lower.compare(0, 2, "//") == 0 || lower.compare(0, 2, "--") == 0 || lower[0] == ';') {
      return "; a comment begins with ' or rem";
    }
    std::string_view best;
    // One more than the largest distance accepted, so it stands for no match yet.
    size_t bestDistance = 3;
    // The longest acting keyword has six letters, so a word of nine is at least 3 edits away and
    // cannot match.
    if (lower.size() > 8) return "";  // too far from every keyword
    for (std::string_view k : kActing) {
      const size_t d = EditDistance(lower, k);
      // Keywords of five or more letters allow two edits, shorter ones a single edit, since two
      // changes in a short word could make it nearly anything. "pirnt" suggests print, but "gtoo",
      // 2 away from goto, suggests nothing. On a tie the keyword listed first wins.
      if (d < bestDistance && d <= (k.size() >= 5 ? 2u : 1u)) {
        best = k;
        bestDistance = d;
      }
    }
    if (!best.empty() && lower.size() >= 2) return " (" + Quoted(best) + "?)";
    return "";
  }

  // `print TEXT` in a text window.
  void PrintFlowing(const std::string& line, const std::vector<std::string>& fields) {
    if (fields.size() == 1) {
      Say("print alone writes the word `print`: with no text it takes the line's last field");
      return;
    }
    if (fields.size() > 2) {
      // The fix keeps the line up to its text and rewrites the rest: "print hello big world"
      // becomes one field, with byte 255 at both gaps.
      Suggest("prints only " + Quoted(fields[1]) + ": a blank or a comma ends the text, so " +
                  Quoted(Joined(fields, 2, fields.size(), " ")) + " is dropped; " + kStandIn + ": " +
                  Quoted(WithStandIns(line, 2)) + CommaNote(line, 2),
              line.substr(0, FieldStart(line, 2)) + WithStandIns(line, 2));
    }
    Text(fields[1], "the text");
  }

  // `print X Y TEXT COLOUR` in a grey window.
  void PrintPlaced(const std::string& line, const std::vector<std::string>& fields) {
    const size_t args = fields.size() - 1;
    bool colourChecked = false;
    if (args < 4) {
      // The flags follow the names in order and tell which of them are read as numbers.
      Missing("print in a grey window takes X Y TEXT COLOUR", {"X", "Y", "TEXT", "COLOUR"}, {true, true, false, true},
              fields);
    } else if (args > 4) {
      const std::string& last = fields.back();
      // A last field that is a number from end to end is taken as the intended colour. In "print
      // 10 20 HELLO BIG WORLD 4" the text is fields 3 to 5, and the fix joins them and puts 4 back
      // at the end.
      const bool lastIsColour = pc::NumberLength(last) == last.size();
      const size_t textEnd = lastIsColour ? fields.size() - 1 : fields.size();
      const int16_t colour = pc::ToInt16(pc::NumericValue(fields[4]));
      std::string message = "draws only " + Quoted(fields[3]) + ": a blank or a comma ends the text, so " +
                            Quoted(fields[4]) + " is read as the colour (" + std::to_string(colour) + ")";
      if (fields.size() > 5) message += " and " + Quoted(Joined(fields, 5, fields.size(), " ")) + " is dropped";
      const std::string text = Joined(fields, 3, textEnd, "\xff");
      message += std::string("; ") + kStandIn + ": " + Quoted(text) + CommaNote(line, 4);
      if (lastIsColour) {
        Suggest(message, line.substr(0, FieldStart(line, 4)) + text + " " + last);
      } else {
        // Without a number at the end there is no colour to write after the joined text, so no
        // whole line can be offered.
        Say(message);
      }
      // The field in the colour's place is really part of the text and has just been reported, so
      // a second complaint that it is no number is held back.
      colourChecked = true;
    }
    if (args >= 1) Number(fields[1], "X", true);
    if (args >= 2) Number(fields[2], "Y", true);
    if (args >= 4 && !colourChecked) {
      if (Number(fields[4], "COLOUR", true)) {
        const int16_t colour = pc::ToInt16(pc::NumericValue(fields[4]));
        if (pc::DrawnColour(colour) != colour) {
          Say("colour " + std::to_string(colour) + " is drawn as " + std::to_string(pc::DrawnColour(colour)) +
              ": the colours are 0 to 15");
        }
      }
    }
    // Read through ArgField rather than from `fields`, because arguments may be missing; the check
    // then sees the field that is drawn in their place.
    const std::string text = ArgField(line, 4);
    Text(text, "the text");
    const int x = pc::ToInt16(pc::NumericValue(ArgField(line, 2)));
    const int y = pc::ToInt16(pc::NumericValue(ArgField(line, 3)));
    // Character i covers the window's columns x + 8i - 1 to x + 8i + 6.
    const int left = x + 7, right = x + 8 * static_cast<int>(text.size()) + 6;
    std::vector<std::string> edges;
    if (right > kWindowWidth) edges.push_back("past its right edge (to column " + std::to_string(right) + " of 320)");
    if (left < 0) edges.push_back("past its left edge (from column " + std::to_string(left) + ")");
    if (y + 7 > kWindowHeight) edges.push_back("below its bottom (to row " + std::to_string(y + 7) + " of 200)");
    if (y < 0) edges.push_back("above its top (from row " + std::to_string(y) + ")");
    if (!edges.empty()) {
      Say("the text reaches out of the window, " + Listed(edges) +
          ": what falls outside is drawn on whatever lies under the window and stays there when it closes");
    }
  }

  // `newwin KIND X Y TITLE`.
  void NewWin(const std::string& line, const std::vector<std::string>& fields, const Visit& visit) {
    const size_t args = fields.size() - 1;
    if (args < 4) {
      Missing("newwin takes KIND X Y TITLE", {"KIND", "X", "Y", "TITLE"}, {true, true, true, false}, fields);
    } else if (args > 4) {
      Suggest("the title is only " + Quoted(fields[4]) + ": a blank or a comma ends it, so " +
                  Quoted(Joined(fields, 5, fields.size(), " ")) + " is dropped; " + kStandIn + ": " +
                  Quoted(WithStandIns(line, 5)) + CommaNote(line, 5),
              line.substr(0, FieldStart(line, 5)) + WithStandIns(line, 5));
    }
    if (args >= 1) Number(fields[1], "KIND", true);
    if (args >= 2) Number(fields[2], "X", true);
    if (args >= 3) Number(fields[3], "Y", true);
    const std::string title = ArgField(line, 5);
    Text(title, "the title");
    if (title.size() > kTitleCharacters) {
      Say("the title is " + std::to_string(title.size()) +
          " characters long and runs past the title bar, which shows " + std::to_string(kTitleCharacters));
    }
    // Set when at least one pass over the line finds all slots taken, even if earlier passes
    // opened a window.
    if ((visit.ownBefore & (1u << kSlots)) != 0) {
      Say("a sixth window is refused with a beep: the script has five open already when it runs");
    }
    if (screenKnown_) Fit(line, visit);
  }

  // Whether the window fits the screen wherever it may open.
  void Fit(const std::string& line, const Visit& visit) {
    const int16_t kind = pc::ToInt16(pc::NumericValue(ArgField(line, 2)));
    const int16_t askedX = pc::ToInt16(pc::NumericValue(ArgField(line, 3)));
    const int16_t askedY = pc::ToInt16(pc::NumericValue(ArgField(line, 4)));
    const bool cascades = kind == 0 || kind == 2;
    // In the 320 x 200 mode a window that fits covers the whole screen: no
    // icon can be clicked while it is open, so no other script's window
    // can be. The boot script starts before any other.
    const bool small = screenWidth_ <= kWindowWidth;
    int firstFailing = -1, mostBefore = 0;
    int16_t failX = 0, failY = 0;
    for (int own = 0; own < kSlots; ++own) {
      if ((visit.ownBefore & (1u << own)) == 0) continue;
      // Other scripts may hold any of the remaining slots, so each count from `own` up to 4 is
      // tried. With one window of its own open, that means 1 to 4 windows before this one.
      const int others = (setting_.boot && own == 0) || small ? 0 : kSlots - 1 - own;
      mostBefore = std::max(mostBefore, own + others);
      for (int before = own; before <= own + others; ++before) {
        int16_t x = askedX, y = askedY;
        // CascadedCorner gets the window's place in the order of opening, counted from 1, and
        // adjusts x and y, which are fresh copies of the asked corner each time.
        CascadedCorner(kind, before + 1, x, y);
        // Keeps the failure with the fewest windows open, which is the easiest one for the reader
        // to reproduce.
        if (!Fits(x, y) && (firstFailing < 0 || before < firstFailing)) {
          firstFailing = before;
          failX = x;
          failY = y;
        }
      }
    }
    if (firstFailing < 0) return;
    std::string message = "the window leaves the " + ScreenName() + " screen";
    if (cascades && firstFailing > 0) {
      message += " with " + Plural(static_cast<size_t>(firstFailing), "window", "windows") +
                 " open before it: it cascades to (" + std::to_string(failX) + ", " + std::to_string(failY) +
                 "), where it reaches ";
    } else {
      message += ": at (" + std::to_string(failX) + ", " + std::to_string(failY) + ") it reaches ";
    }
    message += Listed(Edges(failX, failY));
    if (small) {
      message +=
          "; a window is 321 x 201 pixels, so on this screen it fits only at 0 0, where it loses just its "
          "last column and row";
      if (cascades && firstFailing > 0) message += ", and only when it does not cascade: another kind stays put";
    } else if (cascades && mostBefore > 0) {
      const int shift = 50 * mostBefore;
      // The largest corner that still fits after the longest cascade. On a 640 x 480 screen with
      // four windows before it, x is 639 - 320 - 200 = 119 and y is 479 - 200 - 200 = 79. On 640 x
      // 350 y would be -51, so no corner fits every time and no advice is given.
      const int xMost = MaxRight() - kWindowWidth - shift, yMost = MaxBottom() - kWindowHeight - shift;
      message += "; kinds 0 and 2 move 50 pixels right and down for each window open before them";
      if (xMost >= 0 && yMost >= 0) {
        message += ", and from x " + std::to_string(xMost) + " and y " + std::to_string(yMost) +
                   " or less it fits wherever it cascades to";
      }
    }
    Say(message);
  }

  // At 640 pixels wide this is column 639. At 320 it is 320 rather than 319, so that a window at 0
  // 0, which loses its last column, still counts as fitting.
  int MaxRight() const { return std::max(screenWidth_ - 1, kWindowWidth); }
  int MaxBottom() const { return std::max(screenHeight_ - 1, kWindowHeight); }
  // A window's 321 x 201 pixels all on the screen; on one no larger than
  // the window, at 0 0.
  bool Fits(int x, int y) const {
    return x >= 0 && y >= 0 && x + kWindowWidth <= MaxRight() && y + kWindowHeight <= MaxBottom();
  }
  std::string ScreenName() const { return std::to_string(screenWidth_) + " x " + std::to_string(screenHeight_); }
  std::vector<std::string> Edges(int x, int y) const {
    std::vector<std::string> edges;
    if (x + kWindowWidth > MaxRight()) {
      edges.push_back("past the right edge (to column " + std::to_string(x + kWindowWidth) + " of " +
                      std::to_string(screenWidth_ - 1) + ")");
    }
    if (y + kWindowHeight > MaxBottom()) {
      edges.push_back("below the bottom (to row " + std::to_string(y + kWindowHeight) + " of " +
                      std::to_string(screenHeight_ - 1) + ")");
    }
    if (x < 0) edges.push_back("past the left edge");
    if (y < 0) edges.push_back("above the top");
    return edges;
  }

  // `goto LABEL`.
  void Goto(const std::string& line, const std::vector<std::string>& fields) {
    if (fields.size() == 1) {
      Say("goto without a label looks for a line that is `goto` itself, the line's last field");
      return;
    }
    if (fields.size() > 2) {
      Say("goto takes one label: " + Quoted(Joined(fields, 2, fields.size(), " ")) +
          " is ignored; a label is the whole text of a line, so it cannot hold a blank");
    }
    const std::string target = ArgField(line, 2);
    const auto lines = script_.Lines();
    if (FindLabel(lines, script_.kept.lineCount, index_, target) >= 0) return;
    const std::string start = "goto " + Quoted(target) + " finds no line: ";
    // Tested apart from the loop below because the cure differs: the label is spelt correctly and
    // only stands in the wrong place.
    if (lines[0] == target) {
      Say(start + "line 1 is never searched, and that is the label; put a line before it");
      return;
    }
    for (int i = 1; i < kProgramLines; ++i) {
      const std::string& l = lines[static_cast<size_t>(i)];
      // The goto's own line contains its label and empty lines cannot be one, so neither is a
      // candidate.
      if (i == index_ || l.empty()) continue;
      const size_t a = l.find_first_not_of(' '), b = l.find_last_not_of(' ');
      // Each line is tried for blanks round the label and then for another letter case before the
      // next line is looked at; the first near miss found gives the message.
      if (a != std::string::npos && l.substr(a, b - a + 1) == target) {
        Say(start + LineName(i) + " is " + Quoted(l) + ", with a blank " +
            (a > 0 && b + 1 < l.size() ? "before and after"
             : a > 0                   ? "before"
                                       : "after") +
            " the label, and a goto compares whole lines");
        return;
      }
      if (Lower(l) == Lower(target)) {
        Say(start + LineName(i) + " is " + Quoted(l) + ", and a goto compares lines byte for byte, case too");
        return;
      }
    }
    // Looked at last, since a near miss among the kept lines is easier to put right than a label
    // the script does not keep at all.
    for (const auto& [number, text] : script_.lost) {
      if (text == target) {
        Say(start + "the label is line " + std::to_string(number) +
            ", past the lines a script keeps; the script goes on with the next line");
        return;
      }
    }
    Say(start + "no line is " + Quoted(target) + ", so the script goes on with the next line");
  }

  void Sleep(const std::string& field) {
    // Fractions of a second are accepted, so the number is not checked for being whole.
    Number(field, "SECONDS", false);
    const double seconds = pc::NumericValue(field);
    if (seconds < 0) Say("sleep " + NumberText(seconds) + " waits no time: the time is negative");
    if (seconds >= 86400) {
      Say("sleep " + NumberText(seconds) +
          " never ends: it measures the time of day, which starts again at midnight, so no wait reaches a day");
    }
  }

  // Arguments the line does not have: each takes the line's last field.
  void Missing(const std::string& form, const std::vector<std::string>& names, const std::vector<bool>& numeric,
               const std::vector<std::string>& fields) {
    const size_t args = fields.size() - 1;
    std::vector<std::string> missing;
    bool number = false;
    // The names from index `args` on have no field. For "print 10 20 HI" in a grey window only
    // COLOUR is missing; it takes HI, which reads as 0.
    for (size_t k = args; k < names.size(); ++k) {
      missing.push_back(names[k]);
      number = number || numeric[k];
    }
    const std::string& last = fields.back();
    std::string message = form + ": " + Listed(missing) + (missing.size() == 1 ? " is" : " are") + " missing, so " +
                          (missing.size() == 1 ? "it takes" : "each takes") + " the line's last field, " + Quoted(last);
    if (number) message += ", which reads as the number " + NumberText(pc::ToInt16(pc::NumericValue(last)));
    Say(message);
  }

  // A number field that does not read as the number written; true when it
  // reads whole.
  bool Number(const std::string& field, const std::string& what, bool whole) {
    // The result says only that the field is a number to its end. "12abc" returns false, while
    // "40000" is reported as out of range but still returns true. The colour check relies on this
    // to judge only fields that are numbers throughout.
    const size_t length = pc::NumberLength(field);
    const double value = pc::NumericValue(field);
    if (length == 0) {
      Say(what + " " + Quoted(field) + " is no number: it reads as 0");
      return false;
    }
    std::vector<std::string> why;
    if (length < field.size()) why.push_back("the number ends before " + Quoted(field.substr(length)));
    std::string reads = NumberText(value);
    if (whole) {
      const int16_t rounded = pc::ToInt16(value);
      reads = std::to_string(rounded);
      if (value > 32767 || value < -32768) {
        // A value out of range also differs from its held one, so this case comes first to keep
        // rounding from being named as the cause.
        why.push_back("numbers are held between -32768 and 32767");
      } else if (rounded != value) {
        // 2.5 is a tie and goes to the even number, 2.
        why.push_back(std::fabs(value - std::trunc(value)) == 0.5 ? "it is rounded, a half to the even number"
                                                                  : "it is rounded to a whole number");
      }
    }
    if (!why.empty()) Say(what + " " + Quoted(field) + " reads as " + reads + ": " + Listed(why));
    return length == field.size();
  }

  // What a drawn text shows that its author most likely did not mean.
  void Text(const std::string& text, const std::string& what) {
    bool high = false, letters = false, letterFF = false;
    std::vector<std::string> odd;
    for (size_t i = 0; i < text.size();) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 32 || c == 127) {
        const std::string name = c == 9 ? "a tab" : "byte " + std::to_string(c);
        // Each odd byte is named once, however often the text holds it.
        if (std::find(odd.begin(), odd.end(), name) == odd.end()) odd.push_back(name);
        ++i;
      } else if (c >= 128) {
        const size_t n = Utf8Length(text, i);
        if (n > 0) {
          letters = true;
          letterFF = letterFF || text.compare(i, n, "\xc3\xbf") == 0;
          high = true;
          i += n;
        } else {
          high = high || c != 255;
          ++i;
        }
      } else {
        ++i;
      }
    }
    if (!odd.empty()) {
      Say(what + " " + Quoted(text) + " holds " + Listed(odd) +
          ", which draws one of the PC's picture symbols: no blank and no line break");
    }
    if (high) {
      std::string shown = text;
      for (char& ch : shown) {
        // Replaced byte by byte, because each byte takes a character cell of its own: a two-byte
        // letter shows as two blanks.
        if (static_cast<unsigned char>(ch) >= 128) ch = ' ';
      }
      std::string message = what + " " + Quoted(text) + " shows as " + Quoted(shown) +
                            ": only bytes up to 127 have a glyph, and every byte above draws nothing";
      if (letters) message += "; a letter beyond ASCII is two to four such bytes in UTF-8";
      if (letterFF) {
        message += ", and the stand-in for a blank is the single byte 255, not the letter ÿ";
        // A fix replaces the whole line, so it starts from line_ and not from the text. Every such
        // letter in the line is changed, and the loop ends because the byte put in can form no new
        // pair.
        std::string fixed = *line_;
        for (size_t at; (at = fixed.find("\xc3\xbf")) != std::string::npos;) fixed.replace(at, 2, "\xff");
        Suggest(message, fixed);
      } else {
        Say(message);
      }
    }
  }

  // Commas cannot be printed: they always separate fields.
  static std::string CommaNote(std::string_view line, size_t field) {
    std::string_view rest = line.substr(FieldStart(line, field));
    const size_t last = rest.find_last_not_of(" ,");
    // Only a comma with more text behind it matters. "Hi, you" gets the note; "Hi," does not, as
    // nothing is lost there.
    if (last != std::string_view::npos && rest.substr(0, last).find(',') != std::string_view::npos) {
      return "; a comma always separates fields, so no text can hold one";
    }
    return "";
  }

  void NeverRuns(const std::string& line, const Path& path) {
    // A comment or a line of blanks does nothing when it runs, so missing it is not worth a
    // finding.
    if (IsComment(line) || Fields(line).empty()) return;
    std::string why;
    for (const auto& [from, to] : path.jumps) {
      // A goto taken from above to below the line explains the gap best, so it goes before the way
      // the script ended. The bounds are strict because a jump's target does run.
      if (from < index_ && to > index_) {
        why = "the goto on " + LineName(from) + " jumps over it";
        break;
      }
    }
    if (why.empty()) {
      switch (path.ending) {
        case Ending::Halt:
          why = "the empty " + LineName(path.endIndex) + " stops the script for good";
          break;
        case Ending::End:
          why = "the script ends on " + LineName(path.endIndex);
          break;
        case Ending::System:
          why = "the shell shuts down on " + LineName(path.endIndex);
          break;
        case Ending::Loop:
          why = path.loopFirst == path.loopLast
                    ? LineName(path.loopFirst) + " repeats for ever"
                    : "lines " + std::to_string(script_.FileLine(path.loopFirst)) + " to " +
                          std::to_string(script_.FileLine(path.loopLast)) + " repeat for ever";
          break;
        case Ending::PastLast:
          why = "no line leads to it";
          break;
      }
    }
    Say("this line never runs: " + why);
  }

  void LostLines() {
    const int64_t read = script_.kept.linesRead;
    if (read <= kProgramLines) return;
    const std::string lost =
        read == kProgramLines + 1 ? "line 11 never runs" : "lines 11 to " + std::to_string(read - 1) + " never run";
    // Uses SayAt because index_ still points at the last line checked, while this finding belongs
    // to the first line that is lost.
    SayAt(kProgramLines, lost + ": a script keeps its first ten lines and its last one (line " + std::to_string(read) +
                             "), which replaces each line after the tenth in turn");
  }

  // A finding with its fix, where the line's fix is certain.
  void Suggest(std::string message, std::string fixed) {
    if (certain_) {
      SayFix(std::move(message), std::move(fixed));
    } else {
      Say(std::move(message));
    }
  }

  const Script& script_;
  const ScriptSetting& setting_;
  // Points into the lines held by script_ and is set by CheckLine, so it is null until the first
  // line is checked.
  const std::string* line_ = nullptr;  // the line being checked
  bool certain_ = true;                // whether its fixes are certain
  bool screenKnown_ = false;
  int screenWidth_ = 0, screenHeight_ = 0;
  int index_ = 0;
  std::vector<Finding> findings_;
};

}  // namespace

// The result holds no raw control bytes and no broken UTF-8: bytes that form no valid sequence,
// controls and 127 are written as \xNN, and valid sequences are copied whole.
std::string Quoted(std::string_view text) {
  std::string out = "`";
  size_t shown = 0;
  for (size_t i = 0; i < text.size(); ++shown) {
    // Tested only while text remains, so exactly 60 characters are shown in full and the dots
    // appear from the 61st on.
    if (shown == kQuotedBytes) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t n = c >= 128 ? Utf8Length(text, i) : 0;
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else if (c < 32 || c >= 127) {
      out += Hex(c);
      ++i;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out + "`";
}

std::vector<Finding> CheckScript(std::string_view text, const ScriptSetting& setting) {
  if (text.empty()) {
    return {{1,
             setting.boot ? "the boot script is empty: the shell cannot load it and ends with a run-time error"
                          : "the script is empty: it cannot be loaded, and a click on its icon only beeps",
             {}}};
  }
  // A named variable and not a temporary, because Checker keeps a reference to it while it runs.
  const Script script = ReadScript(text);
  return Checker(script, setting).Run();
}

std::string FixScript(std::string_view text, const ScriptSetting& setting, std::vector<FixedLine>& changed) {
  std::string fixed(text);
  changed.clear();
  // A fix may show another (a keyword's case, then its text's blanks):
  // each round writes the first fix of each line, then checks again.
  for (int round = 0; round < 8; ++round) {
    std::map<int64_t, std::string> fixes;
    for (const Finding& f : CheckScript(fixed, setting)) {
      // emplace keeps the first fix of a line and ignores later ones. Each fix is a whole new line
      // made from the same old text, so two cannot be combined; the second is found again in the
      // next round.
      if (f.fix) fixes.emplace(f.line, *f.fix);
    }
    std::string next;
    size_t copied = 0;
    int64_t number = 0;
    pc::ForEachTextLine(fixed, [&](std::string_view line) {
      ++number;
      const auto fix = fixes.find(number);
      // A line cut where the loader cuts it is not the file's whole line.
      if (fix == fixes.end() || line.size() >= kLongestKeptLine || fix->second == line) return;
      // The line is a view into `fixed`, so the difference of the pointers is its offset. `fixed`
      // must therefore stay unchanged until the pass is over.
      const size_t at = static_cast<size_t>(line.data() - fixed.data());
      // Copies everything since the last fixed line exactly as it was, line ends included.
      next.append(fixed, copied, at - copied);
      next += fix->second;
      copied = at + line.size();
      auto same = std::find_if(changed.begin(), changed.end(), [&](const FixedLine& c) { return c.line == number; });
      // A line fixed in several rounds has one entry: `before` stays the text first seen, and only
      // `after` is updated.
      if (same == changed.end()) same = changed.insert(changed.end(), {number, std::string(line), {}});
      same->after = fix->second;
    });
    if (copied == 0 && next.empty()) break;  // nothing fixed this round
    next.append(fixed, copied, std::string::npos);
    fixed = std::move(next);
  }
  // Entries were added round by round, so a line first fixed in a later round may stand behind
  // higher ones.
  std::sort(changed.begin(), changed.end(), [](const FixedLine& a, const FixedLine& b) { return a.line < b.line; });
  return fixed;
}

// Compared in lower case, so BOOT.TXT and Boot.txt count as the boot script too.
bool IsBootScript(std::string_view name) { return Lower(name) == "boot.txt"; }

int16_t ConfiguredMode(std::string_view text, int64_t& line) {
  line = 0;
  int64_t number = 0;
  std::optional<int16_t> mode;
  pc::ForEachTextLine(text, [&](std::string_view l) {
    ++number;
    if (mode || IsConfigComment(l)) return;
    mode = DisplayModeOf(l);
    line = number;
  });
  return mode.value_or(0);
}

}  // namespace shell
