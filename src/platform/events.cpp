#include "platform/events.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/keys.h"

namespace platform {
namespace {

bool IsPrintable(char c) { return c >= 32 && c <= 126; }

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
    if (whole > 1000000000) return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      digits = true;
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
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      line = line.substr(0, i);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      return line;
    }
  }
  return line;
}

// Takes an event file line by line; a new verb is one more branch of Line.
class Parser {
 public:
  explicit Parser(EventScript& script) : script_(script) {
    script_.events.clear();
    script_.text.clear();
  }

  // False, with `error` set, for a malformed line.
  bool Line(std::string_view line, std::string& error) {
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = StripComment(line);
    std::string_view rest = line;
    std::string_view at = Word(rest);
    if (at.empty()) return true;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber_) + ": " + why;
      return false;
    };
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
      if (!KeyByName(name, event.input)) return fail("unknown key \"" + std::string(name) + "\"");
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after the key");
    } else if (verb == "type") {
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
    } else {
      return fail("unknown event \"" + std::string(verb) + "\"");
    }
    sorted_ = sorted_ && (script_.events.empty() || script_.events.back().time <= event.time);
    script_.events.push_back(event);
    return true;
  }

  void Finish() {
    if (!sorted_) {
      std::stable_sort(script_.events.begin(), script_.events.end(),
                       [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.time < b.time; });
    }
  }

 private:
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
}

}  // namespace

bool ParseEvents(std::string_view text, EventScript& script, std::string& error) {
  Parser parser(script);
  size_t start = 0;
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
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read the event file " + path + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) {
      ok = partial.empty() || parser.Line(partial, error);
      break;
    }
    total += static_cast<size_t>(n);
    if (total > kMaxEventFileBytes) {
      error = "the event file " + path + " is larger than " + std::to_string(kMaxEventFileBytes >> 20) + " MB";
      ok = false;
      break;
    }
    std::string_view rest(chunk.data(), static_cast<size_t>(n));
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
    if (error.rfind("line ", 0) == 0) error = path + ": " + error;
    Clear(script);
    return false;
  }
  parser.Finish();
  return true;
}

}  // namespace platform
