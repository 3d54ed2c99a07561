// unitnames MAP: writes the unit names of a map archive to "out.txt".

#include "app/driver.h"

#ifdef _WIN32
#include "app/platform/utf8_command_line.h"
#endif

namespace {

// The entry on every system, with the arguments as UTF-8 bytes.
int runCommandLine(int argc, char** argv) {
  // With no map there is nothing to do; arguments after the first are ignored.
  if (argc < 2) return unitnames::kExitSuccess;
  return unitnames::runExport(argv[1]);
}

}  // namespace

#ifdef _WIN32
// Windows hands over the command line as UTF-16 (-municode makes this the
// entry), so that a path outside the ANSI code page arrives whole.
int wmain(int argc, wchar_t** argv) {
  unitnames::Utf8CommandLine commandLine(argc, argv);
  return runCommandLine(commandLine.argc(), commandLine.argv());
}
#else
int main(int argc, char** argv) { return runCommandLine(argc, argv); }
#endif
