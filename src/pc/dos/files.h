// Files as the run-time library and DOS give them: numbered files 1..255 in
// text input, text output or binary access, image buffers saved to and
// loaded from files, and delete with wildcards. Names are DOS names.
//
// The shell's procedures call them while the machine is booted (start-up,
// the loaders, the lister, the saver, the windows' image files, shutdown);
// RunSession closes every file after the run. Where a function has callers
// of its own, it says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum class FileMode { Input, Output, Binary };

// Input: a missing file is "File not found". Output: creates the file or
// empties it. Binary: read and write at byte positions; a missing file is
// created, empty, and a read-only one opens for reading only.
// Nothing is ever written through a link: a name that is a symbolic link to an
// ordinary file, or a file with other hard links, gets a new file of its own
// in its place when it is written (binary access reads through the link until
// its first write, then starts from a copy); a link to anything else, like a
// FIFO or a directory there, is "Path/File access error". The folders on the
// way are never reached through a link (dos_names.h). Files created here
// are readable and writable by their owner whatever the umask.
void OpenFile(std::string_view dosName, FileMode mode, int number);
// The host file OpenFile would open for input under this DOS name, opened
// as it would open it and failing as it would, for a reader of its own,
// which closes the descriptor; `hostName` receives its name on the host.
// Called by --check, which reads tresko.ini without the machine.
int OpenInputFile(std::string_view dosName, std::string& hostName);
// Opens `name` in an open directory to read it as OpenFile's input does:
// an ordinary file, through a link too, never waiting on a FIFO; -1 with
// errno set. Called by --check for the desk's scripts, which it has listed.
int OpenInputAt(int dirFd, const std::string& name);
// Nothing happens when the number is not open.
void CloseFile(int number);
// Closes every file. With `report` false, write failures are swallowed (the
// program is ending on another error already). Called by RunSession after
// the program, and by the screen saver between its files.
void CloseAllFiles(bool report = true);
// The lowest number not in use.
int FreeFileNumber();
bool FileIsOpen(int number);

// Text input. Reading at the end of the file is "Input past end of file".
// A line ends at LF, CR LF or CR and is delivered without it; a line longer
// than 32,767 bytes is cut there.
std::string ReadLine(int number);
// An item: leading blanks and line feeds skipped; ends at a comma or the end
// of the line; a quoted item ends at its closing quote.
std::string ReadItem(int number);
// A number item also ends at a blank.
double ReadNumberItem(int number);
// As many number items as `values` holds, each read as ReadNumberItem reads
// it and rounded to a 16-bit integer as ToInt16 rounds.
void ReadNumberItems(int number, std::span<int16_t> values);
bool AtEndOfFile(int number);
// The lines a file holding `text` gives when ReadLine reads it until
// AtEndOfFile, one after another: each cut as ReadLine cuts it; none for an
// empty text, whose first read would fail. Called by the script checker,
// which has a script's bytes already (from --check or the web page).
void ForEachTextLine(std::string_view text, const std::function<void(std::string_view)>& line);
std::vector<std::string> TextLines(std::string_view text);

// Text output: a blank (or a minus sign), the digits and one trailing blank.
void WriteNumber(int number, int32_t value);
void WriteText(int number, std::string_view text);

// Binary access; positions count from 1, 0 means the current position.
// Reading past the end delivers zeros; the result is the bytes that existed.
size_t ReadBytes(int number, int64_t position, void* out, size_t count);
void WriteBytes(int number, int64_t position, const void* data, size_t count);
void SetFilePosition(int number, int64_t position);
// The number of bytes before the next one to be read.
int64_t FilePosition(int number);
int64_t FileLength(int number);

// Writes `bytes` bytes from the start of the buffer; the file holds exactly
// these bytes. An existing file is written over in place, then cut to length.
// True when a LoadImage of the same name would read these bytes back: an
// ordinary file of one name that the program may read (false for a device,
// or a file its owner may not read), unless something else writes it first.
bool SaveImage(std::string_view dosName, std::span<const int16_t> buffer, size_t bytes);
// Fills the whole buffer from the file. A shorter file is "Input past end of
// file", a longer one "Illegal function call".
void LoadImage(std::string_view dosName, std::span<int16_t> buffer);

// Deletes the ordinary files matching a pattern with * and ? (links are
// removed themselves, hidden files and directories are left alone). None
// matching, or no folder where the pattern says, is "File not found" (or
// "Path not found") unless `noneIsError` is false; a read-only file is
// "Path/File access error" and then nothing is deleted, and so is a folder
// on the way that is a symbolic link, whatever `noneIsError` says.
int DeleteFiles(std::string_view dosPattern, bool noneIsError = true);

}  // namespace pc
