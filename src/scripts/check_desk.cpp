#include "scripts/check_desk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "base/arg_field.h"
#include "base/config.h"
#include "base/paths.h"
#include "base/tables.h"
#include "display/desktop.h"
#include "listing/dir_lister.h"
#include "pc/dos/command.h"
#include "pc/dos/files.h"
#include "pc/dos/names.h"
#include "pc/dos/replace_file.h"
#include "pc/machine/errors.h"
#include "pc/machine/video.h"
#include "pictures/picture_file.h"
#include "scripts/checker.h"

namespace shell {

namespace {

namespace fs = std::filesystem;

// Larger scripts are left unread: the loader keeps eleven lines of any file,
// but a checker that holds a file whole must stop somewhere.
constexpr off_t kLargestScript = 64 << 20;

// A file name as the report shows it: control characters as \xHH.
std::string Shown(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      static const char kDigits[] = "0123456789abcdef";
      out += std::string("\\x") + kDigits[b >> 4] + kDigits[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// The bytes of a file open to read, and in `asRead` the file as it was
// read; false with the reason. Closes it.
bool ReadWhole(int fd, std::string& bytes, std::string& error, struct stat* asRead = nullptr) {
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (asRead != nullptr) *asRead = st;
  if (!ok) {
    error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = "no ordinary file";
    ok = false;
  } else if (st.st_size > kLargestScript) {
    error = "larger than 64 MB, too large to check";
    ok = false;
  }
  bytes.clear();
  char chunk[65536];
  while (ok) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(kLargestScript)) {
      error = "larger than 64 MB, too large to check";
      ok = false;
    } else {
      bytes.append(chunk, static_cast<size_t>(n));
    }
  }
  close(fd);
  return ok;
}

// A file named on the command line. Never waits on a pipe.
bool ReadNamed(const std::string& path, std::string& bytes, std::string& error, struct stat* asRead) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  return ReadWhole(fd, bytes, error, asRead);
}

// Whether `path` lies inside the start directory, which is current.
bool InsideStartDir(const std::string& path) {
  std::error_code ignored;
  const fs::path dir = fs::canonical(fs::absolute(path, ignored).parent_path(), ignored);
  const fs::path here = fs::canonical(fs::current_path(ignored), ignored);
  if (dir.empty() || here.empty()) return false;
  const auto [end, at] = std::mismatch(here.begin(), here.end(), dir.begin(), dir.end());
  return end == here.end();
}

// Writes a script's fixed text in place of the file read (as `asRead`
// says it was); false with the reason.
using Rewrite = std::function<bool(std::string_view bytes, const struct stat& asRead, std::string& error)>;

// The file a DOS name means to the shell when it reads it, opened, and its
// host name; -1 when it cannot be read.
int Readable(const std::string& dosName, std::string& hostName) {
  try {
    return pc::OpenInputFile(dosName, hostName);
  } catch (const pc::RuntimeError&) {
    return -1;
  }
}

// The desk as the shell lists it, with its folder held open and its entries
// found by the names DOS gives them.
struct Desk {
  pc::HostDir dir;
  pc::DosDirectory entries{{}};
  // The ordinary file a DOS name in desk/ opens, or null.
  const pc::DosEntry* Script(const std::string& leaf) const {
    const pc::DosEntry* e = entries.Find(leaf);
    return e != nullptr && e->regular ? e : nullptr;
  }
};

bool OpenDesk(Desk& desk) {
  try {
    desk.dir = pc::SplitDosName(DeskFolder() + "\\", "dir").dir;
  } catch (const pc::RuntimeError&) {
    return false;
  }
  desk.entries = pc::DosDirectory(pc::ListHostDirectory(desk.dir.fd()));
  return true;
}

class Report {
 public:
  // Prints each finding as it is made; with `fix`, first writes the certain
  // fixes into each script and says what it changed.
  explicit Report(bool fix = false) : fix_(fix) {}
  // Keeps the findings on the one file shown as `only` and checks no script.
  explicit Report(std::string only) : only_(std::move(only)), keeping_(true) {}

  void Say(const std::string& file, int64_t line, const std::string& message) {
    if (keeping_) {
      if (file == only_) kept_.push_back({line, message, {}});
      return;
    }
    std::printf("%s:%lld: %s\n", Shown(file).c_str(), static_cast<long long>(line), message.c_str());
    ++findings_;
  }
  void Say(const std::string& file, const std::string& message) {
    if (keeping_) {
      if (file == only_) kept_.push_back({0, message, {}});
      return;
    }
    std::printf("%s: %s\n", Shown(file).c_str(), message.c_str());
    ++findings_;
  }

  // Reads and checks a script under the name shown for it: `read` fills
  // its bytes and how the file was when read, or gives the reason it
  // cannot; `rewrite` writes it fixed.
  template <typename Read>
  void Script(const std::string& shown, Read read, const Rewrite& rewrite, const ScriptSetting& setting) {
    if (keeping_) {
      if (shown == only_) ownScript_ = true;
      return;
    }
    ++scripts_;
    std::string bytes, error;
    struct stat asRead {};
    if (!read(bytes, error, &asRead)) {
      Say(shown, "cannot be read: " + error);
      return;
    }
    if (fix_) Fix(shown, rewrite, asRead, setting, bytes);
    for (const Finding& f : CheckScript(bytes, setting)) Say(shown, f.line, f.message);
  }

  // Writes the script's certain fixes into it and says each line changed;
  // `bytes` becomes the text fixed.
  void Fix(const std::string& shown, const Rewrite& rewrite, const struct stat& asRead, const ScriptSetting& setting,
           std::string& bytes) {
    std::vector<FixedLine> changed;
    const std::string fixed = FixScript(bytes, setting, changed);
    if (changed.empty()) return;
    std::string error;
    if (!rewrite(fixed, asRead, error)) {
      Say(shown, "not fixed: " + error);
      return;
    }
    for (const FixedLine& c : changed) {
      std::printf("%s:%lld: fixed: %s is now %s\n", Shown(shown).c_str(), static_cast<long long>(c.line),
                  Quoted(c.before).c_str(), Quoted(c.after).c_str());
    }
    fixedLines_ += static_cast<int>(changed.size());
    ++fixedScripts_;
    bytes = fixed;
  }

  int Finish() const {
    const std::string checked = std::to_string(scripts_) + (scripts_ == 1 ? " script" : " scripts");
    std::string fixed;
    if (fixedLines_ > 0) {
      fixed = "fixed " + std::to_string(fixedLines_) + (fixedLines_ == 1 ? " line" : " lines") + " in " +
              std::to_string(fixedScripts_) + (fixedScripts_ == 1 ? " script, " : " scripts, ");
    }
    if (findings_ == 0) {
      std::printf("checked %s: %snothing %sfound\n", checked.c_str(), fixed.c_str(), fixed.empty() ? "" : "more ");
    } else {
      std::printf("checked %s: %s%d %s\n", checked.c_str(), fixed.c_str(), findings_,
                  findings_ == 1 ? "finding" : "findings");
    }
    std::fflush(stdout);
    return findings_ == 0 ? 0 : 1;
  }

  // An entry of the desk's listing, whether or not it gets an icon.
  void Listed(const std::string& file) { listed_ = listed_ || (keeping_ && file == only_); }

  std::vector<Finding>& Kept() { return kept_; }
  // Whether the kept file's text is checked as a script: it is the script
  // its icon runs, or the listing does not show it (yet).
  bool OwnScript() const { return ownScript_ || !listed_; }

 private:
  int findings_ = 0, scripts_ = 0;
  bool fix_ = false;
  int fixedLines_ = 0, fixedScripts_ = 0;
  std::string only_;
  bool keeping_ = false;
  std::vector<Finding> kept_;
  bool ownScript_ = false, listed_ = false;
};

// The start directory's entry as the host spells it, or the name itself.
std::string HostSpelling(const std::string& name) {
  const pc::HostDir start(pc::OpenSpelled({}, O_RDONLY | O_DIRECTORY), {});
  const std::string found = start.fd() < 0 ? std::string() : pc::FindEntry(start.fd(), name);
  return found.empty() ? name : found;
}

// The display mode tresko.ini sets, said of when it keeps the shell from
// starting; 0 when the screen is not known.
int16_t Mode(Report* report) {
  std::string hostName;
  const int fd = Readable(ConfigFile(), hostName);
  const std::string shown = fd >= 0 ? hostName : HostSpelling("tresko.ini");
  if (fd < 0) {
    if (report) report->Say(shown, "missing or unreadable: the shell ends with a run-time error at start-up");
    return 0;
  }
  std::string bytes, error;
  if (!ReadWhole(fd, bytes, error)) {
    if (report) report->Say(shown, "cannot be read: " + error);
    return 0;
  }
  int64_t line = 0;
  const int16_t mode = ConfiguredMode(bytes, line);
  int width, height;
  if (pc::GraphicsModeSize(mode, width, height)) return mode;
  if (report) {
    const std::string why = line == 0 ? "it has no entry, so no display mode"
                                      : "the display mode, its first entry, reads as " + std::to_string(mode);
    report->Say(shown, std::max<int64_t>(line, 1),
                why + ": only 12 (640 x 480) and 7 (320 x 200) exist, and the shell ends with a run-time error");
  }
  return 0;
}

// Whether icon k, with a label of `length` characters, is on the screen:
// whole, in part (reachable but cut off), or not at all.
enum class OnScreen { Whole, Cut, Off };
OnScreen IconOnScreen(int k, int length, int width, int height) {
  const IconPlace p = IconPlaceOf(k, length);
  // The points a click can hit: x < px < x + 30, y < py < y + 30.
  const bool reachable = p.x + 1 <= width - 1 && p.y + 1 <= height - 1;
  if (!reachable) return OnScreen::Off;
  const bool whole = p.x + 29 <= width - 1 && p.y + 29 <= height - 1 && p.boxLeft >= 0 && p.boxRight <= width - 1 &&
                     p.boxBottom <= height - 1;
  return whole ? OnScreen::Whole : OnScreen::Cut;
}

// The files of desk/ as the desktop lists them, each with what its icon
// does and, once, the script it runs; `checked` holds the scripts checked
// already.
// Reads desk/NAME, a host name the listing gave, as the shell would.
auto DeskFile(const Desk& desk, const std::string& name) {
  return [&desk, name](std::string& bytes, std::string& error, struct stat* asRead) {
    const int fd = pc::OpenInputAt(desk.dir.fd(), name);
    if (fd < 0) {
      error = std::strerror(errno);
      return false;
    }
    return ReadWhole(fd, bytes, error, asRead);
  };
}

// Writes desk/NAME anew in the desk's folder, never through a link.
Rewrite DeskRewrite(const Desk& desk, const std::string& name) {
  return [&desk, name](std::string_view bytes, const struct stat& asRead, std::string& error) {
    struct stat entry {};
    if (fstatat(desk.dir.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
      error = "it is a link, and --fix writes nothing through one";
      return false;
    }
    return pc::ReplaceFileAt(desk.dir.fd(), name, bytes, &asRead, error);
  };
}

// The files of desk/ as the desktop lists them, each with what its icon
// does and, once, the script it runs; `checked` holds the host names of the
// scripts checked already.
void CheckListing(Report& report, const Desk& desk, int16_t mode, std::set<std::string>& checked) {
  int width = 0, height = 0;
  const bool screen = pc::GraphicsModeSize(mode, width, height);
  ScriptSetting setting;
  setting.mode = mode;
  const std::string deskShown = HostSpelling("desk");

  // The desk as the shell lists it: its files, sorted by name.
  ListingTable list;
  std::vector<std::pair<std::string, std::string>> listed;  // entry, host name
  int16_t count = 0;
  for (const pc::DosEntry& e : desk.entries.entries()) {
    if (!e.regular || !pc::MatchesPattern(e.shortName, "*.*")) continue;
    report.Listed(deskShown + "/" + e.hostName);
    if (count == kDesktopEntries) {
      report.Say(deskShown + "/" + e.hostName, "gets no icon: the desktop shows the first 255 files of desk/");
      continue;
    }
    list[static_cast<size_t>(++count)] = pc::ListingLine(e).substr(0, 43);
    listed.emplace_back(list[static_cast<size_t>(count)], e.hostName);
  }
  SortListing(list, count, 1);

  for (int k = 1; k <= count; ++k) {
    const std::string& entry = list[static_cast<size_t>(k)];
    std::string hostName;
    for (const auto& [line, name] : listed) {
      if (line == entry) hostName = name;
    }
    const std::string shown = deskShown + "/" + hostName;
    const std::string label = ArgField(entry, 1);
    // What a click loads, desk\LABEL.txt, as the file layer finds it there.
    const pc::DosEntry* runs = desk.Script(label + ".txt");
    if (runs == nullptr) {
      report.Say(shown,
                 "never runs: its icon " + label + " loads desk\\" + label +
                     ".txt, and there is no such script, so a click on it only beeps; a script's name ends in .txt");
      continue;
    }
    if (runs->hostName != hostName) {
      report.Say(shown, "never runs: its icon " + label + " runs " + deskShown + "/" + runs->hostName + " instead");
    } else if (screen && !IsBootScript(hostName)) {
      const std::string where = "its icon, the desktop's number " + std::to_string(k) + ", stands at (" +
                                std::to_string(IconPlaceOf(k, 0).x) + ", " + std::to_string(IconPlaceOf(k, 0).y) + ")";
      const std::string size = std::to_string(width) + " x " + std::to_string(height);
      switch (IconOnScreen(k, static_cast<int>(label.size()), width, height)) {
        case OnScreen::Off:
          report.Say(shown, 1, "never runs: " + where + ", off the " + size + " screen, where no click reaches it");
          break;
        case OnScreen::Cut:
          report.Say(shown, 1, where + ", cut off by the edge of the " + size + " screen with its label");
          break;
        case OnScreen::Whole:
          break;
      }
    }
    if (checked.insert(runs->hostName).second) {
      report.Script(deskShown + "/" + runs->hostName, DeskFile(desk, runs->hostName), DeskRewrite(desk, runs->hostName),
                    setting);
    }
  }
}

// The boot script, which runs first, whether or not its icon can be
// reached; false when there is none to run.
bool CheckBoot(Report& report, const Desk* desk, ScriptSetting setting, std::set<std::string>& checked) {
  const pc::DosEntry* boot = desk != nullptr ? desk->Script("boot.txt") : nullptr;
  if (boot == nullptr) return false;
  setting.boot = true;
  report.Script(HostSpelling("desk") + "/" + boot->hostName, DeskFile(*desk, boot->hostName),
                DeskRewrite(*desk, boot->hostName), setting);
  checked.insert(boot->hostName);
  return true;
}

// The entries of tresko.ini as start-up reads them, each with its line;
// none when it cannot be read (Mode says so).
std::vector<std::pair<int64_t, std::string>> ConfigEntries() {
  std::vector<std::pair<int64_t, std::string>> entries;
  std::string hostName, bytes, error;
  const int fd = Readable(ConfigFile(), hostName);
  if (fd < 0 || !ReadWhole(fd, bytes, error)) return entries;
  int64_t line = 0;
  pc::ForEachTextLine(bytes, [&](std::string_view l) {
    ++line;
    if (!IsConfigComment(l) && entries.size() < kConfigEntries) entries.emplace_back(line, std::string(l));
  });
  return entries;
}

// The pictures tresko.ini names that the shell draws (the wallpaper when it
// is on, the icons' picture) and what it makes of each.
void CheckPictures(Report& report) {
  const auto entries = ConfigEntries();
  auto entry = [&](size_t n) { return n <= entries.size() ? entries[n - 1] : std::pair<int64_t, std::string>{}; };
  struct Named {
    size_t entry;
    const char* role;
  };
  const bool wallpaper = entry(3).second == "1";
  for (const Named& named : {Named{4, "the wallpaper"}, Named{5, "the icons' picture"}}) {
    if (named.entry == 4 && !wallpaper) continue;
    const auto& [line, name] = entry(named.entry);
    const std::string dosName = PictureFile(name);
    if (dosName.empty()) continue;  // no picture
    std::string hostName;
    int fd = -1;
    try {
      fd = pc::OpenInputFile(dosName, hostName);
    } catch (const pc::RuntimeError& e) {
      // A missing picture draws nothing, as an empty name does.
      if (e.name() == pc::kBadFileName) {
        report.Say(HostSpelling("tresko.ini"), line,
                   std::string(named.role) + " " + Quoted(name) +
                       " is no file name DOS can open: the shell ends with a run-time error (" + e.name() +
                       ") at start-up");
      }
      continue;
    }
    std::string bytes, error;
    const std::string shown = HostSpelling("gfx") + "/" + fs::path(hostName).filename().string();
    if (!ReadWhole(fd, bytes, error)) {
      report.Say(shown, std::string(named.role) + " cannot be read: " + error);
      continue;
    }
    const auto file = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::vector<std::string> reasons = DrawsOtherwise(file);
    const PictureFormat format = FormatOf(file);
    for (size_t k = 0; k < reasons.size(); ++k) {
      std::string message = std::string(named.role) + " " + reasons[k];
      if (k == 0 && format != PictureFormat::Gif && format != PictureFormat::Other) {
        const std::string made = fs::path(shown).replace_extension(".bmp").string();
        message += "; tresko --picture " + shown + " " + made + " makes a picture of it that draws as it looks";
        if (made != shown) message += ", for tresko.ini to name";
      }
      report.Say(shown, message);
    }
  }
}

void CheckDesk(Report& report) {
  const int16_t mode = Mode(&report);
  CheckPictures(report);
  ScriptSetting setting;
  setting.mode = mode;
  std::set<std::string> checked;
  Desk desk;
  const bool listed = OpenDesk(desk);
  if (!CheckBoot(report, listed ? &desk : nullptr, setting, checked)) {
    report.Say(HostSpelling("desk") + "/boot.txt",
               "missing or unreadable: the shell ends with a run-time error at start-up");
  }
  if (listed) CheckListing(report, desk, mode, checked);
}

}  // namespace

std::vector<Finding> CheckDeskEntry(const std::string& hostName, int16_t mode, bool& ownScript) {
  pc::HoldStartDirectory();
  Report report(HostSpelling("desk") + "/" + hostName);
  std::set<std::string> checked;
  Desk desk;
  if (OpenDesk(desk)) {
    CheckBoot(report, &desk, ScriptSetting{}, checked);
    CheckListing(report, desk, mode, checked);
  }
  ownScript = report.OwnScript();
  return std::move(report.Kept());
}

int CheckScripts(const std::vector<std::string>& scripts, bool fix) {
  pc::HoldStartDirectory();
  Report report(fix);
  if (scripts.empty()) {
    CheckDesk(report);
    return report.Finish();
  }
  ScriptSetting setting;
  // Without a tresko.ini the screen is the usual one.
  std::string ini;
  const int fd = Readable(ConfigFile(), ini);
  if (fd >= 0) close(fd);
  setting.mode = fd < 0 ? 12 : Mode(nullptr);
  for (const std::string& name : scripts) {
    setting.boot = IsBootScript(fs::path(name).filename().string());
    const auto read = [&name](std::string& bytes, std::string& error, struct stat* asRead) {
      return ReadNamed(name, bytes, error, asRead);
    };
    const Rewrite rewrite = [&name](std::string_view bytes, const struct stat& asRead, std::string& error) {
      struct stat entry {};
      if (lstat(name.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        error = "it is a link, and --fix writes nothing through one";
        return false;
      }
      if (!InsideStartDir(name)) {
        error = "it lies outside the start directory, where --fix writes nothing";
        return false;
      }
      return pc::ReplaceFile(name, bytes, &asRead, error);
    };
    report.Script(name, read, rewrite, setting);
  }
  return report.Finish();
}

}  // namespace shell
