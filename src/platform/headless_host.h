// The headless host: no window, a virtual clock, input from an event file,
// screenshots as PNG files. Runs are deterministic.
#pragma once

#include <memory>

#include "platform/events.h"
#include "platform/host.h"

namespace platform {

struct HeadlessSettings {
  EventScript events;
  double startTimeOfDay = 12 * 3600;
  int64_t maxTime = -1;  // microseconds, or none
};

std::unique_ptr<Host> MakeHeadlessHost(HeadlessSettings settings);

}  // namespace platform
