#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/native/png_writer.h"
#include "hosts/native/quit_signals.h"
#include "pc/errors.h"
#include "pc/frame_checksum.h"
#include "pc/keys.h"

namespace platform {
namespace {

using Stream = EventStream;

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(HeadlessSettings settings)
      : settings_(std::move(settings)),
        source_(settings_.source ? std::move(settings_.source) : ScriptSource(std::move(settings_.events))) {
    replay_ = Has(Stream::Check);
  }

  int64_t Now() override { return clock_; }

  void Charge(int64_t us) override {
    AdvanceTo(clock_ + us);
    if (TakeQuitSignal()) Inject(InputEvent{InputKind::Quit});
  }

  void Wait(int64_t until) override {
    if (Has(Stream::Input) && Next(Stream::Input).time <= until) {
      AdvanceTo(std::max(clock_, Next(Stream::Input).time));
      return;
    }
    if (!failureSeen_ && !source_->Failure().empty()) {  // delivered as the clock moves on
      AdvanceTo(std::min(until, clock_ + 1));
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

  // Nothing to sleep through: what is due next is known.
  int64_t Idle(int64_t until) override {
    int64_t due = kForever;
    if (Has(Stream::Input)) due = Next(Stream::Input).time;
    if (settings_.maxTime >= 0) due = std::min(due, settings_.maxTime + 1);
    if (Spent()) due = std::min(due, LastEventLimit() + 1);
    if (QuitSignalWaiting()) due = clock_ + 1;
    return due <= until ? std::max(due, clock_ + 1) : kForever;
  }

  void Skip(int64_t to) override { AdvanceTo(to); }

  // Nothing but input changes the screen any more: with no input to come
  // and no time limit, the run is over.
  void Still() override {
    if (!Spent() || QuitSignalWaiting()) return;
    std::fprintf(stderr,
                 "tresko: stopped at %s seconds: the event file has no events left, and without input nothing "
                 "changes any more (no script runs, no screen saver comes); --max-time sets another end\n",
                 Seconds(clock_).c_str());
    throw ProgramEnd{3};
  }

  // Input is delivered only where machine time has just advanced (Charge
  // and Wait), as in the window host, so that an event's time names one
  // point of the program in both.
  void Pump() override {}

  void Present(const Frame& frame) override {
    if (replay_) Compare(frame, true);
    while (Has(Stream::Shot) && Next(Stream::Shot).time <= frame.time) TakeShot(frame);
  }

  void Repeat(const Frame& frame) override {
    if (replay_) Compare(frame, false);
    while (Has(Stream::Shot) && Next(Stream::Shot).time <= frame.time) TakeShot(frame);
  }

  void Beep() override {}

  double StartTimeOfDay() override { return settings_.startTimeOfDay; }

  void Finish(int /*status*/, const Frame& last) override {
    // Shots due by the end that no refresh took show the last frame.
    while (Has(Stream::Shot) && Next(Stream::Shot).time <= clock_) TakeShot(last);
    for (; Has(Stream::Shot); Take(Stream::Shot)) {
      const std::string file(source_->TextOf(Next(Stream::Shot)));
      std::fprintf(stderr, "tresko: no screenshot %s: the run ended before its time\n", file.c_str());
    }
    if (replay_) {
      // Recorded refreshes after the end: the recorded run went on longer.
      for (; Has(Stream::Check); Take(Stream::Check)) {
        Differs(Next(Stream::Check).time, "the replay ended before it");
      }
      std::fprintf(stderr, "tresko: replay: %llu refreshes compared with the recording, %llu differ\n",
                   static_cast<unsigned long long>(compared_), static_cast<unsigned long long>(differ_));
    }
    SeeFailure();  // one found by the reads above
    if (HeadlessOutcome* outcome = settings_.outcome) {
      outcome->replay = replay_;
      outcome->compared = compared_;
      outcome->differ = differ_;
      outcome->shotLost = shotLost_;
      outcome->eventsFailed = failureSeen_;
    }
  }

 private:
  bool Has(Stream s) { return source_->Next(s) != nullptr; }
  const ScriptedEvent& Next(Stream s) { return *source_->Next(s); }
  void Take(Stream s) {
    lastEvent_ = std::max(lastEvent_, Next(s).time);
    source_->Take(s);
  }

  // Whether a run that ends when its events are spent has none left of
  // any kind.
  bool Spent() {
    return settings_.endWhenSpent && settings_.maxTime < 0 && !Has(Stream::Input) && !Has(Stream::Shot) &&
           !Has(Stream::Check) && source_->Failure().empty();
  }
  int64_t LastEventLimit() const { return lastEvent_ + kPastTheLastEvent; }

  static std::string Seconds(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000 / 1000));
    return text;
  }

  // An event file that stopped short (it could no longer be read, or it
  // changed) is said once; the run is then asked to end, as by a quit.
  bool SeeFailure() {
    if (failureSeen_ || source_->Failure().empty()) return false;
    failureSeen_ = true;
    std::fprintf(stderr, "tresko: %s\n", source_->Failure().c_str());
    return true;
  }

  void AdvanceTo(int64_t t) {
    if (settings_.maxTime >= 0 && t > settings_.maxTime) {
      clock_ = std::max(clock_, settings_.maxTime);
      Deliver();
      throw ProgramEnd{3};
    }
    if (t > LastEventLimit() && Spent()) {
      clock_ = std::max(clock_, LastEventLimit());
      std::fprintf(stderr,
                   "tresko: stopped at %s seconds, %lld seconds past the event file's last event, where a headless "
                   "run without --max-time ends\n",
                   Seconds(clock_).c_str(), static_cast<long long>(kPastTheLastEvent / 1000000));
      throw ProgramEnd{3};
    }
    clock_ = std::max(clock_, t);
    Deliver();
  }

  void Deliver() {
    while (Has(Stream::Input) && Next(Stream::Input).time <= clock_) {
      // Used before it is taken: its text lasts only as long as the event.
      const ScriptedEvent& event = Next(Stream::Input);
      if (event.kind == EventKind::Type) {
        for (char c : source_->TextOf(event)) Inject(PrintableKey(c));
      } else if (event.kind == EventKind::Click) {
        Inject(event.input);
        for (const InputKind kind : {InputKind::ButtonDown, InputKind::ButtonUp}) {
          InputEvent button{kind};
          button.button = event.input.button;
          Inject(button);
        }
      } else {
        Inject(event.input);
      }
      Take(Stream::Input);
    }
    if (SeeFailure()) Inject(InputEvent{InputKind::Quit});
  }

  // Every refresh of a replay against the recording: the picture the last
  // recorded checksum at or before it stands for. A frame that may be new
  // is summed again only if it differs from the one before.
  void Compare(const Frame& frame, bool mayBeNew) {
    while (Has(Stream::Check) && Next(Stream::Check).time < frame.time) {
      Differs(Next(Stream::Check).time, "no refresh in the replay");
      expected_ = Next(Stream::Check).checksum;
      Take(Stream::Check);
    }
    if (Has(Stream::Check) && Next(Stream::Check).time == frame.time) {
      expected_ = Next(Stream::Check).checksum;
      Take(Stream::Check);
    }
    if (uint32_t checksum; mayBeNew && changes_.Changed(frame, checksum)) shown_ = checksum;
    ++compared_;
    if (shown_ != expected_) Differs(frame.time, "another picture");
  }

  void Differs(int64_t time, const char* what) {
    if (differ_++ == 0) {
      std::fprintf(stderr, "tresko: replay: the refresh at %lld.%06lld differs from the recording: %s\n",
                   static_cast<long long>(time / 1000000), static_cast<long long>(time % 1000000), what);
    }
  }

  void TakeShot(const Frame& frame) {
    const std::string file(source_->TextOf(Next(Stream::Shot)));
    Take(Stream::Shot);
    std::string error;
    std::FILE* out = settings_.openShot ? settings_.openShot(file, error) : std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
      if (!settings_.openShot) error = "cannot write the shot " + file + ": " + std::strerror(errno);
      std::fprintf(stderr, "tresko: %s\n", error.c_str());
      shotLost_ = true;
    } else if (!WriteIndexedPng(out, file, frame, error)) {
      std::fprintf(stderr, "tresko: screenshot %s\n", error.c_str());
      shotLost_ = true;
    }
  }

  HeadlessSettings settings_;
  std::unique_ptr<EventSource> source_;
  bool failureSeen_ = false;
  bool shotLost_ = false;
  int64_t clock_ = 0;
  int64_t lastEvent_ = 0;  // the time of the last event taken, of any stream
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
