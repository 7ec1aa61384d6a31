#include "windows/stacking.h"

#include <array>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/tables.h"
#include "pc/dos/files.h"
#include "pc/machine/image_buffer.h"
#include "pc/machine/machine.h"
#include "windows/window_command.h"

namespace shell {

namespace {

void CaptureWindow(int16_t slot, std::vector<int16_t>& buffer) {
  const WindowSlot& w = WindowTable[slot];
  pc::Capture(w.x, w.y, w.x + w.width, w.y + w.height, buffer);
}

// A window's picture as this call saved it to the slot's front file, and
// whether loading that file gives the same words back. While it does, the
// call takes the picture from here instead of reading the file it has just
// written: the same words, as the file is the shell's own.
struct SavedFront {
  std::vector<int16_t> image;
  bool loadsBack = false;
};

// What LoadImage(FrontFile(slot), ...) gives: the saved words, or the file.
const std::vector<int16_t>& LoadFront(int16_t slot, SavedFront& saved) {
  if (!saved.loadsBack) {
    saved.image.assign(kImageWords, 0);
    pc::LoadImage(FrontFile(slot), saved.image);
  }
  return saved.image;
}

}  // namespace

void BringToFront() {
  const int16_t f = ShellState.focusedWindow, t = ShellState.windowCount;
  // A focus above the top names no window to exchange with it; the shell
  // never gets there, but slots past the top may hold no files at all.
  if (f <= 0 || f >= t) return;
  static std::array<SavedFront, kSlots + 1> saved;  // their room kept from call to call
  for (SavedFront& front : saved) front.loadsBack = false;
  const bool plain = pc::PlainWay();  // every front file read back

  // Take every window off the screen, top down, keeping what each shows now.
  for (int16_t i = t; i >= 1; --i) {
    if (WindowTable[i].owner == 0) continue;
    SizeImageBuffers();
    saved[i].image.assign(kImageWords, 0);
    CaptureWindow(i, saved[i].image);
    saved[i].loadsBack = pc::SaveImage(FrontFile(i), saved[i].image, kImageFileBytes) && !plain;
    pc::LoadImage(BackFile(i), backImage);
    pc::Put(WindowTable[i].x, WindowTable[i].y, backImage, pc::PutAction::Replace);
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
  LoadFront(f, saved[f]);
  LoadFront(t, saved[t]);
  std::swap(saved[f].image, saved[t].image);
  saved[f].loadsBack = pc::SaveImage(FrontFile(f), saved[f].image, kImageFileBytes) && !plain;
  saved[t].loadsBack = pc::SaveImage(FrontFile(t), saved[t].image, kImageFileBytes) && !plain;

  // Put them back, bottom up, each over a freshly saved background.
  for (int16_t i = 1; i <= t; ++i) {
    if (WindowTable[i].owner == 0) continue;
    SizeImageBuffers();
    CaptureWindow(i, backImage);
    pc::SaveImage(BackFile(i), backImage, kImageFileBytes);
    pc::Put(WindowTable[i].x, WindowTable[i].y, LoadFront(i, saved[i]), pc::PutAction::Replace);
    ShrinkImageBuffers();
  }
}

}  // namespace shell
