#include "platform/headless_host.h"

#include <cstdio>
#include <deque>

#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/png_writer.h"

namespace platform {
namespace {

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(HeadlessSettings settings) : settings_(std::move(settings)) {
    SkipTo(nextInput_, false);
    SkipTo(nextShot_, true);
  }

  int64_t Now() override { return clock_; }

  void Charge(int64_t us) override { AdvanceTo(clock_ + us); }

  void Wait(int64_t until) override {
    if (HasInput() && Input().time <= until) {
      AdvanceTo(std::max(clock_, Input().time));
      return;
    }
    if (until == kForever) {
      // Nothing in the event file can ever end this wait.
      if (settings_.maxTime >= 0) AdvanceTo(settings_.maxTime + 1);
      std::fprintf(stderr, "tresko: stopped: the program waits for a key the event file never gives\n");
      throw ProgramEnd{3};
    }
    AdvanceTo(until);
  }

  void Pump() override {
    while (HasInput() && Input().time <= clock_) {
      const ScriptedEvent& event = Input();
      ++nextInput_;
      SkipTo(nextInput_, false);
      if (event.kind == EventKind::Type) {
        for (char c : settings_.events.TextOf(event)) Inject(PrintableKey(c));
      } else {
        Inject(event.input);
      }
    }
  }

  void Present(const Frame& frame) override {
    while (HasShot() && Shot().time <= frame.time) TakeShot(frame);
  }

  void Beep() override {}

  double StartTimeOfDay() override { return settings_.startTimeOfDay; }

  void Finish(int /*status*/, const Frame& last) override {
    // Shots due by the end that no refresh took show the last frame.
    while (HasShot() && Shot().time <= clock_) TakeShot(last);
    for (; HasShot(); ++nextShot_, SkipTo(nextShot_, true)) {
      const std::string file(settings_.events.TextOf(Shot()));
      std::fprintf(stderr, "tresko: no screenshot %s: the run ended before its time\n", file.c_str());
    }
  }

 private:
  void AdvanceTo(int64_t t) {
    if (settings_.maxTime >= 0 && t > settings_.maxTime) {
      clock_ = std::max(clock_, settings_.maxTime);
      Pump();
      throw ProgramEnd{3};
    }
    clock_ = std::max(clock_, t);
    Pump();
  }

  // The script's events are read in place by two cursors, one for input
  // and one for shots, each passing over the other's events.
  void SkipTo(size_t& next, bool shot) {
    const std::deque<ScriptedEvent>& events = settings_.events.events;
    while (next < events.size() && (events[next].kind == EventKind::Shot) != shot) ++next;
  }
  bool HasInput() const { return nextInput_ < settings_.events.events.size(); }
  bool HasShot() const { return nextShot_ < settings_.events.events.size(); }
  const ScriptedEvent& Input() const { return settings_.events.events[nextInput_]; }
  const ScriptedEvent& Shot() const { return settings_.events.events[nextShot_]; }

  void TakeShot(const Frame& frame) {
    const std::string file(settings_.events.TextOf(Shot()));
    ++nextShot_;
    SkipTo(nextShot_, true);
    std::string error;
    if (!WriteIndexedPng(file, frame, error)) std::fprintf(stderr, "tresko: screenshot %s\n", error.c_str());
  }

  HeadlessSettings settings_;
  size_t nextInput_ = 0, nextShot_ = 0;
  int64_t clock_ = 0;
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(HeadlessSettings settings) {
  return std::make_unique<HeadlessHost>(std::move(settings));
}

}  // namespace platform
