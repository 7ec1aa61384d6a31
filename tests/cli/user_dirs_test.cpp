// The user's pictures folder, which the window's captures go to.
#include "cli/user_dirs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/shell_run.h"

namespace {

using namespace testing_support;

// Sets environment variables for as long as it lives.
class Environment {
 public:
  // Saves the present value on every call, also when the same name is set again; a null value
  // unsets the variable.
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~Environment() {
    // Goes backwards so that the value saved first, the original, is written last and stays.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Each step adds a source that outranks those before it, while the older ones stay in place, so
// the answer shows which one was used.
TEST(UserDirs, ThePicturesFolderByTheXdgRules) {
  ScratchDir home;
  Environment env;
  env.Set("HOME", home.path().c_str());
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("XDG_PICTURES_DIR", nullptr);
  EXPECT_EQ(cli::PicturesFolder(), (home / "Pictures").string());
  WriteFile(
      home / ".config" / "user-dirs.dirs",
      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  // The file is read anew on each call, and $HOME in it is replaced by the home directory.
  EXPECT_EQ(cli::PicturesFolder(), (home / "Bilder").string());
  WriteFile(home / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/pictures\"\n");
  env.Set("XDG_CONFIG_HOME", (home / "config").c_str());
  EXPECT_EQ(cli::PicturesFolder(), "/srv/pictures");
  env.Set("XDG_PICTURES_DIR", "/elsewhere");
  EXPECT_EQ(cli::PicturesFolder(), "/elsewhere");
  // No home to find it in.
  env.Set("XDG_PICTURES_DIR", nullptr);
  // This has to go as well: the file there names a folder that needs no home.
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("HOME", nullptr);
  EXPECT_EQ(cli::PicturesFolder(), "");
}

}  // namespace
