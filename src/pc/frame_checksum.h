// Checksums of what a refresh shows (pixels, palette, size, text screen,
// pointer), so that a recording can say what every refresh showed and a
// replay can compare. The machine sums the refreshes of a recording, the
// headless host those of a replay; both as they present a frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/host.h"

namespace platform {

// CRC-32 of the whole frame.
uint32_t FrameChecksum(const Frame& frame);

// Follows a run's refreshes: tells which changed the picture and its
// checksum then, without summing the frames that did not.
class FrameChanges {
 public:
  // True when `frame` differs from the one before (the first always does);
  // `checksum` is then set to its checksum.
  bool Changed(const Frame& frame, uint32_t& checksum);

 private:
  bool any_ = false;
  Frame last_;  // its pixels are `pixels_`
  std::vector<uint8_t> pixels_;
};

}  // namespace platform
