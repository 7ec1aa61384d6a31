// The screen as text, for the web page's text alternative: the shell's
// tables as they are (the icons, the open windows bottom to top, the focus,
// the status line) and the text printed into each window, which only the
// pixels keep. The page asks for it (web_screen_text) when the picture has
// changed and shows it to assistive technology.
#include "web_screen.h"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/arg_field.h"
#include "base/tables.h"
#include "display/desktop.h"
#include "display/text_renderer.h"
#include "pc/machine/machine.h"
#include "shell/main_loop.h"

namespace {

using shell::WindowSlot;
using shell::WindowTable;

// What a window slot showed when its text was last heard of, and that text.
// Slots exchange places when a window is raised, so a window's text goes
// with the fields that make it that window, not with its slot.
struct WindowText {
  int64_t id = 0;  // 0: no window
  int16_t owner = 0, kind = 0, x = 0, y = 0, width = 0, height = 0;
  std::string title;
  std::string flowing;                                // a text window's text, as it was printed
  std::map<std::pair<int, int>, std::string> placed;  // the other kinds': the text printed at each (y, x)
};

std::array<WindowText, shell::kSlots + 1> g_texts;
int64_t g_nextId = 1;
uint64_t g_version = 0;  // grows with every change the page may show

// Keeps the end of a text window's text: as much as its window can show, and more.
constexpr size_t kFlowingKept = 4000;

bool Same(const WindowText& t, const WindowSlot& w, bool place) {
  return t.id != 0 && t.owner == w.owner && t.kind == w.kind && t.title == w.title && t.width == w.width &&
         t.height == w.height && (!place || (t.x == w.x && t.y == w.y));
}

void Remember(WindowText& t, const WindowSlot& w) {
  t.owner = w.owner;
  t.kind = w.kind;
  t.x = w.x;
  t.y = w.y;
  t.width = w.width;
  t.height = w.height;
  t.title = w.title;
}

// Matches the records to the window table: a window raised is found in its
// new slot, one dragged where it was, one opened or closed comes and goes.
void Follow() {
  std::array<WindowText, shell::kSlots + 1> before = std::move(g_texts);
  g_texts = {};
  std::array<bool, shell::kSlots + 1> taken{};
  bool changed = false;
  for (int s = 1; s <= shell::kSlots; ++s) {
    const WindowSlot& w = WindowTable[s];
    if (w.owner == 0) continue;
    int from = 0;
    if (Same(before[s], w, true)) from = s;
    for (int o = 1; o <= shell::kSlots && from == 0; ++o) {
      if (!taken[o] && Same(before[o], w, true)) from = o;
    }
    if (from == 0 && !taken[s] && Same(before[s], w, false)) from = s;  // moved
    if (from != 0 && !taken[from]) {
      taken[from] = true;
      g_texts[s] = std::move(before[from]);
      changed = changed || from != s || g_texts[s].x != w.x || g_texts[s].y != w.y;
    } else {
      g_texts[s].id = g_nextId++;
      changed = true;
    }
    Remember(g_texts[s], w);
  }
  for (int s = 1; s <= shell::kSlots; ++s) changed = changed || (before[s].id != 0 && !taken[s]);
  if (changed) ++g_version;
}

// The text as the screen shows it: the font draws the codes up to 127, so a
// byte above draws nothing; 255 stands for a blank inside a word.
std::string Shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code == 255 || (code < 32 && code != 0) || code == 127) {
      out += ' ';
    } else if (code >= 32 && code < 127) {
      out += c;
    }
  }
  return out;
}

void Heard(int16_t x, int16_t y, std::string_view text, int16_t window) {
  Follow();
  if (window < 1 || window > shell::kSlots || WindowTable[window].owner == 0) return;
  WindowText& t = g_texts[window];
  if (t.kind == 0) {
    t.flowing += Shown(text);
    if (t.flowing.size() > kFlowingKept) t.flowing.erase(0, t.flowing.size() - kFlowingKept);
  } else {
    t.placed[{y, x}] = Shown(text);
  }
  ++g_version;
}

void Json(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 32) {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '"';
}

void Field(std::string& out, const char* name, int64_t value) {
  out += '"';
  out += name;
  out += "\":";
  out += std::to_string(value);
  out += ',';
}

}  // namespace

void ListenToTheScreensText() { shell::ListenToText(Heard); }

extern "C" {

// The screen as JSON, valid until the next call: {"version", "started" (the
// desktop is up: the main loop runs), "time" (machine time, microseconds),
// "mode", "focus" (the focused window's slot, 0 for the desktop), "status"
// (the status line), "icons": [{"label", "x", "y"}: a point inside each],
// "windows": [{"id", "slot", "title", "kind", "x", "y", "width", "height",
// "text"}], bottom to top}. A session that has ended leaves its last state.
EMSCRIPTEN_KEEPALIVE const char* web_screen_text() {
  static std::string out;
  Follow();
  const shell::ShellScalars& s = shell::ShellState;
  const bool started = s.frameStart != 0 || s.frameCount != 0 || s.framesPerSecond != 0;
  out = "{";
  Field(out, "version", static_cast<int64_t>(g_version));
  Field(out, "started", started ? 1 : 0);
  Field(out, "time", pc::AttachedHost() ? pc::MachineTime() : -1);
  Field(out, "mode", s.screenMode);
  Field(out, "focus", s.focusedWindow);
  out += "\"status\":";
  Json(out, started ? Shown(shell::StatusText()) : "");
  out += ",\"icons\":[";
  for (int k = 1; started && k <= s.desktopCount && k <= shell::kDesktopEntries; ++k) {
    const std::string label = shell::ArgField(shell::DesktopList[k], 1);  // as the desktop draws it
    const shell::IconPlace place = shell::IconPlaceOf(k, static_cast<int>(label.size()));
    if (k > 1) out += ',';
    out += "{\"label\":";
    Json(out, Shown(label));
    out += ",\"x\":" + std::to_string(place.x + 15) + ",\"y\":" + std::to_string(place.y + 15) + "}";
  }
  out += "],\"windows\":[";
  bool first = true;
  for (int slot = 1; slot <= shell::kSlots; ++slot) {
    const WindowText& t = g_texts[slot];
    if (t.id == 0) continue;
    if (!first) out += ',';
    first = false;
    out += '{';
    Field(out, "id", t.id);
    Field(out, "slot", slot);
    Field(out, "kind", t.kind);
    Field(out, "x", t.x);
    Field(out, "y", t.y);
    Field(out, "width", t.width);
    Field(out, "height", t.height);
    out += "\"title\":";
    Json(out, Shown(t.title));
    // Row by row, as the window shows it.
    std::string text = t.flowing;
    int row = -1;
    for (const auto& [place, line] : t.placed) {
      if (!text.empty()) text += place.first == row ? ' ' : '\n';
      row = place.first;
      text += line;
    }
    out += ",\"text\":";
    Json(out, text);
    out += '}';
  }
  out += "]}";
  return out.c_str();
}

// Machine time in seconds, or -1 between sessions: the page's text
// alternative paces its clicks by it (each click is followed by a pause).
EMSCRIPTEN_KEEPALIVE double web_machine_time() {
  return pc::AttachedHost() ? static_cast<double>(pc::MachineTime()) / 1e6 : -1;
}

}  // extern "C"
