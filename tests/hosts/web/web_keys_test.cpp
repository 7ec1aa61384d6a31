#include "hosts/web/web_keys.h"

#include <gtest/gtest.h>

namespace {

using pc::InputEvent;
using pc::InputKind;

// The page's keys must reach the machine as the window's do: the same
// character and scan code for the same key.
TEST(BrowserKeys, GiveTheCodesOfThePcKeyboard) {
  struct Case {
    const char* key;
    bool ctrl;
    int character, scan;
    bool buffered;
  } const cases[] = {
      {"Escape", false, 27, 1, true},
      {"Tab", false, 9, 15, true},
      {"Enter", false, 13, 28, true},
      {"Backspace", false, 8, 14, true},
      {"ArrowUp", false, 0, 72, true},
      {"ArrowRight", false, 0, 77, true},
      {"PageDown", false, 0, 81, true},
      {"Delete", false, 0, 83, true},
      {"F1", false, 0, 59, true},
      {"F12", false, 0, 134, true},
      {"Shift", false, 0, 42, false},
      {"Control", true, 0, 29, false},
      {"Alt", false, 0, 56, false},
      {" ", false, 32, 57, true},
      {"a", false, 'a', 30, true},
      {"A", false, 'A', 30, true},
      {"?", false, '?', 53, true},
      {"~", false, '~', 41, true},
      // Ctrl with a letter, shifted or not: the control codes.
      {"c", true, 3, 46, true},
      {"C", true, 3, 46, true},
      {"z", true, 26, 44, true},
      // Ctrl does not change a named key.
      {"Escape", true, 27, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.ctrl ? " with ctrl" : ""));
    InputEvent key;
    ASSERT_TRUE(hosts::BrowserKey(c.key, c.ctrl, key));
    const InputEvent want{.kind = InputKind::Key, .character = c.character, .scan = c.scan, .buffered = c.buffered};
    EXPECT_EQ(key, want);
  }
}

// Keys the PC has no code for stay with the browser.
TEST(BrowserKeys, LeaveOtherKeysToTheBrowser) {
  struct Case {
    const char* key;
    bool ctrl;
  } const cases[] = {
      {"", false},       {"Dead", false}, {"Unidentified", false}, {"Meta", false}, {"CapsLock", false},
      {"escape", false}, {"F13", false},  {"\xc3\xa9", false},     {"\x7f", false}, {"1", true},
      {"+", true},
  };
  for (const Case& c : cases) {
    InputEvent key;
    EXPECT_FALSE(hosts::BrowserKey(c.key, c.ctrl, key)) << c.key << (c.ctrl ? " with ctrl" : "");
  }
}

}  // namespace
