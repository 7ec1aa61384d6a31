// Pictures: uncompressed BMP files and icon files of 4, 8 and 24 bits, drawn
// pixel by pixel at their own size with the top-left corner at (x, y).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

void LoadBitmap(int16_t x, int16_t y, const std::string& file);

// What a load drew, kept to draw the same picture again elsewhere without
// reading it: each image's grey ramp and the rows it read, every row's
// colours whole, whatever part of it showed.
struct DrawnPicture {
  struct Image {
    bool ramp = false;  // it loaded the grey ramp
    int width = 0;
    int bottom = 0;  // the first row read, counted from the image's top; the others above it
    int rows = 0;
    size_t at = 0;  // where its first row's colours begin
  };
  std::vector<Image> images;
  std::vector<uint8_t> colours;
  bool kept = false;  // a whole load, of a picture file that was not empty
};

// LoadBitmap, keeping in `drawn` what it drew (nothing in the plain way).
// Called by the desktop for its first icon.
void LoadBitmap(int16_t x, int16_t y, const std::string& file, DrawnPicture& drawn);
// Draws at (x, y) what LoadBitmap of the same file, unchanged, would draw
// there: the screen, the DAC and the pointer's state are as after that
// load; the picture file stays open as the load that kept `drawn` left it.
// Called by the desktop for its other icons, which all show one picture: it
// reads the file once a drawing.
void DrawAgain(int16_t x, int16_t y, const DrawnPicture& drawn);

}  // namespace shell
