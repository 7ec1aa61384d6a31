// Number texts as the run-time library writes and reads them. Called by
// the shell's procedures and the file services whenever they turn numbers
// into text or back, and by the script checker; they need no machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// " 5", "-12", " 0": a blank before a non-negative value, no trailing blank.
std::string DecimalText(int32_t value);
// DecimalText(value) appended to `text`, for texts built every pass.
void AppendDecimal(std::string& text, int32_t value);

// The leading number of a text, 0 when there is none. Leading blanks, tabs
// and line feeds are skipped; accepts a sign, digits, a decimal point, an
// exponent (E or D) and the &H / &O forms.
double NumericValue(std::string_view text);
// How many bytes of `text` NumericValue reads, leading blanks included; 0
// when it finds no number. Called by the script checker, to tell a number
// field that reads otherwise than it is written.
size_t NumberLength(std::string_view text);

// Nearest integer, a half to the even neighbour, clamped to -32768..32767
// (a value that does not fit a 16-bit integer never wraps).
int16_t ToInt16(double value);

// 16-bit arithmetic on positions: clamps instead of wrapping.
int16_t Clamp16(int64_t value);

// Nearest integer, a half to the even neighbour, clamped to int32.
int32_t RoundHalfEven(double value);

}  // namespace pc
