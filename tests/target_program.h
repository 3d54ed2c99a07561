#ifndef UNITNAMES_TESTS_TARGET_PROGRAM_H_
#define UNITNAMES_TESTS_TARGET_PROGRAM_H_

#include <string>
#include <vector>

#include "tests/run_program.h"

namespace unitnames::testing {

// The programs under test: this build's own, or another build of them named
// in the environment, such as the Windows programs run through Wine:
//
//   UNITNAMES_TEST_PROGRAM   the unitnames program
//   UNITNAMES_TEST_PROBE     the read guard probe
//   UNITNAMES_TEST_LAUNCHER  what runs them, words split at blanks, the first
//                            looked up on PATH (e.g. "setarch -R wine")
//   UNITNAMES_TEST_SYSTEM    "windows" for Windows programs, "node" for the
//                            WebAssembly program under Node (npx unitnames:
//                            launcher "node", program program.mjs)
//   UNITNAMES_TEST_PLANTED_WININET  for a Windows program, a wininet.dll to
//                            plant beside it (tests/planted_wininet_windows.cc)
//
// The same case tables check each; where a program gives its own words, or a
// case has no form for it, windows_expectations.h says so.

enum class TargetSystem { kPosix, kWindows, kNode };

TargetSystem targetSystem();

// Where kWithoutSandboxVariable is set, "--no-sandbox" goes before the
// arguments of a non-empty command line.
ProgramRun runUnitnames(std::vector<std::string> arguments, RunOptions options);
// The words that run the unitnames program under test, launcher first, for
// a script that calls it by name (see the batch forms of --help).
std::vector<std::string> unitnamesCommand();

ProgramRun runReadGuardProbe(const std::vector<std::string>& arguments, RunOptions options);

// This build's own unitnames program, whatever the program under test.
ProgramRun runBuiltUnitnames(const std::vector<std::string>& arguments, const RunOptions& options);

// The unitnames program under test, and a copy of it at `program` run as it is.
std::string unitnamesProgram();
ProgramRun runUnitnamesCopy(const std::string& program, const std::vector<std::string>& arguments,
                            RunOptions options);

// The planted wininet.dll, or "" where there is none.
std::string plantedWininet();

// The bytes that reach a file when the program under test writes `text`
// to a text stream (the report, or the C library's stderr): on Windows
// every line feed becomes CR LF.
std::string textStreamBytes(const std::string& text);

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_TARGET_PROGRAM_H_
