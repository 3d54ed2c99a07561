// unitnames [OPTION]... MAP...: writes the unit names of maps to "out.txt".

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/apply/apply_parent.h"
#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/base/run_clock.h"
#include "app/export_many.h"
#include "app/export_parent.h"
#include "app/options.h"
#include "app/platform/error_output.h"
#include "app/sandbox/sandbox.h"

#ifdef _WIN32
#include <windows.h>

#include "app/platform/utf8_command_line.h"
#endif

#ifndef UNITNAMES_VERSION
#define UNITNAMES_VERSION "unknown"
#endif

namespace {

// What the command line takes on this system beyond the common options.
#ifdef _WIN32
constexpr unitnames::Conventions kConventions{
    .slashQuestionMarkIsHelp = true,
    .details =
        "README.txt, beside unitnames.exe, tells how to run it from cmd and PowerShell;\n"
        "unitnames.txt, beside it too, is the full manual.\n"};
#else
constexpr unitnames::Conventions kConventions;
#endif

// The entry on every system, with the arguments as UTF-8 bytes.
int runCommandLine(int argc, char** argv) {
  using unitnames::CommandLine;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = unitnames::parseCommandLine(arguments, kConventions);
  switch (line.action) {
    case CommandLine::Action::kNothing:
      return unitnames::kExitSuccess;
    case CommandLine::Action::kHelp:
      std::cout << unitnames::usageText(kConventions) << std::flush;
      return std::cout ? unitnames::kExitSuccess : unitnames::kExitFailure;
    case CommandLine::Action::kVersion:
      std::cout << "unitnames " UNITNAMES_VERSION "\n"
                << unitnames::describeSandbox() << '\n'
                << std::flush;
      return std::cout ? unitnames::kExitSuccess : unitnames::kExitFailure;
    case CommandLine::Action::kUsageError:
      unitnames::writeError(line.errorSubject, line.error);
      return unitnames::kExitUsage;
    case CommandLine::Action::kExportMany:
      return unitnames::runManyMaps(line.options, line.manyMaps);
    case CommandLine::Action::kApply:
      return unitnames::runApply({line.options.mapPath, line.options.translationsPath,
                                  line.options.reportPath, line.options.sandbox});
    case CommandLine::Action::kExport:
      break;
  }
  if (const char* form = std::getenv(unitnames::kMapOfManyVariable)) {
    return unitnames::runAsMapOfMany(line.options, form);
  }
  return unitnames::runExport(line.options);
}

}  // namespace

#ifdef _WIN32
// The entry on Windows (-municode): takes the command line as UTF-16, so
// that a path outside the ANSI code page arrives whole.
int wmain(int argc, wchar_t** argv) {
  // Loads DLLs from the system's folder only, set before any is loaded:
  // WinINet, which StormLib loads for its first http:// path, must never
  // come from the program's folder, the working folder or a map's.
  if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    unitnames::writeError("SetDefaultDllDirectories",
                          "cannot limit DLL loading to the system folder (error " +
                              std::to_string(GetLastError()) + ")");
    return unitnames::kExitFailure;
  }
  unitnames::Utf8CommandLine commandLine(argc, argv);
  return runCommandLine(commandLine.argc(), commandLine.argv());
}
#else
// The entry elsewhere; the clock readings are taken in the benchmarks'
// build alone (app/base/run_clock.h).
int main(int argc, char** argv) {
  unitnames::markRunClock(unitnames::RunClock::kMain);
  const int status = runCommandLine(argc, argv);
  unitnames::markRunClock(unitnames::RunClock::kMainReturns);
  unitnames::writeRunClocks();
  return status;
}
#endif
