/*
 * Runs a drawing on a freshly booted machine and records what it leaves, so that two ways of
 * drawing can be compared. FrameKeeper copies each frame presented to it; DrawnBy refreshes once
 * before the drawing and once after, and takes the changed rows from the last frame kept.
 */
#include "support/frame_keeper.h"

#include <algorithm>
#include <memory>

#include "hosts/null_host.h"
#include "pc/machine/machine.h"
#include "support/booted_machine.h"

namespace testing_support {

FrameKeeper::FrameKeeper() : ForwardingHost(std::make_unique<hosts::NullHost>(pc::ScriptSource({}), 12 * 3600, -1)) {}

void FrameKeeper::OnPresent(const pc::Frame& f) {
  const size_t size = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  // Keeps 0 <= from <= to <= height: in a frame of 480 rows, 470 to 500 becomes 470 to 480.
  const int from = std::clamp(f.changedFrom, 0, f.height);
  frames.push_back({std::vector<uint8_t>(f.pixels, f.pixels + size), from, std::clamp(f.changedTo, from, f.height)});
}

Drawing DrawnBy(int mode, const std::function<void()>& setup, const std::function<void()>& draw,
                const std::function<std::string()>& describe) {
  // Declared before the machine, so that it is destroyed after it.
  FrameKeeper host;
  BootedMachine::Setup boot;
  boot.mode = mode;
  boot.host = &host;
  BootedMachine m(boot);
  if (mode != 0) PaintPattern();
  setup();
  // A refresh now, so that the next one names only what the drawing wrote.
  auto refresh = [&] {
    host.Charge(20000);
    pc::CheckRefresh();
  };
  refresh();
  Drawing d;
  // A run-time error becomes part of the result, and the screen and rows are still recorded.
  d.error = ErrorOf(draw);
  if (describe) d.state = describe();
  if (mode != 0) d.screen = Screen();
  refresh();
  d.from = host.frames.back().from;
  d.to = host.frames.back().to;
  return d;
}

bool TheSameDrawing(int mode, const std::function<void()>& setup, const std::function<void()>& fast,
                    const std::function<void()>& plain, const std::function<std::string()>& describe) {
  PlainWayTaken fastWay(false);  // the fast way's own workings, whatever is set
  // Each way gets a boot of its own, so neither draws over the other's leftovers.
  return DrawnBy(mode, setup, fast, describe) == DrawnBy(mode, setup, plain, describe);
}

}  // namespace testing_support
