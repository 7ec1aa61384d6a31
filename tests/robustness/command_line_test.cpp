// Path options as a careless user gives them: a directory, a file in a
// directory that does not exist, a device that takes nothing. Refused before
// the run, touching nothing, or, where the output is lost at the end, said on
// standard error and in the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robustness/tree_snapshot.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

TEST(PathOptions, UnusablePathsAreRefusedBeforeTheRun) {
  struct Case {
    const char* option;
    const char* path;  // "DIR" is a directory beside the start directory
    std::string message;
  };
  const Case cases[] = {
      {"--events", "DIR", "cannot read the event file DIR: Is a directory"},
      {"--events", "DIR/missing.txt", "cannot read the event file DIR/missing.txt: No such file or directory"},
      {"--trace", "DIR", "cannot write the trace DIR: Is a directory"},
      {"--trace", "DIR/no/trace.txt", "cannot write the trace DIR/no/trace.txt: No such file or directory"},
      {"--screenshot", "DIR", "cannot write the screenshot DIR: Is a directory"},
      {"--screenshot", "DIR/no/end.png", "cannot write the screenshot DIR/no/end.png: No such file or directory"},
      {"--screenshot", "DIR/file/end.png", "cannot write the screenshot DIR/file/end.png: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.path);
    StartDir start;
    const fs::path dir = start.dir / "dir";
    WriteFile(dir / "file", "a file");
    WriteFile(start / "tmp" / "old.tmp", "left over");
    auto spelled = [&](std::string text) {
      for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir.string());
      return text;
    };
    const robustness::Snapshot before = robustness::Take(start.root());
    RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"), {c.option, spelled(c.path)});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tresko: " + spelled(c.message) + "\n");
    EXPECT_TRUE(r.traceLines.empty()) << r.trace;
    const std::vector<std::string> changed =
        robustness::Differences(before, robustness::Take(start.root()), [](const std::string&) { return false; });
    EXPECT_TRUE(changed.empty()) << changed.front();
    EXPECT_EQ(ReadFile(dir / "file"), "a file");
    EXPECT_FALSE(fs::exists(dir / "no"));
  }
}

// The run goes on, but what it was asked to record is lost: status 4, with
// the reason and the run's own status on standard error.
TEST(PathOptions, OutputThatCannotBeWrittenEndsWithStatusFour) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
    int runStatus;
  };
  const Case cases[] = {
      {{"--trace", "/dev/full"}, "tresko: the trace /dev/full could not be written: No space left on device\n", 0},
      {{"--trace", "/dev/full", "--max-time", "15"},
       "tresko: the trace /dev/full could not be written: No space left on device\n", 3},
      {{"--screenshot", "/dev/full"}, "tresko: screenshot /dev/full: No space left on device\n", 0},
      {{"--video", "/dev/full"}, "tresko: video /dev/full: Write failed (disk full?)\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    StartDir start;
    RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 11, "esc"), c.options);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, c.message + "tresko: the run itself ended with status " + std::to_string(c.runStatus) + "\n");
    EXPECT_TRUE(fs::is_empty(start / "tmp"));
  }
}

}  // namespace
