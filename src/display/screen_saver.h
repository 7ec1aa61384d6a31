// The screen saver: the screen saved to tmp\screen.scr column by column,
// random pixels until a key, the screen painted back.
#pragma once

namespace tresko {

void RunScreenSaver();

}  // namespace tresko
