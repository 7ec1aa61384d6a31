// The VGA and the run-time library's graphics and console operations.
//
// Modes: 12 (640 x 480, 16 colours), 7 (320 x 200, 16 colours) and 0 (the
// 80 x 25 text screen). Pixels hold colour indexes 0..15, shown through the
// attribute mapping and the DAC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/host.h"

namespace platform {

inline constexpr int kMaxWidth = 640;
inline constexpr int kMaxHeight = 480;

// Sets display mode 0, 7 or 12; anything else is "Illegal function call".
// Every pixel becomes 0, the standard colours are loaded, the console cursor
// goes to the top-left.
void SetMode(int mode);
int ScreenMode();
int ScreenWidth();   // 0 in text mode
int ScreenHeight();  // 0 in text mode
bool InGraphicsMode();

// Every pixel (or text cell) cleared, console cursor to row 1, column 1.
void ClearScreen();

// Off-screen pixels are skipped; only the low 8 bits of the colour count and
// a value above 15 is drawn as 15. Outside a graphics mode these are
// "Illegal function call".
void SetPixel(int x, int y, int colour);
// Real coordinates are rounded to the nearest integer, halves to even.
void SetPixel(double x, double y, int colour);
// The colour index, or -1 off the screen.
int ReadPixel(int x, int y);

// Pixels (x + i, y) for every bit 7 - i set in `bits`, left to right, each
// as SetPixel sets it (a glyph's row).
void SetPixelMask(int x, int y, uint8_t bits, int colour);
// Pixels (x + i, y) set to colours[i], left to right, each as SetPixel sets
// it (a picture's row).
void SetPixelRow(int x, int y, std::span<const uint8_t> colours);

// Columns x to x + count - 1, one after the other, each from the top row
// down (ScreenHeight pixels), as ReadPixel and SetPixel would take them one
// by one: pixels of columns off the screen read as 0 and are not set. The
// screen is not looked at in between, so this is the same as column after
// column.
void ReadColumns(int x, int count, std::span<uint8_t> colours);
void SetColumns(int x, int count, std::span<const uint8_t> colours);

// Corners included; parts outside the screen are cut off.
void DrawLine(int x1, int y1, int x2, int y2, int colour);
void DrawBox(int x1, int y1, int x2, int y2, int colour);
void FillBox(int x1, int y1, int x2, int y2, int colour);
// Fills the region connected to (x, y) bounded by pixels of `border` or the
// screen edge.
void FloodFill(int x, int y, int colour, int border);

// Image buffers: two header words (width, height in pixels), then per row
// the four bit planes, each padded to whole bytes.
size_t ImageBytes(int width, int height);
// Captures the rectangle, corners included, into `buffer`. Off-screen pixels
// are stored as 0. A buffer too small is "Illegal function call".
void Capture(int x1, int y1, int x2, int y2, std::span<int16_t> buffer);
enum class PutAction { Replace, Xor };
// Puts a captured image with its top-left corner at (x, y); off-screen pixels
// are not drawn. A header the buffer cannot hold is "Illegal function call".
void Put(int x, int y, std::span<const int16_t> buffer, PutAction action);

// ---- Console ----

// Row and column from 1, with the cursor shown or not and its scan lines.
void Locate(int row, int col, bool cursorShown, int startLine, int stopLine);
// Prints the text at the cursor, then a line break.
void PrintLine(std::string_view text);
int ConsoleRows();
int ConsoleColumns();
int CursorRow();
int CursorColumn();
// The character in a cell of the text screen (mode 0), rows and columns from 1.
uint8_t TextCell(int row, int col);

// ---- DAC ----

// A DAC entry's 6-bit red, green, blue.
std::array<uint8_t, 3> DacEntry(int index);
// The colours the 16 indexes show now.
std::array<Rgb, 16> ShownPalette();

// ---- For the refresh and for tests ----

// Refresh rate of the current mode: 70 Hz in mode 7, else 60 Hz.
int RefreshRate();
// The picture the display shows now: the framebuffer in a graphics mode,
// the text screen rendered in 8 x 16 cells in mode 0.
Frame CurrentFrame();
// The framebuffer of the graphics mode, width * height indexes.
const uint8_t* FrameBuffer();

// Resets the display to the text screen (at boot).
void ResetVideo();

// The DAC's ports 3C7h, 3C8h and 3C9h, reached through OutPort and InPort.
void DacPortWrite(uint16_t port, uint8_t value);
uint8_t DacPortRead(uint16_t port);

}  // namespace platform
