// Event files: scripted input and screenshots for a headless run.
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

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace platform {

enum class EventKind : uint8_t {
  Input,  // `input`: a pointer move, a button or a key
  Type,   // the keys of a text, one after another at the same time
  Shot,   // a screenshot into a file
  Check,  // a recorded refresh's checksum, compared by a replay
};

// One line of an event file. Small (it holds no text of its own), so that a
// file of a million lines takes a few tens of megabytes.
struct ScriptedEvent {
  int64_t time = 0;  // microseconds
  int line = 0;      // in the event file
  EventKind kind = EventKind::Input;
  InputEvent input;                   // Input
  uint32_t textStart = 0, textLength = 0;  // Type and Shot: where their text lies in EventScript::text
  uint32_t checksum = 0;                   // Check
};

// The lines of a file that are no events: how the recorded run started.
struct EventFileHeader {
  bool hasStartTime = false;
  double startTimeOfDay = 0;  // seconds since midnight
  bool noMouse = false;
};

struct EventScript {
  std::deque<ScriptedEvent> events;  // in time order, events of equal time in file order
  std::string text;                  // the typed texts and shot files, one after another
  EventFileHeader header;
  std::string_view TextOf(const ScriptedEvent& event) const {
    return std::string_view(text).substr(event.textStart, event.textLength);
  }
};

// The largest event file read; a larger one is refused before the run.
inline constexpr size_t kMaxEventFileBytes = size_t{64} << 20;

// Parses a whole event file. On a malformed line returns false and sets
// `error` to "line N: what is wrong", with `script` left empty.
bool ParseEvents(std::string_view text, EventScript& script, std::string& error);

// Reads and parses an event file (a pipe too) without holding it whole.
// False with the reason in `error`: a file that cannot be read, one larger
// than kMaxEventFileBytes, or a malformed line ("FILE: line N: ...").
bool ReadEventFile(const std::string& path, EventScript& script, std::string& error);

// ---- Writing (recordings) ----

// The line (or lines, one per button) that delivers `input` at `time`.
std::string EventLine(int64_t time, const InputEvent& input);
std::string CheckLine(int64_t time, uint32_t checksum);
// The header of a recording.
std::string HeaderLines(double startTimeOfDay, bool mousePresent);

}  // namespace platform
