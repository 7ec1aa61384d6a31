/*
 * Carries out one command line, where DIR is the only known command, and sends its text to the
 * screen or to a file. RunCommand splits off the redirection, completes the directory's path and
 * gets the whole text from DirectoryListing before it opens any target. The entry lines have fixed
 * columns, which the directory lister relies on when it reads the file back and sorts it.
 */
#include "pc/dos/command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "pc/dos/files.h"
#include "pc/dos/trim.h"
#include "pc/machine/console.h"
#include "pc/machine/errors.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

// Gives 15 characters for years and times in the usual range. Hours run from 12 to 11 with a or p
// after them: 00:05 is written 12:05a, and 13:05 is written as 1:05p with a blank in front.
std::string DateAndTime(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  int hour = tm.tm_hour % 12;
  if (hour == 0) hour = 12;
  char text[32];
  // Years before 1900 (some file systems hold them) keep two digits too.
  const int year = (tm.tm_year % 100 + 100) % 100;
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %2d:%02d%c", tm.tm_mon + 1, tm.tm_mday, year, hour, tm.tm_min,
                tm.tm_hour < 12 ? 'a' : 'p');
  return text;
}

// Columns 1 to 8 hold the name, 10 to 12 the extension, 13 to 26 the size field, 29 to 36 the date
// and 38 to 43 the time. Longer text is cut, so a long name cannot shift the later columns.
// Changing a width here means changing KeyFor and ReadListing as well.
std::string Line(std::string_view name, std::string_view ext, std::string_view sizeField, std::time_t when) {
  char text[64];
  std::snprintf(text, sizeof text, "%-8.8s %-3.3s%14.14s  %s", std::string(name).c_str(), std::string(ext).c_str(),
                std::string(sizeField).c_str(), DateAndTime(when).c_str());
  return text;
}

}  // namespace

std::string ListingLine(const DosEntry& entry) {
  std::string name = entry.shortName, ext;
  size_t dot = name.find('.');
  // The two directory names made of dots stay whole, as splitting them at the first dot would
  // leave an empty name.
  if (dot != std::string::npos && name != "." && name != "..") {
    ext = name.substr(dot + 1);
    name = name.substr(0, dot);
  }
  if (entry.directory) return Line(name, ext, "   <DIR>      ", entry.modified);
  return Line(name, ext, std::to_string(entry.size), entry.modified);
}

std::string DirectoryListing(std::string_view dosPath, std::string_view pattern) {
  // The header is five items: no comma may split one, and no line break
  // in a host directory's name may add a line.
  std::string heading(dosPath);
  heading.erase(std::remove(heading.begin(), heading.end(), ','), heading.end());
  std::replace_if(
      heading.begin(), heading.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
  std::string out = "\r\n Volume in drive C has no label\r\n Volume Serial Number is 1996-0517\r\n";
  out += " Directory of " + heading + "\r\n\r\n";
  HostDir dir;
  try {
    // The added backslash makes the last name part of the directory rather than a leaf. A path
    // that cannot be reached still gives a listing, with the header and a line saying nothing was
    // found.
    dir = SplitDosName(std::string(dosPath) + "\\", "dir").dir;
  } catch (const RuntimeError&) {
    return out + "File not found\r\n";
  }
  std::vector<std::string> lines;
  uint64_t files = 0, bytes = 0;
  // The root has no entries for itself or a parent. Elsewhere both lines carry the listed
  // directory's own time.
  if (dir.path() != "/") {
    struct stat st {};
    fstat(dir.fd(), &st);
    for (const char* self : {".", ".."}) {
      DosEntry e;
      e.shortName = self;
      e.directory = true;
      e.modified = st.st_mtime;
      if (MatchesPattern(self, pattern)) lines.push_back(ListingLine(e));
    }
  }
  for (const DosEntry& e : ListHostDirectory(dir.fd())) {
    if (!e.directory && !e.regular) continue;
    if (!MatchesPattern(e.shortName, pattern)) continue;
    lines.push_back(ListingLine(e));
    // Directories get a line but do not count towards the totals.
    if (e.regular) {
      ++files;
      bytes += e.size;
    }
  }
  if (lines.empty()) return out + "File not found\r\n";
  for (const std::string& line : lines) out += line + "\r\n";
  char tail[128];
  // The eight leading blanks are what ReadListing takes as the end of the entries.
  std::snprintf(tail, sizeof tail, "        %3llu file(s)  %12llu bytes\r\n", static_cast<unsigned long long>(files),
                static_cast<unsigned long long>(bytes));
  out += tail;
  out += "                        0 bytes free\r\n";
  return out;
}

void RunCommand(std::string_view commandLine) {
  std::string line(commandLine);
  std::string target;
  // The last ">" redirects: a directory's name may hold one.
  size_t redirect = line.rfind('>');
  if (redirect != std::string::npos) {
    target = Trim(line.substr(redirect + 1));
    line = line.substr(0, redirect);
  }
  line = std::string(Trim(line));
  size_t blank = line.find(' ');
  std::string word = line.substr(0, blank);
  std::string argument = blank == std::string::npos ? "" : std::string(Trim(line.substr(blank + 1)));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  std::string output;
  if (word == "DIR") {
    // The last part of the argument is a pattern if it holds a wildcard or a dot; otherwise the
    // whole argument is a directory and everything in it is listed.
    std::string path = argument, pattern = "*.*";
    size_t cut = argument.find_last_of("\\/");
    std::string leaf = cut == std::string::npos ? argument : argument.substr(cut + 1);
    if (leaf.find_first_of("*?") != std::string::npos ||
        (!leaf.empty() && leaf.find('.') != std::string::npos && leaf != "." && leaf != "..")) {
      pattern = leaf;
      path = cut == std::string::npos ? "" : argument.substr(0, cut);
    }
    bool hasDrive = path.size() >= 2 && path[1] == ':';
    bool rooted = !path.empty() && (path[0] == '\\' || path[0] == '/');
    if (rooted) {
      path = CurrentDrive() + path;
    } else if (!hasDrive) {
      // A relative directory is shown from the current one.
      std::string here = CurrentPath();
      path = path.empty() ? here : here + (here.back() == '\\' ? "" : "\\") + path;
    } else if (path.size() == 2) {
      path += "\\";
    }
    output = DirectoryListing(path, pattern);
  } else {
    output = "Bad command or file name\r\n";
  }

  if (target.empty()) {
    size_t start = 0;
    while (start < output.size()) {
      size_t end = output.find("\r\n", start);
      if (end == std::string::npos) end = output.size();
      PrintLine(output.substr(start, end - start));
      start = end + 2;
    }
    return;
  }
  // The listing is already complete, so a target file created here does not appear in it. Closing
  // writes out what is still buffered and frees the number, so the caller can open the file at
  // once.
  int number = FreeFileNumber();
  OpenFile(target, FileMode::Output, number);
  WriteText(number, output);
  CloseFile(number);
}

}  // namespace pc
