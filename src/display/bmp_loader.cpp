#include "display/bmp_loader.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/paths.h"
#include "pc/files.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace tresko {

namespace {

constexpr int16_t kBitmapSignature = 19778;  // "BM"

int16_t Word(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint32_t Long(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

struct Picture {
  int16_t x, y;
  int16_t first;         // the file's first 16-bit field
  uint32_t dataOffset;   // BMP files: where 8- and 24-bit rows begin
  int64_t length;
  // Row bytes the call may still read. Sound files read each row once, so
  // the file's length is enough for all of them; a directory naming the
  // same rows again and again would otherwise make a small file draw for
  // minutes (and the desktop reads it once per icon).
  int64_t budget;
  // The ramp is the same every time: loading it once per call is enough.
  bool rampLoaded;
};

// Draws one image; the read position is at its information header. Rows
// that the file does not hold in full are not drawn: the image stops there,
// as it does when the call has read as many row bytes as the file holds.
void DrawImage(Picture& pic) {
  const int f = kPictureFile;
  uint8_t header[40];
  if (platform::FilePosition(f) + 40 > pic.length) return;
  platform::ReadBytes(f, 0, header, sizeof header);
  const int width = Word(header + 4);
  int height = Word(header + 8);
  const int bitCount = Word(header + 14);
  if (bitCount >= 0 && bitCount < 9) {
    platform::SetFilePosition(f, platform::FilePosition(f) + 1 + 4 * (int64_t{1} << bitCount));
  }
  if (pic.first == 0) height /= 2;  // icon heights count the mask rows too
  if (bitCount != 4 && bitCount != 8 && bitCount != 24) return;
  if (bitCount == 24 && !pic.rampLoaded) {
    // The grey ramp, loaded for every 24-bit image, even one of no rows:
    // each value shows as a grey of a quarter of it.
    pic.rampLoaded = true;
    for (int entry = 0; entry <= 255; ++entry) {
      platform::OutPort(0x3C8, static_cast<uint8_t>(entry));
      for (int i = 0; i < 3; ++i) platform::OutPort(0x3C9, static_cast<uint8_t>(entry / 4));
    }
  }
  if (width <= 0 || height <= 0) return;

  int64_t rowLength;
  if (bitCount == 4) {
    rowLength = (width + 1) / 2;
  } else if (bitCount == 8) {
    rowLength = width;
  } else {
    rowLength = 3 * int64_t{width};
  }
  rowLength = (rowLength + 3) / 4 * 4;
  if (bitCount != 4 && pic.first == kBitmapSignature) platform::SetFilePosition(f, int64_t{pic.dataOffset} + 1);

  std::vector<uint8_t> row(static_cast<size_t>(rowLength)), colours(static_cast<size_t>(std::max(width, 0)));
  const int screenW = platform::ScreenWidth(), screenH = platform::ScreenHeight();
  // Only the columns on the screen can show; the others are skipped as the
  // pixel operation would skip them.
  const int firstColumn = std::max(0, -pic.x), lastColumn = std::min(width - 1, screenW - 1 - pic.x);
  for (int r = height - 1; r >= 0; --r) {
    if (platform::FilePosition(f) + rowLength > pic.length || rowLength > pic.budget) return;
    pic.budget -= rowLength;
    platform::ReadBytes(f, 0, row.data(), row.size());
    const int sy = pic.y + r;
    if (sy < 0 || sy >= screenH) continue;
    if (firstColumn > lastColumn) continue;
    // The row's colours, left to right, set as one pixel after another.
    const size_t count = static_cast<size_t>(lastColumn - firstColumn + 1);
    if (bitCount == 8) {
      platform::SetPixelRow(pic.x + firstColumn, sy, std::span<const uint8_t>(row.data() + firstColumn, count));
      continue;
    }
    for (int c = firstColumn; c <= lastColumn; ++c) {
      uint8_t colour;
      if (bitCount == 4) {
        uint8_t b = row[c / 2];
        colour = (c % 2 == 0) ? b / 16 : b & 15;
      } else {
        colour = row[3 * c];
      }
      colours[static_cast<size_t>(c - firstColumn)] = colour;
    }
    platform::SetPixelRow(pic.x + firstColumn, sy, std::span<const uint8_t>(colours.data(), count));
  }
}

}  // namespace

void LoadBitmap(int16_t x, int16_t y, const std::string& file) {
  const int f = kPictureFile;
  platform::MouseHide();
  platform::CloseFile(f);
  platform::OpenFile(file, platform::FileMode::Binary, f);
  const int64_t length = platform::FileLength(f);
  if (length == 0) {
    // The file did not exist (opening made it) or is empty: nothing to draw.
    platform::CloseFile(f);
    platform::DeleteFiles(file);
    platform::MouseShow();
    return;
  }
  uint8_t start[6];
  platform::ReadBytes(f, 1, start, sizeof start);
  Picture pic{x, y, Word(start), 0, length, length, false};
  if (pic.first == kBitmapSignature) {
    uint8_t offset[4];
    platform::ReadBytes(f, 11, offset, sizeof offset);
    pic.dataOffset = Long(offset);
    platform::SetFilePosition(f, 15);
    DrawImage(pic);
  } else {
    const int16_t images = Word(start + 4);
    platform::SetFilePosition(f, 7);
    for (int k = 1; k <= images; ++k) {
      if (platform::FilePosition(f) + 16 > length) break;  // the directory ends with the file
      uint8_t entry[16];
      platform::ReadBytes(f, 0, entry, sizeof entry);
      const int64_t next = platform::FilePosition(f) + 1;
      const uint32_t offset = Long(entry + 12);
      if (offset < length) {
        platform::SetFilePosition(f, int64_t{offset} + 1);
        DrawImage(pic);
      }
      platform::SetFilePosition(f, next);
    }
  }
  platform::MouseShow();
}

}  // namespace tresko
