// A host that shows nothing: machine time is a virtual clock that jumps to
// what is due next (the next input of its events, the end of a wait, its
// time limit), refreshes and beeps go nowhere. The PC's own tests boot on
// it; the headless host is built on it and adds what a run of the command
// line has (screenshots, replays, quit signals).
#pragma once

#include <cstdint>
#include <memory>

#include "pc/machine/host.h"
#include "pc/session/events.h"

namespace hosts {

class NullHost : public pc::Host {
 public:
  // `source`: the input (a host built on this one reads its other streams);
  // `maxTime`: microseconds of machine time, or -1 for none: a run that
  // gets past it ends with status 3.
  NullHost(std::unique_ptr<pc::EventSource> source, double startTimeOfDay, int64_t maxTime);

  int64_t Now() override { return clock_; }
  void Charge(int64_t us) override { AdvanceTo(clock_ + us); }
  void Wait(int64_t until) override;
  // Nothing to sleep through: what is due next is known.
  int64_t Idle(int64_t until) override;
  void Skip(int64_t to) override { clock_ = std::max(clock_, to); }
  // Input is delivered only where machine time has just advanced (Charge
  // and Wait), as in the window host, so that an event's time names one
  // point of the program in both.
  void Pump() override {}
  void Present(const pc::Frame& /*frame*/) override {}
  void Repeat(const pc::Frame& /*frame*/) override {}
  void Delivered(const pc::InputEvent& /*input*/) override {}
  void Hurry() override {}
  void Still() override {}
  void Beep() override {}
  double StartTimeOfDay() override { return startTimeOfDay_; }
  void Finish(int /*status*/, const pc::Frame& /*last*/) override {}

 protected:
  // Input from outside the events, which a host built on this one may add
  // (the headless host's quit signals): whether some waits, which a wait
  // then takes a step on and a rest counts as due at once...
  virtual bool OutsideWaiting() { return false; }
  // ...and where it is delivered: as the clock moves on, after the events
  // due by then.
  virtual void DeliverOutside() {}
  // Called with each input event as it is delivered.
  virtual void Taken(const pc::ScriptedEvent& /*event*/) {}

  // Moves the clock on to `t`, delivering what is due by then; past the
  // time limit, ends the run there. A host built on this one may end it
  // sooner.
  virtual void AdvanceTo(int64_t t);

  pc::EventSource& Source() { return *source_; }

 private:
  void Deliver();

  std::unique_ptr<pc::EventSource> source_;
  double startTimeOfDay_;
  int64_t maxTime_;
  int64_t clock_ = 0;
};

// A null host with the input of `events` (event-file text, shots and checks
// ignored) from noon; null, with the reason, when the text is malformed.
// Called by the PC's tests.
std::unique_ptr<pc::Host> MakeNullHost(std::string_view events, std::string& error, double startTimeOfDay = 12 * 3600,
                                       int64_t maxTime = -1);

}  // namespace hosts
