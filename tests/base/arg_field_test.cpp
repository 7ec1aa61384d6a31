/*
 * Pins down how a line is split into numbered fields: blanks and commas separate, a number past
 * the end gives the last field, and zero or less gives nothing. Tables of short lines go through
 * ArgField one field at a time, and the last test holds Fields, which splits a whole line at once,
 * to the same answers.
 */
#include "base/arg_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::ArgField;

// One row of a table; `field` counts from 1, and `why` is printed on a mismatch, since all rows
// share one EXPECT_EQ.
struct FieldCase {
  const char* why;
  std::string line;
  int16_t field;
  std::string want;
};

TEST(ArgField, EveryRowOfTheFieldTable) {
  const FieldCase cases[] = {
      {"keyword", "print 10 20 hello 15", 1, "print"},
      {"a middle field", "print 10 20 hello 15", 4, "hello"},
      {"the last field", "print 10 20 hello 15", 5, "15"},
      {"past the end gives the last field", "print 10 20 hello 15", 6, "15"},
      {"runs of blanks are one separator", "  goto   top  ", 2, "top"},
      {"commas separate", "newwin 0,10,10,demo", 5, "demo"},
      {"a comma and a blank are one separator", "print 10, 20", 3, "20"},
      {"the only field is also the last", "beep", 2, "beep"},
      {"an empty line", "", 1, ""},
      {"blanks only", "   ", 1, ""},
      {"a doubled comma", "a,,b", 2, "b"},
      {"field 0", "sleep 5", 0, ""},
      {"a tab is no separator", "a\tb", 1, "a\tb"},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(ArgField(c.line, c.field), c.want) << c.why << ": \"" << c.line << "\" field " << c.field;
  }
}

// The ends of the int16_t range, and lines where falling back to the last field finds none: ",,,"
// has no fields, so field 3 is empty.
TEST(ArgField, OutOfRangeNumbersAndSeparatorOnlyLines) {
  const FieldCase cases[] = {
      {"a negative number", "sleep 5", -1, ""},
      {"the lowest number", "sleep 5", -32768, ""},
      {"the highest number takes the last field", "a b c", 32767, "c"},
      {"commas only", ",,,", 3, ""},
      {"leading commas", ",,x,y", 1, "x"},
      {"only the blank is trimmed", "\tx\t y", 1, "\tx\t"},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(ArgField(c.line, c.field), c.want) << c.why << ": \"" << c.line << "\" field " << c.field;
  }
}

// The bound 32767 must not wrap the field counter on a line with that many fields.
TEST(ArgField, FieldNumberAtTheTopOfTheRange) {
  // The line has 32768 fields, one more than can be asked for, so falling back to the last one
  // would give "f"; only a count that really reaches 32767 gives "wanted".
  std::string line;
  for (int i = 1; i <= 32768; ++i) line += (i == 32767 ? "wanted" : "f") + std::string(" ");
  EXPECT_EQ(ArgField(line, 32767), "wanted");
}

// All the fields at once are the fields one by one.
TEST(ArgField, FieldsAreWhatEachNumberGives) {
  const std::string lines[] = {"print 10 20 hello 15",
                               "  goto   top  ",
                               "newwin 0,10,10,demo",
                               "print 10, 20",
                               "beep",
                               "",
                               "   ",
                               ",,,",
                               "a,,b",
                               "a\tb c",
                               ", lead and trail ,",
                               "x"};
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = shell::Fields(line);
    // A line without fields skips this loop and is checked by the call after it alone.
    for (size_t k = 1; k <= fields.size(); ++k) {
      EXPECT_EQ(fields[k - 1], ArgField(line, static_cast<int16_t>(k))) << '"' << line << "\" field " << k;
    }
    // One more is the last again, or nothing at all.
    EXPECT_EQ(ArgField(line, static_cast<int16_t>(fields.size() + 1)), fields.empty() ? "" : fields.back()) << line;
  }
}

}  // namespace
