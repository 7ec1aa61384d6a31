/*
 * Brings the shell from a bare machine to its main loop. Start takes the steps in a fixed order:
 * tables, mouse, configuration, display mode, boot script, then the desktop; later steps use what
 * earlier ones left in ShellState and ConfigTable. A run-time error, also one from the main loop,
 * passes back through StartUp, which may add a hint to it.
 */
#include "shell/startup.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "base/arg_field.h"
#include "base/config.h"
#include "base/paths.h"
#include "base/tables.h"
#include "display/bmp_loader.h"
#include "display/desktop.h"
#include "display/text_renderer.h"
#include "listing/dir_lister.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/machine/console.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"
#include "pc/machine/numbers.h"
#include "pc/machine/video.h"
#include "scripts/loader.h"
#include "shell/click.h"
#include "shell/main_loop.h"

namespace shell {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The errors a new user meets first, when the shell is started somewhere
// that is no start directory, get a line that says what to do.
void HintAtStartDirectory(pc::RuntimeError& e) {
  // Removed while the shell ran, it was the right place once: the command
  // line says what happened.
  if (!e.hint().empty() || pc::StartDirectoryRemoved()) return;
  const std::string here = CurrentPath() + "\\";
  const std::string& file = e.file();
  const bool missing = e.name() == pc::kFileNotFound || e.name() == pc::kPathNotFound;
  bool startDir = missing && (SameName(file, ConfigFile()) || SameName(file, BootScript()));
  // A file right inside one of the folders that is not there.
  if (e.name() == pc::kPathNotFound && file.size() > here.size() && SameName(file.substr(0, here.size()), here)) {
    // With "desk\a.txt" the folder is "desk" and no second backslash follows, so the hint is
    // given; "desk\sub\a.txt" has a second one and gets none.
    const std::string rest = file.substr(here.size());
    const size_t slash = rest.find('\\');
    const std::string folder = rest.substr(0, slash);
    startDir = startDir || (slash != std::string::npos && rest.find('\\', slash + 1) == std::string::npos &&
                            (SameName(folder, "desk") || SameName(folder, "gfx") || SameName(folder, "tmp")));
  }
  if (startDir) {
    e.set_hint(
        "tresko runs in its start directory, which holds tresko.ini, desk/ with boot.txt, gfx/ and tmp/; "
        "start it there, or with --dir DIR, or copy the bundled demo/ (--user-dir makes your own copy)");
  } else if (e.name() == pc::kInputPastEnd && SameName(file, ConfigFile())) {
    e.set_hint(
        "tresko.ini is empty: its first entry (its first line that is not a comment) is the display mode, "
        "12 for 640 x 480 or 7 for 320 x 200");
  }
}

[[noreturn]] void Start();

std::string g_openAfterStartUp;  // a desk file's host name, or none

// The icon that runs desk/NAME, clicked as the user would click it.
void OpenAsItsIconWould() {
  const std::string name = std::move(g_openAfterStartUp);
  // A moved-from string may still hold text; clearing it makes the request good for one start-up
  // only.
  g_openAfterStartUp.clear();
  if (name.empty() || SameName(name, "boot.txt")) return;
  for (int16_t k = 1; k <= ShellState.desktopCount; ++k) {
    const std::string label = ArgField(DesktopList[static_cast<size_t>(k)], 1);
    std::string runs;
    try {
      // The file is opened just to learn the host name behind the label, which comes back in runs.
      const int fd = pc::OpenInputFile(DeskScript(label), runs);
      if (fd >= 0) close(fd);
    } catch (const pc::RuntimeError&) {
      continue;
    }
    if (std::filesystem::path(runs).filename() != name) continue;
    const IconPlace icon = IconPlaceOf(k, static_cast<int>(label.size()));
    // Button 1 is the left one. HandleClick looks for icons only while no window has the focus,
    // and no script line has run yet to open one.
    HandleClick(static_cast<int16_t>(icon.x + 15), static_cast<int16_t>(icon.y + 15), 1);
    return;
  }
}

}  // namespace

void OpenAfterStartUp(const std::string& hostName) { g_openAfterStartUp = hostName; }

void ReadConfiguration() {
  pc::OpenFile(ConfigFile(), pc::FileMode::Input, kShellFile);
  int entry = 0;
  // The loop reads before it tests for the end, so an empty file raises the input-past-end error
  // that HintAtStartDirectory looks for.
  do {
    std::string line = pc::ReadLine(kShellFile);
    if (IsConfigComment(line)) continue;
    ++entry;
    // Entries count from 1 and comments take no number: after one leading comment, the file's
    // second line is entry 1.
    if (entry <= kConfigEntries) ConfigTable[entry] = line;
  } while (!pc::AtEndOfFile(kShellFile));
}

void StartUp() {
  try {
    Start();
  } catch (pc::RuntimeError& e) {
    HintAtStartDirectory(e);
    // The error was caught by reference and goes on as the same object, so the caller sees the
    // hint.
    throw;
  }
}

namespace {

void Start() {
  ShellScalars& s = ShellState;
  CreateTables();

  pc::ClearScreen();
  pc::PrintLine("initialization....");
  pc::Pause(1);
  if (pc::MouseReset() == 0) {
    pc::PrintLine("mouse not found,exiting...");
    pc::Pause(0);
    pc::EndProgram();
  }
  pc::PrintLine("mouse found");
  pc::Pause(1);

  CreateConfigTable();
  ReadConfiguration();
  s.screenMode = DisplayModeOf(ConfigTable[1]);
  pc::PrintLine("entering in graphic mode");
  pc::Pause(1);
  try {
    pc::SetMode(s.screenMode);
    pc::FloodFill(0, 0, 3, 3);
  } catch (pc::RuntimeError& e) {
    // With mode 12 or 7 the error has another cause and goes on without this hint.
    if (s.screenMode != 12 && s.screenMode != 7) {
      const std::string given = ConfigTable[1].empty() ? "empty" : "\"" + std::string(ConfigTable[1]) + "\"";
      e.set_hint("the display mode, the first entry of tresko.ini (its first line that is not a comment), is " +
                 given + ": it must be 12 for 640 x 480 or 7 for 320 x 200");
    }
    throw;
  }

  DrawText(0, 0, "ok", 15, 0);
  pc::Pause(2);
  DrawText(0, 20, "booting...", 15, 0);
  pc::Pause(1);
  pc::FillBox(0, 0, 100, 40, 3);

  LoadProgram(BootScript());
  pc::Pause(3);
  pc::ClearScreen();

  s.saverEnabled = pc::ToInt16(pc::NumericValue(ConfigTable[6]));
  // Minutes become the seconds that the saver's test compares: 5 gives 300. The most whole minutes
  // whose seconds fit 16 bits are 546 (32760).
  s.saverDelay = pc::ToInt16(pc::NumericValue(ConfigTable[7]) * 60);
  // Read after the pauses above, so that they do not count as idle time.
  s.lastActivity = pc::TimeOfDay();
  s.frameStart = pc::TimeOfDay();

  if (ConfigTable[3] == "1") {
    std::string wallpaper = PictureFile(ConfigTable[4]);
    if (!wallpaper.empty()) LoadBitmap(0, 0, wallpaper);
  }

  s.sortMode = 1;
  // This also sets desktopCount, which the icon search in OpenAsItsIconWould runs up to. The
  // wallpaper is loaded earlier because the icons go on top of it.
  ListDirectory(DeskFolder(), DesktopList, "*.*", s.sortMode, s.desktopCount);
  DrawDesktop();
  OpenAsItsIconWould();
  MainLoop();
}

}  // namespace

}  // namespace shell
