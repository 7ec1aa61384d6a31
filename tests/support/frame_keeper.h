// What a drawing leaves as the hosts see it, for tests that hold a fast
// drawing path to the plain one: the frames a refresh presented while it
// ran, the screen, the rows the next frame names, and where the machine
// next looks for a refresh, which pixel operations decide (every 4096th
// looks).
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
  std::vector<FrameKeeper::Shown> during;  // presented while it ran
  std::vector<uint8_t> screen;
  int from = 0, to = 0;  // the rows the next refresh names
  int untilRefresh = 0;  // pixel operations after it until the machine looks for a refresh
  std::string error;     // the run-time error it ended with, if any
  std::string state;     // what the test's own description says after it
  bool operator==(const Drawing&) const = default;
};

// Boots a machine in `mode` (a fresh start directory, made current), paints
// the pattern, runs `setup`, makes `before` pixel operations that draw
// nothing, lets a refresh fall due and runs `draw`; `describe`, when given,
// says what else it left.
Drawing DrawnBy(int mode, int before, const std::function<void()>& setup, const std::function<void()>& draw,
                const std::function<std::string()>& describe = nullptr);

// Where a fast way and its plain way, each after `setup` and with every
// fast path taken, leave different drawings: the numbers of the plain way's pixel operations at which the
// machine looked for a refresh then (0 for just before the first). Looks at
// every one with `every`, else at the first, the middle and the last, and
// before and after them. Empty when they agree.
std::vector<int> WhereTheyDiffer(int mode, const std::function<void()>& setup, const std::function<void()>& fast,
                                 const std::function<void()>& plain,
                                 const std::function<std::string()>& describe = nullptr, bool every = false);

}  // namespace testing_support
