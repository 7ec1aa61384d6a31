// Machine time paced by a real clock, for the hosts that run in real time
// (the window and the page; host.h says what pacing promises). The pacer
// keeps machine time and the rule that holds it to the real clock; the host
// reads its own clock, in microseconds since machine time 0, hands it in,
// and sleeps its own way for as long as the pacer says.
//
// The answer to an input is shown at once. The shell reads the input at the
// start of a pass and answers it after the pass's second retrace wait, and
// the next refresh shows that: some two and a half refreshes of machine
// time, nearly all of it waits. After an input is delivered the machine
// may therefore run up to kAnswerLead ahead of the real clock, its waits
// ending early, until a refresh that changed the picture has been shown (or
// it has gone kAnswerWithin past the input); then it waits for the real
// clock again, and the lead is slept off before the next refresh. Machine
// time itself is the same: every wait still ends at its machine time, so a
// run given the same input at the same machine times does the same, and
// only when the pictures reach the screen differs. A person sees the answer
// up to kAnswerLead early, then nothing new for as long (during the saver,
// its pixels come three refreshes' worth at once, then pause); input that
// comes meanwhile is taken at the machine time reached by then, up to
// kAnswerLead later than without the lead. Not in the plain way.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pc/machine/machine.h"

namespace hosts {

class Pacer {
 public:
  // Machine time keeps within these bounds of the real clock: polls that
  // run ahead are slept off; when work leaves it further behind, it keeps
  // its own time rather than jump.
  static constexpr int64_t kMaxLead = 4000;  // microseconds
  static constexpr int64_t kMaxLag = 4000;
  // Polls read the real clock once per this much of their machine time:
  // reading it costs about what a poll does.
  static constexpr int64_t kClockEvery = 500;
  // How far ahead of the real clock machine time may run to show the
  // answer to an input, and for how long after the input it may (three
  // and four refreshes).
  static constexpr int64_t kAnswerLead = 50000;
  static constexpr int64_t kAnswerWithin = 66667;

  // Called by the host's Now.
  int64_t Now() const { return machine_; }

  // Called by the host's Charge with the poll's cost: true when the real
  // clock is due to be read, and then the host reads it and calls Ahead.
  bool Charge(int64_t us) {
    machine_ += us;
    unclocked_ += us;
    if (unclocked_ < kClockEvery) return false;
    unclocked_ = 0;
    return true;
  }

  // Called by the host's Charge with the real clock: how long to sleep so
  // that the polls run no more than kMaxLead ahead of it (kAnswerLead while
  // an answer is due); 0 when they do not.
  int64_t Ahead(int64_t real) {
    KeepOwnTime(real);
    const int64_t lead = machine_ - Paced(real);
    return lead > (Answering() ? kAnswerLead : kMaxLead) ? lead : 0;
  }

  // Called by the host's waits with the real clock: how long to sleep
  // before a wait for machine time `until` may end; 0 once it may. While an
  // answer is due it may end up to kAnswerLead early.
  int64_t UntilEnd(int64_t until, int64_t real) const {
    const int64_t end = until - (Answering() ? kAnswerLead : 0);
    const int64_t paced = Paced(real);
    return paced >= end ? 0 : end - paced;
  }

  // Called by the host as it delivers input: its answer is due.
  void Delivered() {
    if (!pc::PlainWay()) answerBy_ = machine_ + kAnswerWithin;
  }
  // Called by the host once it has shown a refresh, with whether the
  // picture changed: a change is the answer, and the lead ends.
  void Shown(bool changed) {
    if (changed) answerBy_ = 0;
  }

  // Called by the host's waits, which read the clock themselves: the
  // charges so far need no reading of it.
  void Clocked() { unclocked_ = 0; }

  // The machine time that the real clock `real` has reached.
  int64_t Paced(int64_t real) const { return real - offset_; }

  // Called by the host's waits and Skip: machine time moves on to `to`, or
  // stays where it is when that lies behind.
  void Advance(int64_t to) { machine_ = std::max(machine_, to); }

  // Called wherever the host reads the clock. Machine time never jumps to
  // follow the real clock: when work leaves it more than kMaxLag behind
  // `real`, the real clock is taken to start later. The passes a rest went
  // through are made up at once, without that.
  void KeepOwnTime(int64_t real) {
    if (machine_ < catchUp_) return;
    const int64_t behind = Paced(real) - machine_;
    if (behind > kMaxLag) offset_ += behind - kMaxLag;
  }

  // Called by the host's Idle once it has slept to `until`: machine time
  // catches up to it without counting the difference as lag.
  void Rested(int64_t until) { catchUp_ = until; }

  // Called by the host when it paces again after a stretch that ran at the
  // machine's own speed: the real clock `real` is taken to stand at machine
  // time now.
  void Follow(int64_t real) {
    offset_ = real - machine_;
    catchUp_ = 0;
  }

 private:
  bool Answering() const { return machine_ < answerBy_; }

  int64_t machine_ = 0;
  int64_t offset_ = 0;     // real time minus machine time, only ever growing while paced
  int64_t catchUp_ = 0;    // a rest's passes, made up to here without lag
  int64_t unclocked_ = 0;  // machine time charged since the clock was read
  int64_t answerBy_ = 0;   // an input's answer is due until here
};

}  // namespace hosts
