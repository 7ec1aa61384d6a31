// The command line: its options, the refusals that end a run before it
// starts, and what a run's end reports.
#include "cli/run.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "display/desktop.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

TEST(CommandLine, Options) {
  cli::Options o;
  std::string error;
  ASSERT_TRUE(cli::ParseOptions(
      {"--headless", "--events", "e.txt", "--screenshot", "s.png", "--trace", "t.txt", "--record", "r.txt",
       "--start-time", "23:59:50", "--max-time", "12.5", "--no-mouse", "--scale", "3", "--fullscreen"},
      o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.events, "e.txt");
  EXPECT_EQ(o.screenshot, "s.png");
  EXPECT_EQ(o.trace, "t.txt");
  EXPECT_EQ(o.record, "r.txt");
  // Seconds since midnight: 82800 + 3540 + 50 = 86390.
  EXPECT_EQ(o.startTime, 23 * 3600 + 59 * 60 + 50);
  EXPECT_EQ(o.maxTime, 12.5);
  EXPECT_TRUE(o.noMouse);
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen);
  // The same Options object is parsed into again, so this also shows that values from the earlier
  // call do not linger. A negative maxTime stands for no limit given; it cannot be typed, as "-1"
  // is refused.
  ASSERT_TRUE(cli::ParseOptions({}, o, error));
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.startTime, 12 * 3600);
  EXPECT_LT(o.maxTime, 0);
}

TEST(CommandLine, MalformedOptionsAreRefused) {
  // The rows with a bad time carry --headless because --start-time and --max-time are refused
  // without it, which would hide whether the value itself was looked at.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--headless", "--events"},
      {"--headless", "--start-time", "24:00:00"},
      {"--headless", "--start-time", "12:00"},
      {"--headless", "--start-time", "12:60:00"},
      {"--headless", "--start-time", "12:00:00x"},
      {"--headless", "--max-time", "-1"},
      {"--headless", "--max-time", "soon"},
      {"--scale", "0"},
      {"--scale", "9"},
      {"--scale", "2x"},
      {"--events", "e.txt"},  // without --headless
      {"--start-time", "10:00:00"},
      {"--max-time", "5"},
      {"headless"},
      {"--headless", "--events", ""},
      {"--trace", ""},
      {"--screenshot", ""},
  };
  for (const std::vector<std::string>& args : bad) {
    // Fresh for each row, so that a message left by the row before cannot pass for this one's.
    cli::Options o;
    std::string error;
    EXPECT_FALSE(cli::ParseOptions(args, o, error)) << args[0] << (args.size() > 1 ? " " + args[1] : "");
    EXPECT_FALSE(error.empty());
  }
}

// Handed to Run where it must return before starting the program; the status alone would not show
// that the program had been called.
void NeverRun() { ADD_FAILURE() << "the program ran"; }

// Status 0 is for a question answered, 2 for a refusal. The missing event file is refused although
// its options are well formed.
TEST(CommandLine, HelpVersionAndRefusals) {
  EXPECT_EQ(cli::Run({"--help"}, NeverRun), 0);
  EXPECT_EQ(cli::Run({"--version"}, NeverRun), 0);
  EXPECT_EQ(cli::Run({"--bogus"}, NeverRun), 2);
  EXPECT_EQ(cli::Run({"--headless", "--events", "/nonexistent/events.txt"}, NeverRun), 2);
  EXPECT_NE(cli::UsageText().find("--start-time HH:MM:SS"), std::string::npos);
}

// Run has to catch this and turn it into status 1, apart from the 2 of a refused command line.
void Faulty() { throw std::logic_error("a fault of the program's own"); }

TEST(CommandLine, AFaultOfTheProgramIsReportedNotACrash) { EXPECT_EQ(cli::Run({"--headless"}, Faulty), 1); }

TEST(CommandLine, MalformedEventFileEndsTheRunBeforeItStarts) {
  StartDir start;
  RunResult r = RunHeadless(start.root(), "at 1 key esc\n# fine\nat 2 jump\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  EXPECT_TRUE(r.traceLines.empty()) << r.trace;
}

// A directory name holding a backslash would make every DOS name lead
// somewhere else (a name like "x\..\.." would empty another directory's tmp).
TEST(CommandLine, AStartDirectoryWhosePathHoldsABackslashIsRefused) {
  ScratchDir dir;
  // To the host this is one directory name with a backslash in it. Read as a DOS path it would
  // climb back to `dir`, so other.txt is placed in the tmp that would then be emptied.
  const fs::path odd = dir / "start\\..";
  fs::create_directories(odd / "tmp");
  WriteFile(dir / "tmp" / "other.txt", "not the shell's");
  RunResult r = RunHeadless(odd, "at 10 key esc\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("backslash"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "tmp" / "other.txt"));
}

// A headless run without --max-time whose events are spent ends with
// status 3: at once when nothing but input could change anything any more,
// else five minutes of machine time past its last event.
TEST(CommandLine, AHeadlessRunEndsWhenItsEventsAreSpent) {
  // Loops for ever without sleeping or waiting for input, so the run never falls idle and only the
  // five-minute bound ends it.
  const std::string runsOnAndOn = "newwin 0 10 10 a\ntop\nprint x\ngoto top\n";
  const struct {
    const char* what;
    std::vector<std::string> config;
    std::string boot, events;
    std::vector<std::string> options;
    // Bounds, both included, on the machine time of "exit 3" in the trace. Equal bounds ask for an
    // exact time: the last event at 10 plus 300 seconds gives 310.
    double endsAfter, endsBy;
    // Looked for in the error output; an empty string is found in any text, so the time limit row
    // checks no message. That row also shows that a limit replaces the early end: the desktop
    // idles on to 30 after its last event at 10.
    const char* says;
  } cases[] = {
      {"an idle desktop", PlainConfig(), "rem boot\n", "at 10 click 5 5\n", {}, 10, 16, "has no events left"},
      {"no event file", PlainConfig(), "rem boot\n", "", {}, 9, 14, "has no events left"},
      {"a script asleep",
       PlainConfig(),
       "newwin 1 10 10 a\nsleep 50\n",
       "at 10 move 1 1\n",
       {},
       59,
       65,
       "has no events left"},
      {"a shot to take",
       PlainConfig(),
       "rem boot\n",
       "at 10 move 1 1\nat 100 shot later.png\n",
       {},
       100,
       200,
       "has no events left"},
      {"a script that runs", PlainConfig(), runsOnAndOn, "at 10 move 1 1\n", {}, 310, 310, "300 seconds past"},
      {"the screen saver",
       ConfigWith(12, false, "1", "0.5"),
       "rem boot\n",
       "at 10 move 1 1\n",
       {},
       310,
       310,
       "300 seconds past"},
      {"a time limit", PlainConfig(), "rem boot\n", "at 10 move 1 1\n", {"--max-time", "30"}, 30, 30, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    start.Config(c.config);
    start.Desk("boot.txt", c.boot);
    WriteFile(start / "events.txt", c.events);
    std::vector<std::string> args = {"--headless", "--events", "events.txt", "--trace", "trace.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CommandResult r = RunCommandLine(start.root(), args);
    EXPECT_EQ(r.status, 3) << r.err;
    const TraceLines trace = ReadTrace(ReadFile(start / "trace.txt"));
    EXPECT_GE(trace.TimeOf("exit 3"), c.endsAfter);
    EXPECT_LE(trace.TimeOf("exit 3"), c.endsBy);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The shot is due at 100, long after the desktop fell idle, so the picture shows that a
    // pending event keeps the run alive.
    if (c.events.find("shot") != std::string::npos) {
      EXPECT_TRUE(fs::exists(start / "later.png"));
    }
  }
}

// A click is a move with the left button (or the one named) pressed and
// released at once.
TEST(CommandLine, AClickDoesWhatAMoveAPressAndAReleaseDo) {
  StartDir start;
  start.Desk("beeper.txt", "beep\n");
  const shell::IconPlace icon = shell::IconPlaceOf(1, 0);
  // Ten pixels in from the icon's corner, so that the press falls on the icon and starts the
  // script.
  const std::string at = std::to_string(icon.x + 10) + " " + std::to_string(icon.y + 10);
  const RunResult clicked = RunHeadless(start.root(), "at 10 click " + at + "\nat 15 key Escape\n");
  // All three events carry the click's time, since the traces are compared whole, times included.
  // The two runs also spell the key differently, "Escape" and "esc", so both names must act alike.
  const RunResult pressed =
      RunHeadless(start.root(), "at 10 move " + at + "\nat 10 press left\nat 10 release left\nat 15 key esc\n");
  EXPECT_EQ(clicked.status, 0) << clicked.err;
  EXPECT_EQ(clicked.trace, pressed.trace);
  EXPECT_EQ(clicked.Count("beep"), 2) << clicked.trace;  // the click's and the script's
}

TEST(CommandLine, MaxTimeStopsAHeadlessRun) {
  StartDir start;
  // No events are given, and such a run could otherwise last until 14 by the table above; the
  // limit must end it at exactly 10.
  RunResult r = RunHeadless(start.root(), "", {"--max-time", "10"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.traceLines.back(), "10.000 exit 3");
}

}  // namespace
