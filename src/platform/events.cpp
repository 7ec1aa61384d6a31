/*
 * Turns the text of an event file into an EventScript, and turns events back into lines of the
 * same form. ParseEvents takes a text in memory and ReadEventFile a file in chunks; both hand
 * single lines to one Parser and then call its Finish, which puts the events in time order. The
 * first malformed line ends the work and empties the script, so no caller gets half of one. The
 * writers at the end must keep to what the Parser accepts, down to digit counts and button names.
 */
#include "platform/events.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/keys.h"

namespace platform {
namespace {

// Bytes above 126 are refused whether char is signed or not, as they come out either negative or
// too large.
bool IsPrintable(char c) { return c >= 32 && c <= 126; }

// Cuts the next word off the front of `rest` and leaves the blanks behind it in place, which the
// "type" verb depends on. Returns an empty view when only blanks are left, so a missing argument
// fails in the parser it is passed to.
std::string_view Word(std::string_view& rest) {
  size_t a = rest.find_first_not_of(" \t");
  if (a == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(a);
  size_t b = rest.find_first_of(" \t");
  std::string_view word = rest.substr(0, b);
  rest.remove_prefix(b == std::string_view::npos ? rest.size() : b);
  return word;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Non-negative decimal seconds, at most 1,000,000,000, to microseconds.
bool ParseTime(std::string_view text, int64_t& us) {
  if (text.empty()) return false;
  int64_t whole = 0, fraction = 0, scale = 1000000;
  size_t i = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + (text[i] - '0');
    digits = true;
    // Checked after each digit, so that a long row of digits is refused before it can overflow.
    if (whole > 1000000000) return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      digits = true;
      // Digits after the sixth are read but dropped: "1.2345678" gives 1234567. ".5" and "5." are
      // both accepted, a lone "." is not, since at least one digit is needed.
      if (scale > 1) {
        scale /= 10;
        fraction += (text[i] - '0') * scale;
      }
    }
  }
  if (!digits || i != text.size()) return false;
  us = whole * 1000000 + fraction;
  return true;
}

bool ParseInt(std::string_view text, int& value) {
  // Six characters, the sign included, cannot overflow an int. `value` is set only on success.
  if (text.empty() || text.size() > 6) return false;
  size_t i = 0;
  bool negative = text[0] == '-';
  if (negative) i = 1;
  if (i == text.size()) return false;
  int v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

// The buttons are separate bits, in the order in which EventLine names them.
bool ParseButton(std::string_view name, int& button) {
  if (name == "left") button = 1;
  else if (name == "right") button = 2;
  else if (name == "middle") button = 4;
  else return false;
  return true;
}

// The line without its comment: "#" at the start or after a blank. The
// blanks before a comment belong to it, not to a typed text.
std::string_view StripComment(std::string_view line) {
  // "type a#b # note" becomes "type a#b": the first "#" follows a letter and stays. A line without
  // a comment keeps its trailing blanks, and these count as typed text.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      line = line.substr(0, i);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      return line;
    }
  }
  return line;
}

// "C:S", character and scan code in decimal, 0 to 255 each: a key that has
// no name.
bool ParseKeyCode(std::string_view text, InputEvent& key) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  int values[2];
  std::string_view parts[2] = {text.substr(0, colon), text.substr(colon + 1)};
  for (int i = 0; i < 2; ++i) {
    // At most three digits each, so the value stays small until the check against 255. "0:59"
    // gives character 0 and scan code 59.
    if (parts[i].size() > 3) return false;
    values[i] = 0;
    for (char c : parts[i]) {
      if (c < '0' || c > '9') return false;
      values[i] = values[i] * 10 + (c - '0');
    }
    if (values[i] > 255) return false;
  }
  key = InputEvent{};
  key.kind = InputKind::Key;
  key.character = values[0];
  key.scan = values[1];
  return true;
}

// HH:MM:SS with up to six decimals, to seconds since midnight: the whole
// seconds plus the microseconds over a million, as the window host reckons.
bool ParseStartTime(std::string_view text, double& seconds) {
  // The length test comes first because the fixed positions are read without further checks.
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return false;
  auto two = [&](size_t at, int& v) {
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
    v = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
  };
  int h, m, s;
  if (!two(0, h) || !two(3, m) || !two(6, s) || h > 23 || m > 59 || s > 59) return false;
  int64_t micro = 0;
  if (text.size() > 8) {
    // Length 9 would be a point with no digits, and above 15 there would be more than six
    // decimals.
    if (text[8] != '.' || text.size() == 9 || text.size() > 15) return false;
    int64_t scale = 100000;
    for (size_t i = 9; i < text.size(); ++i, scale /= 10) {
      if (text[i] < '0' || text[i] > '9') return false;
      micro += (text[i] - '0') * scale;
    }
  }
  // "01:02:03.5" gives 3600 + 120 + 3 + 0.5 = 3723.5.
  seconds = h * 3600 + m * 60 + s + static_cast<double>(micro) / 1e6;
  return true;
}

// Takes an event file line by line; a new verb is one more branch of Line.
class Parser {
 public:
  // Empties the script at once, so nothing from an earlier parse mixes in. The parser keeps a
  // reference, so the script must outlive it.
  explicit Parser(EventScript& script) : script_(script) {
    script_.events.clear();
    script_.text.clear();
    script_.header = EventFileHeader{};
  }

  // False, with `error` set, for a malformed line.
  bool Line(std::string_view line, std::string& error) {
    // Blank and comment lines count too, so that the number in a message is the line's number in
    // the file.
    ++lineNumber_;
    // Drops the carriage return of a CR LF line end, which would otherwise become part of the last
    // word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = StripComment(line);
    std::string_view rest = line;
    std::string_view at = Word(rest);
    if (at.empty()) return true;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber_) + ": " + why;
      return false;
    };
    // Header lines are accepted anywhere in the file, also after events, and a later start-time
    // replaces an earlier one.
    if (at == "start-time" || at == "no-mouse") {
      EventFileHeader& h = script_.header;
      if (at == "no-mouse") {
        h.noMouse = true;
      } else if (!ParseStartTime(Word(rest), h.startTimeOfDay)) {
        return fail("start-time takes HH:MM:SS with up to six decimals");
      } else {
        h.hasStartTime = true;
      }
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after " + std::string(at));
      return true;
    }
    if (at != "at") return fail("expected \"at T ...\"");
    ScriptedEvent event;
    event.line = lineNumber_;
    if (!ParseTime(Word(rest), event.time)) return fail("bad time");
    std::string_view verb = Word(rest);
    if (verb == "move") {
      event.input.kind = InputKind::PointerMove;
      if (!ParseInt(Word(rest), event.input.x) || !ParseInt(Word(rest), event.input.y)) {
        return fail("move needs X and Y");
      }
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after move");
    } else if (verb == "press" || verb == "release") {
      event.input.kind = verb == "press" ? InputKind::ButtonDown : InputKind::ButtonUp;
      if (!ParseButton(Word(rest), event.input.button)) return fail("button must be left, right or middle");
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after the button");
    } else if (verb == "key") {
      std::string_view name = Word(rest);
      // Names are tried first; the "C:S" form is read only when no name fits.
      if (!KeyByName(name, event.input) && !ParseKeyCode(name, event.input)) {
        return fail("unknown key \"" + std::string(name) + "\"");
      }
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after the key");
    } else if (verb == "type") {
      // Removes just the one blank that separates the verb from its text. Any further blanks are
      // typed, so two blanks before "a" give " a".
      if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
      if (rest.empty()) return fail("type needs a text");
      if (!std::all_of(rest.begin(), rest.end(), IsPrintable)) return fail("type takes printable characters only");
      event.kind = EventKind::Type;
      Keep(event, rest);
    } else if (verb == "shot") {
      std::string_view file = TrimBlanks(rest);
      if (file.empty()) return fail("shot needs a file");
      event.kind = EventKind::Shot;
      Keep(event, file);
    } else if (verb == "check") {
      std::string_view hex = Word(rest);
      // Exactly eight digits, so the value fits 32 bits and strtoul below has nothing to reject.
      if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        return fail("check takes 8 hex digits");
      }
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after the check");
      event.kind = EventKind::Check;
      event.checksum = static_cast<uint32_t>(std::strtoul(std::string(hex).c_str(), nullptr, 16));
    } else if (verb == "quit") {
      event.input.kind = InputKind::Quit;
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after quit");
    } else {
      return fail("unknown event \"" + std::string(verb) + "\"");
    }
    // Once an event is earlier than the one before it, the flag stays false until Finish sorts.
    sorted_ = sorted_ && (script_.events.empty() || script_.events.back().time <= event.time);
    script_.events.push_back(event);
    return true;
  }

  // Must run after the last line. The sort is stable: events with equal times keep their order in
  // the file, so a press written before a release at the same time still comes first.
  void Finish() {
    if (!sorted_) {
      std::stable_sort(script_.events.begin(), script_.events.end(),
                       [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.time < b.time; });
    }
  }

 private:
  // All texts lie end to end in one string, and an event holds offset and length. Pointers would
  // break when the string grows.
  void Keep(ScriptedEvent& event, std::string_view text) {
    event.textStart = static_cast<uint32_t>(script_.text.size());
    event.textLength = static_cast<uint32_t>(text.size());
    script_.text.append(text);
  }

  EventScript& script_;
  int lineNumber_ = 0;
  bool sorted_ = true;
};

void Clear(EventScript& script) {
  script.events = {};
  script.text = {};
  script.header = EventFileHeader{};
}

}  // namespace

bool ParseEvents(std::string_view text, EventScript& script, std::string& error) {
  Parser parser(script);
  size_t start = 0;
  // A text that ends in a line feed gives no extra empty line, and a last line without one is
  // still parsed.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (!parser.Line(text.substr(start, end - start), error)) {
      Clear(script);
      return false;
    }
    start = end + 1;
  }
  parser.Finish();
  return true;
}

// If the file cannot be opened, the script is left as it was; any later failure empties it.
bool ReadEventFile(const std::string& path, EventScript& script, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read the event file " + path + ": " + std::strerror(errno);
    return false;
  }
  Parser parser(script);
  std::vector<char> chunk(64 * 1024);
  std::string partial;  // a line not yet ended
  size_t total = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    // A read interrupted by a signal is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read the event file " + path + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) {
      // At the end of the file, what is left is a last line without a line feed.
      ok = partial.empty() || parser.Line(partial, error);
      break;
    }
    total += static_cast<size_t>(n);
    // Counts the bytes really read, so the limit also holds for input whose size is not known
    // beforehand, such as a pipe.
    if (total > kMaxEventFileBytes) {
      error = "the event file " + path + " is larger than " + std::to_string(kMaxEventFileBytes >> 20) + " MB";
      ok = false;
      break;
    }
    std::string_view rest(chunk.data(), static_cast<size_t>(n));
    // Lines lying whole in the chunk are parsed in place. One split between chunks is joined
    // first: "at 1 mo" waits in `partial` until "ve 3 4" and its line feed arrive.
    for (size_t end; ok && (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
      if (partial.empty()) {
        ok = parser.Line(rest.substr(0, end), error);
      } else {
        partial.append(rest.substr(0, end));
        ok = parser.Line(partial, error);
        partial.clear();
      }
    }
    if (!ok) break;
    partial.append(rest);
  }
  close(fd);
  if (!ok) {
    // Only the parser's messages start with "line "; the others name the path already.
    if (error.rfind("line ", 0) == 0) error = path + ": " + error;
    Clear(script);
    return false;
  }
  parser.Finish();
  return true;
}

namespace {

// Six decimals are just what ParseTime keeps, so a time comes back unchanged: 1500000 gives "at
// 1.500000 ". The time must not be negative.
std::string At(int64_t time) {
  char text[48];
  std::snprintf(text, sizeof text, "at %" PRId64 ".%06" PRId64 " ", time / 1000000, time % 1000000);
  return text;
}

}  // namespace

// Each line ends in a line feed, so results can be joined directly. A kind the switch does not
// handle gives an empty string.
std::string EventLine(int64_t time, const InputEvent& input) {
  switch (input.kind) {
    case InputKind::PointerMove:
      return At(time) + "move " + std::to_string(input.x) + " " + std::to_string(input.y) + "\n";
    case InputKind::ButtonDown:
    case InputKind::ButtonUp: {
      std::string lines;
      const char* names[] = {"left", "right", "middle"};
      for (int bit = 0; bit < 3; ++bit) {
        // The button field may hold several bits, and each gets a line of its own: 3 gives one for
        // left and one for right, 0 gives none.
        if (input.button & (1 << bit)) {
          lines += At(time) + (input.kind == InputKind::ButtonDown ? "press " : "release ") + names[bit] + "\n";
        }
      }
      return lines;
    }
    case InputKind::Key: {
      // "#" would start a comment; every key without a name has a number.
      std::string name = KeyName(input);
      if (name.empty() || name == "#") {
        // A "#" with scan code 4 is written as "35:4", which ParseKeyCode reads back.
        name = std::to_string(input.character & 0xFF) + ":" + std::to_string(input.scan & 0xFF);
      }
      return At(time) + "key " + name + "\n";
    }
    case InputKind::Quit:
      return At(time) + "quit\n";
  }
  return {};
}

std::string CheckLine(int64_t time, uint32_t checksum) {
  char hex[16];
  // Padded with zeros because the Parser insists on eight digits: 0x1A2B becomes 00001a2b.
  std::snprintf(hex, sizeof hex, "%08" PRIx32, checksum);
  return At(time) + "check " + hex + "\n";
}

std::string HeaderLines(double startTimeOfDay, bool mousePresent) {
  // Rounded to whole microseconds before it is split, so a fraction that rounds up carries into
  // the seconds. 3723.5 gives 01:02:03.500000. The value must lie within one day, as
  // ParseStartTime refuses an hour above 23.
  const auto micro = static_cast<int64_t>(std::llround(startTimeOfDay * 1e6));
  const int64_t seconds = micro / 1000000;
  char text[64];
  std::snprintf(text, sizeof text, "start-time %02d:%02d:%02d.%06d\n", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), static_cast<int>(micro % 1000000));
  return std::string("# a recording of tresko: replay with tresko --headless --events FILE\n") + text +
         (mousePresent ? "" : "no-mouse\n");
}

}  // namespace platform
