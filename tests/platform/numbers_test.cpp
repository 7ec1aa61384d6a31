/*
 * Checks the conversions between numbers and text. `DecimalText` writes integers, `NumericValue`
 * reads the number at the start of a text as a double, and `ToInt16` rounds that double and clamps
 * it to 16 bits. A table of readings runs the last two in sequence, so each row pins both the
 * parsed value and the stored integer. Extreme exponents and non-finite values have tests of their
 * own.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using platform::DecimalText;
using platform::NumericValue;
using platform::ToInt16;

// The first position belongs to the sign, zero included. -32768 is the edge case: its magnitude
// does not fit in a signed 16-bit integer.
TEST(DecimalText, BlankOrMinusBeforeTheDigitsAndNothingAfter) {
  EXPECT_EQ(DecimalText(5), " 5");
  EXPECT_EQ(DecimalText(-12), "-12");
  EXPECT_EQ(DecimalText(0), " 0");
  EXPECT_EQ(DecimalText(32767), " 32767");
  EXPECT_EQ(DecimalText(-32768), "-32768");
  EXPECT_EQ(DecimalText(100), " 100");
}

// The number a text reads as, and the 16-bit integer it is stored as.
struct Reading {
  const char* text;
  double value;
  // Rounded first, then clamped: 2.5 is stored as 2, 40000 as 32767.
  int16_t stored;
};

class NumberReading : public ::testing::TestWithParam<Reading> {};

TEST_P(NumberReading, ValueAndRoundedInteger) {
  const Reading& r = GetParam();
  // Allows a few units in the last place, because decimals such as 0.01 have no exact binary form.
  // The quotes make blanks visible in a failure message.
  EXPECT_DOUBLE_EQ(NumericValue(r.text), r.value) << '"' << r.text << '"';
  EXPECT_EQ(ToInt16(NumericValue(r.text)), r.stored) << '"' << r.text << '"';
}

// Reading stops at the first character that does not fit, and a text without a leading number
// gives 0. "1E+" has no exponent digits, so it falls back to 1; "&o8" holds no octal digit and
// gives 0. "&HFFFF" is 65535, which as a signed 16-bit value is 65535 - 65536 = -1.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberReading,
    ::testing::Values(
        // plain numbers and what leads them
        Reading{"12", 12, 12}, Reading{"12abc", 12, 12}, Reading{" 7", 7, 7}, Reading{"\t\n 7", 7, 7},
        Reading{"+4", 4, 4}, Reading{"-3", -3, -3}, Reading{"- 3", 0, 0}, Reading{"", 0, 0},
        Reading{"abc", 0, 0}, Reading{"-", 0, 0}, Reading{".", 0, 0}, Reading{"x12", 0, 0},
        // fractions: halves go to the even neighbour
        Reading{".5", 0.5, 0}, Reading{"1.5", 1.5, 2}, Reading{"2.5", 2.5, 2}, Reading{"3.5", 3.5, 4},
        Reading{"-2.5", -2.5, -2}, Reading{"-3.5", -3.5, -4}, Reading{"1.4", 1.4, 1}, Reading{"12.5", 12.5, 12},
        Reading{"11.5", 11.5, 12}, Reading{"1.2.3", 1.2, 1},
        // exponents, E or D, either case
        Reading{"1E3", 1000, 1000}, Reading{"1e-2", 0.01, 0}, Reading{"2D2", 200, 200},
        Reading{"1.5E+1", 15, 15}, Reading{"25d-1", 2.5, 2}, Reading{"1E", 1, 1}, Reading{"1E+", 1, 1},
        Reading{"1Ex", 1, 1}, Reading{"1E0000005", 100000, 32767},
        // hexadecimal and octal, read as 16-bit values
        Reading{"&H1F", 31, 31}, Reading{"&hff", 255, 255}, Reading{"&HFFFF", -1, -1},
        Reading{"&H8000", -32768, -32768}, Reading{"&O17", 15, 15}, Reading{"&o8", 0, 0},
        Reading{"&H", 0, 0}, Reading{"&", 0, 0}, Reading{" &H10", 16, 16},
        // values beyond 16 bits are clamped, never wrapped
        Reading{"32767.4", 32767.4, 32767}, Reading{"32767.5", 32767.5, 32767}, Reading{"40000", 40000, 32767},
        Reading{"-32768.5", -32768.5, -32768}, Reading{"-40000", -40000, -32768}, Reading{"1E300", 1e300, 32767},
        Reading{"-1E300", -1e300, -32768}));

// Such exponents lie far outside a double's range. The large one must still give a finite value,
// which then clamps, and the small one must come out as exactly 0.
TEST(NumberReading, HugeExponentsStayFinite) {
  EXPECT_TRUE(std::isfinite(NumericValue("1E999999999")));
  EXPECT_EQ(ToInt16(NumericValue("1E999999999")), 32767);
  EXPECT_EQ(NumericValue("1E-999999999"), 0);
}

// NaN compares false with both limits, so range comparisons alone would not catch it, and
// converting it to an integer is undefined in C++. The infinities clamp like other values out of
// range.
TEST(NumberReading, NotANumberStoresAsZero) {
  EXPECT_EQ(ToInt16(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(ToInt16(std::numeric_limits<double>::infinity()), 32767);
  EXPECT_EQ(ToInt16(-std::numeric_limits<double>::infinity()), -32768);
}

}  // namespace
