// Run-time errors and the program's end. Both unwind to the session
// (pc::RunSession), which reports them, closes the files and restores the
// text screen, so a whole run can be repeated inside one process.
// The PC's services fail through Fail; the shell's start-up adds hints;
// RunSession catches them all.
#pragma once

#include <exception>
#include <string>

namespace pc {

// A failing platform operation. `name` is the error as the run-time library
// names it ("File not found"); `operation` and `file` say where.
class RuntimeError : public std::exception {
 public:
  RuntimeError(std::string name, std::string operation, std::string file = {});
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& name() const { return name_; }
  const std::string& operation() const { return operation_; }
  const std::string& file() const { return file_; }
  // What the user can do about it, reported on a line of its own after the
  // error; empty when there is nothing to say.
  const std::string& hint() const { return hint_; }
  void set_hint(std::string hint) { hint_ = std::move(hint); }

 private:
  std::string name_, operation_, file_, message_, hint_;
};

// The names the system's own paths can meet.
inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kInputPastEnd = "Input past end of file";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kPathFileAccess = "Path/File access error";
inline constexpr const char* kBadFileNumber = "Bad file number";
inline constexpr const char* kFileAlreadyOpen = "File already open";
inline constexpr const char* kTooManyFiles = "Too many files";
inline constexpr const char* kBadFileMode = "Bad file mode";
inline constexpr const char* kBadFileName = "Bad file name";
inline constexpr const char* kDeviceIoError = "Device I/O error";

[[noreturn]] void Fail(const char* name, const std::string& operation, const std::string& file = {});

// Thrown by EndProgram and by a host that stops the run (status 3 when a
// headless run reaches its time limit). Not an error: it carries the status.
struct ProgramEnd {
  int status;
};

// A quit request (the window closed, a signal) that arrived while the
// program was busy elsewhere: thrown once, from the next pointer read, so
// that the program can run its own shutdown from wherever it polls.
struct QuitRequest {};

}  // namespace pc
