/*
 * Prints text at a cursor held in the shared Video state. A width of 0 means the text screen,
 * where a character becomes a cell word; otherwise its glyph is drawn into the pixels. PrintLine
 * passes each character to DrawCell and ends in NextConsoleRow, which scrolls when the cursor is
 * on the last row.
 */
#include "pc/machine/console.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "pc/machine/errors.h"
#include "pc/machine/font.h"
#include "pc/machine/trace.h"
#include "private/video_state.h"

namespace pc {
using namespace detail;
namespace {

void DrawCell(Video& v, int row, int col, uint8_t ch) {
  if (v.width == 0) {
    v.cells[(row - 1) * kTextColumns + (col - 1)] = static_cast<uint16_t>(ch | kTextAttribute << 8);
    return;
  }
  int x0 = (col - 1) * 8;
  int y0 = (row - 1) * v.cellHeight;
  for (int r = 0; r < v.cellHeight; ++r) {
    uint8_t bits;
    if (v.cellHeight == 16) {
      bits = VgaFont8x16[ch * 16 + r];
    } else {
      // The 8 x 8 set ends at code 127, so higher codes draw a blank cell.
      bits = ch < 128 ? GlyphTable[ch * 8 + r] : 0;
    }
    if (y0 + r >= v.height) break;
    RowsWritten(v, y0 + r, y0 + r);
    uint8_t* row_pixels = &v.pixels[(y0 + r) * v.width + x0];
    for (int b = 0; b < 8; ++b) row_pixels[b] = (bits & (0x80 >> b)) ? 15 : 0;
  }
}

void ScrollConsole(Video& v) {
  if (v.width == 0) {
    std::memmove(v.cells.data(), v.cells.data() + kTextColumns, (kTextRows - 1) * kTextColumns * sizeof(uint16_t));
    std::fill(v.cells.end() - kTextColumns, v.cells.end(), static_cast<uint16_t>(' ' | kTextAttribute << 8));
    return;
  }
  size_t rowBytes = static_cast<size_t>(v.width) * v.cellHeight;
  // Only the text rows move; pixel lines below the last one stay as they are.
  size_t used = static_cast<size_t>(v.rows) * rowBytes;
  RowsWritten(v, 0, v.rows * v.cellHeight - 1);
  std::memmove(v.pixels.data(), v.pixels.data() + rowBytes, used - rowBytes);
  std::fill(v.pixels.begin() + static_cast<long>(used - rowBytes), v.pixels.begin() + static_cast<long>(used), 0);
}

void NextConsoleRow(Video& v) {
  v.cursorColumn = 1;
  if (v.cursorRow >= v.rows) {
    ScrollConsole(v);
    v.cursorRow = v.rows;
  } else {
    ++v.cursorRow;
  }
}

}  // namespace

void Locate(int row, int col, bool cursorShown, int startLine, int stopLine) {
  Video& v = V();
  // Checked before any field changes, so a failed call leaves the cursor where it was.
  if (row < 1 || row > v.rows || col < 1 || col > v.columns) {
    Fail(kIllegalFunctionCall, "locate " + std::to_string(row) + "," + std::to_string(col));
  }
  v.cursorRow = row;
  v.cursorColumn = col;
  v.cursorShown = cursorShown;
  v.cursorStart = startLine;
  v.cursorStop = stopLine;
}

void PrintLine(std::string_view text) {
  Video& v = V();
  for (unsigned char ch : text) {
    // Wrapping waits for the next character: 80 characters from column 1 of an 80-column row leave
    // the cursor at column 81, and the final break moves down one row, not two.
    if (v.cursorColumn > v.columns) NextConsoleRow(v);
    DrawCell(v, v.cursorRow, v.cursorColumn, ch);
    ++v.cursorColumn;
  }
  NextConsoleRow(v);
  Trace("print " + std::string(text));
}

int ConsoleRows() { return V().rows; }
int ConsoleColumns() { return V().columns; }
int CursorRow() { return V().cursorRow; }
int CursorColumn() { return V().cursorColumn; }

uint8_t TextCell(int row, int col) {
  if (row < 1 || row > kTextRows || col < 1 || col > kTextColumns) return 0;
  return static_cast<uint8_t>(V().cells[(row - 1) * kTextColumns + (col - 1)] & 0xFF);
}

}  // namespace pc
