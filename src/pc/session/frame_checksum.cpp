#include "pc/session/frame_checksum.h"

#ifdef __EMSCRIPTEN__
#include <array>
#else
#include <zlib.h>
#endif

namespace pc {

// CRC-32 from zlib. The web build has no zlib (nothing is fetched for it):
// there the same CRC-32, a byte at a time.
uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
#ifdef __EMSCRIPTEN__
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  const auto* bytes = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
#else
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
#endif
}

uint32_t FrameChecksum(const Frame& frame) {
  // The fields one by one: a struct's padding is no part of the picture.
  const int32_t numbers[] = {frame.width,    frame.height,  frame.textMode ? 1 : 0, frame.pointerVisible ? 1 : 0,
                             frame.pointerX, frame.pointerY};
  uint32_t crc = Crc32(0, numbers, sizeof numbers);
  for (const Rgb& c : frame.palette) {
    const uint8_t rgb[3] = {c.r, c.g, c.b};
    crc = Crc32(crc, rgb, 3);
  }
  const size_t size = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  return Crc32(crc, frame.pixels, size);
}

}  // namespace pc
