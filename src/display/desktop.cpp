#include "display/desktop.h"

#include "base/arg_field.h"
#include "base/paths.h"
#include "base/tables.h"
#include "display/bmp_loader.h"
#include "display/text_renderer.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"

namespace shell {

namespace {

constexpr int kIconsPerColumn = 7;

// The top-left corner of icon k: seven to a column, columns 60 pixels apart.
void IconCorner(int k, int& x, int& y) {
  // Entry 8 gives 7 / 7 = 1 and 7 % 7 = 0, so it stands at (90, 0).
  x = 30 + 60 * ((k - 1) / kIconsPerColumn);
  y = 60 * ((k - 1) % kIconsPerColumn);
}

}  // namespace

void DrawDesktop() {
  ShellScalars& s = ShellState;
  const std::string picture = PictureFile(ConfigTable[5]);
  s.mouseX = 30;
  s.mouseY = 0;
  // Every icon shows the same picture: the file is read for the first, and
  // the others draw what that load drew.
  DrawnPicture drawn;
  for (int k = 1; k <= s.desktopCount; ++k) {
    if (s.mouseY > 400) {
      s.mouseY = 0;
      s.mouseX = pc::Clamp16(int{s.mouseX} + 60);
    }
    if (drawn.kept) {
      DrawAgain(s.mouseX, s.mouseY, drawn);
    } else if (!picture.empty()) {
      LoadBitmap(s.mouseX, s.mouseY, picture, drawn);
    }
    const std::string label = ArgField(DesktopList[k], 1);  // holds no blank
    const IconPlace place = IconPlaceOf(k, static_cast<int>(label.size()));
    pc::FillBox(place.boxLeft, place.boxTop, place.boxRight, place.boxBottom, 0);
    DrawText(pc::Clamp16(place.boxLeft - 6), pc::Clamp16(place.boxTop), label, 15, 0);
    s.mouseY = pc::Clamp16(int{s.mouseY} + 60);
  }
}

IconPlace IconPlaceOf(int k, int length) {
  IconPlace place;
  IconCorner(k, place.x, place.y);
  // Labels stand under their own icon; in the first column this is 18 - L/2.
  const int labelX = place.x - 12 - length / 2;
  place.boxLeft = labelX + 6;
  place.boxTop = place.y + 33;
  place.boxRight = labelX + 6 + 8 * length;
  place.boxBottom = place.boxTop + 7;
  return place;
}

int16_t IconAt(int16_t pointerX, int16_t pointerY) {
  for (int k = 1; k <= ShellState.desktopCount; ++k) {
    int x, y;
    IconCorner(k, x, y);
    if (x < pointerX && pointerX < x + 30 && y < pointerY && pointerY < y + 30) return static_cast<int16_t>(k);
  }
  return 0;
}

}  // namespace shell
