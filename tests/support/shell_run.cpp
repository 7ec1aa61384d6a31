/*
 * Builds throwaway start directories for shell tests and picks apart the traces that runs produce.
 * A StartDir or DemoCopy owns a ScratchDir, fills a start tree inside it on construction, and
 * loses it all when the ScratchDir is destroyed. Configurations are plain lists of lines that
 * StartDir::Config writes out. Trace text is split into lines once by ReadTrace, and the queries
 * then scan those lines afresh at each call.
 */
#include "support/shell_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "support/bmp_files.h"

namespace testing_support {

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string.
  std::string pattern = (fs::temp_directory_path() / "tresko-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Read-only leftovers of fault tests must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Links are skipped because fs::permissions follows them and could alter a file outside the
    // scratch directory. A locked subdirectory is opened up here before the next increment
    // descends into it.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void WriteFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

bool SetModificationTime(const fs::path& path, int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0, so March 2024 is 124 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative value lets mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

StartDir::StartDir() {
  fs::create_directories(root() / "desk");
  fs::create_directories(root() / "gfx");
  fs::create_directories(root() / "tmp");
  Config(PlainConfig());
  Desk("boot.txt", "rem boot\n");
}

DemoCopy::DemoCopy() { fs::copy(fs::path(TRESKO_SOURCE_DIR) / "demo", root(), fs::copy_options::recursive); }

std::string DosPathOf(const fs::path& host) {
  std::string name = "C:" + host.string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

void StartDir::Config(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFile(root() / "tresko.ini", text);
}

void StartDir::Desk(const std::string& name, const std::string& contents) {
  WriteFile(root() / "desk" / name, contents);
}

std::vector<std::string> PlainConfig(int mode) {
  // Entries go by position: the mode is second, the wallpaper switch fourth, the saver's switch
  // and delay last.
  return {"' test configuration", std::to_string(mode), "unused", "0", "back.bmp", "icon.bmp", "0", "5"};
}

std::vector<std::string> ConfigWith(int mode, bool wallpaper, const std::string& saverOn, const std::string& delay) {
  return {"' test configuration",
          std::to_string(mode),
          "unused",
          wallpaper ? "1" : "0",
          "wall.bmp",
          "icon.bmp",
          saverOn,
          delay};
}

// For example, (10, 9) gives 2 + 3 + 90 % 7 = 11.
int WallpaperColour(int x, int y) { return (x / 5 + y / 3 + (x * y) % 7) % 16; }

void AddWallpaper(StartDir& start, int width, int height) {
  WriteFile(start / "gfx" / "wall.bmp", bmp::Bmp8(width, height, WallpaperColour));
}

bool TraceLines::Has(const std::string& what) const { return TimeOf(what) >= 0; }

double TraceLines::TimeOf(const std::string& what) const {
  const std::vector<double> times = TimesOf(what);
  return times.empty() ? -1 : times.front();
}

std::vector<double> TraceLines::TimesOf(const std::string& what) const {
  std::vector<double> out;
  for (const std::string& line : traceLines) {
    size_t blank = line.find(' ');
    // The whole text after the first blank must match: "1.5 print hello" answers to "print hello",
    // not to "print". Lines without a blank are passed over.
    if (blank != std::string::npos && line.compare(blank + 1, std::string::npos, what) == 0) {
      out.push_back(std::stod(line.substr(0, blank)));
    }
  }
  return out;
}

int TraceLines::Count(const std::string& what) const { return static_cast<int>(TimesOf(what).size()); }

std::vector<std::string> TraceLines::Whats() const {
  std::vector<std::string> out;
  for (const std::string& line : traceLines) {
    size_t blank = line.find(' ');
    // Unlike TimesOf, this keeps a line without a blank, whole.
    out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
  }
  return out;
}

TraceLines ReadTrace(const std::string& text) {
  TraceLines trace;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) trace.traceLines.push_back(line);
  return trace;
}

}  // namespace testing_support
