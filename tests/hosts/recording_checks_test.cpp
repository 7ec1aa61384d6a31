// A recording without the refreshes' checksums (as the web page records)
// holds the same input at the same times as one with them, and replays to
// the same run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "hosts/headless/headless_host.h"
#include "hosts/recording.h"
#include "pc/machine/machine.h"
#include "pc/session/events.h"
#include "pc/session/frame_checksum.h"
#include "pc/session/session.h"
#include "shell/startup.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// What one run leaves behind. Record fills it, and the test compares whole runs through it, as
// exact text and one checksum.
struct Recorded {
  std::string trace, recording;
  uint32_t last = 0;  // the last picture, before the text screen came back
};

// Plays the events through a headless session started in the given directory. The events may be a
// hand-made script or the text of an earlier recording, since both go through ParseEvents; that is
// how a replay is made.
Recorded Record(const StartDir& start, const std::string& events, bool checks) {
  hosts::HeadlessSettings settings;
  std::string error;
  EXPECT_TRUE(pc::ParseEvents(events, settings.events, error)) << error;
  settings.maxTime = 60 * 1000000;
  char *traceText = nullptr, *recordText = nullptr;
  size_t traceSize = 0, recordSize = 0;
  // A memory stream sets its pointer and size only on a flush or close, and the buffer is the
  // caller's to free.
  std::FILE* trace = open_memstream(&traceText, &traceSize);
  std::FILE* record = open_memstream(&recordText, &recordSize);
  pc::MachineOptions options;
  options.trace = trace;
  int recordError = 0;
  auto host =
      hosts::RecordRun(hosts::MakeHeadlessHost(std::move(settings)), record, options.mousePresent, recordError, checks);
  // The working directory belongs to the whole process, so it is put back once the session ends.
  const fs::path before = fs::current_path();
  fs::current_path(start.root());
  pc::LastFrame last;
  pc::RunSession(*host, options, shell::StartUp, last);
  fs::current_path(before);
  EXPECT_EQ(recordError, 0);
  // Without these flushes the pointers and sizes read next could be out of date.
  std::fflush(trace);
  std::fflush(record);
  // Copied by size, before the buffers are freed.
  Recorded out{std::string(traceText, traceSize), std::string(recordText, recordSize), pc::FrameChecksum(last.frame)};
  std::fclose(trace);
  std::fclose(record);
  std::free(traceText);
  std::free(recordText);
  return out;
}

// Drops each line holding the word check between two spaces and ends each kept line with a
// newline, so the result can be compared byte for byte.
std::string WithoutChecks(const std::string& recording) {
  std::istringstream lines(recording);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" check ") == std::string::npos) out += line + "\n";
  }
  return out;
}

TEST(RecordingChecks, WithoutThemTheInputIsTheSameAndReplaysToTheSameRun) {
  StartDir start;
  start.Config(ConfigWith(12, false, "1", "0.1"));
  start.Desk("boot.txt", "newwin 1 100 80 w\nsleep 100\n");
  // An icon, a window dragged and closed, keys, then the saver and Escape.
  const std::string events = Click(kDesktopReady + 0.5, 600, 450) + Click(kDesktopReady + 1.6, 45, 15) +
                             Click(kDesktopReady + 4, 150, 90) + Move(kDesktopReady + 4.3, 250, 190) +
                             Click(kDesktopReady + 4.6, 250, 190) + Click(kDesktopReady + 6, 300, 190, "right") +
                             Type(kDesktopReady + 7.5, "Ab") + Click(kDesktopReady + 8, 600, 450) +
                             Key(kDesktopReady + 20, "esc");
  const Recorded with = Record(start, events, true);
  const Recorded without = Record(start, events, false);
  // Guards the comparison below: if neither recording held checks, stripping them would prove
  // nothing.
  ASSERT_NE(with.recording.find(" check "), std::string::npos);
  EXPECT_EQ(without.recording.find(" check "), std::string::npos);
  EXPECT_EQ(without.recording, WithoutChecks(with.recording));
  EXPECT_EQ(without.trace, with.trace);
  // The recording without checks is now the input. Checks are switched on for this run so that its
  // own recording can equal the first one, refresh checksums included.
  const Recorded replayed = Record(start, without.recording, true);
  EXPECT_EQ(replayed.trace, with.trace);
  EXPECT_EQ(replayed.last, with.last);
  EXPECT_EQ(replayed.recording, with.recording);
}

}  // namespace
