// The shell's whole state: fixed global tables indexed by slot or entry
// number (index 0 is never used; a stored slot number 0 means no slot) and
// the scalar state. Start-up creates them; every subsystem reads and writes
// them directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

inline constexpr int kSlots = 5;             // windows and programs: slots 1 to 5
inline constexpr int kProgramLines = 11;     // stored lines 0 to 10
inline constexpr int kConfigEntries = 10;    // configuration entries 1 to 10
inline constexpr int kDesktopEntries = 255;  // icons, and the entries of any listing
// A window image: the capture of a 321 x 201 rectangle.
inline constexpr size_t kImageWords = 16484;
inline constexpr size_t kImageFileBytes = kImageWords * 2;

struct WindowSlot {
  int16_t x = 0, y = 0;           // left and top edge of the frame
  int16_t width = 0, height = 0;  // right minus left, bottom minus top
  std::string title;
  int16_t cursorX = 0, cursorY = 0;  // text cursor of a text window, from its corner
  int16_t kind = 0;                  // 0 = text window
  int16_t owner = 0;                 // program slot; 0 = the window slot is free
};

struct ProgramSlot {
  int16_t lineCount = 0;  // 0 = the program slot is free
  int16_t pc = 0;         // next line to execute
  std::array<std::string, kProgramLines> lines;
  float sleepStart = 0;  // time of day the running sleep began; 0 = not sleeping
  // For the trace: the script's file name as it was loaded, how many lines
  // the file held, and the lines (bit i for line i) the trace has already
  // named as passed over.
  std::string script;
  int64_t fileLines = 0;
  uint16_t skipsTraced = 0;
};

struct ShellScalars {
  int16_t currentProgram = 0;
  int16_t programCount = 0;
  int16_t focusedWindow = 0;
  int16_t windowCount = 0;
  int16_t desktopCount = 0;
  int16_t screenMode = 0;
  int16_t saverEnabled = 0;
  int16_t saverDelay = 0;
  float lastActivity = 0;
  float frameStart = 0;
  int16_t frameCount = 0;
  int16_t framesPerSecond = 0;
  int16_t mouseX = 0, mouseY = 0;
  int16_t mouseButtons = 0;
  int16_t lastMouseX = 0, lastMouseY = 0;
  int16_t sortMode = 0;
};

extern std::array<WindowSlot, kSlots + 1> WindowTable;
extern std::array<ProgramSlot, kSlots + 1> ProgramTable;
extern std::array<std::string, kConfigEntries + 1> ConfigTable;
extern std::array<std::string, kDesktopEntries + 1> DesktopList;
extern ShellScalars ShellState;
// One word between uses; kImageWords while a window image moves.
extern std::vector<int16_t> backImage;
extern std::vector<int16_t> frontImage;

// Start-up's step 1: every table but ConfigTable created afresh.
void CreateTables();
// Created after the pointer device has been found.
void CreateConfigTable();

// Empties a program slot (1 to kSlots): no lines, which frees it, the first
// line next, no sleep running. The end of a script and the right-button close
// call it and count the program off programCount themselves; the loader calls
// it on the slot it claims before filling it.
void FreeProgramSlot(int16_t slot);

// Sizes both image buffers for a window operation, and shrinks them after it.
void SizeImageBuffers();
void ShrinkImageBuffers();

}  // namespace shell
