// Event-file text for whole-shell runs, and the moments of a run that tests
// lean on, in virtual seconds from the start. A test writes its input as
// Key(kDesktopReady + 0.5, "esc") rather than "at 9.5 key esc\n", so that
// what the time means stays with it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace testing_support {

// Start-up: three messages on the text screen a second apart, then the
// graphics mode.
inline constexpr double kGraphicsMode = 3;  // the mode is set, the screen cyan with "ok" at its corner
inline constexpr double kBooting = 5;       // "booting..." under it
inline constexpr double kBootLoaded = 6;    // both painted over, the boot script loaded
inline constexpr double kDesktopReady = 9;  // the desktop drawn; the main loop's first pass

// The pauses that follow what the main loop reads.
inline constexpr double kClickPause = 1;     // after every press of a button
inline constexpr double kIconPause = 2;      // after a press that starts an icon's script, in all
inline constexpr double kShutdownPause = 2;  // after Escape has striped the screen

// "at T ", T written to the microsecond, which is as fine as the clock counts.
inline std::string At(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", t);
  std::string out = text;
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') out.pop_back();
  return "at " + out + " ";
}

inline std::string Key(double t, const std::string& name) { return At(t) + "key " + name + "\n"; }
inline std::string Type(double t, const std::string& text) { return At(t) + "type " + text + "\n"; }
inline std::string Move(double t, int x, int y) {
  return At(t) + "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
}
inline std::string Press(double t, const std::string& button = "left") { return At(t) + "press " + button + "\n"; }
inline std::string Release(double t, const std::string& button = "left") { return At(t) + "release " + button + "\n"; }
// A press at (x, y) held for 0.05 s: the main loop sees it on one pass only.
inline std::string Click(double t, int x, int y, const std::string& button = "left") {
  return Move(t, x, y) + Press(t, button) + Release(t + 0.05, button);
}
// A request to end the shell, as closing the window or a signal makes one.
inline std::string Quit(double t) { return At(t) + "quit\n"; }
inline std::string Shot(double t, const std::filesystem::path& file) { return At(t) + "shot " + file.string() + "\n"; }

}  // namespace testing_support
