// Fuzz target: any bytes as an icon file (the first field forced to 0, so
// every image's height is halved), drawn like any picture; see bitmap.h.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"

namespace fuzz_targets {

inline int FuzzIcon(const uint8_t* data, size_t size) {
  static unsigned calls = 0;
  testing_support::BootedMachine& machine = testing_support::LongLivedMachine(12);
  std::vector<uint8_t> input(data, data + size);
  if (input.size() >= 6) input[4] = input[5] = 0;  // after the four bytes of position
  DrawBitmapInput(input.data(), input.size(), calls++ / 16 % 2 == 0 ? 12 : 7, machine.start / "gfx");
  return 0;
}

}  // namespace fuzz_targets
