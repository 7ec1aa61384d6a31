// Checksums of what a refresh shows (pixels, palette, size, text screen,
// pointer), so that a recording can say what every refresh showed and a
// replay can compare: the shown picture (hosts/shown_picture.h) sums each
// frame that changed, for the recording and the replay alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine/host.h"

namespace pc {

// CRC-32 of the whole frame.
uint32_t FrameChecksum(const Frame& frame);

// CRC-32 (zlib's) of `size` bytes, going on from `crc` (0 to begin). The
// frame checksum sums with it; so does the event file's check that a file
// still holds what its lines were checked in.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace pc
