#ifndef UNITNAMES_TESTS_WINDOWS_EXPECTATIONS_H_
#define UNITNAMES_TESTS_WINDOWS_EXPECTATIONS_H_

#include <gtest/gtest.h>

#include <string>

#include "tests/target_program.h"

namespace unitnames::testing {

// Where the Windows program (run through Wine), or the WebAssembly program
// under Node, meets a case otherwise than the POSIX program does, in the
// tables of windows_expectations.cc, by a short name of the case. Every other
// case expects the same of each.

// The message that the program under test gives for `testCase`: Windows's
// own words where the table has them, else `posixMessage`.
std::string expectedMessage(const std::string& testCase, const std::string& posixMessage);

// The exit status with which a fault that no handler takes ends a Windows
// program, for `testCase`; a POSIX program ends by the signal instead.
int windowsFaultStatus(const std::string& testCase);

// Why the program under test has no form of `testCase`, or null when it has.
const char* withoutForm(const std::string& testCase);

}  // namespace unitnames::testing

// Leaves the test out when the program under test has no form of `testCase`.
#define UNITNAMES_SKIP_WITHOUT_FORM(testCase)                                   \
  if (const char* const whyNot = ::unitnames::testing::withoutForm(testCase)) { \
    GTEST_SKIP() << whyNot;                                                     \
  }

#endif  // UNITNAMES_TESTS_WINDOWS_EXPECTATIONS_H_
