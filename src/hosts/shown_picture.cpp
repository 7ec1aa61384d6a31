#include "hosts/shown_picture.h"

#include <algorithm>
#include <cstring>

#include "hosts/pointer_shape.h"
#include "pc/machine/machine.h"

namespace hosts {
namespace {

// The first pixel at or after `from` where two rows differ, or `n`: eight
// at a time, since most of a changed row is still the same.
int FirstDifference(const uint8_t* a, const uint8_t* b, int from, int n) {
  int x = from;
  for (; x + 8 <= n; x += 8) {
    uint64_t p, q;
    std::memcpy(&p, a + x, 8);
    std::memcpy(&q, b + x, 8);
    if (p != q) break;
  }
  while (x < n && a[x] == b[x]) ++x;
  return x;
}

// The last pixel where two rows that differ do.
int LastDifference(const uint8_t* a, const uint8_t* b, int n) {
  int x = n - 1;
  while (a[x] == b[x]) --x;
  return x;
}

// The rows and columns the pointer covers, clipped to the picture.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Box PointerBox(bool visible, int x, int y, bool text, int width, int height) {
  if (!visible) return {};
  const int w = text ? kPointerCellWidth : kPointerArrowWidth;
  const int h = text ? kPointerCellHeight : kPointerArrowRows;
  Box b{std::max(x, 0), std::max(y, 0), std::min(x + w, width), std::min(y + h, height)};
  return b.x0 < b.x1 && b.y0 < b.y1 ? b : Box{};
}

}  // namespace

void ShownPicture::Mark(int y, int from, int to) {
  Span& s = spans_[static_cast<size_t>(y)];
  s = s.from < s.to ? Span{std::min(s.from, from), std::max(s.to, to)} : Span{from, to};
  changedFrom_ = std::min(changedFrom_, y);
  changedTo_ = std::max(changedTo_, y + 1);
}

void ShownPicture::DrawPointer(int y, const uint8_t* pixels, uint8_t* out) const {
  pc::Frame f;
  f.width = width_;
  f.textMode = text_;
  f.pointerVisible = pointerVisible_;
  f.pointerX = pointerX_;
  f.pointerY = pointerY_;
  PointerRow(f, y, [&](int x, PointerInk ink) {
    out[x] = ink == PointerInk::Outline ? kOutline
             : ink == PointerInk::Fill  ? kFill
                                        : static_cast<uint8_t>(15 - (pixels[x] & 15));
  });
}

void ShownPicture::Show(const pc::Frame& frame) {
  for (int y = changedFrom_; y < changedTo_; ++y) spans_[static_cast<size_t>(y)] = Span{};
  const int w = std::max(frame.width, 0), h = std::max(frame.height, 0);
  const bool newSize = !any_ || w != width_ || h != height_;
  whole_ = newSize || frame.palette != palette_;
  const Box was = PointerBox(pointerVisible_, pointerX_, pointerY_, text_, width_, height_);
  frameChanged_ = whole_ || frame.textMode != text_ || frame.pointerVisible != pointerVisible_ ||
                  frame.pointerX != pointerX_ || frame.pointerY != pointerY_;
  any_ = true;
  if (newSize) {
    width_ = w;
    height_ = h;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    pixels_.assign(n, 0);
    picture_.assign(drawPointer_ ? n : 0, 0);
    spans_.assign(static_cast<size_t>(h), Span{});
  }
  palette_ = frame.palette;
  text_ = frame.textMode;
  pointerVisible_ = frame.pointerVisible;
  pointerX_ = frame.pointerX;
  pointerY_ = frame.pointerY;
  changedFrom_ = h;
  changedTo_ = 0;

  // The rows the frame names: what differs is kept, and shown in the
  // picture without the pointer, which is drawn again below.
  const int from = whole_ ? 0 : std::clamp(frame.changedFrom, 0, h);
  const int to = whole_ ? h : std::clamp(frame.changedTo, from, h);
  for (int y = from; y < to; ++y) {
    const size_t at = static_cast<size_t>(y) * w;
    const uint8_t* in = frame.pixels + at;
    uint8_t* kept = pixels_.data() + at;
    int first = 0, last = w - 1;
    if (!whole_) {
      first = FirstDifference(in, kept, 0, w);
      if (first == w) continue;
      last = LastDifference(in, kept, w);
    }
    // A frame made elsewhere may hold more than a colour index.
    for (int x = first; x <= last; ++x) kept[x] = in[x] & 15;
    if (drawPointer_) std::memcpy(picture_.data() + at + first, kept + first, static_cast<size_t>(last - first + 1));
    frameChanged_ = true;
    Mark(y, first, last + 1);
  }
  if (frameChanged_) {
    summed_ = false;
    if (drawPointer_) {
      // The pointer: the picture composed again where it was and where it is,
      // over what the frame shows there now; only what differs is marked.
      const Box is = PointerBox(pointerVisible_, pointerX_, pointerY_, text_, w, h);
      Box b = is;
      if (!newSize && was.x0 < was.x1) {
        b = is.x0 < is.x1 ? Box{std::min(was.x0, is.x0), std::min(was.y0, is.y0), std::max(was.x1, is.x1),
                                std::max(was.y1, is.y1)}
                          : was;
      }
      std::vector<uint8_t>& row = row_;  // the pointer's rows composed anew
      row.resize(static_cast<size_t>(w));
      for (int y = b.y0; y < b.y1; ++y) {
        const size_t at = static_cast<size_t>(y) * w;
        std::memcpy(row.data() + b.x0, pixels_.data() + at + b.x0, static_cast<size_t>(b.x1 - b.x0));
        DrawPointer(y, pixels_.data() + at, row.data());
        uint8_t* out = picture_.data() + at;
        const int first = FirstDifference(row.data(), out, b.x0, b.x1);
        if (first == b.x1) continue;
        int end = b.x1;
        while (row[static_cast<size_t>(end - 1)] == out[end - 1]) --end;
        std::memcpy(out + first, row.data() + first, static_cast<size_t>(end - first));
        Mark(y, first, end);
      }
    }
  }
  pictureChanged_ = changedFrom_ < changedTo_;
  if (pc::PlainWay() && !whole_) {
    // The plain way: the whole picture at every refresh.
    whole_ = true;
    for (int y = 0; y < h; ++y) Mark(y, 0, w);
  }
}

pc::Frame ShownPicture::Last() const {
  pc::Frame f;
  f.width = width_;
  f.height = height_;
  f.pixels = pixels_.data();
  f.palette = palette_;
  f.textMode = text_;
  f.pointerVisible = pointerVisible_;
  f.pointerX = pointerX_;
  f.pointerY = pointerY_;
  return f;
}

uint32_t ShownPicture::Checksum() {
  if (!summed_) {
    checksum_ = pc::FrameChecksum(Last());
    summed_ = true;
  }
  return checksum_;
}

}  // namespace hosts
