// The display's state, shared by the files that make up the VGA and its
// run-time operations: video.cpp (modes, colours, pixels, drawing, the
// refresh's picture), console.cpp and image_buffer.cpp. Nothing else
// includes it: the rest of the system goes through their headers.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine/errors.h"
#include "pc/machine/video.h"

namespace pc::detail {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr uint8_t kTextAttribute = 0x07;  // light grey on black

struct Video {
  int mode = 0;
  int width = 0, height = 0;  // 0 in text mode
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kMaxWidth * kMaxHeight);
  // Text screen: character in the low byte, attribute in the high byte.
  std::vector<uint16_t> cells = std::vector<uint16_t>(kTextColumns * kTextRows);
  int rows = kTextRows, columns = kTextColumns;  // console grid
  int cellHeight = 16;
  int cursorRow = 1, cursorColumn = 1;
  bool cursorShown = false;
  int cursorStart = 0, cursorStop = 7;
  uint8_t dac[256][3] = {};
  int dacWriteIndex = 0, dacReadIndex = 0, dacComponent = 0, dacReadComponent = 0;
  std::vector<uint8_t> textFrame = std::vector<uint8_t>(640 * 400);
  // The rows of `pixels` written since the last refresh: changedFrom to
  // changedTo - 1.
  int changedFrom = 0, changedTo = kMaxHeight;
};

extern Video g_video;  // nothing uses the display before main

inline Video& V() { return g_video; }

// "Illegal function call" outside a graphics mode.
inline void RequireGraphics(const char* operation) {
  if (V().width == 0) Fail(kIllegalFunctionCall, operation);
}

// Every write to `pixels` names its rows (y0 to y1, on the screen): the
// refresh's frame says which rows may differ.
inline void RowsWritten(Video& v, int y0, int y1) {
  if (y0 < v.changedFrom) v.changedFrom = y0;
  if (y1 >= v.changedTo) v.changedTo = y1 + 1;
}

inline bool OnScreen(const Video& v, int x, int y) {
  return static_cast<unsigned>(x) < static_cast<unsigned>(v.width) &&
         static_cast<unsigned>(y) < static_cast<unsigned>(v.height);
}

inline uint8_t Colour(int c) {
  c &= 0xFF;
  return static_cast<uint8_t>(c > 15 ? 15 : c);
}

// Spreads the 8 bits of a plane byte (bit 7 = leftmost) over 8 pixel bytes.
struct PlaneTable {
  uint64_t spread[256];
  constexpr PlaneTable() : spread() {
    for (int b = 0; b < 256; ++b) {
      uint64_t v = 0;
      for (int i = 0; i < 8; ++i) {
        if (b & (0x80 >> i)) v |= uint64_t{1} << (8 * i);
      }
      spread[b] = v;
    }
  }
};
inline constexpr PlaneTable kPlanes;

}  // namespace pc::detail
