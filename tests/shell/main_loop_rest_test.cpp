// The main loop rests through the passes that would change nothing but
// their count and the time (RestRetrace): a run that rests shows at every
// refresh, traces, records and ends as the same run making every pass,
// whenever its input comes and wherever its time limit falls. And whole
// runs go the same way with every fast path and rest and without them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/forwarding_host.h"
#include "hosts/null_host.h"
#include "hosts/recording.h"
#include "hosts/shown_picture.h"
#include "pc/machine/machine.h"
#include "pc/session/session.h"
#include "shell/startup.h"
#include "support/booted_machine.h"
#include "support/event_text.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;

// Keeps a checksum of every refresh, whether presented or rested through.
class Recorder final : public hosts::ForwardingHost {
 public:
  explicit Recorder(std::unique_ptr<pc::Host> inner) : ForwardingHost(std::move(inner)) {}

  std::vector<std::pair<int64_t, uint32_t>> frames;
  uint64_t repeats = 0;
  uint64_t unlikeShown = 0;  // refreshes rested through that show another picture than the one before

 private:
  void OnPresent(const pc::Frame& frame) override {
    shown_.Show(frame);
    frames.emplace_back(frame.time, shown_.Checksum());
    presented_ = frames.back().second;
  }
  void OnRepeat(const pc::Frame& frame) override {
    shown_.Show(frame);
    frames.emplace_back(frame.time, shown_.Checksum());
    ++repeats;
    if (frames.back().second != presented_) ++unlikeShown;
  }

  hosts::ShownPicture shown_{hosts::ShownPicture::kNoPointer};
  uint32_t presented_ = 0;
};

struct Outcome {
  std::vector<std::pair<int64_t, uint32_t>> frames;
  std::string trace, recording;
  int status = -1;
  int64_t end = 0;
  uint32_t last = 0;  // the last frame, before the text screen came back
  uint64_t repeats = 0, unlikeShown = 0;
};

std::string Drain(std::FILE* f, char*& text, size_t& size) {
  std::fflush(f);
  return std::string(text, size);
}

// The shell run headless in `start` with `events`, from `startTime`
// seconds after midnight, to `maxTime` virtual seconds at most; with or
// without rests.
Outcome RunShell(const StartDir& start, const std::string& events, bool rests, double startTime = 12 * 3600,
            double maxTime = 600) {
  char *traceText = nullptr, *recordText = nullptr;
  size_t traceSize = 0, recordSize = 0;
  std::FILE* trace = open_memstream(&traceText, &traceSize);
  std::FILE* record = open_memstream(&recordText, &recordSize);
  std::string error;
  std::unique_ptr<pc::Host> machine =
      hosts::MakeNullHost(events, error, startTime, static_cast<int64_t>(maxTime * 1e6 + 0.5));
  EXPECT_TRUE(machine) << error;
  int recordError = 0;
  Recorder host(hosts::RecordRun(std::move(machine), record, true, recordError));
  pc::MachineOptions options;
  options.trace = trace;
  const fs::path before = fs::current_path();
  fs::current_path(start.root());
  pc::LastFrame last;
  Outcome out;
  {
    PlainWayTaken way(!rests);
    out.status = pc::RunSession(host, options, shell::StartUp, last);
  }
  fs::current_path(before);
  out.frames = std::move(host.frames);
  out.repeats = host.repeats;
  out.unlikeShown = host.unlikeShown;
  out.end = last.frame.time;
  out.last = pc::FrameChecksum(last.frame);
  out.trace = Drain(trace, traceText, traceSize);
  out.recording = Drain(record, recordText, recordSize);
  std::fclose(trace);
  std::fclose(record);
  std::free(traceText);
  std::free(recordText);
  return out;
}

// Whether a run with rests went as the same run without them.
::testing::AssertionResult SameAs(const Outcome& rested, const Outcome& plain) {
  EXPECT_EQ(plain.repeats, 0u);
  if (rested.frames.size() != plain.frames.size()) {
    return ::testing::AssertionFailure() << rested.frames.size() << " refreshes, not " << plain.frames.size();
  }
  for (size_t i = 0; i < plain.frames.size(); ++i) {
    if (rested.frames[i] != plain.frames[i]) {
      return ::testing::AssertionFailure() << "the refresh at " << plain.frames[i].first
                                           << " us differs (rested: " << rested.frames[i].first << " us)";
    }
  }
  if (rested.trace != plain.trace) return ::testing::AssertionFailure() << "the trace differs:\n" << rested.trace;
  if (rested.recording != plain.recording) return ::testing::AssertionFailure() << "the recording differs";
  if (rested.end != plain.end || rested.status != plain.status || rested.last != plain.last) {
    return ::testing::AssertionFailure() << "ends at " << rested.end << " with " << rested.status << ", not at "
                                         << plain.end << " with " << plain.status;
  }
  if (rested.unlikeShown != 0) {
    return ::testing::AssertionFailure() << rested.unlikeShown << " refreshes rested through show another picture";
  }
  return ::testing::AssertionSuccess();
}

// The same run with and without rests: true when both end with `status`
// the same way, the run with rests having rested.
::testing::AssertionResult SameWithRests(const StartDir& start, const std::string& events, int status,
                                         double startTime = 12 * 3600, double maxTime = 600) {
  const Outcome plain = RunShell(start, events, false, startTime, maxTime);
  const Outcome rested = RunShell(start, events, true, startTime, maxTime);
  if (::testing::AssertionResult same = SameAs(rested, plain); !same) return same;
  if (plain.status != status) return ::testing::AssertionFailure() << "status " << plain.status;
  if (rested.repeats == 0) return ::testing::AssertionFailure() << "the run never rested";
  return ::testing::AssertionSuccess();
}

// The refresh boundaries: 60 a second, 70 in the 320 x 200 mode.
int64_t Boundary(int64_t k, int hz) { return (k * 1000000 + hz - 1) / hz; }
double Seconds(int64_t us) { return static_cast<double>(us) / 1e6; }

// Around a refresh of an idle pass: before its retrace, at it, within it,
// at and after each read, far from it.
const int64_t kPhases[] = {-1, 0, 1, 19, 20, 21, 39, 40, 41, 8000};

TEST(MainLoopRest, InputAtEveryPhaseOfARest) {
  for (int mode : {12, 7}) {
    const int hz = mode == 7 ? 70 : 60;
    StartDir start;
    start.Config(ConfigWith(mode, false, "1", "0.5"));
    for (int64_t phase : kPhases) {
      const int64_t refresh = Boundary(int64_t{23} * hz + 5, hz);  // in the middle of a long rest
      const double t = Seconds(refresh + phase);
      struct Input {
        const char* what;
        std::string events;
      };
      const Input inputs[] = {
          {"a move", Move(t, 100, 150)},
          {"a key", Key(t, "a")},
          {"tab", Key(t, "tab")},
          {"a modifier", Key(t, "shift")},
          {"a click on the desktop", Click(t, 300, 300)},
          {"a quit", Quit(t)},
      };
      for (const Input& input : inputs) {
        SCOPED_TRACE(std::string(input.what) + " at phase " + std::to_string(phase) + " in mode " +
                     std::to_string(mode));
        EXPECT_TRUE(SameWithRests(
            start, Move(kDesktopReady + 0.5, 200, 200) + input.events + Key(Seconds(refresh) + 2.5, "esc"), 0));
      }
    }
  }
}

TEST(MainLoopRest, TheTimeLimitAtEveryPhaseOfARest) {
  for (int mode : {12, 7}) {
    const int hz = mode == 7 ? 70 : 60;
    StartDir start;
    start.Config(PlainConfig(mode));
    for (int64_t phase : kPhases) {
      SCOPED_TRACE("phase " + std::to_string(phase) + " in mode " + std::to_string(mode));
      const int64_t refresh = Boundary(int64_t{31} * hz + 17, hz);
      EXPECT_TRUE(SameWithRests(start, "", 3, 12 * 3600, Seconds(refresh + phase)));
    }
  }
}

TEST(MainLoopRest, EndsWhereThePicturesOrTheLineChange) {
  struct Case {
    const char* what;
    std::vector<std::string> config;
    std::string boot;
    std::string events;
    double startTime;
  };
  const Case cases[] = {
      {"the saver starts, a key ends it, it starts again", ConfigWith(12, true, "1", "0.25"), "rem idle\n",
       Key(25.5, "a") + Key(41, "b") + Key(42, "esc"), 12 * 3600},
      {"the same in the small mode", ConfigWith(7, true, "1", "0.25"), "rem idle\n",
       Key(25.5, "a") + Key(41, "b") + Key(42, "esc"), 12 * 3600},
      {"sleeps that end and go on, over a window", ConfigWith(12, true),
       "newwin 0 100 80 sleeper\nprint a\nsleep 2.5\nprint b\nsleep 0.015\ntop\nprint c\nsleep 3\ngoto top\n",
       Key(30, "esc"), 12 * 3600},
      {"a program halted on an empty line", PlainConfig(12), "newwin 1 100 80 halted\n\nprint 1 1 never 4\n",
       Key(20, "esc"), 12 * 3600},
      {"the pass count across midnight", PlainConfig(12), "rem idle\n", Key(30, "esc"), 86400 - 15.3},
      {"a sleep across midnight, its window keeping the saver off", ConfigWith(12, false, "1", "0.3"),
       "newwin 0 100 80 late\nsleep 12\nprint x\nsleep 40\nend\n", Key(25, "b") + Key(44, "c") + Key(50, "esc"),
       86400 - 14.02},
      {"the saver's idle time across midnight", ConfigWith(12, false, "1", "0.3"), "rem idle\n",
       Key(30, "d") + Key(49, "e") + Key(50, "esc"), 86400 - 14.02},
      {"a sleep begun the day before outlasts the day", PlainConfig(7), "newwin 0 10 10 long\nsleep 86390\nprint y\n",
       Key(40, "esc"), 86400 - 10.5},
      {"longer than one planned rest", PlainConfig(12), "rem idle\n", Key(100, "esc"), 12 * 3600 + 0.37},
      // The pass after it draws the status line over the window again.
      {"a window opened over the status line", PlainConfig(12), "newwin 0 300 200 t\n", Key(12, "esc"), 12 * 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    start.Config(c.config);
    AddWallpaper(start, 640, 480);
    start.Desk("boot.txt", c.boot);
    EXPECT_TRUE(SameWithRests(start, c.events, 0, c.startTime));
  }
}

// The clock's hundredths turn at machine times of their own: started at
// the right fraction of a second, every turn that coincides with a pass
// falls just before, at or after one of its readings (the count as the
// retrace begins, the script's step after the pointer read, the saver's test
// after the key read), and which turns coincide follows from where the idle
// time or the sleep began. The saver's start, the sleep's end and the
// closing of every interval then hang on a microsecond.
TEST(MainLoopRest, TheClockTurnsAtEveryPhaseOfAPass) {
  StartDir saver, sleeper;
  saver.Config(ConfigWith(12, false, "1", "0.25"));
  sleeper.Config(PlainConfig(12));
  sleeper.Desk("boot.txt", "newwin 0 100 80 s\ntop\nsleep 0.37\nprint z\ngoto top\n");
  for (int64_t refresh : {int64_t{0}, int64_t{3334}, int64_t{6667}}) {  // the passes' places in a hundredth
    for (int64_t phase : {-1, 0, 1, 19, 20, 21, 39, 40, 41}) {
      const int64_t fraction = ((-(refresh + phase)) % 10000 + 10000) % 10000;
      const double start = 12 * 3600 + static_cast<double>(fraction) / 1e6;
      const std::string where =
          "a turn " + std::to_string(phase) + " us after a refresh " + std::to_string(refresh) + " us into a hundredth";
      SCOPED_TRACE(where);
      EXPECT_TRUE(SameWithRests(sleeper, Key(17.3, "esc"), 0, start));
      // The key that ends the first saver, read by the saver's own loop,
      // starts the idle time in each of five hundredths.
      for (int hundredth = 0; hundredth < 5; ++hundredth) {
        SCOPED_TRACE("the saver ended in hundredth " + std::to_string(hundredth));
        const double end = 24.5 + hundredth / 100.0;
        EXPECT_TRUE(SameWithRests(saver, Key(end, "a") + Key(40.4, "b") + Key(41, "esc"), 0, start));
      }
    }
  }
}

// Whole runs the fast way and the plain way (pc/machine/machine.h), the one check
// of every fast path and rest at once: the same picture at every refresh,
// the same trace, recording and end; and a recording made either way
// replays either way with no refresh differing.
//
// Sessions made up at random from a seed: scripts that print, sleep and
// loop in windows partly off the screen, icons started, windows raised,
// dragged and closed, the saver, idle stretches of every length and input
// at every phase of a pass, in both display modes.
class Dice {
 public:
  explicit Dice(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  // 0 <= n < bound.
  int Below(int bound) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((state_ >> 33) % static_cast<uint64_t>(bound));
  }
  int Between(int low, int high) { return low + Below(high - low + 1); }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

struct Session {
  int mode = 12;
  std::vector<std::string> config;
  std::string boot, icon, events;
  double end = 0;  // virtual seconds: the run's time limit
};

// A script of up to eleven lines for a screen of `width` x `height`.
std::string RandomScript(Dice& dice, int width, int height) {
  const char* sleeps[] = {"0.01", "0.3", "1", "2.5", "7", "0.02"};
  std::string script;
  const int lines = dice.Between(2, 10);
  bool looped = false;
  for (int i = 0; i < lines; ++i) {
    switch (dice.Below(8)) {
      case 0:
      case 1:
        // Anywhere from partly off the left or top edge to partly off the
        // right or bottom one.
        script += "newwin " + std::to_string(dice.Below(3)) + " " + std::to_string(dice.Between(-80, width - 200)) +
                  " " + std::to_string(dice.Between(-60, height - 100)) + " w" + std::to_string(i) + "\n";
        break;
      case 2:
        script += "print word" + std::to_string(i) + "\n";
        break;
      case 3:
        script += "print " + std::to_string(dice.Between(0, 300)) + " " + std::to_string(dice.Between(0, 190)) +
                  " t " + std::to_string(dice.Below(16)) + "\n";
        break;
      case 4:
      case 5:
        script += std::string("sleep ") + dice.Pick(sleeps) + "\n";
        break;
      case 6:
        if (!looped) {
          script += "top\n";
          looped = true;
        } else {
          script += "beep\n";
        }
        break;
      default:
        script += dice.Below(3) == 0 ? "end\n" : "rem\n";
        break;
    }
  }
  if (looped && dice.Below(2) == 0) script += "goto top\n";
  return script;
}

Session RandomSession(uint32_t seed) {
  Dice dice(seed);
  Session s;
  s.mode = dice.Below(3) == 0 ? 7 : 12;
  const int width = s.mode == 7 ? 320 : 640, height = s.mode == 7 ? 200 : 480, hz = s.mode == 7 ? 70 : 60;
  const char* delays[] = {"0.1", "0.15", "0.25"};
  s.config = ConfigWith(s.mode, dice.Below(2) == 0, dice.Below(2) == 0 ? "1" : "0", dice.Pick(delays));
  s.boot = RandomScript(dice, width, height);
  s.icon = RandomScript(dice, width, height);
  // Idle stretches of every length, and now and then input at a phase of
  // a pass: just before, at or after a refresh or one of the pass's reads.
  const double gaps[] = {0.002, 0.02, 0.3, 1.1, 4, 13, 35};
  const int phases[] = {-1, 0, 1, 19, 20, 21, 39, 40, 41};
  double t = kDesktopReady + dice.Below(1000) / 1000.0;
  const int count = dice.Between(3, 14);
  for (int i = 0; i < count && t < kDesktopReady + 60; ++i) {
    t += dice.Pick(gaps) * (0.5 + dice.Below(100) / 100.0);
    if (dice.Below(3) == 0) {
      const int64_t k = static_cast<int64_t>(t * hz) + 1;
      t = Seconds(Boundary(k, hz) + dice.Pick(phases));
    }
    const int x = dice.Below(width), y = dice.Below(height);
    switch (dice.Below(9)) {
      case 0:
      case 1:
        s.events += Move(t, x, y);
        break;
      case 2:  // an icon, or near one
        s.events += Click(t, dice.Between(20, 70), dice.Between(60, 200));
        break;
      case 3:  // a title bar, often: picked up, moved, put down
        s.events += Click(t, x, y) + Move(t + 0.3, dice.Below(width), dice.Below(height)) + Click(t + 0.6, x, y);
        t += 0.6;
        break;
      case 4:
        s.events += Click(t, x, y, dice.Below(2) == 0 ? "left" : "right");
        break;
      case 5:
        s.events += Key(t, dice.Below(2) == 0 ? "a" : "tab");
        break;
      case 6:
        s.events += Key(t, "shift");
        break;
      default:
        s.events += Move(t, x, y) + Move(t + 0.001, (x + 7) % width, y);
        break;
    }
  }
  switch (dice.Below(3)) {
    case 0:
      s.events += Key(t + 2, "esc");
      break;
    case 1:
      s.events += Quit(t + 2);
      break;
    default:
      break;  // cut short by the time limit
  }
  s.end = t + 2 + dice.Below(300) / 100.0 + 4;
  return s;
}

// Runs the session both ways and replays each recording both ways; true
// when the fast run rested.
bool SameBothWays(const StartDir& start, const std::string& events, double end) {
  const Outcome plain = RunShell(start, events, false, 12 * 3600, end);
  const Outcome fast = RunShell(start, events, true, 12 * 3600, end);
  EXPECT_TRUE(SameAs(fast, plain));
  for (const Outcome* made : {&fast, &plain}) {
    for (bool replayFast : {true, false}) {
      SCOPED_TRACE(std::string("recorded ") + (made == &fast ? "the fast way" : "the plain way") + ", replayed " +
                   (replayFast ? "the fast way" : "the plain way"));
      const RunResult again = [&] {
        PlainWayTaken way(!replayFast);
        return RunHeadless(start.root(), made->recording, {"--max-time", std::to_string(end)});
      }();
      EXPECT_EQ(again.status, made->status) << again.err;
      EXPECT_EQ(again.trace, made->trace);
      EXPECT_NE(again.err.find("with the recording, 0 differ"), std::string::npos) << again.err;
    }
  }
  return fast.repeats > 0;
}

TEST(PlainWay, RandomSessionsRunAndReplayTheSameBothWays) {
  int rested = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const Session session = RandomSession(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", mode " + std::to_string(session.mode) + "\nboot:\n" +
                 session.boot + "icon:\n" + session.icon + "events:\n" + session.events);
    StartDir start;
    start.Config(session.config);
    AddWallpaper(start, session.mode == 7 ? 320 : 640, session.mode == 7 ? 200 : 480);
    start.Desk("boot.txt", session.boot);
    start.Desk("icon.txt", session.icon);
    if (SameBothWays(start, session.events, session.end)) ++rested;
  }
  EXPECT_GE(rested, 30) << "sessions that rested";
}

// The bundled desktops, their saver after six seconds: the README's tour in
// both display modes, and the saver's cycles.
TEST(PlainWay, TheBundledDesktopsRunTheSameBothWays) {
  const std::string tour = ReadFile(fs::path(TRESKO_SOURCE_DIR) / "docs" / "tour-events.txt");
  const struct {
    const char* what;
    const char* dir;
    std::string events;
    double end;
  } cases[] = {
      {"the tour", "demo", tour, 60},
      {"the tour on the small screen", "demo-320x200", tour, 60},
      // A click on the desktop takes the focus from the welcome window.
      {"the saver after six seconds, ended and started again", "demo",
       Click(kDesktopReady + 1, 600, 200) + Key(kDesktopReady + 14, "a") + Key(kDesktopReady + 30, "esc"), 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartDir start;
    fs::remove_all(start.root());
    fs::copy(fs::path(TRESKO_SOURCE_DIR) / c.dir, start.root(), fs::copy_options::recursive);
    std::string config = ReadFile(start / "tresko.ini");
    ASSERT_EQ(config.substr(config.size() - 3), "\n3\n");  // the saver's delay, the last entry
    WriteFile(start / "tresko.ini", config.substr(0, config.size() - 2) + "0.1\n");
    EXPECT_TRUE(SameBothWays(start, c.events, c.end));
  }
}

}  // namespace
