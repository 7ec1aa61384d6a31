/*
 * Checks the key table from both sides: KeyByName turns a name into a key event, KeyName turns the
 * event back into the one name that recordings use, and KeyNames lists what can be read.
 * ControlKey and PrintableKey build events straight from a character and must agree on the scan
 * code.
 */
#include "pc/session/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::InputEvent;
using pc::InputKind;

TEST(KeyTable, NamesInAnyCaseAndCharactersAsThemselves) {
  struct Case {
    const char* name;
    int character, scan;
    bool buffered;
  } const cases[] = {
      {"esc", 27, 1, true},    {"Esc", 27, 1, true}, {"ESC", 27, 1, true}, {"F1", 0, 59, true},  {"PgDn", 0, 81, true},
      {"Shift", 0, 42, false}, {"a", 'a', 30, true}, {"A", 'A', 30, true}, {"~", '~', 41, true}, {" ", ' ', 57, true},
      // The names people write besides the table's own.
      {"Escape", 27, 1, true}, {"ESCAPE", 27, 1, true}, {"Enter", 13, 28, true}, {"Return", 13, 28, true},
      {"Space", 32, 57, true}, {"BackSpace", 8, 14, true}, {"PageUp", 0, 73, true}, {"Delete", 0, 83, true},
      {"Control", 0, 29, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputEvent key;
    ASSERT_TRUE(pc::KeyByName(c.name, key));
    const InputEvent want{.kind = InputKind::Key, .character = c.character, .scan = c.scan, .buffered = c.buffered};
    EXPECT_EQ(key, want);
  }
  // Near misses: a cut name, a function key past f12, unprintable characters, and two characters
  // that form no name.
  for (const char* bad : {"", "escap", "f13", "\x7f", "\x01", "ab"}) {
    InputEvent key;
    EXPECT_FALSE(pc::KeyByName(bad, key)) << bad;
  }
}

// A recording keeps writing the table's own names, and the list of names
// for an unknown one holds every name read.
TEST(KeyTable, EveryNameListedAndTheTablesOwnWritten) {
  InputEvent key;
  ASSERT_TRUE(pc::KeyByName("Escape", key));
  EXPECT_EQ(pc::KeyName(key), "esc");
  const std::string names = pc::KeyNames();
  for (const char* name : {"esc (escape)", "enter (return)", "backspace", "space", "f1 to f12", "ctrl (control)",
                           "one printable character"}) {
    EXPECT_NE(names.find(name), std::string::npos) << name << " in " << names;
  }
}

TEST(KeyTable, ControlLettersGiveCodesOneToTwentySixWithTheLettersScanCode) {
  // The code is the letter's place in the alphabet, whichever case is given.
  EXPECT_EQ(pc::ControlKey('a').character, 1);
  EXPECT_EQ(pc::ControlKey('A').character, 1);
  EXPECT_EQ(pc::ControlKey('z').character, 26);
  EXPECT_EQ(pc::ControlKey('c').scan, pc::PrintableKey('c').scan);
}

}  // namespace
