#include "app/run.h"
#include "app/user_dirs.h"
#include "hosts/window/sdl_host.h"
#include "scripts/check_desk.h"
#include "shell/startup.h"

namespace {

std::unique_ptr<platform::Host> OpenWindow(const platform::Options& options, std::string& error) {
  // Captures outlive the start directory, which may be a scratch copy.
  std::string captures = options.captures;
  if (captures.empty()) {
    const std::string pictures = platform::PicturesFolder();
    captures = pictures.empty() ? "captures" : pictures + "/tresko";
  }
  return platform::MakeSdlHost(platform::SdlSettings{options.scale, options.fullscreen, captures}, error);
}

}  // namespace

int main(int argc, char** argv) {
  return platform::Run(argc, argv, tresko::StartUp, OpenWindow, tresko::CheckScripts, tresko::OpenAfterStartUp);
}
