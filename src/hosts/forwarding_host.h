// The kit for a host that adds to another: the video, the recording, and
// the tests' hosts that watch what the machine does. Every call of Host is
// passed on to the inner host here, and none can be overridden, so that no
// such host can drop one (a rest under a host that answered Idle itself
// would never rest, and nothing would say so). The calls a host adds to
// come to its hooks, each once the inner host has had the call.
#pragma once

#include <memory>
#include <utility>

#include "pc/machine/host.h"

namespace hosts {

class ForwardingHost : public pc::Host {
 public:
  explicit ForwardingHost(std::unique_ptr<pc::Host> inner) : inner_(std::move(inner)) {}

  int64_t Now() final { return inner_->Now(); }
  void Charge(int64_t us) final { inner_->Charge(us); }
  void Wait(int64_t until) final { inner_->Wait(until); }
  void Pump() final { inner_->Pump(); }
  void Present(const pc::Frame& frame) final {
    inner_->Present(frame);
    OnPresent(frame);
  }
  int64_t Idle(int64_t until) final { return inner_->Idle(until); }
  void Skip(int64_t to) final { inner_->Skip(to); }
  void Repeat(const pc::Frame& frame) final {
    inner_->Repeat(frame);
    OnRepeat(frame);
  }
  void Delivered(const pc::InputEvent& input) final {
    inner_->Delivered(input);
    OnDelivered(input);
  }
  void Hurry() final { inner_->Hurry(); }
  void Still() final { inner_->Still(); }
  void Beep() final { inner_->Beep(); }
  double StartTimeOfDay() final { return inner_->StartTimeOfDay(); }
  void Finish(int status, const pc::Frame& last) final {
    inner_->Finish(status, last);
    OnFinish(status, last);
  }

 protected:
  virtual void OnPresent(const pc::Frame& /*frame*/) {}
  virtual void OnRepeat(const pc::Frame& /*frame*/) {}
  virtual void OnDelivered(const pc::InputEvent& /*input*/) {}
  virtual void OnFinish(int /*status*/, const pc::Frame& /*last*/) {}

 private:
  std::unique_ptr<pc::Host> inner_;
};

}  // namespace hosts
