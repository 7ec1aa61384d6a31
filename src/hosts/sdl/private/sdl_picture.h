// The window host's picture: the frame's place and scale in the window,
// and the pixels that changed (shown_picture.h, the pointer drawn over the
// frame) put where the window shows them and handed to the window system.
// Only the window host (sdl_host.cpp) uses it; the host keeps the window
// itself, its events and its time.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "hosts/shown_picture.h"
#include "pc/machine/host.h"

namespace hosts {

class SdlPicture {
 public:
  // Called by the host once its window is open: the window drawn on, and
  // the folder that captures go to.
  void Open(SDL_Window* window, const std::filesystem::path& captures);

  // Called by the host's Present and Repeat: draws what changed since the
  // last refresh.
  void Present(const pc::Frame& frame);

  // Whether the last Present changed what the window shows. Asked by the
  // host after each.
  bool Changed() const { return shown_.PictureChanged(); }

  // Called by the host when the window was exposed or resized: the window
  // again, at once, from the copy of the last frame (the program may be in
  // a long pause).
  void Redraw();

  // Called by the host for Ctrl+F5: the picture as the window shows it,
  // pointer included, at one window pixel per frame pixel, to the next free
  // capture-NNNN.png of the captures' folder, made with its parents when
  // missing. A name that exists, a link too, is never written over; a
  // folder that is a link is refused.
  void Screenshot();

  // Called by the host for the window's pointer events: window pixel
  // (x, y) as the mouse driver's place, clamped to the picture. The text
  // screen's driver coordinates are half its pixel rows.
  void DriverPlace(int x, int y, int& driverX, int& driverY) const;

 private:
  // The window lines that show one frame row (none when scaled down past
  // it), found once for the row rather than for each of its pixels.
  struct Lines {
    uint8_t* first = nullptr;  // the first line, at the picture's left edge
    int count = 0;
    size_t pitch = 0;
  };

  // Fits the frame into the window: at the largest whole scale that fits,
  // or, in a window smaller than the frame, scaled down to fit; centred,
  // with black bars. Pixel x covers window columns colStart_[x] to
  // colStart_[x + 1] - 1 (none when scaled down past it), rows likewise.
  void Layout(int frameW, int frameH, int surfaceW, int surfaceH);
  Lines LinesOf(SDL_Surface* surface, int y) const;
  void FillPixel(const Lines& l, int x, uint32_t colour) const;
  // Puts columns from to to - 1 of a picture row where the window shows them.
  void DrawSpan(const Lines& l, const uint8_t* row, int from, int to) const;
  // Draws what changed in the picture, or all of it when `all` or when the
  // window's size changed.
  void Draw(bool all);

  SDL_Window* window_ = nullptr;
  std::filesystem::path captures_;
  // The layout of the frame in the window.
  int layoutW_ = 0, layoutH_ = 0, surfaceW_ = 0, surfaceH_ = 0;
  int drawW_ = 1, drawH_ = 1, offsetX_ = 0, offsetY_ = 0;
  std::vector<int> colStart_, rowStart_;
  bool unitColumns_ = false;  // one window column a frame column
  bool redraw_ = true;
  ShownPicture shown_;
  uint32_t colours_[18] = {};  // the window's pixel for each of the picture's
};

}  // namespace hosts
