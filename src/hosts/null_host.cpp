/*
 * Runs machine time as a number that jumps from one due moment to the next, without sleeping.
 * Charge and Wait both go through AdvanceTo, which moves the clock, enforces the time limit and
 * then has Deliver inject whatever input has fallen due. Idle only computes where the clock could
 * go next and moves nothing.
 */
#include "hosts/null_host.h"

#include <algorithm>
#include <cstdio>

#include "pc/machine/errors.h"
#include "pc/session/keys.h"

namespace hosts {

NullHost::NullHost(std::unique_ptr<pc::EventSource> source, double startTimeOfDay, int64_t maxTime)
    : source_(std::move(source)), startTimeOfDay_(startTimeOfDay), maxTime_(maxTime) {}

void NullHost::Wait(int64_t until) {
  // A wait ends early at the next input, so it may return before `until`. An event already overdue
  // is taken at the present time, since the clock never runs back.
  if (const pc::ScriptedEvent* next = source_->Next(pc::EventStream::Input); next != nullptr && next->time <= until) {
    AdvanceTo(std::max(clock_, next->time));
    return;
  }
  if (OutsideWaiting()) {  // delivered as the clock moves on
    AdvanceTo(std::min(until, clock_ + 1));
    return;
  }
  if (until == pc::kForever) {
    // Nothing in the events can ever end this wait.
    if (maxTime_ >= 0) AdvanceTo(maxTime_ + 1);
    std::fprintf(stderr, "tresko: stopped: the program waits for a key the event file never gives\n");
    throw pc::ProgramEnd{3};
  }
  AdvanceTo(until);
}

int64_t NullHost::Idle(int64_t until) {
  int64_t due = pc::kForever;
  if (const pc::ScriptedEvent* next = source_->Next(pc::EventStream::Input)) due = next->time;
  // The limit itself is still allowed; the first moment that ends the run is one past it.
  if (maxTime_ >= 0) due = std::min(due, maxTime_ + 1);
  if (OutsideWaiting()) due = clock_ + 1;
  // The answer lies at least one microsecond ahead, so a rest makes progress: at clock 100 with an
  // event due at 40 and `until` 500 it is 101. kForever means nothing falls due by `until`.
  return due <= until ? std::max(due, clock_ + 1) : pc::kForever;
}

void NullHost::AdvanceTo(int64_t t) {
  // With a limit of 1000, a move to 1500 stops the clock at 1000, delivers events up to and
  // including 1000, and ends the run by throwing; an event at 1200 is never delivered.
  if (maxTime_ >= 0 && t > maxTime_) {
    clock_ = std::max(clock_, maxTime_);
    Deliver();
    throw pc::ProgramEnd{3};
  }
  clock_ = std::max(clock_, t);
  Deliver();
}

void NullHost::Deliver() {
  for (const pc::ScriptedEvent* event;
       (event = source_->Next(pc::EventStream::Input)) != nullptr && event->time <= clock_;) {
    // Used before it is taken: its text lasts only as long as the event.
    Taken(*event);
    if (event->kind == pc::EventKind::Type) {
      for (char c : source_->TextOf(*event)) pc::Inject(pc::PrintableKey(c));
    } else if (event->kind == pc::EventKind::Click) {
      pc::Inject(event->input);
      for (const pc::InputKind kind : {pc::InputKind::ButtonDown, pc::InputKind::ButtonUp}) {
        pc::InputEvent button{kind};
        button.button = event->input.button;
        pc::Inject(button);
      }
    } else {
      pc::Inject(event->input);
    }
    // Taking the event is what brings up the next one, so this must follow its last use.
    source_->Take(pc::EventStream::Input);
  }
  DeliverOutside();
}

std::unique_ptr<pc::Host> MakeNullHost(std::string_view events, std::string& error, double startTimeOfDay,
                                       int64_t maxTime) {
  pc::EventScript script;
  if (!pc::ParseEvents(events, script, error)) return nullptr;
  return std::make_unique<NullHost>(pc::ScriptSource(std::move(script)), startTimeOfDay, maxTime);
}

}  // namespace hosts
