// What the screen shows, refresh after refresh: the one picture that every
// host keeps. Every refresh the machine makes, presented or rested through
// alike, is shown to it; it keeps the frame, says which pixels of the
// picture changed, row by row, with the mouse driver's pointer drawn over
// the frame, and sums the frame as a recording checks it. The window, the
// page and the video put only the changed pixels where they show them; the
// recording writes its checksums and a replay compares them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/machine/host.h"
#include "pc/session/frame_checksum.h"

namespace hosts {

class ShownPicture {
 public:
  // What the picture holds for a pixel: an index of the palette, or one of
  // the pointer's own two colours.
  static constexpr uint8_t kOutline = 16, kFill = 17;  // black, white
  enum PointerDrawn { kWithPointer, kNoPointer };
  explicit ShownPicture(PointerDrawn pointer = kWithPointer) : drawPointer_(pointer == kWithPointer) {}

  // Takes in a refresh: called with every refresh, presented or rested
  // through (Host::Present and Host::Repeat), and by a host that shows its
  // picture anew. Only the rows the frame names are looked at.
  void Show(const pc::Frame& frame);

  // What the last Show changed.
  // Anything of the frame (pixels, palette, size, text screen, pointer): a
  // refresh whose checksum a recording writes.
  bool FrameChanged() const { return frameChanged_; }
  // Every pixel is to be drawn anew: the first frame, a new size or
  // palette, and every frame in the plain way.
  bool Whole() const { return whole_; }
  // Columns from to to - 1 of a row; none when from >= to.
  struct Span {
    int from = 0, to = 0;
  };
  // The pixels of the picture that changed: rows ChangedFrom() to
  // ChangedTo() - 1 may have a span (Changed(y)), every other row has none.
  int ChangedFrom() const { return changedFrom_; }
  int ChangedTo() const { return changedTo_; }
  const Span& Changed(int y) const { return spans_[static_cast<size_t>(y)]; }
  // Whether any pixel of the picture changed (in the plain way every row
  // is said to have, whatever did).
  bool PictureChanged() const { return pictureChanged_; }

  // The frame's checksum (FrameChecksum: a recording's check line),
  // summed once a change.
  uint32_t Checksum();

  // What is shown: the picture, Width() x Height() of kOutline, kFill or
  // palette indexes, rows top down, with the pointer drawn when asked...
  const uint8_t* Picture() const { return drawPointer_ ? picture_.data() : pixels_.data(); }
  // ...and the frame alone, its colour indexes without the pointer.
  const uint8_t* Pixels() const { return pixels_.data(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool TextMode() const { return text_; }
  // The colour that a pixel of the picture shows.
  pc::Rgb Colour(uint8_t ink) const {
    return ink == kOutline ? pc::Rgb{0, 0, 0} : ink == kFill ? pc::Rgb{255, 255, 255} : palette_[ink & 15];
  }

 private:
  // The frame last shown, its pixels those kept here.
  pc::Frame Last() const;
  // The pointer's pixels in a row, as the ink each shows over `pixels`.
  void DrawPointer(int y, const uint8_t* pixels, uint8_t* out) const;
  void Mark(int y, int from, int to);

  bool drawPointer_;
  bool any_ = false;
  int width_ = 0, height_ = 0;
  bool text_ = false;
  std::array<pc::Rgb, 16> palette_{};
  bool pointerVisible_ = false;
  int pointerX_ = 0, pointerY_ = 0;
  std::vector<uint8_t> pixels_, picture_;
  std::vector<uint8_t> row_;
  std::vector<Span> spans_;
  int changedFrom_ = 0, changedTo_ = 0;
  bool frameChanged_ = false, pictureChanged_ = false, whole_ = false;
  bool summed_ = false;
  uint32_t checksum_ = 0;
};

}  // namespace hosts
