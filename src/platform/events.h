// Event files: scripted input and screenshots for a headless run.
//
//   at T move X Y        at T press BUTTON     at T release BUTTON
//   at T key NAME        at T type TEXT        at T shot FILE
//   at T quit            (a request to end, as closing the window)
//
// T is virtual seconds since the start. "#" at the start of a line or after
// a blank begins a comment; blank lines are ignored.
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
  InputEvent input;  // when not a shot
  std::string file;  // a shot's file
};

// Parses a whole event file. On a malformed line returns false and sets
// `error` to "line N: what is wrong". The events come back in time order,
// events of equal time in file order.
bool ParseEvents(std::string_view text, std::vector<ScriptedEvent>& events, std::string& error);

}  // namespace platform
