#include "shell/shutdown.h"

#include "base/paths.h"
#include "pc/dos/files.h"
#include "pc/machine/console.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"

namespace tresko {

void ShutDown(ShutdownFrom from) {
  const bool script = from == ShutdownFrom::Script;
  if (script) platform::MouseHide();
  for (int y = 0; y <= 478; y += 2) platform::DrawLine(0, y, 639, y, 0);
  platform::Pause(2);
  if (script) platform::ClearScreen();
  // The 40-column grid of the 320 x 200 mode cannot hold the message from
  // column 30: it ends at the last column instead.
  platform::Locate(25, platform::ConsoleColumns() < 30 + 28 - 1 ? platform::ConsoleColumns() - 28 + 1 : 30, true,
                   0, 7);
  platform::PrintLine(kWaitMessage);
  // Nothing to delete, or no tmp at all, is a normal end.
  platform::DeleteFiles(TmpFiles(), false);
  platform::SetMode(script ? 0 : 7);
  platform::EndProgram();
}

}  // namespace tresko
