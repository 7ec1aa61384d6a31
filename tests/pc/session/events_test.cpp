/*
 * Holds the event script language and its readers to their rules. Text is parsed whole by
 * pc::ParseEvents, mostly through the Parse helper, while files go through pc::OpenEventFile to an
 * EventSource. A source gives separate streams of input, shots and checks: Next shows a stream's
 * front event and Take moves past it, so the loops here use an event before they take it. The file
 * tests compare such a source with the same text parsed in memory, or alter the file between
 * opening and reading. The recording tests feed lines written by EventLine, CheckLine and
 * HeaderLines back to the parser.
 */
#include "pc/session/events.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/session/keys.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using pc::EventKind;
using pc::InputEvent;
using pc::InputKind;
using pc::ScriptedEvent;

// An event file opened as the command line opens it, with no shots to check.
std::unique_ptr<pc::EventSource> OpenEventFile(const std::string& path, pc::EventFileHeader& header,
                                               std::string& error) {
  // The descriptor passes on to pc::OpenEventFile and is not closed here. When the open fails,
  // error is filled before the null return, so a caller's assertion has something to print.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot be opened";
    return nullptr;
  }
  return pc::OpenEventFile(fd, path, {}, header, error);
}

// A parse that fails is recorded without stopping the caller, which still gets the script as the
// parser left it. Tests therefore assert the number of events before they index into them.
pc::EventScript Parse(const std::string& text) {
  pc::EventScript script;
  std::string error;
  EXPECT_TRUE(pc::ParseEvents(text, script, error)) << error;
  return script;
}

TEST(EventFile, EveryVerb) {
  const pc::EventScript script = Parse(
      "# a comment line\n"
      "\n"
      "at 1 move 100 -5\r\n"
      "at 1.5 press left   # a comment after the event\n"
      "at 1.5 release right\n"
      "\tat 2 press middle\n"
      "at 2.25 key esc\n"
      "at 2.25 key f12\n"
      "at 3 key shift\n"
      "at 3 key $\n"
      "at 4 type a b\n"
      "at 5 shot out dir/picture.png\n"
      "at 6 quit\n");
  const auto& e = script.events;
  ASSERT_EQ(e.size(), 11u);
  EXPECT_EQ(e[0].input, (InputEvent{.kind = InputKind::PointerMove, .x = 100, .y = -5}));
  // Times are whole microseconds: 1 second is 1000000, and the 2.25 further down is 2250000.
  EXPECT_EQ(e[0].time, 1000000);
  EXPECT_EQ(e[0].line, 3);
  // Buttons are numbered as bits: left is 1, right is 2 and middle is 4.
  EXPECT_EQ(e[1].input, (InputEvent{.kind = InputKind::ButtonDown, .button = 1}));
  EXPECT_EQ(e[2].input, (InputEvent{.kind = InputKind::ButtonUp, .button = 2}));
  EXPECT_EQ(e[3].input, (InputEvent{.kind = InputKind::ButtonDown, .button = 4}));
  EXPECT_EQ(e[4].time, 2250000);
  EXPECT_EQ(e[4].input, (InputEvent{.kind = InputKind::Key, .character = 27, .scan = 1}));
  // A key without a character has 0 there, so only the scan code tells f12 from other such keys.
  EXPECT_EQ(e[5].input, (InputEvent{.kind = InputKind::Key, .character = 0, .scan = 134}));
  // A modifier gives no code.
  EXPECT_EQ(e[6].input, (InputEvent{.kind = InputKind::Key, .character = 0, .scan = 42, .buffered = false}));
  EXPECT_EQ(e[7].input, (InputEvent{.kind = InputKind::Key, .character = '$', .scan = 5}));
  EXPECT_EQ(e[7].kind, EventKind::Input);
  EXPECT_EQ(e[8].kind, EventKind::Type);  // kept as its text
  EXPECT_EQ(script.TextOf(e[8]), "a b");
  EXPECT_EQ(e[9].kind, EventKind::Shot);
  // The name of a shot runs to the end of its line, so a blank inside it belongs to the name.
  EXPECT_EQ(script.TextOf(e[9]), "out dir/picture.png");
  EXPECT_EQ(e[10].input.kind, InputKind::Quit);
}

TEST(EventFile, AClickIsAMoveAndAButtonPressedAndReleased) {
  // A click stays one event, whose input is the move with the button stored beside it. Without a
  // button word it is the left one, 1; the second line names the right one, 2, and its comment
  // must not count as a further word.
  const pc::EventScript script = Parse("at 1 click 42 190\nat 2 click 5 -6 right   # closes\n");
  ASSERT_EQ(script.events.size(), 2u);
  EXPECT_EQ(script.events[0].kind, EventKind::Click);
  EXPECT_EQ(script.events[0].input, (InputEvent{.kind = InputKind::PointerMove, .x = 42, .y = 190, .button = 1}));
  EXPECT_EQ(script.events[1].input, (InputEvent{.kind = InputKind::PointerMove, .x = 5, .y = -6, .button = 2}));
  // An unknown key's message lists the names that are read.
  pc::EventScript none;
  std::string error;
  EXPECT_FALSE(pc::ParseEvents("at 1 key Escap\n", none, error));
  EXPECT_EQ(error, "line 1: unknown key \"Escap\": the names are " + pc::KeyNames() +
                       ", or C:S, a character and scan code in decimal");
}

TEST(EventFile, EqualTimesKeepFileOrderAndLaterLinesMaySortEarlier) {
  // Sorting has to be stable: d at 0 comes first, then b at 2, then a and c, which share time 5
  // and keep the order of their lines. That gives "dbac".
  const pc::EventScript script = Parse("at 5 type a\nat 2 key b\nat 5 key c\nat 0 shot d\n");
  std::string order;
  for (const ScriptedEvent& e : script.events) {
    // A key adds its character and the other kinds add their text, so each event leaves exactly
    // one letter.
    order += e.kind == EventKind::Input ? std::string(1, static_cast<char>(e.input.character)) : script.TextOf(e);
  }
  EXPECT_EQ(order, "dbac");
}

TEST(EventFile, TypeKeepsItsTextUpToAComment) {
  // A "#" opens a comment only after a blank, so the one in x#y is typed. The two blanks inside
  // the text stay, while those before the comment go.
  const pc::EventScript script = Parse("at 1 type x#y  z   # typed: x#y  z\n");
  ASSERT_EQ(script.events.size(), 1u);
  EXPECT_EQ(script.TextOf(script.events[0]), "x#y  z");
}

struct BadLine {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest demands.
  const char* name;
  const char* text;
  int line;
};

class MalformedEventFile : public ::testing::TestWithParam<BadLine> {};

TEST_P(MalformedEventFile, RefusedWithItsLineNumber) {
  pc::EventScript script;
  std::string error;
  EXPECT_FALSE(pc::ParseEvents(GetParam().text, script, error));
  // Searching backwards from position 0 can match only at the start, so the message has to begin
  // with the line number.
  EXPECT_EQ(error.rfind("line " + std::to_string(GetParam().line) + ":", 0), 0u) << error;
  EXPECT_TRUE(script.events.empty());
  EXPECT_TRUE(script.text.empty());
}

// Several cases sit just beside a limit: a check value takes exactly eight hexadecimal digits, so
// seven, nine and a final "g" are all refused; a key's character code ends at 255; a start time
// ends before 24:00:00 and has at most six decimals.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedEventFile,
    ::testing::Values(
        BadLine{"NoAt", "key esc\n", 1}, BadLine{"AtAlone", "at\n", 1}, BadLine{"TimeNotANumber", "at x key esc\n", 1},
        BadLine{"NegativeTime", "at -1 key esc\n", 1}, BadLine{"TimeWithAnExponent", "at 1e3 key esc\n", 1},
        BadLine{"UnknownEventOnLineThree", "at 1 key esc\n\nat 2 fly\n", 3},
        BadLine{"MoveWithOneNumber", "at 1 move 1\n", 1}, BadLine{"MoveWithThreeNumbers", "at 1 move 1 2 3\n", 1},
        BadLine{"MoveWithLetters", "at 1 move a b\n", 1}, BadLine{"UnknownButton", "at 1 press top\n", 1},
        BadLine{"ReleaseWithoutAButton", "at 1 release\n", 1},
        BadLine{"UnknownKeyAfterAComment", "# ok\nat 1 key nosuch\n", 2}, BadLine{"KeyWithoutAName", "at 1 key\n", 1},
        BadLine{"TwoKeys", "at 1 key esc tab\n", 1}, BadLine{"TypeWithoutText", "at 1 type\n", 1},
        BadLine{"TypeWithATab", "at 1 type tab\there\n", 1}, BadLine{"ShotWithoutAFile", "at 1 shot\n", 1},
        BadLine{"ShotWithOnlyAComment", "at 1 shot   # nothing\n", 1}, BadLine{"NoEvent", "at 1\n", 1},
        BadLine{"TimeTooLarge", "at 9999999999 key a\n", 1}, BadLine{"QuitWithAWord", "at 1 quit now\n", 1},
        BadLine{"KeyCodeAbove255", "at 1 key 256:0\n", 1}, BadLine{"KeyCodeWithoutScan", "at 1 key 1:\n", 1},
        BadLine{"KeyCodeWithoutCharacter", "at 1 key :5\n", 1}, BadLine{"KeyCodeOfThreeParts", "at 1 key 1:2:3\n", 1},
        BadLine{"KeyCodeNegative", "at 1 key -1:2\n", 1}, BadLine{"CheckOfSevenDigits", "at 1 check 1234567\n", 1},
        BadLine{"CheckOfNineDigits", "at 1 check 123456789\n", 1},
        BadLine{"CheckNotHexadecimal", "at 1 check 1234567g\n", 1}, BadLine{"CheckWithoutValue", "at 1 check\n", 1},
        BadLine{"StartTimePastTheDay", "start-time 24:00:00\n", 1},
        BadLine{"StartTimeWithoutSeconds", "start-time 12:00\n", 1},
        BadLine{"StartTimeFinerThanMicroseconds", "start-time 12:00:00.1234567\n", 1},
        BadLine{"StartTimePointWithoutDigits", "start-time 12:00:00.\n", 1},
        BadLine{"StartTimeWithoutValue", "start-time\n", 1}, BadLine{"NoMouseWithAWord", "no-mouse now\n", 1},
        BadLine{"ClickWithOneNumber", "at 1 click 5\n", 1},
        BadLine{"ClickWithAnUnknownButton", "at 1 click 5 6 top\n", 1},
        BadLine{"ClickWithTwoButtons", "at 1 click 5 6 left right\n", 1}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---- Files read as the run goes ----

// Each stream of a source as one text: "T:WHAT" for every event, in the
// order the stream gives them.
std::string Streams(pc::EventSource& source) {
  // Drains the streams one after the other and closes each with a bar, so an event that lands in
  // the wrong stream changes the text. A check of 0000000a at 1 second reads "1000000:10 ".
  std::string out;
  for (auto stream : {pc::EventStream::Input, pc::EventStream::Shot, pc::EventStream::Check}) {
    for (const ScriptedEvent* e; (e = source.Next(stream)) != nullptr; source.Take(stream)) {
      out += std::to_string(e->time) + ":";
      if (e->kind == EventKind::Check) {
        out += std::to_string(e->checksum);
      } else if (e->kind == EventKind::Input) {
        out += std::to_string(e->input.character) + "/" + std::to_string(e->input.x);
      } else {
        out += std::string(source.TextOf(*e));
      }
      out += " ";
    }
    out += "| ";
  }
  return out;
}

// A file in time order is read as the run goes, one reader a stream; a
// file out of order, and a pipe, are held whole: every stream is the same,
// from lines of any length, the way a script parsed whole gives it.
TEST(EventFileSources, EveryWayOfReadingGivesTheSameStreams) {
  // Over 300000 characters in one line, so that a reader working in blocks has to join the line
  // from several of them.
  const std::string longLine = "at 3 type " + std::string(200000, 'y') + "   # " + std::string(100000, 'c') + "\n";
  struct Case {
    const char* name;
    std::string text;
    bool pipe;
  };
  // The first text also ends without a line break, so its quit is lost if only terminated lines
  // are read. The third and fourth step back in time, which only a reader that holds all events
  // can put in order.
  const Case cases[] = {
      {"in time order",
       "# header\nstart-time 01:02:03\nat 1 key a\nat 1 check 0000000a\nat 2 shot x y.png\n" + longLine +
           "at 3 move 5 6\nat 4 check 0000000b\nat 4 quit",
       false},
      {"a comment longer than a block",
       "#" + std::string(300000, '-') + "\nat 1 key a\n   at    2      key     b    #" + std::string(70000, 'c') + "\n",
       false},
      {"out of time order", "at 5 key a\nat 2 check 00000001\n" + longLine + "at 1 shot s.png\nat 2 key b\n", false},
      {"through a pipe", "at 1 key a\n" + longLine + "at 2 check 00000002\nat 1.5 key b\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path file = dir / "events.txt";
    WriteFile(file, c.text);
    std::string path = file.string();
    std::thread writer;
    // Stays at -1 for the cases that read a plain file, so the close after opening is skipped for
    // them.
    int pipeEnds[2] = {-1, -1};
    if (c.pipe) {
      ASSERT_EQ(pipe(pipeEnds), 0);
      path = "/dev/fd/" + std::to_string(pipeEnds[0]);
      // The text is larger than a pipe usually holds, so writing it on this thread would block
      // before anything reads. Closing the write end afterwards gives the reader its end of file.
      writer = std::thread([&] {
        const std::string& text = c.text;
        // A write to a pipe may take only part of the bytes, so the loop goes on from where the
        // last one stopped.
        for (size_t at = 0; at < text.size();) {
          const ssize_t n = write(pipeEnds[1], text.data() + at, text.size() - at);
          if (n <= 0) break;
          at += static_cast<size_t>(n);
        }
        close(pipeEnds[1]);
      });
    }
    pc::EventFileHeader header;
    std::string error;
    std::unique_ptr<pc::EventSource> source = OpenEventFile(path, header, error);
    // The join comes before the assertion on source: leaving the scope with the thread still
    // joinable would end the whole program, and the thread refers to locals of this iteration.
    if (writer.joinable()) writer.join();
    if (pipeEnds[0] >= 0) close(pipeEnds[0]);
    ASSERT_TRUE(source) << error;
    pc::EventScript whole = Parse(c.text);
    EXPECT_EQ(Streams(*source), Streams(*pc::ScriptSource(whole)));
    EXPECT_EQ(header.hasStartTime, whole.header.hasStartTime);
    // Asked only after the streams are drained, because a source that reads as the run goes can
    // fail at a later event.
    EXPECT_TRUE(source->Failure().empty()) << source->Failure();
  }
}

// A file read as the run goes that another program rewrites meanwhile: its
// events stop where it no longer reads as it did, and the source says why.
TEST(EventFileSources, AFileChangedDuringTheRunStopsItsEvents) {
  ScratchDir dir;
  const fs::path file = dir / "events.txt";
  // Beyond the first block, which the reader has read with the first event.
  const std::string gap = "#" + std::string(100000, '-') + "\n";
  WriteFile(file, "at 1 key a\n" + gap + "at 2 key b\nat 3 key c\n");
  pc::EventFileHeader header;
  std::string error;
  std::unique_ptr<pc::EventSource> source = OpenEventFile(file.string(), header, error);
  ASSERT_TRUE(source) << error;
  // This look at the first event makes the reader load its first block. The rewrite below must
  // come after it, and the gap keeps the second key out of that block.
  ASSERT_NE(source->Next(pc::EventStream::Input), nullptr);
  // Since the length is unchanged, the size cannot give the change away; only the word "kex" can,
  // when its line is read.
  WriteFile(file, "at 1 key a\n" + gap + "at 2 kex b\nat 3 key c\n");  // the same length, another word
  source->Take(pc::EventStream::Input);
  EXPECT_EQ(source->Next(pc::EventStream::Input), nullptr);
  EXPECT_EQ(source->Failure(), "the event file " + file.string() +
                                   " changed during the run: it was cut short or written over since its check");
}

// Lines added to a file read as the run goes, and a file cut short, after
// its check: an added shot is checked as it is read, and one refused stops
// the events naming its line; a file cut short stops them where its reader
// finds it shorter, never with the events simply running out.
TEST(EventFileSources, LinesAddedOrCutAfterTheCheck) {
  struct Case {
    const char* name;
    std::string added;  // appended after the check
    // The 11 used below is the length of "at 1 key a\n", so the file ends cleanly after its first
    // line and no broken line hints at the cut.
    size_t cutTo;       // or the length the file is cut to (0: not cut)
    std::vector<std::string> shots;
    std::string failure;  // FILE for the file's name
  };
  const std::string text = "at 1 key a\nat 2 shot kept.png\nat 3 key esc\n";
  const Case cases[] = {
      {"a shot added that may be written", "at 4 shot more.png\n", 0, {"kept.png", "more.png"}, ""},
      {"a shot added over a script", "at 4 shot desk/boot.txt\n", 0, {"kept.png"},
       "FILE: line 4: desk/boot.txt is a script"},
      {"a first shot added to a file that had none", "at 4 shot desk/boot.txt\n", 0, {},
       "FILE: line 3: desk/boot.txt is a script"},
      {"cut short at a line's end", "", 11, {}, "the event file FILE changed during the run: it was cut short or "
                                                "written over since its check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path file = dir / "events.txt";
    // The case's name selects the file without a shot. It has two lines instead of three, so the
    // added line is number 3 there and number 4 elsewhere.
    const bool none = std::string(c.name).find("had none") != std::string::npos;
    WriteFile(file, none ? "at 1 key a\nat 3 key esc\n" : text);
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    pc::EventFileHeader header;
    std::string error;
    // Fills in the reason even for a shot it accepts; the result alone decides, and it refuses
    // names that contain "desk/".
    auto check = [](std::string_view shot, std::string& why) {
      why = std::string(shot) + " is a script";
      return shot.find("desk/") == std::string_view::npos;
    };
    std::unique_ptr<pc::EventSource> source = pc::OpenEventFile(fd, file.string(), check, header, error);
    ASSERT_TRUE(source) << error;
    // The changes start only now, after the source has opened and checked the file. For the cut
    // case the append below adds an empty text, so the file stays at its 11 bytes.
    if (c.cutTo != 0) fs::resize_file(file, c.cutTo);
    std::FILE* out = std::fopen(file.c_str(), "a");
    std::fputs(c.added.c_str(), out);
    std::fclose(out);
    std::vector<std::string> shots;
    for (auto stream : {pc::EventStream::Input, pc::EventStream::Shot}) {
      for (; const pc::ScriptedEvent* e = source->Next(stream); source->Take(stream)) {
        if (e->kind == pc::EventKind::Shot) shots.emplace_back(source->TextOf(*e));
      }
    }
    EXPECT_EQ(shots, c.shots);
    std::string failure = c.failure;
    // The scratch directory's path is known only at run time, so the table writes FILE and the
    // real name goes in here.
    if (const size_t at = failure.find("FILE"); at != std::string::npos) failure.replace(at, 4, file.string());
    EXPECT_EQ(source->Failure(), failure);
  }
}

// ---- Recordings ----

// Every input a host can deliver comes back from its event line as it was,
// at the microsecond.
TEST(EventFile, RecordedLinesGiveTheirInputBack) {
  std::vector<pc::InputEvent> inputs;
  auto add = [&](pc::InputEvent e) { inputs.push_back(e); };
  pc::InputEvent move;
  move.kind = InputKind::PointerMove;
  move.x = 639;
  move.y = 0;
  add(move);
  for (int button : {1, 2, 4}) {
    pc::InputEvent b;
    b.kind = InputKind::ButtonDown;
    b.button = button;
    add(b);
    b.kind = InputKind::ButtonUp;
    add(b);
  }
  for (const char* name :
       {"esc", "tab", "enter", "backspace", "space", "up", "f1", "f12", "del", "shift", "ctrl", "alt"}) {
    pc::InputEvent key;
    ASSERT_TRUE(pc::KeyByName(name, key)) << name;
    add(key);
  }
  // All 95 printable characters, among them two that the line format itself uses for comments and
  // for separating words.
  for (int c = 32; c <= 126; ++c) add(pc::PrintableKey(static_cast<char>(c)));  // "#" and the blank too
  for (char letter : {'a', 'c', 'z'}) add(pc::ControlKey(letter));              // keys without a name
  // Character 200 is outside the printable range above and its scan code is 0, so it comes back
  // only if the line carries both numbers.
  pc::InputEvent odd;
  odd.kind = InputKind::Key;
  odd.character = 200;
  odd.scan = 0;
  add(odd);
  add(pc::InputEvent{InputKind::Quit});

  std::string text;
  // Steps of 1.000003 seconds make the last decimals count: the second event is at 1000003, which
  // a time written with fewer than six decimals would lose. Times also rise with the index, so
  // sorting keeps the inputs in step with the events.
  for (size_t i = 0; i < inputs.size(); ++i) text += pc::EventLine(static_cast<int64_t>(i) * 1000003, inputs[i]);
  const pc::EventScript script = Parse(text);
  const auto& back = script.events;
  ASSERT_EQ(back.size(), inputs.size()) << text;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(pc::EventLine(0, inputs[i]));
    EXPECT_EQ(back[i].time, static_cast<int64_t>(i) * 1000003);
    EXPECT_EQ(back[i].input, inputs[i]);
  }
}

TEST(EventFile, ARecordingsHeaderAndChecks) {
  const double start = 13 * 3600 + 5 * 60 + 42 + 250017 / 1e6;
  // The second argument of HeaderLines says whether there is a mouse, so false writes the no-mouse
  // line. The check at 16667 is written before the key at 20 and must sort behind it.
  const std::string text =
      pc::HeaderLines(start, false) + pc::CheckLine(16667, 0x00ab12ef) + pc::EventLine(20, pc::PrintableKey('x'));
  EXPECT_NE(text.find("start-time 13:05:42.250017\n"), std::string::npos) << text;
  pc::EventScript script;
  std::string error;
  ASSERT_TRUE(pc::ParseEvents(text, script, error)) << error;
  // A reference into script, not a copy: the later parses into the same script show through it,
  // which is how the test sees old header values being replaced.
  const pc::EventFileHeader& header = script.header;
  EXPECT_TRUE(header.hasStartTime);
  EXPECT_EQ(header.startTimeOfDay, start);  // exactly: the clock reads the same
  EXPECT_TRUE(header.noMouse);
  const auto& events = script.events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].time, 20);
  EXPECT_EQ(events[1].kind, EventKind::Check);
  EXPECT_EQ(events[1].time, 16667);
  EXPECT_EQ(events[1].checksum, 0x00ab12efu);
  ASSERT_TRUE(pc::ParseEvents(pc::HeaderLines(12 * 3600, true), script, error));
  EXPECT_EQ(header.startTimeOfDay, 12 * 3600);
  EXPECT_FALSE(header.noMouse);
  // A file without a header has none.
  ASSERT_TRUE(pc::ParseEvents("at 1 key a\n", script, error));
  EXPECT_FALSE(header.hasStartTime);
}

}  // namespace
