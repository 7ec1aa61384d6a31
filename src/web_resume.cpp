// A session resumed: its recording replayed on a virtual clock, as the
// headless host replays one, then the session goes on live on a web host
// from the machine time the replay reached. The machine is deterministic,
// so the replay leaves the desktop, its windows and scripts as they were.
#include "web_resume.h"

#include <emscripten.h>

#include <algorithm>
#include <utility>

#include "hosts/web/web_host.h"
#include "pc/session/keys.h"

// clang-format off
// How far the replay is, 0 to 1; and that it has gone on live.
EM_JS(void, JsResumeProgress, (double part), {
  if (Module.onResumeProgress) Module.onResumeProgress(part);
});
EM_JS(void, JsResumed, (), {
  if (Module.onResumed) Module.onResumed();
});
// The page's change number `k` of the desktop's files made during the
// recorded session, made again where the replay has got to its time.
EM_JS(void, JsFileChange, (int k), {
  if (Module.onResumeFileChange) Module.onResumeFileChange(k);
});
// The browser's turn: just long enough to handle what is pending (an
// asynchronous import, named in the link's ASYNCIFY_IMPORTS).
EM_JS(void, JsReplayTurn, (), {
  Asyncify.handleSleep((wakeUp) => setTimeout(wakeUp, 0));
});
// clang-format on

namespace hosts {
namespace {

// However fast the replay, the browser gets a turn this often (real time,
// milliseconds), to show how far it is and stay responsive.
constexpr double kTurnEvery = 50;

class ResumeHost final : public pc::Host {
 public:
  ResumeHost(pc::EventScript script, std::vector<int64_t> changes, int64_t end)
      : script_(std::move(script)), changes_(std::move(changes)), end_(end), shown_(MakeWebHost()) {
    turn_ = emscripten_get_now();
  }

  int64_t Now() override { return live_ ? live_->Now() : clock_; }

  void Charge(int64_t us) override {
    if (live_) return live_->Charge(us);
    if (Replayed() && clock_ + us > end_) {
      GoLive();
      return live_->Charge(us);
    }
    AdvanceTo(clock_ + us);
  }

  void Wait(int64_t until) override {
    if (live_) return live_->Wait(until);
    if (!script_.events.empty() && script_.events.front().time <= until) {
      AdvanceTo(std::max(clock_, script_.events.front().time));
      return;
    }
    if (Replayed() && until > end_) {
      AdvanceTo(end_);
      GoLive();
      return live_->Wait(until);
    }
    AdvanceTo(until);
  }

  int64_t Idle(int64_t until) override {
    if (live_) return live_->Idle(until);
    if (!script_.events.empty()) {
      const int64_t due = script_.events.front().time;
      return due <= until ? std::max(due, clock_ + 1) : pc::kForever;
    }
    if (until <= end_) return pc::kForever;
    GoLive();  // the rest goes on in real time
    return live_->Idle(until);
  }

  void Skip(int64_t to) override {
    if (live_) return live_->Skip(to);
    AdvanceTo(to);
  }

  void Pump() override {
    if (live_) live_->Pump();
  }

  // The replay shows a picture now and then (each turn), to say where it
  // is. A frame names only the rows changed since the refresh before it,
  // and the refreshes between were not shown: the picture is shown whole,
  // then, and at the first refresh live.
  void Present(const pc::Frame& frame) override { Show(frame, false); }
  void Repeat(const pc::Frame& frame) override { Show(frame, true); }

  void Delivered(const pc::InputEvent& input) override {
    if (live_) live_->Delivered(input);
  }

  void Hurry() override {
    if (live_) live_->Hurry();
  }

  void Still() override {
    if (live_) live_->Still();
  }

  void Beep() override {
    if (live_) live_->Beep();
  }

  double StartTimeOfDay() override { return script_.header.startTimeOfDay; }

  void Finish(int status, const pc::Frame& last) override {
    if (live_) return live_->Finish(status, last);
    shown_->Finish(status, last);
  }

 private:
  bool Replayed() const { return script_.events.empty() && nextChange_ >= changes_.size(); }

  void Show(const pc::Frame& frame, bool repeat) {
    if (!live_ && !showDue_) {
      unshown_ = true;
      return;
    }
    pc::Frame shown = frame;
    if (unshown_ || !live_) {
      shown.changedFrom = 0;
      shown.changedTo = frame.height;
    }
    pc::Host& host = live_ ? *live_ : *shown_;
    repeat ? host.Repeat(shown) : host.Present(shown);
    showDue_ = unshown_ = false;
  }

  void GoLive() {
    live_ = MakeWebHost(clock_);
    shown_.reset();
    JsResumed();
  }

  void AdvanceTo(int64_t t) {
    clock_ = std::max(clock_, t);
    while (nextChange_ < changes_.size() && changes_[nextChange_] <= clock_) {
      JsFileChange(static_cast<int>(nextChange_++));
    }
    while (!script_.events.empty() && script_.events.front().time <= clock_) {
      const pc::ScriptedEvent& event = script_.events.front();
      if (event.kind == pc::EventKind::Type) {
        for (char c : script_.TextOf(event)) pc::Inject(pc::PrintableKey(c));
      } else if (event.kind == pc::EventKind::Input) {
        pc::Inject(event.input);
      }
      script_.events.pop_front();
    }
    if (emscripten_get_now() - turn_ >= kTurnEvery) {
      JsResumeProgress(end_ > 0 ? std::min(1.0, static_cast<double>(clock_) / static_cast<double>(end_)) : 1.0);
      JsReplayTurn();
      turn_ = emscripten_get_now();
      showDue_ = true;
    }
  }

  pc::EventScript script_;
  std::vector<int64_t> changes_;  // machine times of the page's file changes, in order
  size_t nextChange_ = 0;
  int64_t end_;  // where the recording ends
  int64_t clock_ = 0;
  double turn_ = 0;  // the page's clock at the last turn
  bool showDue_ = true;
  bool unshown_ = false;         // a refresh went by that the picture has not shown
  std::unique_ptr<pc::Host> shown_;  // shows the replay's pictures now and then
  std::unique_ptr<pc::Host> live_;
};

}  // namespace

std::unique_ptr<pc::Host> MakeResumeHost(pc::EventScript script, std::vector<int64_t> changes, int64_t end) {
  return std::make_unique<ResumeHost>(std::move(script), std::move(changes), end);
}

}  // namespace hosts
