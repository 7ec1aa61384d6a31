/*
 * Drives a booted headless PC through scripted input and checks its keys, pauses, clock, speaker,
 * random numbers, mouse and retrace. Machine time is virtual and moves by what the calls charge,
 * so most results can be compared to the exact microsecond. A scripted input arrives when machine
 * time reaches it, so a test pauses up to that moment before reading it. The pc calls take no
 * machine argument: the local BootedMachine must be constructed before them.
 */
#include "pc/machine/machine.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/machine/errors.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"

namespace {

using pc::MachineTime;
using testing_support::BootedMachine;

// A PC booted on a headless host with an event file, a trace and a start
// time of day; nothing else (no shell tables, no display mode set).
BootedMachine::Setup Pc(const std::string& events = "", double startTimeOfDay = 12 * 3600, bool mouse = true) {
  BootedMachine::Setup setup;
  // Tests that need a graphics screen call SetMode themselves; the mouse position test relies on
  // the text grid still being there at its reset.
  setup.mode = 0;
  setup.events = events;
  setup.startTimeOfDay = startTimeOfDay;
  setup.mouse = mouse;
  setup.shell = false;
  return setup;
}

// Machine time is counted in microseconds.
constexpr int64_t kSecond = 1000000;

// ---- Keys and pauses ----

TEST(Pause, RunsItsWholeTimeWithoutAKey) {
  BootedMachine pc(Pc());
  pc::Pause(2);
  EXPECT_EQ(MachineTime(), 2 * kSecond);
  pc::Pause(1);
  EXPECT_EQ(MachineTime(), 3 * kSecond);
}

// The pause ends on the key's arrival but does not take it: the first ReadKey returns it and the
// second finds the buffer empty.
TEST(Pause, AKeyEndsItAndStaysWaiting) {
  BootedMachine pc(Pc("at 0.5 key a\n"));
  pc::Pause(2);
  EXPECT_EQ(MachineTime(), kSecond / 2);
  EXPECT_EQ(pc::ReadKey(), "a");
  EXPECT_EQ(pc::ReadKey(), "");
}

// Only a new arrival ends a pause, not a buffer that already holds a key: 0.5 s for the first
// pause plus a full 1 s gives 1.5 s.
TEST(Pause, AKeyAlreadyWaitingDoesNotEndIt) {
  BootedMachine pc(Pc("at 0.5 key a\n"));
  pc::Pause(1);  // ended by the key at 0.5
  pc::Pause(1);  // the key still waits: the whole second
  EXPECT_EQ(MachineTime(), kSecond * 3 / 2);
  EXPECT_EQ(pc::ReadKey(), "a");
}

// Each five-second pause is cut short by the next modifier, at 0.25, 0.5 and 0.75 s, yet the key
// buffer stays empty.
TEST(Pause, AModifierEndsItButGivesNoKey) {
  BootedMachine pc(Pc("at 0.25 key shift\nat 0.5 key ctrl\nat 0.75 key alt\n"));
  for (int64_t end : {kSecond / 4, kSecond / 2, kSecond * 3 / 4}) {
    pc::Pause(5);
    EXPECT_EQ(MachineTime(), end);
  }
  EXPECT_EQ(pc::ReadKey(), "");
}

// Zero means no time limit. The mouse move at 30 s does not end the wait; the key at 100 s does.
TEST(Pause, ZeroSecondsWaitsForAKeyOnly) {
  BootedMachine pc(Pc("at 30 move 5 5\nat 100 key esc\n"));
  pc::Pause(0);
  EXPECT_EQ(MachineTime(), 100 * kSecond);
  EXPECT_EQ(pc::ReadKey(), "\x1b");
}

// After the move at 1 s the script holds no more input, so an unlimited pause could never end. The
// run is stopped by a ProgramEnd exception with status 3 instead of hanging.
TEST(Pause, HeadlessRunStopsWhenNoKeyWillEverCome) {
  BootedMachine pc(Pc("at 1 move 5 5\n"));
  try {
    pc::Pause(0);
    FAIL() << "the pause returned";
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.status, 3);
  }
}

TEST(Keys, OrdinaryAndExtendedCodes) {
  BootedMachine pc(
      Pc("at 0 key a\nat 0 key A\nat 0 key esc\nat 0 key tab\nat 0 key enter\nat 0 key up\n"
         "at 0 key f1\nat 0 key f11\nat 0 key del\nat 0 key space\n"));
  pc::Pause(1);
  // Extended keys read as two characters, a zero and a code. Their strings need the explicit
  // length 2, as a plain literal would end at the zero and compare as empty.
  for (std::string want : {std::string("a"), std::string("A"), std::string("\x1b"), std::string("\t"),
                           std::string("\r"), std::string("\0H", 2), std::string("\0;", 2), std::string("\0\x85", 2),
                           std::string("\0S", 2), std::string(" ")}) {
    EXPECT_EQ(pc::ReadKey(), want);
  }
  EXPECT_EQ(pc::ReadKey(), "");
}

// The newest key is the one lost: the seventeenth, q, finds the buffer full, and the sixteen
// before it keep their order.
TEST(Keys, TheBufferHoldsSixteenAndDropsTheRest) {
  BootedMachine pc(Pc("at 0.5 type abcdefghijklmnopq\n"));  // 17 keys
  pc::Pause(1);
  std::string got;
  for (std::string k; !(k = pc::ReadKey()).empty();) got += k;
  EXPECT_EQ(got, "abcdefghijklmnop");
}

TEST(Keys, EachReadCostsTwentyMicroseconds) {
  BootedMachine pc(Pc());
  pc::ReadKey();
  pc::ReadKey();
  EXPECT_EQ(MachineTime(), 2 * pc::kPollCost);
  // The retrace test below counts in these 20 us steps, so another cost would shift its times too.
  EXPECT_EQ(pc::kPollCost, 20);
}

TEST(Keys, AClosedWindowReadsAsEscapeFromThenOn) {
  BootedMachine pc(Pc("at 0 key x\n"));
  pc::Pause(1);
  pc::Inject(pc::InputEvent{pc::InputKind::Quit});
  EXPECT_EQ(pc::ReadKey(), "x");  // what was typed before comes first
  EXPECT_EQ(pc::ReadKey(), "\x1b");
  EXPECT_EQ(pc::ReadKey(), "\x1b");
  const int64_t before = MachineTime();
  // A pause of 0 would otherwise wait without limit; the bound allows it the cost of two polls at
  // most.
  pc::Pause(0);  // returns: nothing is waited for any more
  EXPECT_LE(MachineTime() - before, 2 * pc::kPollCost);
}

// ---- Clock, speaker, random numbers ----

TEST(TimeOfDay, HundredthsOfTheVirtualClock) {
  // The key is there to stop the pause at 1.23456 s; noon is 43,200 s, which makes the reading
  // 43,201.23 in hundredths.
  BootedMachine pc(Pc("at 1.23456 key a\n"));
  EXPECT_FLOAT_EQ(pc::TimeOfDay(), 43200.0f);
  pc::Pause(5);
  EXPECT_FLOAT_EQ(pc::TimeOfDay(), 43201.23f);
}

// 86,399.5 s plus one second is 86,400.5, a day and a half second, so the clock reads 0.5.
TEST(TimeOfDay, StartsAgainAtMidnight) {
  BootedMachine pc(Pc("", 86399.5));
  EXPECT_FLOAT_EQ(pc::TimeOfDay(), 86399.5f);
  pc::Pause(1);
  EXPECT_FLOAT_EQ(pc::TimeOfDay(), 0.5f);
}

TEST(Beep, IsTraced) {
  BootedMachine pc(Pc());
  pc::Pause(1);
  pc::Beep();
  EXPECT_EQ(pc.Trace(), "1.000 beep\n");
}

TEST(Random, TheSameUnseededSequenceInEveryRun) {
  std::vector<float> first;
  {
    // The inner scope ends this machine before the second one boots, so the repeat starts from a
    // fresh boot and must match value for value.
    BootedMachine pc(Pc());
    for (int i = 0; i < 1000; ++i) {
      float r = pc::Random();
      ASSERT_GE(r, 0.0f);
      ASSERT_LT(r, 1.0f);
      first.push_back(r);
    }
  }
  EXPECT_FLOAT_EQ(first[0], 0.7055475f);
  EXPECT_FLOAT_EQ(first[1], 0.5334240f);
  EXPECT_FLOAT_EQ(first[2], 0.5795186f);
  BootedMachine again(Pc());
  for (float r : first) ASSERT_EQ(pc::Random(), r);
}

// ---- The mouse driver ----

TEST(Mouse, ResetShowCounterAndHiddenAfterReset) {
  BootedMachine pc(Pc());
  EXPECT_EQ(pc::MouseReset(), 1);
  EXPECT_EQ(pc::MouseShowCounter(), -1);  // hidden after the reset
  pc::MouseShow();
  EXPECT_EQ(pc::MouseShowCounter(), 0);  // visible
  pc::MouseShow();
  EXPECT_EQ(pc::MouseShowCounter(), 0);  // never above visible
  pc::MouseHide();
  pc::MouseHide();
  EXPECT_EQ(pc::MouseShowCounter(), -2);
  pc::MouseShow();
  EXPECT_EQ(pc::MouseShowCounter(), -1);  // one hide not yet matched
  pc::MouseShow();
  EXPECT_EQ(pc::MouseShowCounter(), 0);
  // The counter stands at 0 here, so the -1 that follows shows that a reset sets it anew.
  EXPECT_EQ(pc::MouseReset(), 1);
  EXPECT_EQ(pc::MouseShowCounter(), -1);
}

TEST(Mouse, PositionAndButtons) {
  BootedMachine pc(
      Pc("at 1 move 100 200\nat 1 press left\nat 2 press right\nat 3 release left\nat 4 move 700 -5\n"
         "at 4 press middle\n"));
  ASSERT_EQ(pc::MouseReset(), 1);
  int16_t x = -1, y = -1, b = -1;
  pc::MouseRead(x, y, b);
  EXPECT_EQ(x, 320);  // the reset centres the pointer on the 640 x 200 text grid
  EXPECT_EQ(y, 100);
  EXPECT_EQ(b, 0);
  pc::SetMode(12);
  // The buttons are bits: left 1, right 2, middle 4. At 4 s right is still held and middle joins
  // it, giving 6, while the move to 700, -5 is clamped to the screen's edge at 639, 0.
  const int expected[][3] = {{100, 200, 1}, {100, 200, 3}, {100, 200, 2}, {639, 0, 6}};
  for (const auto& want : expected) {
    pc::Pause(1);
    pc::MouseRead(x, y, b);
    EXPECT_EQ(x, want[0]);
    EXPECT_EQ(y, want[1]);
    EXPECT_EQ(b, want[2]);
  }
}

// The earlier machine leaves a moved pointer and a pressed button behind. Without a driver the
// next one must still read zeros, and the -1 starting values prove that MouseRead writes them.
TEST(Mouse, NoDriverLeavesTheRegistersAsAFreshProgramHasThem) {
  {
    BootedMachine earlier(Pc("at 0 move 10 20\nat 0 press left\n"));
    pc::MouseReset();
    pc::Pause(1);
    int16_t x, y, b;
    pc::MouseRead(x, y, b);
    ASSERT_EQ(b, 1);
  }
  BootedMachine pc(Pc("", 12 * 3600, false));
  EXPECT_EQ(pc::MouseReset(), 0);
  int16_t x = -1, y = -1, b = -1;
  pc::MouseRead(x, y, b);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(b, 0);
}

// ---- The retrace ----

TEST(WaitRetrace, ReturnsAtOnceInsideTheRetraceAndWaitsOutsideIt) {
  BootedMachine pc(Pc());
  pc::SetMode(12);
  pc::ReadKey();  // 20 us: still inside the retrace at 0
  // Bit 3 of port 0x3DA, the VGA status register, is set during the vertical retrace. Reading it
  // costs no machine time, as the unchanged 20 us below shows.
  EXPECT_NE(pc::InPort(0x3DA) & 8, 0);
  pc::WaitRetrace();
  EXPECT_EQ(MachineTime(), 20);
  pc::ReadKey();  // 40 us: past it
  EXPECT_EQ(pc::InPort(0x3DA) & 8, 0);
  pc::WaitRetrace();
  // A sixtieth of a second rounded up to a whole microsecond: 16,667.
  EXPECT_EQ(MachineTime(), (kSecond + 59) / 60);  // the next refresh
  EXPECT_NE(pc::InPort(0x3DA) & 8, 0);
}

// A main-loop pass's platform calls: pointer read, wait, key read, wait.
int PassesInOneSecond(int mode) {
  BootedMachine pc(Pc());
  pc::SetMode(mode);
  pc::MouseReset();
  int passes = 0;
  // A pass starts at a refresh. The pointer read leaves it inside the retrace, so the first wait
  // returns at once; the key read takes it to 40 us, past the retrace, and the second wait runs to
  // the next refresh.
  while (MachineTime() < kSecond) {
    int16_t x, y, b;
    pc::MouseRead(x, y, b);
    pc::WaitRetrace();
    pc::ReadKey();
    pc::WaitRetrace();
    ++passes;
  }
  return passes;
}

TEST(WaitRetrace, TwoWaitsAPassTieItToOneRefresh) {
  EXPECT_EQ(PassesInOneSecond(12), 60);
  EXPECT_EQ(PassesInOneSecond(7), 70);
}

}  // namespace
