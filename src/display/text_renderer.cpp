#include "display/text_renderer.h"

#include "base/tables.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"

namespace shell {

namespace {
TextListener g_listener = nullptr;
}  // namespace

void ListenToText(TextListener listener) { g_listener = listener; }

void DrawText(int16_t x, int16_t y, std::string_view text, int16_t colour, int16_t window) {
  pc::MouseHide();
  int offsetX = 0, offsetY = 0;
  if (window >= 1 && window <= kSlots) {
    offsetX = WindowTable[window].x;
    offsetY = WindowTable[window].y;
  }
  // Character i (from 1) at x + 8 i - 1: each set bit is one pixel set, a
  // glyph row at a time; the ROM table ends at 127, and nothing is drawn
  // for the codes past it.
  pc::SetGlyphs(x + 7 + offsetX, y + offsetY, text, colour);
  pc::MouseShow();
  if (g_listener) g_listener(x, y, text, window);
}

}  // namespace shell
