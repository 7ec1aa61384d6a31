#include "platform/events.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

}  // namespace

bool ParseEvents(std::string_view text, std::vector<ScriptedEvent>& events, std::string& error) {
  events.clear();
  int lineNumber = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = StripComment(line);
    std::string_view rest = line;
    std::string_view at = Word(rest);
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      events.clear();
      return false;
    };
    if (at.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (at != "at") return fail("expected \"at T ...\"");
    ScriptedEvent event;
    event.line = lineNumber;
    if (!ParseTime(Word(rest), event.time)) return fail("bad time");
    std::string_view verb = Word(rest);
    event.input.kind = InputKind::Key;
    if (verb == "move") {
      event.input.kind = InputKind::PointerMove;
      if (!ParseInt(Word(rest), event.input.x) || !ParseInt(Word(rest), event.input.y)) {
        return fail("move needs X and Y");
      }
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after move");
      events.push_back(event);
    } else if (verb == "press" || verb == "release") {
      event.input.kind = verb == "press" ? InputKind::ButtonDown : InputKind::ButtonUp;
      if (!ParseButton(Word(rest), event.input.button)) return fail("button must be left, right or middle");
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after the button");
      events.push_back(event);
    } else if (verb == "key") {
      std::string_view name = Word(rest);
      if (!KeyByName(name, event.input)) return fail("unknown key \"" + std::string(name) + "\"");
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after the key");
      events.push_back(event);
    } else if (verb == "type") {
      if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
      if (rest.empty()) return fail("type needs a text");
      for (char c : rest) {
        if (!IsPrintable(c)) return fail("type takes printable characters only");
        event.input = PrintableKey(c);
        events.push_back(event);
      }
    } else if (verb == "quit") {
      event.input.kind = InputKind::Quit;
      if (!TrimBlanks(rest).empty()) return fail("unexpected text after quit");
      events.push_back(event);
    } else if (verb == "shot") {
      std::string_view file = TrimBlanks(rest);
      if (file.empty()) return fail("shot needs a file");
      event.shot = true;
      event.file = std::string(file);
      events.push_back(event);
    } else {
      return fail("unknown event \"" + std::string(verb) + "\"");
    }
    if (end == text.size()) break;
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.time < b.time; });
  return true;
}

}  // namespace platform
