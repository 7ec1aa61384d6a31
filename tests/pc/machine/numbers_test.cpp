/*
 * Checks the conversions between numbers and text. DecimalText writes an integer; NumericValue
 * reads the number a text starts with as a double, NumberLength tells how many characters that
 * reading takes, and ToInt16 rounds and clamps the double to 16 bits. The table of readings sends
 * each text through NumericValue and then ToInt16, so one row pins both the value and the integer
 * stored from it.
 */
#include "pc/machine/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using pc::DecimalText;
using pc::NumericValue;
using pc::ToInt16;

TEST(DecimalText, BlankOrMinusBeforeTheDigitsAndNothingAfter) {
  EXPECT_EQ(DecimalText(5), " 5");
  EXPECT_EQ(DecimalText(-12), "-12");
  EXPECT_EQ(DecimalText(0), " 0");
  EXPECT_EQ(DecimalText(32767), " 32767");
  EXPECT_EQ(DecimalText(-32768), "-32768");
  EXPECT_EQ(DecimalText(100), " 100");
  EXPECT_EQ(DecimalText(2147483647), " 2147483647");
  // Written as a difference because 2147483648 does not fit a 32-bit int, so negating that literal
  // would not give an int.
  EXPECT_EQ(DecimalText(-2147483647 - 1), "-2147483648");
}

// The number a text reads as, and the 16-bit integer it is stored as.
struct Reading {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* text;
  // The value before rounding and clamping, so that a wrong reading can be told from a wrong
  // conversion.
  double value;
  int16_t stored;
};

class NumberReading : public ::testing::TestWithParam<Reading> {};

TEST_P(NumberReading, ValueAndRoundedInteger) {
  const Reading& r = GetParam();
  EXPECT_DOUBLE_EQ(NumericValue(r.text), r.value) << '"' << r.text << '"';
  EXPECT_EQ(ToInt16(NumericValue(r.text)), r.stored) << '"' << r.text << '"';
}

// A reading stops at the first character that cannot continue the number, and a text that starts
// with none gives 0. "25d-1" is 25 times a tenth, 2.5, whose half goes to the even 2. "&HFFFF"
// fills all 16 bits and so reads as -1, not 65535. In "1E0000005" the leading zeros do not count
// against the exponent: the value is 100000, which is then clamped to 32767.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberReading,
    ::testing::Values(
        // plain numbers and what leads them
        Reading{"Plain", "12", 12, 12}, Reading{"LettersAfter", "12abc", 12, 12}, Reading{"BlankBefore", " 7", 7, 7},
        Reading{"WhiteSpaceBefore", "\t\n 7", 7, 7}, Reading{"PlusSign", "+4", 4, 4},
        Reading{"MinusSign", "-3", -3, -3}, Reading{"BlankAfterMinus", "- 3", 0, 0}, Reading{"Empty", "", 0, 0},
        Reading{"Letters", "abc", 0, 0}, Reading{"MinusAlone", "-", 0, 0}, Reading{"PointAlone", ".", 0, 0},
        Reading{"LetterBefore", "x12", 0, 0},
        // fractions: halves go to the even neighbour
        Reading{"HalfWithoutZero", ".5", 0.5, 0}, Reading{"OneAndAHalfToTwo", "1.5", 1.5, 2},
        Reading{"TwoAndAHalfToTwo", "2.5", 2.5, 2}, Reading{"ThreeAndAHalfToFour", "3.5", 3.5, 4},
        Reading{"MinusTwoAndAHalfToMinusTwo", "-2.5", -2.5, -2},
        Reading{"MinusThreeAndAHalfToMinusFour", "-3.5", -3.5, -4}, Reading{"OnePointFourDown", "1.4", 1.4, 1},
        Reading{"TwelveAndAHalfToTwelve", "12.5", 12.5, 12}, Reading{"ElevenAndAHalfToTwelve", "11.5", 11.5, 12},
        Reading{"SecondPointEnds", "1.2.3", 1.2, 1},
        // exponents, E or D, either case
        Reading{"ExponentE", "1E3", 1000, 1000}, Reading{"NegativeExponent", "1e-2", 0.01, 0},
        Reading{"ExponentD", "2D2", 200, 200}, Reading{"ExponentWithPlus", "1.5E+1", 15, 15},
        Reading{"LowerCaseD", "25d-1", 2.5, 2}, Reading{"ExponentWithoutDigits", "1E", 1, 1},
        Reading{"ExponentSignWithoutDigits", "1E+", 1, 1}, Reading{"ExponentThenLetter", "1Ex", 1, 1},
        Reading{"ExponentWithLeadingZeros", "1E0000005", 100000, 32767},
        // hexadecimal and octal, read as 16-bit values
        Reading{"Hex", "&H1F", 31, 31}, Reading{"HexLowerCase", "&hff", 255, 255},
        Reading{"HexAllOnesIsMinusOne", "&HFFFF", -1, -1}, Reading{"HexLowest", "&H8000", -32768, -32768},
        Reading{"Octal", "&O17", 15, 15}, Reading{"OctalBadDigit", "&o8", 0, 0},
        Reading{"HexWithoutDigits", "&H", 0, 0}, Reading{"AmpersandAlone", "&", 0, 0},
        Reading{"HexAfterABlank", " &H10", 16, 16},
        // values beyond 16 bits are clamped, never wrapped
        Reading{"JustBelowTheTop", "32767.4", 32767.4, 32767}, Reading{"HalfAboveTheTop", "32767.5", 32767.5, 32767},
        Reading{"AboveTheTop", "40000", 40000, 32767}, Reading{"HalfBelowTheBottom", "-32768.5", -32768.5, -32768},
        Reading{"BelowTheBottom", "-40000", -40000, -32768}, Reading{"Huge", "1E300", 1e300, 32767},
        Reading{"HugeNegative", "-1E300", -1e300, -32768}),
    [](const auto& tested) { return std::string(tested.param.name); });

// How much of a text the reading takes: what follows is not part of the number.
TEST(NumberReading, TheLengthReadIsTheNumbersOwn) {
  struct Case {
    const char* text;
    size_t length;
  };
  // White space before the number counts towards the length, so " 7" gives 2, but a text without a
  // number gives 0 even if it starts with a sign or "&H". An exponent letter is taken only when
  // digits follow: "1E+" gives 1, "1e-2px" gives 4. In "&O78" the 8 is no octal digit, which
  // leaves 3.
  const Case cases[] = {
      {"12", 2},   {"12abc", 2}, {" 7", 2}, {"\t7x", 2},  {"+4", 2},  {"- 3", 0},       {"", 0},    {"abc", 0},
      {".", 0},    {".5", 2},    {"1.", 2}, {"1.2.3", 3}, {"1E3", 3}, {"1E", 1},        {"1E+", 1}, {"1e-2px", 4},
      {"&H1F", 4}, {"&H1FG", 4}, {"&H", 0}, {"&O78", 3},  {"&o8", 0}, {"1E0000005", 9}, {"-", 0},   {"10px", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::NumberLength(c.text), c.length) << '"' << c.text << '"';
}

// A double ends near 1.8E308, so an exponent this large must be limited while reading or the
// result would be infinite. The other way, a tiny value becomes exactly 0.
TEST(NumberReading, HugeExponentsStayFinite) {
  EXPECT_TRUE(std::isfinite(NumericValue("1E999999999")));
  EXPECT_EQ(ToInt16(NumericValue("1E999999999")), 32767);
  EXPECT_EQ(NumericValue("1E-999999999"), 0);
}

// C++ leaves the conversion of a NaN or an out-of-range double to an integer undefined, so ToInt16
// has to settle these before it converts. Infinities clamp to the ends of the range as huge
// numbers do; a NaN has no nearer end and gives 0.
TEST(NumberReading, NotANumberStoresAsZero) {
  EXPECT_EQ(ToInt16(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(ToInt16(std::numeric_limits<double>::infinity()), 32767);
  EXPECT_EQ(ToInt16(-std::numeric_limits<double>::infinity()), -32768);
}

}  // namespace
