/*
 * Checks how key events are built: KeyByName fills an event from a name and tells by its result
 * whether the name was known, while ControlKey turns a letter of either case into its control
 * code.
 */
#include "pc/keys.h"

#include <gtest/gtest.h>

namespace {

using platform::InputEvent;
using platform::InputKind;

TEST(KeyTable, NamesInAnyCaseAndCharactersAsThemselves) {
  struct Case {
    const char* name;
    int character, scan;
    bool buffered;
  } const cases[] = {
      {"esc", 27, 1, true},    {"Esc", 27, 1, true}, {"ESC", 27, 1, true}, {"F1", 0, 59, true},  {"PgDn", 0, 81, true},
      {"Shift", 0, 42, false}, {"a", 'a', 30, true}, {"A", 'A', 30, true}, {"~", '~', 41, true}, {" ", ' ', 57, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputEvent key;
    ASSERT_TRUE(platform::KeyByName(c.name, key));
    // Whole events are compared, so a field the row does not name must still hold its default
    // value.
    const InputEvent want{.kind = InputKind::Key, .character = c.character, .scan = c.scan, .buffered = c.buffered};
    EXPECT_EQ(key, want);
  }
  for (const char* bad : {"", "escape", "f13", "\x7f", "\x01", "ab"}) {
    InputEvent key;
    EXPECT_FALSE(platform::KeyByName(bad, key)) << bad;
  }
}

TEST(KeyTable, ControlLettersGiveCodesOneToTwentySixWithTheLettersScanCode) {
  EXPECT_EQ(platform::ControlKey('a').character, 1);
  EXPECT_EQ(platform::ControlKey('A').character, 1);
  EXPECT_EQ(platform::ControlKey('z').character, 26);
  // Ctrl changes the character and not the scan code, which stays that of the plain letter's key.
  EXPECT_EQ(platform::ControlKey('c').scan, platform::PrintableKey('c').scan);
}

}  // namespace
