// The command line run in this process, for the tests that link it (the
// PC's own do not: shell_run.h).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/run.h"
#include "scripts/check_desk.h"
#include "shell/startup.h"
#include "support/shell_run.h"

namespace testing_support {

RunResult RunHeadless(const fs::path& start, const std::string& events, const std::vector<std::string>& extra) {
  fs::path work = start.parent_path();
  fs::path eventFile = work / "events.txt";
  fs::path traceFile = work / "trace.txt";
  fs::path errFile = work / "stderr.txt";
  WriteFile(eventFile, events);
  std::vector<std::string> args = {"--headless", "--events", eventFile.string(), "--trace", traceFile.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  // A run that nothing ends would poll for ever: every test run has a limit.
  if (std::find(extra.begin(), extra.end(), "--max-time") == extra.end()) {
    args.insert(args.end(), {"--max-time", "600"});
  }

  fs::path before = fs::current_path();
  fs::current_path(start);
  std::fflush(stderr);
  int saved = dup(2);
  int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(err, 2);
  close(err);
  RunResult result;
  result.status = cli::Run(args, shell::StartUp);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  fs::current_path(before);

  result.trace = ReadFile(traceFile);
  result.err = ReadFile(errFile);
  result.traceLines = ReadTrace(result.trace).traceLines;
  return result;
}

namespace {

// Sends a standard stream to a scratch file for as long as it lives.
class Caught {
 public:
  explicit Caught(int fd) : fd_(fd) {
    std::fflush(fd == 1 ? stdout : stderr);
    char name[] = "/tmp/tresko-caught-XXXXXX";
    const int file = mkstemp(name);
    if (file < 0) std::abort();
    path_ = name;
    saved_ = dup(fd);
    dup2(file, fd);
    close(file);
  }
  ~Caught() { Release(); }
  std::string Release() {
    if (saved_ < 0) return text_;
    std::fflush(fd_ == 1 ? stdout : stderr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    text_ = ReadFile(path_);
    fs::remove(path_);
    return text_;
  }

 private:
  int fd_, saved_ = -1;
  fs::path path_;
  std::string text_;
};

}  // namespace

CommandResult RunCommandLine(const fs::path& dir, const std::vector<std::string>& args) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  CommandResult result;
  {
    Caught out(1), err(2);
    result.status = cli::Run(args, shell::StartUp, nullptr, shell::CheckScripts);
    result.out = out.Release();
    result.err = err.Release();
  }
  fs::current_path(before);
  return result;
}

}  // namespace testing_support
