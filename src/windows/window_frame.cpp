/*
 * Records a window's rectangle and title in its slot, then paints the frame in layers, where later
 * strokes cover parts of earlier ones.
 */
#include "windows/window_frame.h"

#include "base/tables.h"
#include "display/text_renderer.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"

namespace shell {

void DrawWindowFrame(int16_t slot, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour,
                     const std::string& title, int16_t kind) {
  using pc::Clamp16;
  pc::MouseHide();
  WindowSlot& w = WindowTable[slot];
  w.x = left;
  w.y = top;
  w.width = Clamp16(int{right} - left);
  w.height = Clamp16(int{bottom} - top);
  w.title = title;

  const int L = left, T = top, R = right, B = bottom, c = colour;
  pc::FillBox(L, T, R, B, c);
  pc::DrawBox(L + 1, T + 1, R - 1, B - 1, c + 1);
  // Colour 15 goes over the left and top edges of the c + 1 box, so the bevel depends on this
  // order.
  pc::DrawLine(L + 1, T + 1, L + 1, B - 1, 15);
  pc::DrawLine(L + 1, T + 1, R - 1, T + 1, 15);
  pc::FillBox(L + 4, T + 4, R - 4, T + 22, 14);
  pc::DrawBox(L + 4, T + 4, R - 3, T + 23, 0);
  pc::DrawLine(R - 3, T + 4, R - 3, T + 22, 15);
  pc::DrawLine(L + 4, T + 23, R - 3, T + 23, 15);

  // The shadow lies two pixels right and down, and goes first so that the title covers it.
  DrawText(Clamp16(L + 8), Clamp16(T + 11), title, 7, 0);
  DrawText(Clamp16(L + 6), Clamp16(T + 9), title, 0, 0);

  if (kind == 0) {
    pc::FillBox(L + 4, T + 24, R - 4, B - 4, 0);
    w.cursorX = 2;
    w.cursorY = 25;
  }
  pc::MouseShow();
}

}  // namespace shell
