/*
 * Passes platform::Run the program's start-up routine, a function that makes the SDL window host
 * and a script check, returning Run's result.
 */
#include "app/run.h"
#include "hosts/window/sdl_host.h"
#include "scripts/check_desk.h"
#include "shell/startup.h"

namespace {

std::unique_ptr<platform::Host> OpenWindow(const platform::Options& options, std::string& error) {
  return platform::MakeSdlHost(platform::SdlSettings{options.scale, options.fullscreen}, error);
}

}  // namespace

int main(int argc, char** argv) { return platform::Run(argc, argv, tresko::StartUp, OpenWindow, tresko::CheckScripts); }
