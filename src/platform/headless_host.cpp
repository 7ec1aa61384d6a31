#include "platform/headless_host.h"

#include <cstdio>
#include <deque>

#include "platform/errors.h"
#include "platform/frame_checksum.h"
#include "platform/png_writer.h"
#include "platform/quit_signals.h"

namespace platform {
namespace {

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(HeadlessSettings settings) : settings_(std::move(settings)) {
    for (ScriptedEvent& e : settings_.events) {
      (e.shot ? shots_ : e.check ? checks_ : input_).push_back(std::move(e));
    }
    replay_ = !checks_.empty();
  }

  int64_t Now() override { return clock_; }

  void Charge(int64_t us) override {
    AdvanceTo(clock_ + us);
    if (TakeQuitSignal()) Inject(InputEvent{InputKind::Quit});
  }

  void Wait(int64_t until) override {
    if (!input_.empty() && input_.front().time <= until) {
      AdvanceTo(std::max(clock_, input_.front().time));
      return;
    }
    if (TakeQuitSignal()) {  // a signal asking the run to end: a quit request
      AdvanceTo(std::min(until, clock_ + 1));
      Inject(InputEvent{InputKind::Quit});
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

  // Input is delivered only where machine time has just advanced (Charge
  // and Wait), as in the window host, so that an event's time names one
  // point of the program in both.
  void Pump() override {}

  void Present(const Frame& frame) override {
    if (replay_) Compare(frame);
    while (!shots_.empty() && shots_.front().time <= frame.time) {
      Shoot(shots_.front().file, frame);
      shots_.pop_front();
    }
  }

  void Beep() override {}

  double StartTimeOfDay() override { return settings_.startTimeOfDay; }

  void Finish(int /*status*/, const Frame& last) override {
    // Shots due by the end that no refresh took show the last frame.
    while (!shots_.empty() && shots_.front().time <= clock_) {
      Shoot(shots_.front().file, last);
      shots_.pop_front();
    }
    for (const ScriptedEvent& shot : shots_) {
      std::fprintf(stderr, "tresko: no screenshot %s: the run ended before its time\n", shot.file.c_str());
    }
    if (replay_) {
      // Recorded refreshes after the end: the recorded run went on longer.
      for (const ScriptedEvent& check : checks_) Differs(check.time, "the replay ended before it");
      std::fprintf(stderr, "tresko: replay: %llu refreshes compared with the recording, %llu differ\n",
                   static_cast<unsigned long long>(compared_), static_cast<unsigned long long>(differ_));
    }
  }

 private:
  void AdvanceTo(int64_t t) {
    if (settings_.maxTime >= 0 && t > settings_.maxTime) {
      clock_ = std::max(clock_, settings_.maxTime);
      Deliver();
      throw ProgramEnd{3};
    }
    clock_ = std::max(clock_, t);
    Deliver();
  }

  void Deliver() {
    while (!input_.empty() && input_.front().time <= clock_) {
      InputEvent event = input_.front().input;
      input_.pop_front();
      Inject(event);
    }
  }

  // Every refresh of a replay against the recording: the picture the last
  // recorded checksum at or before it stands for.
  void Compare(const Frame& frame) {
    while (!checks_.empty() && checks_.front().time < frame.time) {
      Differs(checks_.front().time, "no refresh in the replay");
      expected_ = checks_.front().checksum;
      checks_.pop_front();
    }
    if (!checks_.empty() && checks_.front().time == frame.time) {
      expected_ = checks_.front().checksum;
      checks_.pop_front();
    }
    if (uint32_t checksum; changes_.Changed(frame, checksum)) shown_ = checksum;
    ++compared_;
    if (shown_ != expected_) Differs(frame.time, "another picture");
  }

  void Differs(int64_t time, const char* what) {
    if (differ_++ == 0) {
      std::fprintf(stderr, "tresko: replay: the refresh at %lld.%06lld differs from the recording: %s\n",
                   static_cast<long long>(time / 1000000), static_cast<long long>(time % 1000000), what);
    }
  }

  static void Shoot(const std::string& file, const Frame& frame) {
    std::string error;
    if (!WriteIndexedPng(file, frame, error)) std::fprintf(stderr, "tresko: screenshot %s\n", error.c_str());
  }

  HeadlessSettings settings_;
  std::deque<ScriptedEvent> input_, shots_, checks_;
  int64_t clock_ = 0;
  // A replay of a recording.
  bool replay_ = false;
  FrameChanges changes_;
  uint32_t shown_ = 0, expected_ = 0;
  uint64_t compared_ = 0, differ_ = 0;
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(HeadlessSettings settings) {
  return std::make_unique<HeadlessHost>(std::move(settings));
}

}  // namespace platform
