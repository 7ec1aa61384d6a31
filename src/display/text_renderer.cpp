#include "display/text_renderer.h"

#include "base/tables.h"
#include "pc/font.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace tresko {

namespace {
TextListener g_listener = nullptr;
}  // namespace

void ListenToText(TextListener listener) { g_listener = listener; }

void DrawText(int16_t x, int16_t y, std::string_view text, int16_t colour, int16_t window) {
  platform::MouseHide();
  int offsetX = 0, offsetY = 0;
  if (window >= 1 && window <= kSlots) {
    offsetX = WindowTable[window].x;
    offsetY = WindowTable[window].y;
  }
  for (size_t i = 1; i <= text.size(); ++i) {
    auto code = static_cast<unsigned char>(text[i - 1]);
    if (code >= 128) continue;  // the ROM table ends at 127: nothing is drawn
    const uint8_t* glyph = &platform::GlyphTable[code * 8];
    int left = x + 8 * static_cast<int>(i) - 1 + offsetX;
    // Each set bit is one pixel set, a glyph row at a time.
    for (int r = 0; r < 8; ++r) platform::SetPixelMask(left, y + r + offsetY, glyph[r], colour);
  }
  platform::MouseShow();
  if (g_listener) g_listener(x, y, text, window);
}

}  // namespace tresko
