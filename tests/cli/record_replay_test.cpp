// --record writes every input the machine receives with its machine time,
// and a checksum of every refresh that changed the picture; the recording
// replays headless to the same trace, the same screens and the same
// recording again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

struct Replayed {
  RunResult first, again;
  std::string recording, recordingAgain;
};

// Runs the shell in `start` with `events`, then again in the same place
// with the first run's recording.
Replayed RecordAndReplay(StartDir& start, const std::string& events, const std::vector<std::string>& extra = {}) {
  Replayed r;
  const fs::path one = start.dir / "one.rec", two = start.dir / "two.rec";
  std::vector<std::string> args = extra;
  args.insert(args.end(), {"--record", one.string(), "--screenshot", (start.dir / "one.png").string()});
  r.first = RunHeadless(start.root(), events, args);
  r.recording = ReadFile(one);
  r.again = RunHeadless(start.root(), r.recording,
                        {"--record", two.string(), "--screenshot", (start.dir / "two.png").string()});
  r.recordingAgain = ReadFile(two);
  return r;
}

TEST(RecordReplay, ARunReplaysToTheSameTraceScreensAndRecording) {
  struct Case {
    const char* what;
    std::string events;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {"icon, window, drag, close, typing, Escape",
       Click(kDesktopReady + 0.5, 600, 450) + Click(kDesktopReady + 1.6, 45, 75) + Click(kDesktopReady + 4, 150, 90) +
           Move(kDesktopReady + 4.3, 250, 190) + Click(kDesktopReady + 4.6, 250, 190) +
           Click(kDesktopReady + 6, 300, 190, "right") + Type(kDesktopReady + 7.5, "Ab#~ 1") +
           Key(kDesktopReady + 7.6, "f11") + Key(kDesktopReady + 8, "esc"),
       {}},
      {"a quit in a drag",
       Click(kDesktopReady + 1, 150, 90) + Move(kDesktopReady + 1.3, 300, 200) + Quit(kDesktopReady + 1.5),
       {}},
      {"the clock across midnight and the saver",
       Key(kDesktopReady + 0.5, "a") + Key(kDesktopReady + 21, "b") + Key(kDesktopReady + 22, "esc"),
       {"--start-time", "23:59:50"}},
      {"no mouse", Key(2, "x"), {"--no-mouse"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    start.Config(ConfigWith(12, false, "1", "0.25"));
    start.Desk("boot.txt", "newwin 1 100 80 w\nsleep 100\n");
    start.Desk("demo.txt", "newwin 0 300 100 demo\nprint hello\nsleep 100\n");
    const Replayed r = RecordAndReplay(start, c.events, c.extra);
    ASSERT_EQ(r.first.status, 0) << r.first.trace << r.first.err;
    EXPECT_EQ(r.again.status, 0) << r.again.err;
    EXPECT_EQ(r.again.trace, r.first.trace);
    EXPECT_EQ(ReadFile(start.dir / "two.png"), ReadFile(start.dir / "one.png"));
    EXPECT_EQ(r.recordingAgain, r.recording);
    EXPECT_NE(r.again.err.find("refreshes compared with the recording, 0 differ"), std::string::npos) << r.again.err;
    EXPECT_NE(r.recording.find(" check "), std::string::npos);
  }
}

TEST(RecordReplay, TheRecordingHoldsWhatTheMachineReceived) {
  StartDir start;
  // A move beyond the screen is recorded where the driver holds it; a key
  // without a name gets its codes; times are those of delivery.
  const Replayed r = RecordAndReplay(
      start, Move(kDesktopReady + 1, 900, -5) + Key(kDesktopReady + 1.5, "f5") + Key(kDesktopReady + 2, "esc"),
      {"--start-time", "08:30:00"});
  ASSERT_EQ(r.first.status, 0) << r.first.err;
  EXPECT_EQ(r.recording.find("start-time 08:30:00.000000\n"), r.recording.find('\n') + 1) << r.recording;
  EXPECT_NE(r.recording.find(" move 639 0\n"), std::string::npos) << r.recording;
  EXPECT_NE(r.recording.find(" key f5\n"), std::string::npos) << r.recording;
  EXPECT_NE(r.recording.find(" key esc\n"), std::string::npos) << r.recording;
  EXPECT_EQ(r.recording.find("at 10 "), std::string::npos) << "times to the microsecond";
  EXPECT_NE(r.recording.find("at 10.0000"), std::string::npos) << r.recording;
}

// A replay is a test: one that differs runs to its end, says where it
// first differs, and ends with status 5, whatever the run's own status was.
TEST(RecordReplay, AReplayThatDiffersSaysWhereAndEndsWithStatusFive) {
  struct Case {
    const char* what;
    std::function<void(StartDir&, std::string& recording)> change;
    std::vector<std::string> extra;
    std::string differ;  // the count of refreshes that differ, as said
    int runStatus;
  };
  const Case cases[] = {
      {"one check line altered",
       [](StartDir&, std::string& recording) {
         const size_t at = recording.find(" check ", recording.find("at 10.")) + 7;
         recording.replace(at, 8, recording.compare(at, 8, "00000000") == 0 ? "00000001" : "00000000");
       },
       {},
       "1 differ",
       0},
      // The icons differ from the first refresh of the desktop on.
      {"one more desk script", [](StartDir& start, std::string&) { start.Desk("extra.txt", "rem\n"); }, {}, "", 0},
      {"cut short", [](StartDir&, std::string&) {}, {"--max-time", "10"}, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    Replayed r = RecordAndReplay(start, Click(kDesktopReady + 1, 300, 300) + Key(kDesktopReady + 2.5, "esc"));
    ASSERT_EQ(r.first.status, 0) << r.first.err;
    c.change(start, r.recording);
    RunResult other = RunHeadless(start.root(), r.recording, c.extra);
    EXPECT_EQ(other.status, 5) << other.err;
    EXPECT_NE(other.err.find("differs from the recording"), std::string::npos) << other.err;
    EXPECT_EQ(other.err.find(", 0 differ"), std::string::npos) << other.err;
    if (!c.differ.empty()) {
      EXPECT_NE(other.err.find(", " + c.differ + "\n"), std::string::npos) << other.err;
    }
    const std::string end = "tresko: the run itself ended with status " + std::to_string(c.runStatus) + "\n";
    EXPECT_EQ(other.err.substr(other.err.size() - std::min(other.err.size(), end.size())), end) << other.err;
    EXPECT_EQ(other.Whats().back(), "exit " + std::to_string(c.runStatus));
  }
}

// A session recorded in the real window under Xvfb (tests/recordings, made
// as tests/hosts/sdl/real_window.sh makes its own): the desktop clicked, the
// COLOURS icon started, its window dragged by its title bar, closed with
// the right button, Escape. Every refresh of the replay is compared with
// the window's by the recording's checksums, and a few with pictures.
TEST(RecordReplay, ARecordedWindowSessionReplaysToItsPictures) {
  struct Moment {
    double at;
    const char* golden;
  };
  const Moment shots[] = {
      {15.1, "replay-window-open"}, {15.6, "replay-dragging"}, {17.0, "replay-dropped"}, {18.9, "replay-closed"}};
  ScratchDir dir;
  const fs::path start = dir / "start";
  fs::copy(fs::path(TRESKO_SOURCE_DIR) / "demo", start, fs::copy_options::recursive);
  std::string events = ReadFile(fs::path(TRESKO_SOURCE_DIR) / "tests" / "recordings" / "window-session.rec");
  ASSERT_FALSE(events.empty());
  for (const Moment& s : shots) events += Shot(s.at, dir / (std::string(s.golden) + ".png"));
  RunResult r = RunHeadless(start, events);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("refreshes compared with the recording, 0 differ"), std::string::npos) << r.err;
  EXPECT_EQ(r.Whats().back(), "exit 0");
  for (const Moment& s : shots) {
    SCOPED_TRACE(s.golden);
    EXPECT_TRUE(MatchesGolden(ReadShot(dir / (std::string(s.golden) + ".png")), s.golden));
  }
}

}  // namespace
