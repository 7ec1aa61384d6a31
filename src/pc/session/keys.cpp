/*
 * Turns names of keys into key events and events back into names, all from constant tables, so
 * calls need no order. KeyByName sends a single character to PrintableKey; a longer name is first
 * swapped for the table's own spelling and then looked up. KeyName goes the other way and gives a
 * name only when character, scan code and buffering all agree, so that a name written out reads
 * back as the same key.
 */
#include "pc/session/keys.h"

#include <cctype>
#include <cstdint>
#include <utility>

namespace pc {
namespace {

struct NamedKey {
  const char* name;
  int character, scan;
  bool buffered;
};

// Names stand in lower case because SameName lowers only the other side. KeyNames lists them in
// this order.
constexpr NamedKey kNamedKeys[] = {
    {"esc", 27, 1, true},    {"tab", 9, 15, true},  {"enter", 13, 28, true}, {"backspace", 8, 14, true},
    {"space", 32, 57, true}, {"up", 0, 72, true},   {"down", 0, 80, true},   {"left", 0, 75, true},
    {"right", 0, 77, true},  {"home", 0, 71, true}, {"end", 0, 79, true},    {"pgup", 0, 73, true},
    {"pgdn", 0, 81, true},   {"ins", 0, 82, true},  {"del", 0, 83, true},    {"f1", 0, 59, true},
    {"f2", 0, 60, true},     {"f3", 0, 61, true},   {"f4", 0, 62, true},     {"f5", 0, 63, true},
    {"f6", 0, 64, true},     {"f7", 0, 65, true},   {"f8", 0, 66, true},     {"f9", 0, 67, true},
    {"f10", 0, 68, true},    {"f11", 0, 133, true}, {"f12", 0, 134, true},   {"shift", 0, 42, false},
    {"ctrl", 0, 29, false},  {"alt", 0, 56, false},
};

// Other names people write for the keys above, read as theirs.
constexpr std::pair<const char*, const char*> kOtherNames[] = {
    {"escape", "esc"}, {"return", "enter"}, {"pageup", "pgup"},  {"pagedown", "pgdn"},
    {"insert", "ins"}, {"delete", "del"},   {"control", "ctrl"},
};

// Scan codes of the US keyboard for the printable characters, by position
// from character 32 (blank) to 126 (tilde).
constexpr uint8_t kPrintableScan[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  // ' '..'/'
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10,                          // '0'..'9'
    39, 39, 51, 13, 52, 53, 3,                                       // ':'..'@'
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25,  // 'A'..'P'
    16, 19, 31, 20, 22, 47, 17, 45, 21, 44,                          // 'Q'..'Z'
    26, 43, 27, 7,  12, 41,                                          // '['..'`'
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25,  // 'a'..'p'
    16, 19, 31, 20, 22, 47, 17, 45, 21, 44,                          // 'q'..'z'
    26, 43, 27, 41,                                                  // '{'..'~'
};

// Lowers `a` only, so `b` must already be in lower case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

}  // namespace

InputEvent PrintableKey(char c) {
  InputEvent key;
  key.kind = InputKind::Key;
  // A plain char may be negative; as unsigned, bytes above 126 fail the range test instead of
  // indexing before the table.
  const auto u = static_cast<unsigned char>(c);
  if (u < 32 || u > 126) return key;
  key.character = u;
  key.scan = kPrintableScan[u - 32];
  return key;
}

InputEvent ControlKey(char letter) {
  InputEvent key = PrintableKey(letter);
  // 'C' and 'c' both give 99 - 97 + 1 = 3, with scan code 46.
  key.character = std::tolower(static_cast<unsigned char>(letter)) - 'a' + 1;
  return key;
}

bool KeyByName(std::string_view name, InputEvent& key) {
  // One character skips the tables and keeps its case: "A" gives 65 and "a" 97, both with scan
  // code 30.
  if (name.size() == 1) {
    if (static_cast<unsigned char>(name[0]) < 32 || static_cast<unsigned char>(name[0]) > 126) return false;
    key = PrintableKey(name[0]);
    return true;
  }
  for (const auto& [other, own] : kOtherNames) {
    // "Return" becomes "enter" here, and the table below needs no second entry for it.
    if (SameName(name, other)) name = own;
  }
  for (const NamedKey& k : kNamedKeys) {
    if (SameName(name, k.name)) {
      // Starts from a fresh event so nothing of the caller's old one stays; on failure `key` is
      // left untouched.
      key = InputEvent{};
      key.kind = InputKind::Key;
      key.character = k.character;
      key.scan = k.scan;
      key.buffered = k.buffered;
      return true;
    }
  }
  return false;
}

std::string KeyNames() {
  std::string out;
  for (const NamedKey& k : kNamedKeys) {
    const std::string_view name = k.name;
    const bool function = name.size() > 1 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]));
    // "f1" stands for the whole row of function keys; the others are left out.
    if (function && name != "f1") continue;
    out += out.empty() ? "" : ", ";
    out += function ? "f1 to f12" : k.name;
    for (const auto& [other, own] : kOtherNames) {
      if (name == own) out += std::string(" (") + other + ")";
    }
  }
  return out + ", or one printable character";
}

std::string KeyName(const InputEvent& key) {
  if (key.kind != InputKind::Key) return {};
  for (const NamedKey& k : kNamedKeys) {
    if (k.character == key.character && k.scan == key.scan && k.buffered == key.buffered) return k.name;
  }
  // The blank is left out because the table has already named it "space".
  if (key.buffered && key.character > 32 && key.character <= 126) {
    const InputEvent printable = PrintableKey(static_cast<char>(key.character));
    // A '5' with any scan code but 6 gets no name, since reading "5" back would give another key.
    if (printable.scan == key.scan) return std::string(1, static_cast<char>(key.character));
  }
  return {};
}

}  // namespace pc
