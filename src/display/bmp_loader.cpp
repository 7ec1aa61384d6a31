#include "display/bmp_loader.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/paths.h"
#include "pc/dos/files.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"

namespace shell {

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
  // minutes (on every icon of the desktop).
  int64_t budget;
  // The ramp is the same every time: loading it once per call is enough.
  bool rampLoaded;
};

// The grey ramp, loaded for every 24-bit image, even one of no rows: each
// value shows as a grey of a quarter of it.
void LoadRamp() {
  for (int entry = 0; entry <= 255; ++entry) {
    pc::OutPort(0x3C8, static_cast<uint8_t>(entry));
    for (int i = 0; i < 3; ++i) pc::OutPort(0x3C9, static_cast<uint8_t>(entry / 4));
  }
}

// The colours of columns `from` to `to` of a row as the file holds it.
void RowColours(const uint8_t* row, int bitCount, int from, int to, uint8_t* out) {
  for (int c = from; c <= to; ++c) {
    uint8_t colour;
    if (bitCount == 4) {
      uint8_t b = row[c / 2];
      colour = (c % 2 == 0) ? b / 16 : b & 15;
    } else if (bitCount == 8) {
      colour = row[c];
    } else {
      colour = row[3 * c];
    }
    out[c - from] = colour;
  }
}

// Draws one image; the read position is at its information header. Rows
// that the file does not hold in full are not drawn: the image stops there,
// as it does when the call has read as many row bytes as the file holds.
// With `keep`, what it loads and reads is kept there too.
void DrawImage(Picture& pic, DrawnPicture* keep) {
  const int f = kPictureFile;
  uint8_t header[40];
  if (pc::FilePosition(f) + 40 > pic.length) return;
  pc::ReadBytes(f, 0, header, sizeof header);
  const int width = Word(header + 4);
  int height = Word(header + 8);
  const int bitCount = Word(header + 14);
  if (bitCount >= 0 && bitCount < 9) {
    pc::SetFilePosition(f, pc::FilePosition(f) + 1 + 4 * (int64_t{1} << bitCount));
  }
  if (pic.first == 0) height /= 2;  // icon heights count the mask rows too
  if (bitCount != 4 && bitCount != 8 && bitCount != 24) return;
  bool ramp = false;
  if (bitCount == 24 && !pic.rampLoaded) {
    pic.rampLoaded = ramp = true;
    LoadRamp();
  }
  DrawnPicture::Image* kept = nullptr;
  if (keep != nullptr) {
    kept = &keep->images.emplace_back(DrawnPicture::Image{ramp, width, height - 1, 0, keep->colours.size()});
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
  if (bitCount != 4 && pic.first == kBitmapSignature) pc::SetFilePosition(f, int64_t{pic.dataOffset} + 1);

  std::vector<uint8_t> row(static_cast<size_t>(rowLength)), colours(static_cast<size_t>(std::max(width, 0)));
  const int screenW = pc::ScreenWidth(), screenH = pc::ScreenHeight();
  // Only the columns on the screen can show; the others are skipped as the
  // pixel operation would skip them.
  const int firstColumn = std::max(0, -pic.x), lastColumn = std::min(width - 1, screenW - 1 - pic.x);
  for (int r = height - 1; r >= 0; --r) {
    if (pc::FilePosition(f) + rowLength > pic.length || rowLength > pic.budget) return;
    pic.budget -= rowLength;
    pc::ReadBytes(f, 0, row.data(), row.size());
    const uint8_t* whole = nullptr;
    if (kept != nullptr) {
      const size_t at = kept->at + static_cast<size_t>(kept->rows++) * static_cast<size_t>(width);
      keep->colours.resize(at + static_cast<size_t>(width));
      RowColours(row.data(), bitCount, 0, width - 1, keep->colours.data() + at);
      whole = keep->colours.data() + at;
    }
    const int sy = pic.y + r;
    if (sy < 0 || sy >= screenH) continue;
    if (firstColumn > lastColumn) continue;
    // The row's colours, left to right, set as one pixel after another.
    const size_t count = static_cast<size_t>(lastColumn - firstColumn + 1);
    const uint8_t* shown = colours.data();
    if (whole != nullptr) {
      shown = whole + firstColumn;
    } else if (bitCount == 8) {
      shown = row.data() + firstColumn;
    } else {
      RowColours(row.data(), bitCount, firstColumn, lastColumn, colours.data());
    }
    pc::SetPixelRow(pic.x + firstColumn, sy, std::span<const uint8_t>(shown, count));
  }
}

// LoadBitmap, keeping what it draws in `keep` when that is not null.
void Load(int16_t x, int16_t y, const std::string& file, DrawnPicture* keep) {
  const int f = kPictureFile;
  pc::MouseHide();
  pc::CloseFile(f);
  pc::OpenFile(file, pc::FileMode::Binary, f);
  const int64_t length = pc::FileLength(f);
  if (length == 0) {
    // The file did not exist (opening made it) or is empty: nothing to draw.
    pc::CloseFile(f);
    pc::DeleteFiles(file);
    pc::MouseShow();
    return;
  }
  uint8_t start[6];
  pc::ReadBytes(f, 1, start, sizeof start);
  Picture pic{x, y, Word(start), 0, length, length, false};
  if (pic.first == kBitmapSignature) {
    uint8_t offset[4];
    pc::ReadBytes(f, 11, offset, sizeof offset);
    pic.dataOffset = Long(offset);
    pc::SetFilePosition(f, 15);
    DrawImage(pic, keep);
  } else {
    const int16_t images = Word(start + 4);
    pc::SetFilePosition(f, 7);
    for (int k = 1; k <= images; ++k) {
      if (pc::FilePosition(f) + 16 > length) break;  // the directory ends with the file
      uint8_t entry[16];
      pc::ReadBytes(f, 0, entry, sizeof entry);
      const int64_t next = pc::FilePosition(f) + 1;
      const uint32_t offset = Long(entry + 12);
      if (offset < length) {
        pc::SetFilePosition(f, int64_t{offset} + 1);
        DrawImage(pic, keep);
      }
      pc::SetFilePosition(f, next);
    }
  }
  if (keep != nullptr) keep->kept = true;
  pc::MouseShow();
}

}  // namespace

void LoadBitmap(int16_t x, int16_t y, const std::string& file) { Load(x, y, file, nullptr); }

void LoadBitmap(int16_t x, int16_t y, const std::string& file, DrawnPicture& drawn) {
  drawn = DrawnPicture{};
  Load(x, y, file, pc::PlainWay() ? nullptr : &drawn);  // the plain way keeps nothing
}

void DrawAgain(int16_t x, int16_t y, const DrawnPicture& drawn) {
  pc::MouseHide();
  const int screenW = pc::ScreenWidth(), screenH = pc::ScreenHeight();
  for (const DrawnPicture::Image& image : drawn.images) {
    if (image.ramp) LoadRamp();
    const int firstColumn = std::max(0, -x), lastColumn = std::min(image.width - 1, screenW - 1 - x);
    if (firstColumn > lastColumn) continue;
    // Row i lies at y + bottom - i: only those on the screen are set, as the
    // load sets them.
    const int first = std::max(0, y + image.bottom - (screenH - 1)), last = std::min(image.rows - 1, y + image.bottom);
    if (first > last) continue;
    const size_t stride = static_cast<size_t>(image.width);
    pc::SetPixelRows(x + firstColumn, y + image.bottom - first, -1, last - first + 1,
                     drawn.colours.data() + image.at + first * stride + static_cast<size_t>(firstColumn), stride,
                     static_cast<size_t>(lastColumn - firstColumn + 1));
  }
  pc::MouseShow();
}

}  // namespace shell
