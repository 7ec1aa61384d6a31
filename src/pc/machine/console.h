// The run-time library's console: text printed at a cursor, in the text
// screen's cells or drawn into the graphics mode's pixels with the mode's
// font (8 x 16 in modes 12 and 0, 8 x 8 in mode 7), scrolling up at the
// bottom. Locate and PrintLine are called by start-up's and shutdown's
// messages and by DIR's screen output while the machine is booted; the rest
// are asked by tests and by the console's own services.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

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

}  // namespace pc
