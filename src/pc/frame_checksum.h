// Checksums of what a refresh shows (pixels, palette, size, text screen,
// pointer), so that a recording can say what every refresh showed and a
// replay can compare. The machine sums the refreshes of a recording, the
// headless host those of a replay; both as they present a frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/host.h"

namespace platform {

// CRC-32 of the whole frame.
uint32_t FrameChecksum(const Frame& frame);

// CRC-32 (zlib's) of `size` bytes, going on from `crc` (0 to begin). The
// frame checksum sums with it; so does the event file's check that a file
// still holds what its lines were checked in.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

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
