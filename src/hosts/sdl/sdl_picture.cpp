/*
 * Draws the machine's frames into the window's own surface, centred at the largest whole scale
 * that fits or shrunk into a smaller window, and writes captures as PNG files. A frame goes into
 * shown_, which tells what changed; Draw then repaints those spans, or everything when a size
 * changed or a full redraw is due, and hands the result to SDL. Layout prepares the tables that
 * drawing relies on. The pointer is mapped back with the same SourceOf, so place and picture
 * agree. Open comes first, since drawing needs its window.
 */
#include "private/sdl_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/native/png_writer.h"

namespace hosts {
namespace {

// The frame pixel that window pixel `d` of the `drawn` ones shows, of `n`:
// at a whole scale the one it lies on; scaled down, the nearest, so that
// the first and the last are always shown and the pointer reaches both.
int SourceOf(int d, int n, int drawn) {
  if (drawn >= n) return static_cast<int>(int64_t{d} * n / drawn);
  // One drawn pixel would make the divisor below zero. Adding half the divisor rounds to the
  // nearest: 640 pixels on 320 give 798 / 319 = 2 for d = 1, and 639 for d = 319.
  if (drawn <= 1) return 0;
  return static_cast<int>((int64_t{d} * (n - 1) + (drawn - 1) / 2) / (drawn - 1));
}

}  // namespace

void SdlPicture::Open(SDL_Window* window, const std::filesystem::path& captures) {
  window_ = window;
  captures_ = captures;
}

void SdlPicture::Present(const pc::Frame& frame) {
  shown_.Show(frame);
  Draw(false);
}

// A point on the border counts as the nearest edge of the picture. In text mode the row is halved:
// 399 becomes 199.
void SdlPicture::DriverPlace(int x, int y, int& driverX, int& driverY) const {
  const int w = std::max(shown_.Width(), 1), h = std::max(shown_.Height(), 1);
  driverX = SourceOf(std::clamp(x - offsetX_, 0, drawW_ - 1), w, drawW_);
  driverY = SourceOf(std::clamp(y - offsetY_, 0, drawH_ - 1), h, drawH_);
  if (shown_.TextMode()) driverY /= 2;
}

void SdlPicture::Layout(int frameW, int frameH, int surfaceW, int surfaceH) {
  surfaceW_ = surfaceW;
  surfaceH_ = surfaceH;
  layoutW_ = frameW;
  layoutH_ = frameH;
  const int scale = std::min(surfaceW / frameW, surfaceH / frameH);
  if (scale >= 1) {
    drawW_ = frameW * scale;
    drawH_ = frameH * scale;
  } else if (int64_t{surfaceW} * frameH <= int64_t{surfaceH} * frameW) {
    // Here the width is the tighter side: a 640 x 480 frame in a 500 x 480 window is drawn 500 x
    // 375, 52 lines from the top. The minimum of 1 keeps a very narrow window from rounding the
    // height to 0.
    drawW_ = surfaceW;
    drawH_ = static_cast<int>(std::max<int64_t>(1, int64_t{surfaceW} * frameH / frameW));
  } else {
    drawH_ = surfaceH;
    drawW_ = static_cast<int>(std::max<int64_t>(1, int64_t{surfaceH} * frameW / frameH));
  }
  offsetX_ = (surfaceW - drawW_) / 2;
  offsetY_ = (surfaceH - drawH_) / 2;
  // Pixel i covers out[i] up to out[i + 1]. Counting d down leaves the smallest in place; the
  // second pass gives a pixel that is not shown the start of the next shown one, so its range is
  // empty. Four pixels on two give 0, 1, 1, 1, 2.
  auto starts = [](std::vector<int>& out, int n, int drawn) {
    out.assign(static_cast<size_t>(n) + 1, drawn);
    for (int d = drawn - 1; d >= 0; --d) out[SourceOf(d, n, drawn)] = d;
    for (int i = n - 1; i >= 0; --i) out[i] = std::min(out[i], out[i + 1]);
  };
  starts(colStart_, frameW, drawW_);
  starts(rowStart_, frameH, drawH_);
  unitColumns_ = drawW_ == frameW;
}

// A row dropped by scaling down has a count of 0, so drawing it writes nothing. The left border is
// already in `first`; column starts count from there.
SdlPicture::Lines SdlPicture::LinesOf(SDL_Surface* surface, int y) const {
  Lines l;
  l.pitch = static_cast<size_t>(surface->pitch);
  l.count = rowStart_[y + 1] - rowStart_[y];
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

void SdlPicture::DrawSpan(const Lines& l, const uint8_t* row, int from, int to) const {
  // The count alone is not enough: a shrunk picture has rows of one line too, but its columns do
  // not match one to one.
  if (l.count == 1 && unitColumns_) {
    // At one window pixel a frame pixel, as in the default window, each is
    // one store.
    auto* line = reinterpret_cast<uint32_t*>(l.first);
    for (int x = from; x < to; ++x) line[x] = colours_[row[x]];
    return;
  }
  for (int x = from; x < to; ++x) FillPixel(l, x, colours_[row[x]]);
}

void SdlPicture::Draw(bool all) {
  const int w = shown_.Width(), h = shown_.Height();
  if (w <= 0 || h <= 0) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // Pixels are stored as whole uint32_t values, so other depths cannot be drawn on.
  const bool drawable = surface != nullptr && surface->format->BytesPerPixel == 4 && surface->w > 0 && surface->h > 0;
  if (!drawable) {
    redraw_ = true;  // nothing to draw on now: all of it once the window shows again
    return;
  }
  const bool fresh = all || redraw_ || shown_.Whole() || surface->w != surfaceW_ || surface->h != surfaceH_ ||
                     w != layoutW_ || h != layoutH_;
  redraw_ = false;
  if (fresh) {
    Layout(w, h, surface->w, surface->h);
    // This also blackens the borders, which no span covers.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    for (int i = 0; i < 18; ++i) {
      const pc::Rgb c = shown_.Colour(static_cast<uint8_t>(i));
      colours_[i] = SDL_MapRGB(surface->format, c.r, c.g, c.b);
    }
  }

  // Changed rows close together go out as one rectangle: each rectangle
  // is a request to the window system.
  constexpr int kJoinGap = 24;
  std::vector<SDL_Rect> rects;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  int runStart = -1, runEnd = -1;
  auto flush = [&] {
    // A run of rows that are all dropped by scaling has no height and needs no rectangle.
    if (runStart >= 0 && rowStart_[runEnd] > rowStart_[runStart]) {
      rects.push_back({offsetX_, offsetY_ + rowStart_[runStart], drawW_, rowStart_[runEnd] - rowStart_[runStart]});
    }
  };
  const uint8_t* picture = shown_.Picture();
  for (int y = fresh ? 0 : shown_.ChangedFrom(); y < (fresh ? h : shown_.ChangedTo()); ++y) {
    const ShownPicture::Span span = fresh ? ShownPicture::Span{0, w} : shown_.Changed(y);
    if (span.from >= span.to) continue;
    DrawSpan(LinesOf(surface, y), picture + static_cast<size_t>(y) * w, span.from, span.to);
    // runEnd is one past the last changed row: after row 10, row 35 still joins (35 - 11 = 24),
    // row 36 starts a new rectangle.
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
    SDL_UpdateWindowSurface(window_);
  } else if (!rects.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
}

void SdlPicture::Redraw() { Draw(true); }

void SdlPicture::Screenshot() {
  if (shown_.Width() == 0) return;
  const std::filesystem::path& dir = captures_;
  std::error_code ignored;
  // A failure here shows up when the folder is opened below.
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
    // O_EXCL keeps earlier captures from being overwritten: a taken name moves on to the next
    // number, any other error ends the search.
    fd = openat(dirFd, text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  // Kept before close, which may change errno.
  const int openError = errno;
  close(dirFd);
  const std::string path = (dir / name).string();
  std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    std::fprintf(stderr, "tresko: no capture: %s: %s\n", path.c_str(), std::strerror(openError));
    return;
  }
  const int w = shown_.Width(), h = shown_.Height();
  const uint8_t* picture = shown_.Picture();
  // The capture has the frame's own size, whatever the window's scale.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const pc::Rgb c = shown_.Colour(picture[i]);
    rgb[3 * i] = c.r;
    rgb[3 * i + 1] = c.g;
    rgb[3 * i + 2] = c.b;
  }
  std::string error;
  if (WriteRgbPng(file, path, w, h, rgb.data(), error)) {
    std::fprintf(stderr, "tresko: screen captured in %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "tresko: no capture: %s\n", error.c_str());
  }
}

}  // namespace hosts
