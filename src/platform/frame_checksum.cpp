/*
 * Reduces a frame to one CRC-32 and tells whether a frame differs from the one seen before. The
 * change test compares against a private copy, so the checksum is computed only for a frame that
 * differs.
 */
#include "platform/frame_checksum.h"

#include <zlib.h>

#include <cstring>

namespace platform {

uint32_t FrameChecksum(const Frame& frame) {
  // The fields one by one: a struct's padding is no part of the picture.
  const int32_t numbers[] = {frame.width,    frame.height,  frame.textMode ? 1 : 0, frame.pointerVisible ? 1 : 0,
                             frame.pointerX, frame.pointerY};
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(numbers), sizeof numbers);
  for (const Rgb& c : frame.palette) {
    const Bytef rgb[3] = {c.r, c.g, c.b};
    crc = crc32(crc, rgb, 3);
  }
  const size_t size = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  // One byte per pixel, rows without gaps: 320 by 200 feeds 64000 bytes.
  crc = crc32_z(crc, frame.pixels, size);
  return static_cast<uint32_t>(crc);
}

bool FrameChanges::Changed(const Frame& frame, uint32_t& checksum) {
  const size_t size = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  // Equal sizes are established before memcmp runs, so pixels_ then holds exactly the bytes
  // compared. On false, checksum stays untouched.
  const bool same = any_ && frame.width == last_.width && frame.height == last_.height &&
                    frame.textMode == last_.textMode && frame.pointerVisible == last_.pointerVisible &&
                    frame.pointerX == last_.pointerX && frame.pointerY == last_.pointerY &&
                    frame.palette == last_.palette && std::memcmp(pixels_.data(), frame.pixels, size) == 0;
  if (same) return false;
  any_ = true;
  last_ = frame;
  pixels_.assign(frame.pixels, frame.pixels + size);
  // The struct copy took the caller's pixel pointer; this points it at the kept copy.
  last_.pixels = pixels_.data();
  checksum = FrameChecksum(frame);
  return true;
}

}  // namespace platform
