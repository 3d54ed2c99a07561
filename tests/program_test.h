/*
 * Gives each test one directory that its helpers share: makeMap() puts an archive in it, run()
 * starts unitnames there unless the options name another folder, and report() reads back a file
 * from it.
 */
#ifndef UNITNAMES_TESTS_PROGRAM_TEST_H_
#define UNITNAMES_TESTS_PROGRAM_TEST_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/target_program.h"
#include "tools/fixture/archive_writer.h"

namespace unitnames::testing {

// A test that writes maps into a temporary directory of its own and runs the
// real unitnames there.
class ProgramTest : public ::testing::Test {
 protected:
  std::string makeMap(const std::vector<fixture::ArchiveEntry>& entries,
                      const std::string& name = "map.w3x") {
    std::string path = dir_.file(name);
    // EXPECT, since the fatal ASSERT macros cannot stand in a function that returns a value; the
    // path is returned even after a failed write.
    EXPECT_EQ(fixture::writeArchive(path, entries), "");
    return path;
  }

  ProgramRun run(const std::vector<std::string>& arguments, const RunOptions& extra = {}) {
    RunOptions options = extra;
    if (options.workingDirectory.empty()) options.workingDirectory = dir_.path();
    return runUnitnames(arguments, options);
  }

  std::string report(const std::string& name = "out.txt") const {
    return readFile(dir_.file(name));
  }

  // Both streams are compared whole, so one extra line fails the test; `message` comes without its
  // line end.
  static void expectFailure(const ProgramRun& result, int status, const std::string& message) {
    EXPECT_EQ(result.exitStatus, status);
    EXPECT_EQ(result.standardError, message + "\n");
    EXPECT_EQ(result.standardOutput, "");
  }

  TemporaryDirectory dir_;
};

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_PROGRAM_TEST_H_
