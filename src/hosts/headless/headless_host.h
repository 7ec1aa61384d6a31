// The headless host: no window, a virtual clock, input from an event file,
// screenshots as PNG files. Runs are deterministic.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pc/machine/host.h"
#include "pc/session/events.h"

namespace hosts {

// What a headless run leaves for its exit status, filled in as it finishes.
struct HeadlessOutcome {
  bool replay = false;                // the events held a recording's checks
  uint64_t compared = 0, differ = 0;  // refreshes compared with them, and how many differ
  bool shotLost = false;              // a shot could not be written (said on standard error)
  bool eventsFailed = false;          // the event file stopped short (said on standard error)
};

// How long a headless run without a time limit goes on past its event
// file's last event, when something other than input can still change the
// screen (a script that runs, the screen saver): microseconds.
inline constexpr int64_t kPastTheLastEvent = int64_t{300} * 1000000;

// Opens a shot's file to write, or gives null with the reason.
using ShotOpener = std::function<std::FILE*(std::string_view file, std::string& error)>;

struct HeadlessSettings {
  pc::EventScript events;                   // the events, held whole,
  std::unique_ptr<pc::EventSource> source;  // or, when set, these instead
  ShotOpener openShot;                  // the shots' files; without it, each opened by its name
  double startTimeOfDay = 12 * 3600;
  int64_t maxTime = -1;  // microseconds, or none
  // Without a time limit: the run ends, with status 3, once its events are
  // spent and nothing but time can change the screen, or kPastTheLastEvent
  // after its last event (the command line's runs without --max-time).
  bool endWhenSpent = false;
  HeadlessOutcome* outcome = nullptr;  // or none; must outlive the host
};

// Called by the command line for a run with --headless, and by tests.
std::unique_ptr<pc::Host> MakeHeadlessHost(HeadlessSettings settings);

}  // namespace hosts
