// The VGA and the run-time library's graphics operations. The console
// (console.h) and the image buffers (image_buffer.h) work on the same
// display.
//
// Modes: 12 (640 x 480, 16 colours), 7 (320 x 200, 16 colours) and 0 (the
// 80 x 25 text screen). Pixels hold colour indexes 0..15, shown through the
// attribute mapping and the DAC.
//
// The shell's drawing (display/, windows/, start-up, the main loop's status
// line, shutdown) calls the operations at any time while the machine is
// booted; the refresh and the session use the part for the refresh. Where
// a function has callers of its own, it says so.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/machine/host.h"

namespace pc {

inline constexpr int kMaxWidth = 640;
inline constexpr int kMaxHeight = 480;

// Sets display mode 0, 7 or 12; anything else is "Illegal function call".
// Every pixel becomes 0, the standard colours are loaded, the console cursor
// goes to the top-left. Called by start-up, shutdown and RunSession.
void SetMode(int mode);
int ScreenMode();
int ScreenWidth();   // 0 in text mode
int ScreenHeight();  // 0 in text mode
bool InGraphicsMode();
// The screen of graphics mode 12 or 7 in pixels; false for any other mode.
// Called by SetMode, and by the script checker for the configured mode.
bool GraphicsModeSize(int mode, int& width, int& height);

// Every pixel (or text cell) cleared, console cursor to row 1, column 1.
void ClearScreen();

// Off-screen pixels are skipped; only the low 8 bits of the colour count and
// a value above 15 is drawn as 15. Outside a graphics mode these are
// "Illegal function call".
void SetPixel(int x, int y, int colour);
// The colour index a pixel set to `colour` gets, as every drawing
// operation takes it. Called by the script checker.
int DrawnColour(int colour);
// Real coordinates are rounded to the nearest integer, halves to even.
void SetPixel(double x, double y, int colour);
// The colour index, or -1 off the screen.
int ReadPixel(int x, int y);

// Pixels (x + i, y) for every bit 7 - i set in `bits`, left to right, each
// as SetPixel sets it (a glyph's row).
void SetPixelMask(int x, int y, uint8_t bits, int colour);
// A glyph: SetPixelMask(x, y + r, rows[r], colour) for r = 0 to 7, one row
// after another (text).
void SetGlyph(int x, int y, const uint8_t* rows, int colour);
// A text in the ROM font (GlyphTable): SetGlyph(x + 8 * i, y, the glyph of
// character i, colour) for every character i below code 128, counted from
// 0; the others draw nothing.
void SetGlyphs(int x, int y, std::string_view text, int colour);
// Pixels (x + i, y) set to colours[i], left to right, each as SetPixel sets
// it (a picture's row).
void SetPixelRow(int x, int y, std::span<const uint8_t> colours);
// SetPixelRow(x, y + i * step, the `count` colours at colours + i * stride)
// for i = 0 to rows - 1, one row after another (a picture drawn again).
void SetPixelRows(int x, int y, int step, int rows, const uint8_t* colours, size_t stride, size_t count);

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

// ---- DAC ----

// A DAC entry's 6-bit red, green, blue.
std::array<uint8_t, 3> DacEntry(int index);
// The colours the 16 indexes show now.
std::array<Rgb, 16> ShownPalette();
// The colours they show in a graphics mode (12 or 7) once it is set, before
// any write to the DAC: the same 16 in both. Called by the picture files'
// conversion and checks, which need no machine.
std::array<Rgb, 16> StandardColours(int mode = 12);

// ---- For the refresh and for tests ----

// Refresh rate of the current mode: 70 Hz in mode 7, else 60 Hz.
int RefreshRate();
// The picture the display shows now: the framebuffer in a graphics mode,
// the text screen rendered in 8 x 16 cells in mode 0.
Frame CurrentFrame();
// The framebuffer of the graphics mode, width * height indexes.
const uint8_t* FrameBuffer();
// Called by the refresh once the host has its frame: the next frame's
// changed rows are those written from now on.
void FrameShown();

// Resets the display to the text screen; called by BootMachine.
void ResetVideo();

// The DAC's ports 3C7h, 3C8h and 3C9h, reached through OutPort and InPort
// (called by them alone).
void DacPortWrite(uint16_t port, uint8_t value);
uint8_t DacPortRead(uint16_t port);

}  // namespace pc
