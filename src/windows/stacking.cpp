#include "windows/stacking.h"

#include <utility>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/files.h"
#include "pc/image_buffer.h"
#include "windows/window_command.h"

namespace tresko {

namespace {

void CaptureWindow(int16_t slot, std::vector<int16_t>& buffer) {
  const WindowSlot& w = WindowTable[slot];
  platform::Capture(w.x, w.y, w.x + w.width, w.y + w.height, buffer);
}

}  // namespace

void BringToFront() {
  const int16_t f = ShellState.focusedWindow, t = ShellState.windowCount;
  // A focus above the top names no window to exchange with it; the shell
  // never gets there, but slots past the top may hold no files at all.
  if (f <= 0 || f >= t) return;

  // Take every window off the screen, top down, keeping what each shows now.
  for (int16_t i = t; i >= 1; --i) {
    if (WindowTable[i].owner == 0) continue;
    SizeImageBuffers();
    CaptureWindow(i, frontImage);
    platform::SaveImage(FrontFile(i), frontImage, kImageFileBytes);
    platform::LoadImage(BackFile(i), backImage);
    platform::Put(WindowTable[i].x, WindowTable[i].y, backImage, platform::PutAction::Replace);
    ShrinkImageBuffers();
  }

  // Exchange the two slots, field by field, and their pictures.
  WindowSlot& a = WindowTable[f];
  WindowSlot& b = WindowTable[t];
  std::swap(a.owner, b.owner);
  std::swap(a.x, b.x);
  std::swap(a.y, b.y);
  std::swap(a.width, b.width);
  std::swap(a.height, b.height);
  std::swap(a.title, b.title);
  std::swap(a.cursorX, b.cursorX);
  std::swap(a.cursorY, b.cursorY);
  std::swap(a.kind, b.kind);
  SizeImageBuffers();
  platform::LoadImage(FrontFile(f), frontImage);
  platform::LoadImage(FrontFile(t), backImage);
  platform::SaveImage(FrontFile(f), backImage, kImageFileBytes);
  platform::SaveImage(FrontFile(t), frontImage, kImageFileBytes);
  ShrinkImageBuffers();

  // Put them back, bottom up, each over a freshly saved background.
  for (int16_t i = 1; i <= t; ++i) {
    if (WindowTable[i].owner == 0) continue;
    SizeImageBuffers();
    CaptureWindow(i, backImage);
    platform::SaveImage(BackFile(i), backImage, kImageFileBytes);
    platform::LoadImage(FrontFile(i), frontImage);
    platform::Put(WindowTable[i].x, WindowTable[i].y, frontImage, platform::PutAction::Replace);
    ShrinkImageBuffers();
  }
}

}  // namespace tresko
