// What a drawing leaves as the hosts see it, for tests that hold a fast
// drawing path to the plain one: the screen and the rows the next frame
// names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/forwarding_host.h"
#include "pc/machine/host.h"

namespace testing_support {

// A null host that keeps the pixels of every frame presented.
class FrameKeeper final : public hosts::ForwardingHost {
 public:
  FrameKeeper();

  struct Shown {
    std::vector<uint8_t> pixels;
    int from, to;  // the rows it names
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> frames;

 private:
  void OnPresent(const pc::Frame& f) override;
};

struct Drawing {
  std::vector<uint8_t> screen;
  int from = 0, to = 0;  // the rows the next refresh names
  std::string error;     // the run-time error it ended with, if any
  std::string state;     // what the test's own description says after it
  bool operator==(const Drawing&) const = default;
};

// Boots a machine in `mode` (a fresh start directory, made current), paints
// the pattern, runs `setup`, shows a refresh and runs `draw`; `describe`,
// when given, says what else it left.
Drawing DrawnBy(int mode, const std::function<void()>& setup, const std::function<void()>& draw,
                const std::function<std::string()>& describe = nullptr);

// Whether a fast way and its plain way, each after `setup` and with every
// fast path taken, leave the same drawing.
bool TheSameDrawing(int mode, const std::function<void()>& setup, const std::function<void()>& fast,
                    const std::function<void()>& plain, const std::function<std::string()>& describe = nullptr);

}  // namespace testing_support
