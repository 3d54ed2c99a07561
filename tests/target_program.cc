/*
 * Settles which program a test runs and what launches it, then hands both to runProgram. The
 * environment is read through one helper, where an absent setting gives way to the path compiled
 * into the tests, and the launcher's words travel in RunOptions. runBuiltUnitnames stands apart:
 * it reads no variable and passes its options on as given.
 */
#include "tests/target_program.h"

#include <cstdlib>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace unitnames::testing {

namespace {

// Unset and empty count the same, so a script may pass a variable on as "" and still get
// `otherwise`.
std::string environment(const char* name, const std::string& otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// Splits at white space with no quoting, so a path that holds a blank falls into two words; an
// empty text gives an empty list.
std::vector<std::string> words(const std::string& text) {
  std::istringstream stream(text);
  return {std::istream_iterator<std::string>(stream), std::istream_iterator<std::string>()};
}

ProgramRun runTarget(const char* variable, const std::string& built,
                     const std::vector<std::string>& arguments, RunOptions options) {
  options.launcher = words(environment("UNITNAMES_TEST_LAUNCHER", ""));
  // The WebAssembly program is its script with the files beside it.
  options.programFolder = targetSystem() == TargetSystem::kNode;
  return runProgram(environment(variable, built), arguments, options);
}

}  // namespace

TargetSystem targetSystem() {
  // Worked out at the first call and kept, so a later change of the variable goes unseen. An
  // unknown name throws and leaves the static unset, so the next call reads the variable again.
  static const TargetSystem system = [] {
    const std::string name = environment("UNITNAMES_TEST_SYSTEM", "posix");
    if (name == "windows") return TargetSystem::kWindows;
    if (name == "posix") return TargetSystem::kPosix;
    if (name == "node") return TargetSystem::kNode;
    throw std::invalid_argument(R"(UNITNAMES_TEST_SYSTEM is ")" + name +
                                R"(", not "posix", "windows" or "node")");
  }();
  return system;
}

ProgramRun runBuiltUnitnames(const std::vector<std::string>& arguments, const RunOptions& options) {
  return runProgram(UNITNAMES_EXECUTABLE, arguments, options);
}

std::string unitnamesProgram() {
  return environment("UNITNAMES_TEST_PROGRAM", UNITNAMES_EXECUTABLE);
}

ProgramRun runUnitnamesCopy(const std::string& program, const std::vector<std::string>& arguments,
                            RunOptions options) {
  options.launcher = words(environment("UNITNAMES_TEST_LAUNCHER", ""));
  return runProgram(program, arguments, options);
}

std::string plantedWininet() { return environment("UNITNAMES_TEST_PLANTED_WININET", ""); }

ProgramRun runUnitnames(std::vector<std::string> arguments, RunOptions options) {
  // Options are read the same with it in front; only an empty command line,
  // which does nothing, stays empty.
  if (std::getenv(kWithoutSandboxVariable) != nullptr && !arguments.empty()) {
    arguments.insert(arguments.begin(), "--no-sandbox");
  }
  return runTarget("UNITNAMES_TEST_PROGRAM", UNITNAMES_EXECUTABLE, arguments, std::move(options));
}

std::vector<std::string> unitnamesCommand() {
  std::vector<std::string> command = words(environment("UNITNAMES_TEST_LAUNCHER", ""));
  command.push_back(environment("UNITNAMES_TEST_PROGRAM", UNITNAMES_EXECUTABLE));
  if (std::getenv(kWithoutSandboxVariable) != nullptr) command.emplace_back("--no-sandbox");
  return command;
}

ProgramRun runReadGuardProbe(const std::vector<std::string>& arguments, RunOptions options) {
  return runTarget("UNITNAMES_TEST_PROBE", READ_GUARD_PROBE_EXECUTABLE, arguments,
                   std::move(options));
}

std::string textStreamBytes(const std::string& text) {
  if (targetSystem() != TargetSystem::kWindows) return text;
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (const char byte : text) {
    // The carriage return is added whatever stands before the line feed: "a\r\n" becomes
    // "a\r\r\n", as a Windows text stream writes it.
    if (byte == '\n') bytes.push_back('\r');
    bytes.push_back(byte);
  }
  return bytes;
}

}  // namespace unitnames::testing
