// Machine time paced by a real clock, for the hosts that run in real time
// (the window and the page; host.h says what pacing promises). The pacer
// keeps machine time and the rule that holds it to the real clock; the host
// reads its own clock, in microseconds since machine time 0, hands it in,
// and sleeps its own way for as long as the pacer says.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform {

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
  // that the polls run no more than kMaxLead ahead of it; 0 when they do not.
  int64_t Ahead(int64_t real) {
    KeepOwnTime(real);
    const int64_t lead = machine_ - Paced(real);
    return lead > kMaxLead ? lead : 0;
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
  int64_t machine_ = 0;
  int64_t offset_ = 0;     // real time minus machine time, only ever growing while paced
  int64_t catchUp_ = 0;    // a rest's passes, made up to here without lag
  int64_t unclocked_ = 0;  // machine time charged since the clock was read
};

}  // namespace platform
