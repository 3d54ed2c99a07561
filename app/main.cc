// unitnames [OPTION]... MAP: writes the unit names of a map to "out.txt".

#include <iostream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/options.h"
#include "app/sandbox/sandbox.h"

#ifndef UNITNAMES_VERSION
#define UNITNAMES_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  using unitnames::CommandLine;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = unitnames::parseCommandLine(arguments);
  switch (line.action) {
    case CommandLine::Action::kNothing:
      return unitnames::kExitSuccess;
    case CommandLine::Action::kHelp:
      std::cout << unitnames::usageText() << std::flush;
      return std::cout ? unitnames::kExitSuccess : unitnames::kExitFailure;
    case CommandLine::Action::kVersion:
      std::cout << "unitnames " UNITNAMES_VERSION "\n"
                << unitnames::describeSandbox() << '\n'
                << std::flush;
      return std::cout ? unitnames::kExitSuccess : unitnames::kExitFailure;
    case CommandLine::Action::kUsageError:
      std::cerr << "unitnames: " << line.error << '\n';
      return unitnames::kExitUsage;
    case CommandLine::Action::kExport:
      break;
  }
  return unitnames::runExport(line.options);
}
