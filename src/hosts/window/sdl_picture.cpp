/*
 * Draws the machine's frames on an SDL window's surface, scaled and centred with black borders,
 * and saves the screen as PNG files. A copy of the last frame is kept and each new one is compared
 * with it, so that Draw can leave unchanged rows alone and send the window system only the bands
 * that changed. Layout works out where frame pixels fall in the window, and drawing and mouse
 * positions both rely on its results. The same kept copy serves Redraw and Capture, which need no
 * new frame from the machine.
 */
#include "hosts/window/sdl_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/native/png_writer.h"
#include "hosts/pointer_shape.h"

namespace platform {
namespace {

// The frame pixel that window pixel `d` of the `drawn` ones shows, of `n`:
// at a whole scale the one it lies on; scaled down, the nearest, so that
// the first and the last are always shown and the pointer reaches both.
int SourceOf(int d, int n, int drawn) {
  // At 400 window pixels for 200, d = 399 gives 399 * 200 / 400 = 199. The product is taken in 64
  // bits so that large sizes don't overflow.
  if (drawn >= n) return static_cast<int>(int64_t{d} * n / drawn);
  // A single window pixel shows the first frame pixel; the formula below would divide by zero.
  if (drawn <= 1) return 0;
  // Adding half the divisor rounds to the nearest: for n = 5 and drawn = 3, d = 0, 1, 2 give 0, 2,
  // 4.
  return static_cast<int>((int64_t{d} * (n - 1) + (drawn - 1) / 2) / (drawn - 1));
}

// Columns from to to - 1 of a row; none when from >= to.
struct Span {
  int from = 0, to = 0;
};

// Widens each row's span to the columns the pointer covers there.
void MarkPointer(std::vector<Span>& rows, bool visible, int x, int y, bool text, int width) {
  // Spans are only ever widened, so calling this for the old place and then the new leaves their
  // union in each row. A hidden pointer adds nothing.
  if (!visible) return;
  const int height = text ? kPointerCellHeight : kPointerArrowRows;
  // Clipping both ends keeps a pointer partly off the picture within the row; one wholly outside
  // ends with x0 == x1 and marks nothing.
  const int x0 = std::clamp(x, 0, width);
  const int x1 = std::clamp(x + (text ? kPointerCellWidth : kPointerArrowWidth), 0, width);
  if (x0 >= x1) return;
  for (int r = std::max(0, y); r < std::min<int>(static_cast<int>(rows.size()), y + height); ++r) {
    Span& s = rows[static_cast<size_t>(r)];
    s = s.from < s.to ? Span{std::min(s.from, x0), std::max(s.to, x1)} : Span{x0, x1};
  }
}

// Compares 64 pixels, gathering the differences with no early exit. The memcpy reads allow rows
// that are not aligned to 8 bytes.
bool SameBlock(const uint8_t* a, const uint8_t* b) {
  uint64_t differ = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t x, y;
    std::memcpy(&x, a + 8 * i, 8);
    std::memcpy(&y, b + 8 * i, 8);
    differ |= x ^ y;
  }
  return differ == 0;
}

}  // namespace

void SdlPicture::Open(SDL_Window* window, const std::filesystem::path& captures) {
  window_ = window;
  captures_ = captures;
}

void SdlPicture::Present(const Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return;
  // The kept size must be compared before it is overwritten just below.
  const bool newSize = frame.width != shown_.width || frame.height != shown_.height;
  // Rows are compared by colour index, so a palette change alone would go unnoticed there; it
  // forces a full draw instead.
  const bool newPalette = frame.palette != shown_.palette;
  if (newSize) {
    shown_.width = frame.width;
    shown_.height = frame.height;
    shown_.pixels.assign(static_cast<size_t>(frame.width) * frame.height, 0);
  }
  Draw(frame, newSize || newPalette);
}

// The way back from Layout: a window place becomes a frame pixel through the same SourceOf that
// drawing uses. With a border of 20 and 640 columns drawn 1280 wide, x = 100 gives 80 * 640 / 1280
// = 40. Places in the border count as the nearest edge of the picture.
void SdlPicture::DriverPlace(int x, int y, int& driverX, int& driverY) const {
  const int w = std::max(shown_.width, 1), h = std::max(shown_.height, 1);
  driverX = SourceOf(std::clamp(x - offsetX_, 0, drawW_ - 1), w, drawW_);
  driverY = SourceOf(std::clamp(y - offsetY_, 0, drawH_ - 1), h, drawH_);
  if (shown_.textMode) driverY /= 2;
}

void SdlPicture::Layout(int frameW, int frameH, int surfaceW, int surfaceH) {
  surfaceW_ = surfaceW;
  surfaceH_ = surfaceH;
  layoutW_ = frameW;
  layoutH_ = frameH;
  // Whole division: the result is 0 as soon as the surface is smaller than the frame in either
  // direction. Both frame sizes must be above zero, which Present and Redraw see to.
  const int scale = std::min(surfaceW / frameW, surfaceH / frameH);
  if (scale >= 1) {
    drawW_ = frameW * scale;
    drawH_ = frameH * scale;
  } else if (int64_t{surfaceW} * frameH <= int64_t{surfaceH} * frameW) {
    // The width is the tighter limit. A 640 x 400 frame on a 500 x 400 surface is drawn 500 wide
    // and 500 * 400 / 640 = 312 high, with 44 rows of border above.
    drawW_ = surfaceW;
    drawH_ = static_cast<int>(std::max<int64_t>(1, int64_t{surfaceW} * frameH / frameW));
  } else {
    drawH_ = surfaceH;
    drawW_ = static_cast<int>(std::max<int64_t>(1, int64_t{surfaceH} * frameW / frameH));
  }
  offsetX_ = (surfaceW - drawW_) / 2;
  offsetY_ = (surfaceH - drawH_) / 2;
  auto starts = [](std::vector<int>& out, int n, int drawn) {
    // Frame pixel i covers window pixels out[i] to out[i + 1] - 1; the extra last entry closes the
    // last range.
    out.assign(static_cast<size_t>(n) + 1, drawn);
    // Going down leaves the smallest window pixel of each frame pixel.
    for (int d = drawn - 1; d >= 0; --d) out[SourceOf(d, n, drawn)] = d;
    // A frame pixel that no window pixel shows takes the start of the next one, which makes its
    // range empty. For n = 5 and drawn = 3 the starts become 0, 1, 1, 2, 2, 3, so pixels 1 and 3
    // cover nothing.
    for (int i = n - 1; i >= 0; --i) out[i] = std::min(out[i], out[i + 1]);
  };
  starts(colStart_, frameW, drawW_);
  starts(rowStart_, frameH, drawH_);
  unitColumns_ = drawW_ == frameW;
}

SdlPicture::Lines SdlPicture::LinesOf(SDL_Surface* surface, int y) const {
  Lines l;
  l.pitch = static_cast<size_t>(surface->pitch);
  // May be 0 when the picture is scaled down; FillPixel then draws nothing for the row.
  l.count = rowStart_[y + 1] - rowStart_[y];
  // The pitch is in bytes, so the address is reckoned in bytes. It includes the left border, so
  // columns from colStart_ can be used on it directly.
  l.first = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(offsetY_ + rowStart_[y]) * l.pitch +
            static_cast<size_t>(offsetX_) * sizeof(uint32_t);
  return l;
}

void SdlPicture::FillPixel(const Lines& l, int x, uint32_t colour) const {
  const int from = colStart_[x], to = colStart_[x + 1];
  uint8_t* line = l.first;
  for (int n = 0; n < l.count; ++n, line += l.pitch) {
    auto* out = reinterpret_cast<uint32_t*>(line);
    for (int wx = from; wx < to; ++wx) out[wx] = colour;
  }
}

// Brings one row of the window and of the kept pixels up to date. Columns from to to - 1 are drawn
// whether they changed or not; elsewhere blocks of 8 are compared first. Returns whether the row
// has to be shown.
bool SdlPicture::DrawRow(const Frame& frame, SDL_Surface* surface, int row, int from, int to) {
  const size_t w = static_cast<size_t>(frame.width);
  const uint8_t* in = frame.pixels + row * w;
  uint8_t* shown = shown_.pixels.data() + row * w;
  // Redraw passes the kept pixels themselves as the frame, and there is then nothing to copy.
  const bool copy = in != shown;
  const bool span = from < to;
  if (!span && std::memcmp(shown, in, w) == 0) return false;
  const Lines lines = LinesOf(surface, row);
  // At one window pixel a frame pixel, as in the default window, each is
  // one store.
  const bool single = lines.count == 1 && unitColumns_;
  auto* line = reinterpret_cast<uint32_t*>(lines.first);
  bool changed = span;
  for (size_t x0 = 0; x0 < w; x0 += 8) {
    const size_t n = std::min<size_t>(8, w - x0);
    const int at = static_cast<int>(x0);
    // Whether the block overlaps the span: with columns 10 to 19 asked for, the blocks at 8 and 16
    // are forced.
    const bool forced = span && at < to && at + static_cast<int>(n) > from;
    if (!forced && n == 8) {
      // Most of a changed row is still the same: skip 64 pixels at a time.
      const bool spanAhead = span && at < to && at + 64 > from;
      if (!spanAhead && x0 % 64 == 0 && x0 + 64 <= w && SameBlock(shown + x0, in + x0)) {
        // The loop adds the other 8.
        x0 += 56;
        continue;
      }
      uint64_t a, b;
      std::memcpy(&a, shown + x0, 8);
      std::memcpy(&b, in + x0, 8);
      if (a == b) continue;
    }
    changed = true;
    if (single) {
      // The block's unchanged pixels are written again with the colour
      // they show: that spares a test a pixel, which pictures make hard to
      // predict.
      for (size_t x = x0; x < x0 + n; ++x) line[x] = colours_[in[x] & 15];
    } else {
      // Only the pixels that changed: each may cover many window pixels.
      for (size_t x = x0; x < x0 + n; ++x) {
        const int xi = static_cast<int>(x);
        if ((xi >= from && xi < to) || shown[x] != in[x]) FillPixel(lines, xi, colours_[in[x] & 15]);
      }
    }
    // Copied only after the block is drawn, since the test above needs the old pixels. Skipped
    // blocks are equal already.
    if (copy) std::memcpy(shown + x0, in + x0, n);
  }
  if (span) {
    // Comes after the row's pixels, which would otherwise cover the pointer.
    PointerRow(frame, row, [&](int x, PointerInk ink) {
      const Rgb c = PointerColour(frame, x, row, ink);
      FillPixel(lines, x, SDL_MapRGB(surface->format, c.r, c.g, c.b));
    });
  }
  return changed;
}

void SdlPicture::Draw(const Frame& frame, bool all) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // Pixels are written as uint32_t, so only surfaces of four bytes a pixel will do.
  const bool drawable = surface != nullptr && surface->format->BytesPerPixel == 4 && surface->w > 0 && surface->h > 0;
  if (!drawable) {
    // Nothing to draw on now; kept for when the window shows again.
    if (frame.pixels != shown_.pixels.data()) {
      std::memcpy(shown_.pixels.data(), frame.pixels, shown_.pixels.size());
    }
    Keep(frame);
    redraw_ = true;
    return;
  }
  // A frame size other than the one laid out, or another surface size, makes the start tables and
  // offsets stale.
  const bool fresh = all || redraw_ || surface->w != surfaceW_ || surface->h != surfaceH_ ||
                     frame.width != layoutW_ || frame.height != layoutH_;
  redraw_ = false;
  if (fresh) {
    Layout(frame.width, frame.height, surface->w, surface->h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  for (int i = 0; i < 16; ++i) {
    colours_[i] = SDL_MapRGB(surface->format, frame.palette[i].r, frame.palette[i].g, frame.palette[i].b);
  }
  // Under the pointer's old and new places, the columns either covers are
  // drawn again, with the pointer over them, when it moved, appeared or
  // went, and else where the picture under it changed; everything when
  // fresh.
  const int w = frame.width;
  std::vector<Span> redraw(static_cast<size_t>(frame.height), fresh ? Span{0, w} : Span{});
  if (!fresh) {
    const bool moved = frame.pointerVisible != shown_.pointerVisible || frame.pointerX != shown_.pointerX ||
                       frame.pointerY != shown_.pointerY || frame.textMode != shown_.textMode;
    std::vector<Span> band(redraw.size());
    MarkPointer(band, shown_.pointerVisible, shown_.pointerX, shown_.pointerY, shown_.textMode, w);
    MarkPointer(band, frame.pointerVisible, frame.pointerX, frame.pointerY, frame.textMode, w);
    // A new kind of pointer: its rows whole.
    if (frame.textMode != shown_.textMode) {
      for (Span& b : band) b = b.from < b.to ? Span{0, w} : b;
    }
    const size_t rowBytes = static_cast<size_t>(w);
    for (size_t y = 0; y < band.size(); ++y) {
      const Span& b = band[y];
      if (b.from >= b.to) continue;
      const size_t at = y * rowBytes + static_cast<size_t>(b.from);
      if (moved ||
          std::memcmp(shown_.pixels.data() + at, frame.pixels + at, static_cast<size_t>(b.to - b.from)) != 0) {
        redraw[y] = b;
      }
    }
  }
  // Must follow the comparisons above, which need the pointer's old place and kind.
  Keep(frame);

  // Changed rows close together go out as one rectangle: each rectangle
  // is a request to the window system.
  constexpr int kJoinGap = 24;
  std::vector<SDL_Rect> rects;
  // The surface's pixel address is only valid while it is locked, and LinesOf reads it for every
  // row drawn.
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  int runStart = -1, runEnd = -1;
  auto flush = [&] {
    // Scaled down, a run may consist of rows that no window row shows; it gives no rectangle.
    if (runStart >= 0 && rowStart_[runEnd] > rowStart_[runStart]) {
      rects.push_back({offsetX_, offsetY_ + rowStart_[runStart], drawW_, rowStart_[runEnd] - rowStart_[runStart]});
    }
  };
  const int from = std::clamp(frame.changedFrom, 0, frame.height);
  const int to = std::clamp(frame.changedTo, from, frame.height);
  for (int y = 0; y < frame.height; ++y) {
    const Span& r = redraw[static_cast<size_t>(y)];
    // Outside the rows the frame names, only those with a span to redraw are visited.
    if (r.from >= r.to && (y < from || y >= to)) continue;
    if (!DrawRow(frame, surface, y, r.from, r.to)) continue;
    // runEnd is one past the last drawn row: after row 10 it is 11, so row 35 still joins the run
    // and row 36 starts another.
    if (runStart >= 0 && y - runEnd > kJoinGap) {
      flush();
      runStart = -1;
    }
    if (runStart < 0) runStart = y;
    runEnd = y + 1;
  }
  flush();
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (fresh) {
    // The rectangles cover only the picture, so the newly blackened borders need the whole window
    // sent.
    SDL_UpdateWindowSurface(window_);
  } else if (!rects.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
}

// Keeps all but the size, which Present sets, and the pixels, which DrawRow or Draw copies.
void SdlPicture::Keep(const Frame& frame) {
  shown_.palette = frame.palette;
  shown_.textMode = frame.textMode;
  shown_.pointerVisible = frame.pointerVisible;
  shown_.pointerX = frame.pointerX;
  shown_.pointerY = frame.pointerY;
}

void SdlPicture::Redraw() {
  if (shown_.width == 0) return;
  // The frame is compared with itself here, so without `all` no row would count as changed.
  Draw(shown_.AsFrame(), true);
}

void SdlPicture::Capture() {
  if (shown_.width == 0) return;
  const std::filesystem::path& dir = captures_;
  std::error_code ignored;
  // A failure shows itself when the directory is opened next.
  std::filesystem::create_directories(dir, ignored);
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) {
    std::fprintf(stderr, "tresko: no capture: %s: %s (a link is not followed)\n", dir.c_str(), std::strerror(errno));
    return;
  }
  int fd = -1;
  std::string name;
  for (int n = 1; n < 100000 && fd < 0; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "capture-%04d.png", n);
    name = text;
    // O_EXCL makes the first free number win and never overwrites a capture. A name already taken
    // moves on to the next; another error ends the search.
    fd = openat(dirFd, text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  // Saved at once, as close may change errno before the message is printed.
  const int openError = errno;
  close(dirFd);
  const std::string path = (dir / name).string();
  std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    // Without a FILE to own it, the descriptor has to be closed here.
    if (fd >= 0) close(fd);
    std::fprintf(stderr, "tresko: no capture: %s: %s\n", path.c_str(), std::strerror(openError));
    return;
  }
  const Frame frame = shown_.AsFrame();
  // One image pixel a frame pixel, three bytes each, whatever the window's scale.
  std::vector<uint8_t> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * frame.width * 3;
    for (int x = 0; x < frame.width; ++x) {
      const Rgb c = frame.palette[frame.pixels[static_cast<size_t>(y) * frame.width + x] & 15];
      out[3 * x] = c.r;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.b;
    }
    PointerRow(frame, y, [&](int x, PointerInk ink) {
      const Rgb c = PointerColour(frame, x, y, ink);
      out[3 * x] = c.r;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.b;
    });
  }
  std::string error;
  if (WriteRgbPng(file, path, frame.width, frame.height, rgb.data(), error)) {
    std::fprintf(stderr, "tresko: screen captured in %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "tresko: no capture: %s\n", error.c_str());
  }
}

}  // namespace platform
