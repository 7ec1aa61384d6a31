#include "hosts/web/web_keys.h"

#include "pc/session/keys.h"

namespace hosts {
namespace {

struct BrowserName {
  const char* key;   // KeyboardEvent.key
  const char* name;  // the key table's name
};

constexpr BrowserName kBrowserKeys[] = {
    {"Escape", "esc"}, {"Tab", "tab"},        {"Enter", "enter"},    {"Backspace", "backspace"},
    {"ArrowUp", "up"}, {"ArrowDown", "down"}, {"ArrowLeft", "left"}, {"ArrowRight", "right"},
    {"Home", "home"},  {"End", "end"},        {"PageUp", "pgup"},    {"PageDown", "pgdn"},
    {"Insert", "ins"}, {"Delete", "del"},     {"F1", "f1"},          {"F2", "f2"},
    {"F3", "f3"},      {"F4", "f4"},          {"F5", "f5"},          {"F6", "f6"},
    {"F7", "f7"},      {"F8", "f8"},          {"F9", "f9"},          {"F10", "f10"},
    {"F11", "f11"},    {"F12", "f12"},        {"Shift", "shift"},    {"Control", "ctrl"},
    {"Alt", "alt"},
};

}  // namespace

bool BrowserKey(std::string_view key, bool ctrl, pc::InputEvent& event) {
  for (const BrowserName& k : kBrowserKeys) {
    if (key == k.key) return pc::KeyByName(k.name, event);
  }
  if (key.size() != 1) return false;  // names of other keys, and characters beyond ASCII
  const auto c = static_cast<unsigned char>(key[0]);
  if (c < 32 || c > 126) return false;
  if (ctrl) {
    // Ctrl with a letter gives the control codes 1 to 26; with anything else
    // the key is the browser's (zoom, find and the like).
    if ((c < 'a' || c > 'z') && (c < 'A' || c > 'Z')) return false;
    event = pc::ControlKey(static_cast<char>(c));
    return true;
  }
  event = pc::PrintableKey(static_cast<char>(c));
  return true;
}

}  // namespace hosts
