// The run-time library's image buffers: a rectangle of the screen captured
// into an array of words and put back anywhere, copied or by exclusive-or:
// how a window keeps what lies under it, a text window scrolls and a drag
// shows the window it moves. Called by the windows' procedures while the
// machine is booted, by the interpreter's scroll, and by the machine's own
// pointer rests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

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

// A capture of the rectangle into `buffer` followed at once by its put at
// (x, y), replacing, for a buffer that is then released unread: the screen
// and the errors are those of the two calls, but the pixels move directly
// and the buffer's words stay as they were. Called by a text window's
// scroll.
void CaptureAndPut(int x1, int y1, int x2, int y2, std::span<int16_t> buffer, int x, int y);

}  // namespace pc
