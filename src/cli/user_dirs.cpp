/*
 * Looks for the pictures folder in one source after another, with the empty string as "no answer":
 * a source that gives one passes the search on.
 */
#include "cli/user_dirs.h"

#include <cstdlib>
#include <fstream>

namespace cli {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The folder a user-dirs.dirs line names: "$HOME/Path" or "/Path", quoted.
std::string Named(std::string value, const std::string& home) {
  // A lone quote is both first and last character; without the size test it would pass and size()
  // - 2 would wrap around.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
  value = value.substr(1, value.size() - 2);
  if (value.rfind("$HOME", 0) == 0) return home.empty() ? "" : home + value.substr(5);
  return !value.empty() && value[0] == '/' ? value : "";
}

}  // namespace

std::string PicturesFolder() {
  if (const std::string set = Variable("XDG_PICTURES_DIR"); !set.empty() && set[0] == '/') return set;
  const std::string home = Variable("HOME");
  std::string config = Variable("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
  if (!config.empty()) {
    std::ifstream dirs(config + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=";
    for (std::string line; std::getline(dirs, line);) {
      if (line.rfind(key, 0) == 0) {
        const std::string named = Named(line.substr(key.size()), home);
        // A malformed or relative value does not end the search: the first later line with a
        // usable one still wins.
        if (!named.empty()) return named;
      }
    }
  }
  return home.empty() ? "" : home + "/Pictures";
}

}  // namespace cli
