#include "support/frame_keeper.h"

#include <algorithm>
#include <memory>

#include "hosts/null_host.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "support/booted_machine.h"

namespace testing_support {

FrameKeeper::FrameKeeper() : ForwardingHost(std::make_unique<hosts::NullHost>(pc::ScriptSource({}), 12 * 3600, -1)) {}

void FrameKeeper::OnPresent(const pc::Frame& f) {
  const size_t size = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  const int from = std::clamp(f.changedFrom, 0, f.height);
  frames.push_back({std::vector<uint8_t>(f.pixels, f.pixels + size), from, std::clamp(f.changedTo, from, f.height)});
}

Drawing DrawnBy(int mode, int before, const std::function<void()>& setup, const std::function<void()>& draw,
                const std::function<std::string()>& describe) {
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
  // A glyph row of no bits: a pixel operation that draws nothing, in any mode.
  auto count = [] { pc::SetPixelMask(0, 0, 0, 0); };
  for (int i = 0; i < before; ++i) count();
  host.Charge(20000);  // due, and looked for at the next service or 4096th pixel operation
  const size_t shown = host.frames.size();
  Drawing d;
  d.error = ErrorOf(draw);
  d.during.assign(host.frames.begin() + static_cast<long>(shown), host.frames.end());
  if (describe) d.state = describe();
  if (mode != 0) d.screen = Screen();
  refresh();
  d.from = host.frames.back().from;
  d.to = host.frames.back().to;
  host.Charge(20000);
  const size_t looked = host.frames.size();
  while (host.frames.size() == looked && d.untilRefresh <= 4096) {
    count();
    ++d.untilRefresh;
  }
  return d;
}

std::vector<int> WhereTheyDiffer(int mode, const std::function<void()>& setup, const std::function<void()>& fast,
                                 const std::function<void()>& plain, const std::function<std::string()>& describe,
                                 bool every) {
  PlainWayTaken fastWay(false);  // the fast way's own workings, whatever is set
  const auto none = [] {};
  const int untilLook = DrawnBy(mode, 0, setup, none).untilRefresh;
  const int operations = (untilLook - DrawnBy(mode, 0, setup, plain).untilRefresh + 4096) % 4096;
  std::vector<int> looks;
  for (int k = 0; k <= operations + 1; ++k) {
    if (every || k <= 1 || k == operations / 2 || k >= operations) looks.push_back(k);
  }
  std::vector<int> differ;
  for (int k : looks) {
    const int before = (untilLook - k + 4096) % 4096;
    if (!(DrawnBy(mode, before, setup, fast, describe) == DrawnBy(mode, before, setup, plain, describe))) {
      differ.push_back(k);
    }
  }
  return differ;
}

}  // namespace testing_support
