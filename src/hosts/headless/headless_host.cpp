#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/native/png_writer.h"
#include "hosts/native/quit_signals.h"
#include "hosts/null_host.h"
#include "hosts/shown_picture.h"
#include "pc/machine/errors.h"

namespace hosts {
namespace {

using Stream = pc::EventStream;

class HeadlessHost final : public NullHost {
 public:
  explicit HeadlessHost(HeadlessSettings settings)
      : NullHost(settings.source ? std::move(settings.source) : pc::ScriptSource(std::move(settings.events)),
                 settings.startTimeOfDay, settings.maxTime),
        openShot_(std::move(settings.openShot)),
        endWhenSpent_(settings.endWhenSpent && settings.maxTime < 0),
        outcome_(settings.outcome) {
    replay_ = Has(Stream::Check);
  }

  // Nothing to sleep through: what is due next is known, the end of a run
  // whose events are spent too.
  int64_t Idle(int64_t until) override {
    const int64_t due = NullHost::Idle(until);
    if (!Spent()) return due;
    const int64_t end = std::max(LastEventLimit() + 1, Now() + 1);
    return end <= until ? std::min(due, end) : due;
  }

  // Nothing but input changes the screen any more: with no input to come
  // and no time limit, the run is over.
  void Still() override {
    if (!Spent() || QuitSignalWaiting()) return;
    std::fprintf(stderr,
                 "tresko: stopped at %s seconds: the event file has no events left, and without input nothing "
                 "changes any more (no script runs, no screen saver comes); --max-time sets another end\n",
                 Seconds(Now()).c_str());
    throw pc::ProgramEnd{3};
  }

  void Present(const pc::Frame& frame) override { Show(frame); }
  void Repeat(const pc::Frame& frame) override { Show(frame); }

  void Finish(int /*status*/, const pc::Frame& last) override {
    // Shots due by the end that no refresh took show the last frame.
    while (Has(Stream::Shot) && Next(Stream::Shot).time <= Now()) TakeShot(last);
    for (; Has(Stream::Shot); Take(Stream::Shot)) {
      const std::string file(Source().TextOf(Next(Stream::Shot)));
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
    if (outcome_ != nullptr) {
      outcome_->replay = replay_;
      outcome_->compared = compared_;
      outcome_->differ = differ_;
      outcome_->shotLost = shotLost_;
      outcome_->eventsFailed = failureSeen_;
    }
  }

 private:
  bool Has(Stream s) { return Source().Next(s) != nullptr; }
  const pc::ScriptedEvent& Next(Stream s) { return *Source().Next(s); }
  void Take(Stream s) {
    lastEvent_ = std::max(lastEvent_, Next(s).time);
    Source().Take(s);
  }
  void Taken(const pc::ScriptedEvent& event) override { lastEvent_ = std::max(lastEvent_, event.time); }

  // Whether a run that ends when its events are spent has none left of
  // any kind.
  bool Spent() {
    return endWhenSpent_ && !Has(Stream::Input) && !Has(Stream::Shot) && !Has(Stream::Check) &&
           Source().Failure().empty();
  }
  int64_t LastEventLimit() const { return lastEvent_ + kPastTheLastEvent; }

  // Such a run goes on for kPastTheLastEvent at most.
  void AdvanceTo(int64_t t) override {
    if (t > LastEventLimit() && Spent()) {
      Skip(LastEventLimit());
      std::fprintf(stderr,
                   "tresko: stopped at %s seconds, %lld seconds past the event file's last event, where a headless "
                   "run without --max-time ends\n",
                   Seconds(Now()).c_str(), static_cast<long long>(kPastTheLastEvent / 1000000));
      throw pc::ProgramEnd{3};
    }
    NullHost::AdvanceTo(t);
  }

  static std::string Seconds(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000 / 1000));
    return text;
  }

  // A signal asking the run to end is a quit request, and so is an event
  // file that stopped short (it could no longer be read, or it changed),
  // which is said once.
  bool OutsideWaiting() override {
    return (!failureSeen_ && !Source().Failure().empty()) || QuitSignalWaiting();
  }
  void DeliverOutside() override {
    if (SeeFailure()) pc::Inject(pc::InputEvent{pc::InputKind::Quit});
    if (TakeQuitSignal()) pc::Inject(pc::InputEvent{pc::InputKind::Quit});
  }

  bool SeeFailure() {
    if (failureSeen_ || Source().Failure().empty()) return false;
    failureSeen_ = true;
    std::fprintf(stderr, "tresko: %s\n", Source().Failure().c_str());
    return true;
  }

  // A refresh, presented or rested through: compared with the recording
  // in a replay, and screenshots due by then taken of it.
  void Show(const pc::Frame& frame) {
    if (replay_) Compare(frame);
    while (Has(Stream::Shot) && Next(Stream::Shot).time <= frame.time) TakeShot(frame);
  }

  // Every refresh of a replay against the recording: the picture the last
  // recorded checksum at or before it stands for, summed as the recording
  // sums it.
  void Compare(const pc::Frame& frame) {
    while (Has(Stream::Check) && Next(Stream::Check).time < frame.time) {
      Differs(Next(Stream::Check).time, "no refresh in the replay");
      expected_ = Next(Stream::Check).checksum;
      Take(Stream::Check);
    }
    if (Has(Stream::Check) && Next(Stream::Check).time == frame.time) {
      expected_ = Next(Stream::Check).checksum;
      Take(Stream::Check);
    }
    shown_.Show(frame);
    ++compared_;
    if (shown_.Checksum() != expected_) Differs(frame.time, "another picture");
  }

  void Differs(int64_t time, const char* what) {
    if (differ_++ == 0) {
      std::fprintf(stderr, "tresko: replay: the refresh at %lld.%06lld differs from the recording: %s\n",
                   static_cast<long long>(time / 1000000), static_cast<long long>(time % 1000000), what);
    }
  }

  void TakeShot(const pc::Frame& frame) {
    const std::string file(Source().TextOf(Next(Stream::Shot)));
    Take(Stream::Shot);
    std::string error;
    std::FILE* out = openShot_ ? openShot_(file, error) : std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
      if (!openShot_) error = "cannot write the shot " + file + ": " + std::strerror(errno);
      std::fprintf(stderr, "tresko: %s\n", error.c_str());
      shotLost_ = true;
    } else if (!WriteIndexedPng(out, file, frame, error)) {
      std::fprintf(stderr, "tresko: screenshot %s\n", error.c_str());
      shotLost_ = true;
    }
  }

  ShotOpener openShot_;
  bool endWhenSpent_;
  HeadlessOutcome* outcome_;
  bool failureSeen_ = false;
  bool shotLost_ = false;
  int64_t lastEvent_ = 0;  // the time of the last event taken, of any stream
  // A replay of a recording.
  bool replay_ = false;
  ShownPicture shown_{ShownPicture::kNoPointer};
  uint32_t expected_ = 0;
  uint64_t compared_ = 0, differ_ = 0;
};

}  // namespace

std::unique_ptr<pc::Host> MakeHeadlessHost(HeadlessSettings settings) {
  return std::make_unique<HeadlessHost>(std::move(settings));
}

}  // namespace hosts
