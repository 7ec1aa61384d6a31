#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/tables.h"
#include "shell/boot_helpers.h"
#include "support/event_text.h"
#include "support/pictures.h"
#include "support/shell_run.h"

namespace {

using namespace testing_support;
using namespace testing_support::boot;

// Runs the shell with `events` plus a screenshot at each of `times`;
// returns the result and the pictures.
std::pair<RunResult, std::vector<Picture>> RunWithShots(StartDir& start, std::string events,
                                                        const std::vector<double>& times,
                                                        const std::vector<std::string>& extra = {}) {
  for (size_t i = 0; i < times.size(); ++i) events += Shot(times[i], start.dir / ("shot" + std::to_string(i) + ".png"));
  RunResult r = RunHeadless(start.root(), events, extra);
  std::vector<Picture> shots;
  for (size_t i = 0; i < times.size(); ++i)
    shots.push_back(ReadShot(start.dir / ("shot" + std::to_string(i) + ".png")));
  return {r, shots};
}

// ---- The status line ----

// Columns 401 to 416 lie beyond the box the main loop clears: what every
// earlier text drew there stays.
::testing::AssertionResult BeyondTheBox(const Picture& p, const std::vector<std::string>& texts) {
  return PictureShows(p, {401, 390, 416, 398}, [&](int x, int y) {
    for (const std::string& text : texts) {
      if (Ink(text, 250, 390, x, y)) return 15;
    }
    return 0;
  });
}

TEST(StatusLine, PointerPositionAndPassesPerSecond) {
  StartDir start;
  auto [r, shots] = RunWithShots(start, Move(kDesktopReady + 0.5, 100, 200) + Key(kDesktopReady + 2.7, "esc"),
                                 {kDesktopReady + 0.9, kDesktopReady + 1.1, kDesktopReady + 2.5});
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  // The first interval began with the reading taken at the end of start-up;
  // until it closes the count shows 0.
  const std::string first = StatusText(100, 200, 0);
  EXPECT_TRUE(StatusShows(shots[0], first, 416));
  // 60 refreshes a second, one pass each; the pass that closes an interval
  // is not counted.
  const std::string later = StatusText(100, 200, 59);
  for (const Picture& p : {shots[1], shots[2]}) {
    EXPECT_TRUE(StatusShows(p, later));
    EXPECT_TRUE(BeyondTheBox(p, {first, later}));  // the first text's last bar is still there
  }
  EXPECT_EQ(ShownFps(shots[2], 100, 200), 59);
}

TEST(StatusLine, StartsWithThePointerWhereTheResetLeftIt) {
  StartDir start;
  auto [r, shots] = RunWithShots(start, Key(kDesktopReady + 0.2, "esc"), {kDesktopReady + 0.1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusShows(shots[0], StatusText(320, 100, 0), 416));
}

TEST(StatusLine, PixelsBeyondTheClearedBoxStay) {
  StartDir start;
  // 20 characters reach column 416; the box clears columns 260 to 400 only.
  auto [r, shots] = RunWithShots(start, Move(kDesktopReady + 1.5, 5, 100) + Key(kDesktopReady + 2.2, "esc"),
                                 {kDesktopReady + 1.4, kDesktopReady + 2});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = StatusText(320, 100, 0), before = StatusText(320, 100, 59),
                    after = StatusText(5, 100, 59);
  ASSERT_EQ(first.size(), 19u);
  ASSERT_EQ(before.size(), 20u);
  ASSERT_EQ(after.size(), 18u);
  EXPECT_TRUE(StatusShows(shots[0], before));
  EXPECT_TRUE(BeyondTheBox(shots[0], {first, before}));
  // The new text ends at column 400; both old bars beyond it stay.
  EXPECT_TRUE(StatusShows(shots[1], after));
  EXPECT_TRUE(BeyondTheBox(shots[1], {first, before}));
  int bars = 0;
  for (int x = 401; x <= 416; ++x) bars += shots[1].at(x, 390) == 15;
  EXPECT_EQ(bars, 4);  // two bars, two pixels wide each
}

TEST(StatusLine, OffTheScreenInTheTwoHundredLineMode) {
  StartDir start;
  start.Config(PlainConfig(7));
  auto [r, shots] = RunWithShots(
      start, Move(kDesktopReady + 0.3, 10, 10) + Move(kDesktopReady + 0.8, 300, 150) + Key(kDesktopReady + 1.8, "esc"),
      {kDesktopReady + 0.2, kDesktopReady + 0.5, kDesktopReady + 1.5});
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  ASSERT_EQ(shots[0].width, 320);
  // The status text changed three times; no pixel of it reached the screen.
  EXPECT_TRUE(SamePicture(shots[0], shots[1]));
  EXPECT_TRUE(SamePicture(shots[1], shots[2]));
  EXPECT_EQ(shell::ShellState.framesPerSecond, 69);  // 70 refreshes a second
}

// ---- Keys ----

TEST(MainLoopKeys, TabBeepsEveryTime) {
  StartDir start;
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 1, "tab") + Key(kDesktopReady + 1.5, "tab") +
                                              Key(kDesktopReady + 1.5, "a") + Key(kDesktopReady + 1.6, "tab") +
                                              Key(kDesktopReady + 2, "esc"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> beeps;
  for (const std::string& line : r.traceLines) {
    if (line.find(" beep") != std::string::npos) beeps.push_back(line);
  }
  EXPECT_EQ(beeps, (std::vector<std::string>{"10.000 beep", "10.500 beep", "10.600 beep"}));
}

TEST(MainLoopKeys, EscapeEndsTheShellOnThePassThatReadsIt) {
  StartDir start;
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 1.25, "esc") + Key(kDesktopReady + 2, "tab"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.Has("beep"));  // no later pass reads the Tab
  // The Tab only cuts shutdown's pause short.
  EXPECT_EQ(r.TimeOf("print p l e a s e    w a i t . . ."), kDesktopReady + 2);
}

// ---- Screen-saver timing ----

// The saver is running when the status line has gone from the screen.
bool SaverRuns(const Picture& p) {
  int ink = 0;
  for (int y = 390; y <= 397; ++y) {
    for (int x = 257; x <= 400; ++x) ink += p.at(x, y) == 15;
  }
  return ink < 20;  // the status line has well over a hundred
}

struct SaverCase {
  const char* name;
  const char* enabled;  // configuration entry 6
  const char* minutes;  // entry 7
  std::string events;   // the run's input besides the final Escape
  // Seconds after the desktop is ready: each screenshot with whether the
  // saver runs then, and the Escape.
  std::vector<std::pair<double, bool>> shots;
  double escape;
};

class SaverTiming : public ::testing::TestWithParam<SaverCase> {};

TEST_P(SaverTiming, StartsAfterTheIdleTimeOnly) {
  const SaverCase& c = GetParam();
  StartDir start;
  start.Config({"12", "x", "0", "w.bmp", "i.bmp", c.enabled, c.minutes});
  std::vector<double> times;
  for (const auto& s : c.shots) times.push_back(kDesktopReady + s.first);
  auto [r, shots] = RunWithShots(start, c.events + Key(kDesktopReady + c.escape, "esc"), times);
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  bool ran = false;
  for (size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(SaverRuns(shots[i]), c.shots[i].second) << "at " << times[i];
    ran = ran || c.shots[i].second;
  }
  // The saver leaves its picture file in tmp; shutdown deletes it.
  bool deleted = false;
  for (const std::string& what : r.Whats()) deleted = deleted || what.find("\\tmp\\screen.scr") != std::string::npos;
  EXPECT_EQ(deleted, ran) << r.trace;
}

// A delay of 1 second ("0.02" minutes): idle from the first pass at 9.0,
// the saver starts on the first pass more than a second later, at 10.017.
INSTANTIATE_TEST_SUITE_P(
    MainLoop, SaverTiming,
    ::testing::Values(
        SaverCase{"Idle", "1", "0.02", Key(kDesktopReady + 1.5, "a"), {{0.9, false}, {1.3, true}, {1.7, false}}, 1.8},
        SaverCase{"TabDoesNotRestartTheIdleTime", "1", "0.02",
                  Key(kDesktopReady + 0.9, "tab") + Key(kDesktopReady + 1.5, "a"), {{1.3, true}, {1.7, false}}, 1.8},
        SaverCase{"OtherKeysRestartIt", "1", "0.02", Key(kDesktopReady + 0.9, "x") + Key(kDesktopReady + 2.4, "a"),
                  {{1.3, false}, {1.8, false}, {2.2, true}}, 2.5},
        SaverCase{"ExtendedKeysRestartIt", "1", "0.02", Key(kDesktopReady + 0.9, "up") + Key(kDesktopReady + 2.4, "a"),
                  {{1.3, false}, {2.2, true}}, 2.5},
        SaverCase{"PointerMovementRestartsIt", "1", "0.02",
                  Move(kDesktopReady + 0.9, 200, 200) + Key(kDesktopReady + 2.4, "a"), {{1.3, false}, {2.2, true}},
                  2.5},
        // After the saver the idle time begins anew.
        SaverCase{"AgainAfterTheNextIdleSecond", "1", "0.02",
                  Key(kDesktopReady + 1.5, "a") + Key(kDesktopReady + 2.8, "a"),
                  {{1.7, false}, {2.4, false}, {2.6, true}, {3, false}}, 3.1},
        SaverCase{"SwitchedOff", "0", "0.02", "", {{1.5, false}, {2.5, false}}, 2.6},
        SaverCase{"SwitchRoundedToTwo", "1.5", "0.02", "", {{1.5, false}}, 1.6},
        SaverCase{"NoDelay", "1", "0", "", {{0.5, false}, {1.5, false}}, 1.6},
        SaverCase{"NegativeDelay", "1", "-1", "", {{1.5, false}}, 1.6}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(SaverTiming, NeverWhileAWindowHasTheFocus) {
  StartDir start;
  start.Config({"12", "x", "0", "w.bmp", "i.bmp", "1", "0.02"});  // 1 second
  // The boot script's window has the focus from the first pass until the
  // script ends it, some two seconds later.
  start.Desk("boot.txt", "newwin 0 150 100 focus\r\nsleep 2\r\nend\r\n");
  auto [r, shots] = RunWithShots(start, Key(kDesktopReady + 2.7, "a") + Key(kDesktopReady + 2.8, "esc"),
                                 {kDesktopReady + 1.5, kDesktopReady + 2.5});
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_FALSE(SaverRuns(shots[0]));
  // The desktop has the focus again: the saver starts without a key or a
  // movement, the idle time having passed long ago.
  EXPECT_TRUE(SaverRuns(shots[1]));
}

// The key that ends the saver is consumed there: a Tab does not beep.
TEST(SaverTiming, TheKeyThatEndsItNeverReachesTheMainLoop) {
  StartDir start;
  start.Config({"12", "x", "0", "w.bmp", "i.bmp", "1", "0.02"});
  RunResult r = RunHeadless(start.root(), Key(kDesktopReady + 1.5, "tab") + Key(kDesktopReady + 1.8, "esc"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.Has("beep"));
}

// ---- Midnight ----

TEST(Midnight, TheSaverWaitsForInputAfterTheClockStartsAgain) {
  StartDir start;
  start.Config({"12", "x", "0", "w.bmp", "i.bmp", "1", "0.02"});  // 1 second
  // The first pass is at 23:59:59.00; one second later the clock reads 0.
  auto [r, shots] =
      RunWithShots(start, Key(kDesktopReady + 2.6, "x") + Key(kDesktopReady + 4, "a") + Key(kDesktopReady + 4.1, "esc"),
                   {kDesktopReady + 1.9, kDesktopReady + 2.5, kDesktopReady + 3.9}, {"--start-time", "23:59:50"});
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  EXPECT_FALSE(SaverRuns(shots[0]));
  EXPECT_FALSE(SaverRuns(shots[1]));
  // The first interval of the pass count never closes either.
  EXPECT_TRUE(StatusShows(shots[1], StatusText(320, 100, 0), 416));
  EXPECT_TRUE(SaverRuns(shots[2]));  // idle again since the key at 00:00:01.6
}

TEST(Midnight, PassesPerSecondKeepTheirValue) {
  StartDir start;
  // The first pass is at 23:59:57; intervals close at 23:59:58 and 23:59:59.
  auto [r, shots] =
      RunWithShots(start, Key(kDesktopReady + 5, "esc"),
                   {kDesktopReady + 2.5, kDesktopReady + 3.5, kDesktopReady + 4.9}, {"--start-time", "23:59:48"});
  ASSERT_EQ(r.status, 0) << r.trace << r.err;
  for (const Picture& p : shots) EXPECT_EQ(ShownFps(p, 320, 100), 59);
}

}  // namespace
