#include "shell/shutdown.h"

#include "base/paths.h"
#include "pc/dos/files.h"
#include "pc/machine/console.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"

namespace shell {

void ShutDown(ShutdownFrom from) {
  const bool script = from == ShutdownFrom::Script;
  if (script) pc::MouseHide();
  for (int y = 0; y <= 478; y += 2) pc::DrawLine(0, y, 639, y, 0);
  pc::Pause(2);
  if (script) pc::ClearScreen();
  // The 40-column grid of the 320 x 200 mode cannot hold the message from
  // column 30: it ends at the last column instead.
  pc::Locate(25, pc::ConsoleColumns() < 30 + 28 - 1 ? pc::ConsoleColumns() - 28 + 1 : 30, true, 0, 7);
  pc::PrintLine(kWaitMessage);
  // Nothing to delete, or no tmp at all, is a normal end.
  pc::DeleteFiles(TmpFiles(), false);
  pc::SetMode(script ? 0 : 7);
  pc::EndProgram();
}

}  // namespace shell
