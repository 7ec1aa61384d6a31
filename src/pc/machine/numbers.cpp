#include "pc/machine/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pc {

std::string DecimalText(int32_t value) {
  std::string text;
  AppendDecimal(text, value);
  return text;
}

void AppendDecimal(std::string& text, int32_t value) {
  char digits[10];
  size_t n = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  text += value < 0 ? '-' : ' ';
  while (n > 0) text += digits[--n];
}

namespace {

double ReadRadix(std::string_view text, size_t pos, int radix, size_t& end) {
  const size_t first = pos;
  double value = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    if (digit >= radix) break;
    value = value * radix + digit;
  }
  end = pos > first ? pos : 0;  // "&H" alone is no number
  // The run-time library reads &H and &O forms as 16-bit values: &HFFFF is -1.
  if (value <= 65535 && value >= 32768) value -= 65536;
  return value;
}

// The number and where it ends in `text` (0 when there is none).
double ReadNumber(std::string_view text, size_t& end) {
  end = 0;
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) {
    ++pos;
  }
  if (pos + 1 < text.size() && text[pos] == '&') {
    char kind = text[pos + 1];
    if (kind == 'h' || kind == 'H') return ReadRadix(text, pos + 2, 16, end);
    if (kind == 'o' || kind == 'O') return ReadRadix(text, pos + 2, 8, end);
  }
  // Copy the longest prefix of the form [sign] digits [. digits] [E|D [sign] digits]
  // and let strtod read it, so rounding is the C library's (correct) one.
  std::string number;
  size_t p = pos;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) number += text[p++];
  size_t mantissaDigits = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    number += text[p++];
    ++mantissaDigits;
  }
  if (p < text.size() && text[p] == '.') {
    number += text[p++];
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      number += text[p++];
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return 0;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E' || text[p] == 'd' || text[p] == 'D')) {
    size_t q = p + 1;
    std::string exponent = "e";
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) exponent += text[q++];
    // Every digit counts (leading zeros too); past 9999 the result is
    // infinite or zero anyway.
    size_t expDigits = 0;
    int power = 0;
    while (q < text.size() && text[q] >= '0' && text[q] <= '9') {
      power = std::min(power * 10 + (text[q++] - '0'), 9999);
      ++expDigits;
    }
    if (expDigits > 0) {
      number += exponent + std::to_string(power);
      p = q;
    }
  }
  end = p;
  double value = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(value)) {
    value = value < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  }
  return value;
}

}  // namespace

double NumericValue(std::string_view text) {
  size_t end;
  return ReadNumber(text, end);
}

size_t NumberLength(std::string_view text) {
  size_t end;
  ReadNumber(text, end);
  return end;
}

int32_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(value));  // default mode: to even
}

int16_t ToInt16(double value) { return Clamp16(RoundHalfEven(value)); }

int16_t Clamp16(int64_t value) {
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<int16_t>(value);
}

}  // namespace pc
