// A headless start-up to Escape with 16,000 desk files whose names share
// their first six characters ("camera picture 1.txt" ...), each listed under
// an alias, beside the least such a start-up must do; and, for comparison,
// the same start-up with 16,000 valid short names.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/run.h"
#include "shell/startup.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDeskFiles = 16000;

void StartUpWith(benchmark::State& state, std::string (*name)(int)) {
  testing_support::StartDir start;
  for (int i = 1; i <= kDeskFiles; ++i) {
    const int fd = open((start / "desk" / name(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, "rem\n", 4) != 4) state.SkipWithError("cannot make the desk");
    close(fd);
  }
  testing_support::WriteFile(start.dir / "events.txt", "at 10 key esc\n");
  const fs::path before = fs::current_path();
  fs::current_path(start.root());
  for (auto _ : state) {
    if (cli::Run({"--headless", "--events", (start.dir / "events.txt").string()}, shell::StartUp) != 0) {
      state.SkipWithError("the run failed");
    }
  }
  fs::current_path(before);
}

std::string AliasedName(int i) { return std::string("camera picture ").append(std::to_string(i)).append(".txt"); }

void BM_StartUp16000Aliases(benchmark::State& state) { StartUpWith(state, AliasedName); }
BENCHMARK(BM_StartUp16000Aliases)->Unit(benchmark::kMillisecond);

// The least such a start-up must do: list the desk (names, sorted, each
// one's size and date), give every name its alias (a counter a stem, a set
// of the aliases taken), write the listing file a line an entry, read it
// back line by line and delete it.
void BM_StartUp16000Aliases_Limit(benchmark::State& state) {
  testing_support::StartDir start;
  for (int i = 1; i <= kDeskFiles; ++i) {
    const int fd = open((start / "desk" / AliasedName(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, "rem\n", 4) != 4) state.SkipWithError("cannot make the desk");
    close(fd);
  }
  const std::string desk = (start / "desk").string(), listing = (start / "DIRLIST.TXT").string();
  size_t lines = 0, entries = 0;
  for (auto _ : state) {
    std::vector<std::string> names;
    DIR* dir = opendir(desk.c_str());
    while (dirent* d = readdir(dir)) {
      if (d->d_name[0] != '.') names.emplace_back(d->d_name);
    }
    std::sort(names.begin(), names.end());
    entries = names.size();
    std::unordered_map<std::string, int> nextOfStem;
    std::unordered_set<std::string> taken;
    std::string text;
    std::time_t lastTime = -1;
    char date[32] = "";
    for (const std::string& name : names) {
      struct stat st {};
      if (fstatat(dirfd(dir), name.c_str(), &st, 0) != 0) std::abort();
      // The alias: the first six letters and digits, upper case, a number.
      std::string base, ext;
      const size_t dot = name.rfind('.');
      for (size_t i = 0; i < std::min(dot, name.size()); ++i) {
        if (std::isalnum(static_cast<unsigned char>(name[i]))) base += static_cast<char>(std::toupper(name[i]));
      }
      for (size_t i = dot + 1; dot != std::string::npos && i < name.size() && ext.size() < 3; ++i) {
        ext += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
      }
      int& next = nextOfStem[base.substr(0, 6).append(".").append(ext)];
      std::string alias;
      for (int n = std::max(next, 1);; ++n) {
        const std::string tail = std::string("~").append(std::to_string(n));
        alias = base.substr(0, 8 - tail.size()).append(tail);
        if (taken.insert(std::string(alias).append(".").append(ext)).second) {
          next = n + 1;
          break;
        }
      }
      if (st.st_mtime != lastTime) {
        std::tm tm{};
        localtime_r(&st.st_mtime, &tm);
        std::strftime(date, sizeof date, "%m-%d-%y %I:%M%p", &tm);
        lastTime = st.st_mtime;
      }
      char line[80];
      const int n = std::snprintf(line, sizeof line, "%-8.8s %-3.3s%14lld  %s\r\n", alias.c_str(), ext.c_str(),
                                  static_cast<long long>(st.st_size), date);
      text.append(line, static_cast<size_t>(n));
    }
    closedir(dir);
    int fd = open(listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    close(fd);
    std::string back(text.size(), '\0');
    fd = open(listing.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || read(fd, back.data(), back.size()) != static_cast<ssize_t>(back.size())) std::abort();
    close(fd);
    lines = 0;
    for (size_t at = 0; (at = back.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    unlink(listing.c_str());
  }
  if (lines != entries || entries < static_cast<size_t>(kDeskFiles)) state.SkipWithError("the listing lost lines");
}
BENCHMARK(BM_StartUp16000Aliases_Limit)->Unit(benchmark::kMillisecond);

// For comparison, the same start-up with 16,000 valid short names.
void BM_StartUp16000ShortNames(benchmark::State& state) {
  StartUpWith(state, [](int i) { return std::string("S").append(std::to_string(i)).append(".TXT"); });
}
BENCHMARK(BM_StartUp16000ShortNames)->Unit(benchmark::kMillisecond);

}  // namespace
