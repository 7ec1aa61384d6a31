// The window host's picture: its copy of the last frame, the frame's place
// and scale in the window, the mouse driver's pointer drawn over it, and
// the rows that changed handed to the window system. Only the window host
// (sdl_host.cpp) uses it; the host keeps the window itself, its events and
// its time.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "pc/host.h"

namespace platform {

class SdlPicture {
 public:
  // Called by the host once its window is open: the window drawn on, and
  // the folder that captures go to.
  void Open(SDL_Window* window, const std::filesystem::path& captures);

  // Called by the host's Present: draws what changed since the last frame.
  void Present(const Frame& frame);

  // Called by the host when the window was exposed or resized: the window
  // again, at once, from the copy of the last frame (the program may be in
  // a long pause).
  void Redraw();

  // Called by the host for Ctrl+F5: the picture as the window shows it,
  // pointer included, at one window pixel per frame pixel, to the next free
  // capture-NNNN.png of the captures' folder, made with its parents when
  // missing. A name that exists, a link too, is never written over; a
  // folder that is a link is refused.
  void Capture();

  // Called by the host for the window's pointer events: window pixel
  // (x, y) as the mouse driver's place, clamped to the picture. The text
  // screen's driver coordinates are half its pixel rows.
  void DriverPlace(int x, int y, int& driverX, int& driverY) const;

 private:
  // The last frame presented, kept so that the window can be drawn again at
  // any time (expose, resize, full screen) and captured.
  struct Shown {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::array<Rgb, 16> palette{};
    bool textMode = false;
    bool pointerVisible = false;
    int pointerX = 0, pointerY = 0;

    Frame AsFrame() const {
      Frame f;
      f.width = width;
      f.height = height;
      f.pixels = pixels.data();
      f.palette = palette;
      f.textMode = textMode;
      f.pointerVisible = pointerVisible;
      f.pointerX = pointerX;
      f.pointerY = pointerY;
      return f;
    }
  };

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
  // Draws the pixels of a frame row that differ from what is shown, and all
  // of them in columns from to to - 1 (none when from >= to), with the
  // pointer over that span, and keeps them as shown. True if anything was
  // drawn.
  bool DrawRow(const Frame& frame, SDL_Surface* surface, int row, int from, int to);
  // Draws `frame` over what the window shows: only the rows that changed
  // (looked for where the frame says they may have), or everything when
  // `all` or when the window's size changed.
  void Draw(const Frame& frame, bool all);
  void Keep(const Frame& frame);

  SDL_Window* window_ = nullptr;
  std::filesystem::path captures_;
  // The layout of the frame in the window.
  int layoutW_ = 0, layoutH_ = 0, surfaceW_ = 0, surfaceH_ = 0;
  int drawW_ = 1, drawH_ = 1, offsetX_ = 0, offsetY_ = 0;
  std::vector<int> colStart_, rowStart_;
  bool unitColumns_ = false;  // one window column a frame column
  bool redraw_ = true;
  Shown shown_;
  uint32_t colours_[16] = {};
};

}  // namespace platform
