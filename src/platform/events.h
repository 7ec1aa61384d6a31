// Event files: scripted input and screenshots for a headless run, and the
// recordings of runs (--record), which replay as they ran.
//
//   at T move X Y        at T press BUTTON     at T release BUTTON
//   at T key NAME        at T type TEXT        at T shot FILE
//   at T key C:S         a key by its character and scan code (decimal)
//   at T quit            a request to end, as closing the window
//   at T check CRC       a recording's refresh at T showed a picture with
//                        this checksum (8 hex digits): a replay compares
//   start-time HH:MM:SS.UUUUUU   the time of day at the start
//   no-mouse                     the run had no mouse driver
//
// T is virtual seconds since the start, to the microsecond. "#" at the
// start of a line or after a blank begins a comment; blank lines are
// ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace platform {

struct ScriptedEvent {
  int64_t time = 0;  // microseconds
  int line = 0;      // in the event file
  bool shot = false;
  bool check = false;     // a recorded refresh's checksum
  uint32_t checksum = 0;
  InputEvent input;  // when not a shot
  std::string file;  // a shot's file
};

// Parses a whole event file. On a malformed line returns false and sets
// `error` to "line N: what is wrong". The events come back in time order,
// events of equal time in file order.
// The lines that are no events, when `header` is given.
struct EventFileHeader {
  bool hasStartTime = false;
  double startTimeOfDay = 0;  // seconds since midnight
  bool noMouse = false;
};

bool ParseEvents(std::string_view text, std::vector<ScriptedEvent>& events, std::string& error,
                 EventFileHeader* header = nullptr);

// ---- Writing (recordings) ----

// The line (or lines, one per button) that delivers `input` at `time`.
std::string EventLine(int64_t time, const InputEvent& input);
std::string CheckLine(int64_t time, uint32_t checksum);
// The header of a recording.
std::string HeaderLines(double startTimeOfDay, bool mousePresent);

}  // namespace platform
