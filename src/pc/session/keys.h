// The PC's keyboard as its BIOS buffers keys: one table for event files and
// for every host, so that a key gives the same character and scan code
// however it reaches the machine. Called by the event files' parser and
// writer and by every host as it turns its input into the PC's keys.
#pragma once

#include <string>
#include <string_view>

#include "pc/machine/host.h"

namespace pc {

// The key a name stands for: "esc", "tab", "enter", "backspace", "space",
// the arrows, "home", "end", "pgup", "pgdn", "ins", "del", "f1".."f12", the
// modifiers "shift", "ctrl", "alt" (which buffer nothing), or one printable
// character (32..126); "escape", "return", "pageup", "pagedown", "insert",
// "delete" and "control" are read as the names of their keys. Names longer
// than one character are read in any case; a single character stands for
// itself. False if none.
bool KeyByName(std::string_view name, InputEvent& key);

// The names KeyByName reads, listed for a message: "esc (escape), tab, ...".
std::string KeyNames();

// A printable character (32..126) with the scan code of its key on a US
// keyboard. Null character for anything else.
InputEvent PrintableKey(char c);

// Ctrl with a letter (either case): control codes 1..26 with the letter's
// scan code.
InputEvent ControlKey(char letter);

// The name KeyByName gives `key` back from (a single character for a
// printable key, "space" for the blank), or "" when no name gives exactly
// its character, scan code and buffering.
std::string KeyName(const InputEvent& key);

}  // namespace pc
