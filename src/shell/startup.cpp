#include "shell/startup.h"

#include "display/bmp_loader.h"
#include "display/text_renderer.h"
#include "files/dir_lister.h"
#include "platform/dos_names.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/video.h"
#include "scripts/loader.h"
#include "shell/desktop.h"
#include "shell/main_loop.h"
#include "shell/paths.h"
#include "shell/tables.h"

namespace tresko {

void ReadConfiguration() {
  platform::OpenFile(CurrentPath() + "\\tresko.ini", platform::FileMode::Input, kScriptFile);
  int entry = 0;
  do {
    std::string line = platform::ReadLine(kScriptFile);
    if (!line.empty() && line[0] == '\'') continue;  // a comment
    ++entry;
    if (entry <= kConfigEntries) ConfigTable[entry] = line;
  } while (!platform::AtEndOfFile(kScriptFile));
}

void StartUp() {
  ShellScalars& s = ShellState;
  CreateTables();

  platform::ClearScreen();
  platform::PrintLine("initialization....");
  platform::Pause(1);
  if (platform::MouseReset() == 0) {
    platform::PrintLine("mouse not found,exiting...");
    platform::Pause(0);
    platform::EndProgram();
  }
  platform::PrintLine("mouse found");
  platform::Pause(1);

  CreateConfigTable();
  ReadConfiguration();
  s.screenMode = platform::ToInt16(platform::NumericValue(ConfigTable[1]));
  platform::PrintLine("entering in graphic mode");
  platform::Pause(1);
  platform::SetMode(s.screenMode);
  platform::FloodFill(0, 0, 3, 3);

  DrawText(0, 0, "ok", 15, 0);
  platform::Pause(2);
  DrawText(0, 20, "booting...", 15, 0);
  platform::Pause(1);
  platform::FillBox(0, 0, 100, 40, 3);

  LoadProgram(CurrentPath() + "\\desk\\boot.txt");
  platform::Pause(3);
  platform::ClearScreen();

  s.saverEnabled = platform::ToInt16(platform::NumericValue(ConfigTable[6]));
  s.saverDelay = platform::ToInt16(platform::NumericValue(ConfigTable[7]) * 60);
  s.lastActivity = platform::TimeOfDay();
  s.frameStart = platform::TimeOfDay();

  if (ConfigTable[3] == "1") {
    std::string wallpaper = PictureFile(ConfigTable[4]);
    if (!wallpaper.empty()) LoadBitmap(0, 0, wallpaper);
  }

  s.sortMode = 1;
  ListDirectory(CurrentPath() + "\\desk", DesktopList, "*.*", s.sortMode, s.desktopCount);
  DrawDesktop();
  MainLoop();
}

}  // namespace tresko
