// Event files: scripted input and screenshots for a headless run.
//
//   at T move X Y        at T press BUTTON     at T release BUTTON
//   at T key NAME        at T type TEXT        at T shot FILE
//   at T click X Y [BUTTON]  the pointer moved there, the button (left
//                        unless named) pressed and released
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
//
// The command line opens a run's event file (OpenEventFile) before the run
// starts; the headless host takes the events from the source as machine
// time reaches them; the recording's host writes a recording's lines as
// the run goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pc/machine/host.h"

namespace pc {

enum class EventKind : uint8_t {
  Input,  // `input`: a pointer move, a button or a key
  Type,   // the keys of a text, one after another at the same time
  Click,  // `input`'s move, then its button pressed and released, at the same time
  Shot,   // a screenshot into a file
  Check,  // a recorded refresh's checksum, compared by a replay
};

// One line of an event file. Small (it holds no text of its own), so that a
// file of a million lines takes a few tens of megabytes.
struct ScriptedEvent {
  int64_t time = 0;  // microseconds
  int line = 0;      // in the event file
  EventKind kind = EventKind::Input;
  InputEvent input;                        // Input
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

// Which of a run's cursors takes an event: the input delivered, the
// screenshots taken, the recorded checksums compared.
enum class EventStream : uint8_t { Input, Shot, Check };
EventStream StreamOf(EventKind kind);

// The events of an event file, stream by stream, each stream in time order
// (events of equal time in file order).
class EventSource {
 public:
  virtual ~EventSource() = default;
  // The stream's next event, or null when it has none left. Valid until the
  // stream's next Take.
  virtual const ScriptedEvent* Next(EventStream stream) = 0;
  // Moves the stream past its next event.
  virtual void Take(EventStream stream) = 0;
  // The text of a Type or Shot event Next gave, valid as long as the event.
  virtual std::string_view TextOf(const ScriptedEvent& event) const = 0;
  // Empty, or why the events stopped before the file's end: a file read as
  // the run goes that could no longer be read, or that changed meanwhile.
  virtual const std::string& Failure() const = 0;
};

// The events of a script held whole. Called by the headless host for the
// events of its settings (a test's, or a file held whole).
std::unique_ptr<EventSource> ScriptSource(EventScript script);

// The most of an event file that is held whole (a pipe, or a file whose
// events are not in time order, which are sorted first), and the longest
// line of any file; more is refused before the run.
inline constexpr size_t kMaxEventFileBytes = size_t{64} << 20;

// Parses a whole event file. On a malformed line returns false and sets
// `error` to "line N: what is wrong", with `script` left empty. Called by
// OpenEventFile for a file held whole, and by tests and fuzz targets.
bool ParseEvents(std::string_view text, EventScript& script, std::string& error);

// Checks a shot's file before the run: false, with the reason in `why`,
// when the shot may not be written there.
using ShotCheck = std::function<bool(std::string_view file, std::string& why)>;

// Takes an event file open to read (its descriptor, owned from here on,
// and its name for messages) for a run: every line is read and checked
// first (a malformed line, or a shot `checkShot` refuses, is
// "FILE: line N: ..."), and `header` receives the header. A file whose
// events are in time order, as every recording is, is then read again
// through the same descriptor as the run goes, each stream on its own, so
// that a file of any length takes the memory of its longest line; a pipe,
// and a file out of time order (sorted first), are held whole. Each line
// read during the run is checked as before it, a shot with `checkShot`
// again (a line added since too), and the file must still hold what was
// checked: one cut short or written over in place is the source's Failure
// from the point where its reader comes to it. Null, with the reason in
// `error`: a file that cannot be read, a line longer than
// kMaxEventFileBytes, or a file held whole that is larger. Called by the
// command line once before the run.
std::unique_ptr<EventSource> OpenEventFile(int fd, const std::string& path, const ShotCheck& checkShot,
                                           EventFileHeader& header, std::string& error);

// ---- Writing (recordings) ----
// Called by the recording's host (hosts/recording.h): the header as the run
// starts, a line for every input delivered and every refresh that changed
// the picture.

// The line (or lines, one per button) that delivers `input` at `time`.
std::string EventLine(int64_t time, const InputEvent& input);
std::string CheckLine(int64_t time, uint32_t checksum);
// The header of a recording.
std::string HeaderLines(double startTimeOfDay, bool mousePresent);

}  // namespace pc
