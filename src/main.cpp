#include "platform/run.h"
#include "shell/startup.h"

int main(int argc, char** argv) { return platform::Run(argc, argv, tresko::StartUp); }
