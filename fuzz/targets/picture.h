// Fuzz target: any bytes as a BMP file (odd first bytes: an icon file of up
// to four images), read as it looks and as the shell's loader would draw
// it; a picture that reads is made into one for the shell, which must then
// draw as it looks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/picture_file.h"
#include "pictures/shell_picture.h"

namespace fuzz_targets {

namespace picture_detail {

inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24 : 0;
}

// Whether the header at `at` claims few enough pixels for the fuzzer's
// small allocations (a picture's pixels are held whole as they look).
inline bool Small(const std::vector<uint8_t>& b, size_t at) {
  const int64_t width = static_cast<int32_t>(U32(b, at + 4)), height = static_cast<int32_t>(U32(b, at + 8));
  return std::llabs(width) * std::llabs(height) <= int64_t{1} << 17;
}

}  // namespace picture_detail

inline int FuzzPicture(const uint8_t* data, size_t size) {
  using namespace picture_detail;
  std::vector<uint8_t> input(data, data + size);
  if (input.size() < 6) return 0;
  const bool icon = input[0] % 2 == 1;
  if (icon) {
    input[0] = input[1] = input[3] = 0;
    input[2] = 1;
    input[4] = static_cast<uint8_t>(input[4] % 5);
    input[5] = 0;
    for (size_t k = 0; k < input[4]; ++k) {
      if (!Small(input, U32(input, 6 + 16 * k + 12))) return 0;
    }
  } else {
    input[0] = 'B';
    input[1] = 'M';
    if (!Small(input, 14)) return 0;
  }
  (void)shell::DrawsOtherwise(input);
  shell::RgbaImage image;
  std::string error;
  if (!shell::DecodeBmp(input, image, error)) return 0;
  shell::IndexedImage made;
  if (!shell::ToShellColours(image, {static_cast<int>(size % 40), 0, shell::Dither::Diffusion}, made, error)) {
    return 0;
  }
  if (!shell::DrawsOtherwise(shell::FourBitBmp(made)).empty()) std::abort();
  return 0;
}

}  // namespace fuzz_targets
