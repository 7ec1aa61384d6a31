// The real-time hosts' pacing on a fake clock: the test moves the real
// clock itself, as a host's sleeps and work would.
#include "hosts/pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/booted_machine.h"

namespace {

using hosts::Pacer;

TEST(Pacer, TheClockIsReadOncePerHalfAMillisecondOfPolls) {
  Pacer pacer;
  int reads = 0;
  for (int i = 0; i < 50; ++i) reads += pacer.Charge(100) ? 1 : 0;
  EXPECT_EQ(reads, 10);
  EXPECT_EQ(pacer.Now(), 5000);
  // One dear read is due at once; a wait that read the clock starts the
  // count again.
  EXPECT_TRUE(pacer.Charge(Pacer::kClockEvery));
  EXPECT_FALSE(pacer.Charge(400));
  pacer.Clocked();
  EXPECT_FALSE(pacer.Charge(400));
  EXPECT_TRUE(pacer.Charge(100));
}

TEST(Pacer, PollsAheadOfTheClockAreSleptOffBeyondTheLead) {
  struct Case {
    int64_t machine, real, sleep;
  } const cases[] = {
      {0, 0, 0},
      {Pacer::kMaxLead, 0, 0},
      {Pacer::kMaxLead + 1, 0, Pacer::kMaxLead + 1},
      {20000, 5000, 15000},
      {20000, 16000, 0},
  };
  for (const Case& c : cases) {
    Pacer pacer;
    pacer.Advance(c.machine);
    EXPECT_EQ(pacer.Ahead(c.real), c.sleep) << "machine " << c.machine << ", real " << c.real;
  }
}

// A loop of polls that cost nothing real: the real clock moves only while
// the host sleeps as told, and the polls run at the real clock's rate.
TEST(Pacer, AFastPollingLoopKeepsPaceWithTheClock) {
  Pacer pacer;
  int64_t real = 0;
  int sleeps = 0;
  while (pacer.Now() < 1000000) {
    if (!pacer.Charge(55)) continue;
    const int64_t sleep = pacer.Ahead(real);
    if (sleep > 0) ++sleeps;
    real += sleep;
    EXPECT_LE(pacer.Now() - pacer.Paced(real), Pacer::kMaxLead);
  }
  EXPECT_GT(sleeps, 0);
  EXPECT_LE(pacer.Now() - real, Pacer::kMaxLead);
  EXPECT_EQ(pacer.Paced(real), real);  // never behind: no lag was taken
}

// Work dearer than its machine time: machine time advances only by what is
// charged, never jumping to follow the clock, and keeps within kMaxLag of it.
TEST(Pacer, SlowWorkKeepsItsOwnTime) {
  Pacer pacer;
  int64_t real = 0;
  int64_t charged = 0;
  for (int i = 0; i < 1000; ++i) {
    charged += 100;
    real += 300;
    if (!pacer.Charge(100)) continue;
    EXPECT_EQ(pacer.Ahead(real), 0);
    EXPECT_LE(pacer.Paced(real) - pacer.Now(), Pacer::kMaxLag);
  }
  EXPECT_EQ(pacer.Now(), charged);
  EXPECT_EQ(pacer.Paced(real) - pacer.Now(), Pacer::kMaxLag);
  // The lag taken is kept: a later quick stretch is slept off against it.
  const int64_t paced = pacer.Paced(real);
  pacer.Advance(paced + Pacer::kMaxLead + 1000);
  EXPECT_EQ(pacer.Ahead(real), Pacer::kMaxLead + 1000);
}

// A rest sleeps through a second in one go and then makes its passes up in
// steps of machine time: those steps are not lag, or the machine would be
// left a second behind and the next polls slept off that long.
TEST(Pacer, ARestsPassesAreMadeUpWithoutLag) {
  for (const bool rested : {true, false}) {
    SCOPED_TRACE(rested ? "rested" : "not rested");
    Pacer pacer;
    const int64_t until = 1000000;
    const int64_t real = until + 10;
    if (rested) pacer.Rested(until);
    for (int64_t to = 16000; to <= until; to += 16000) {
      pacer.Advance(to);
      pacer.KeepOwnTime(real);
    }
    pacer.Advance(until);
    if (!rested) {
      EXPECT_GT(pacer.Ahead(real), 900000);
      continue;
    }
    EXPECT_EQ(pacer.Paced(real), real);
    EXPECT_EQ(pacer.Ahead(real), 0);
    // Past the rest's end, lag counts again.
    pacer.Advance(until + 1);
    pacer.KeepOwnTime(real + 100000);
    EXPECT_EQ(pacer.Paced(real + 100000) - pacer.Now(), Pacer::kMaxLag);
  }
}

// After a stretch at the machine's own speed (a start that hurries), the
// real clock is taken up where machine time stands: no lead to sleep off,
// no lag to keep.
TEST(Pacer, PacingFollowsOnFromAStretchUnpaced) {
  Pacer pacer;
  pacer.Advance(9000000);  // nine seconds of pauses in 50 ms of real time
  pacer.Follow(50000);
  EXPECT_EQ(pacer.Ahead(50000), 0);
  EXPECT_EQ(pacer.Paced(50000), 9000000);
  pacer.Advance(9000000 + 2 * Pacer::kMaxLead);
  EXPECT_EQ(pacer.Ahead(50000), 2 * Pacer::kMaxLead);
  EXPECT_EQ(pacer.Paced(50000 + 16667), 9000000 + 16667);
}

TEST(Pacer, MachineTimeNeverGoesBack) {
  Pacer pacer;
  pacer.Advance(500);
  pacer.Advance(200);
  EXPECT_EQ(pacer.Now(), 500);
}

// After an input, waits may end up to kAnswerLead early and polls run as
// far ahead, until a refresh that changed the picture is shown or the
// machine is kAnswerWithin past the input; then a wait ends at its time on
// the real clock again, the lead slept off.
TEST(Pacer, AnAnswerRunsAheadUntilItIsShown) {
  testing_support::PlainWayTaken fast(false);
  Pacer pacer;
  pacer.Advance(100000);
  const int64_t real = 100000;
  EXPECT_EQ(pacer.UntilEnd(120000, real), 20000);
  pacer.Delivered();
  EXPECT_EQ(pacer.UntilEnd(120000, real), 0);
  EXPECT_EQ(pacer.UntilEnd(100000 + Pacer::kAnswerLead + 7, real), 7);
  pacer.Advance(140000);
  EXPECT_EQ(pacer.Ahead(real), 0);  // 40 ms ahead
  pacer.Shown(false);  // a refresh that changed nothing is no answer
  EXPECT_EQ(pacer.UntilEnd(150000, real), 0);
  pacer.Shown(true);
  EXPECT_EQ(pacer.UntilEnd(150000, real), 50000);
  EXPECT_EQ(pacer.Ahead(real), 40000);
  // Unanswered, the lead ends of itself.
  pacer.Delivered();
  EXPECT_EQ(pacer.UntilEnd(150000, real), 0);
  pacer.Advance(140000 + Pacer::kAnswerWithin);
  EXPECT_EQ(pacer.UntilEnd(140000 + Pacer::kAnswerWithin + 1, real), Pacer::kAnswerWithin + 40001);
  // The plain way has no lead.
  testing_support::PlainWayTaken plain(true);
  pacer.Delivered();
  EXPECT_EQ(pacer.UntilEnd(pacer.Now() + 1, real), pacer.Now() + 1 - real);
}

// The main loop idle at its refreshes, then an input: the pass that reads
// it waits for two refreshes, and the one after them shows its answer. With
// the lead the answer is shown as the input comes and the refresh after it
// at its own time; without it (the plain way) two and a half refreshes
// later. Machine time goes the same either way.
TEST(Pacer, TheAnswerIsShownAsTheInputComesAndMachineTimeIsTheSame) {
  struct Shown {
    int64_t machine, real;
  };
  auto run = [](bool plain) {
    testing_support::PlainWayTaken way(plain);
    auto boundary = [](int64_t k) { return (k * 1000000 + 59) / 60; };
    Pacer pacer;
    int64_t real = 0;
    std::vector<Shown> shown;
    const int64_t input = boundary(60) + 5000;  // 5 ms past a refresh, on the real clock
    for (int64_t k = 1; k <= 70; ++k) {
      const int64_t until = boundary(k);
      if (real < input && real + pacer.UntilEnd(until, real) >= input) {
        // The input wakes the wait; it is delivered where the clock is.
        real = input;
        pacer.Advance(pacer.Paced(real));
        pacer.Delivered();
      }
      real += pacer.UntilEnd(until, real);
      pacer.Advance(until);
      shown.push_back({until, real});
      pacer.Shown(k == 63);  // the third refresh after the input shows its answer
    }
    return shown;
  };
  const std::vector<Shown> fast = run(false), plain = run(true);
  ASSERT_EQ(fast.size(), plain.size());
  for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i].machine, plain[i].machine);
  const int64_t input = (60 * 1000000 + 59) / 60 + 5000;
  EXPECT_EQ(plain[62].real - input, plain[62].machine - input);  // some 45 ms
  EXPECT_GT(plain[62].real - input, 40000);
  EXPECT_EQ(fast[62].real, input);
  EXPECT_EQ(fast[63].real, fast[63].machine);  // the next at its time
  for (const Shown& s : fast) EXPECT_LE(s.machine - s.real, Pacer::kAnswerLead);
}

}  // namespace
