/*
 * Hands the start-up, window and script-checking functions to the command line's runner, and makes
 * the SDL window host from the parsed options.
 */
#include "cli/run.h"
#include "cli/user_dirs.h"
#include "hosts/sdl/sdl_host.h"
#include "scripts/check_desk.h"
#include "shell/startup.h"

namespace {

std::unique_ptr<pc::Host> OpenWindow(const cli::Options& options, std::string& error) {
  // Captures outlive the start directory, which may be a scratch copy.
  std::string captures = options.captures;
  // A folder given in the options wins; without a pictures folder, a relative name is used.
  if (captures.empty()) {
    const std::string pictures = cli::PicturesFolder();
    captures = pictures.empty() ? "captures" : pictures + "/tresko";
  }
  return hosts::MakeSdlHost(hosts::SdlSettings{options.scale, options.fullscreen, captures}, error);
}

}  // namespace

int main(int argc, char** argv) {
  return cli::Run(argc, argv, shell::StartUp, OpenWindow, shell::CheckScripts, shell::OpenAfterStartUp);
}
