#include "app/base/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/base/exit_status.h"
#include "app/map/map_source.h"

namespace unitnames {
namespace {

// A failure is one by its state, not by its message: a failure whose line
// is on stderr already has none, and must still end the run as it should.
TEST(StatusTest, AFailureKeepsItsKindWithOrWithoutAMessage) {
  const struct {
    Status status;
    bool ok;
    ExitStatus exitStatus;
  } cases[] = {
      {Status::ok(), true, kExitSuccess},
      {Status::error(""), false, kExitFailure},
      {Status::refused(""), false, kExitUsage},
      {Status::error("cannot open the archive: no such file"), false, kExitFailure},
      {Status::refused("is the map itself; the report would replace it"), false, kExitUsage},
  };
  for (const auto& c : cases) {
    const Status copied = c.status;
    EXPECT_EQ(copied.isOk(), c.ok) << c.exitStatus;
    EXPECT_EQ(copied.exitStatus(), c.exitStatus) << c.status.message();
    EXPECT_EQ(copied.message(), c.status.message());
  }
}

// The kind comes back from the step that failed, for its caller to end with,
// and no out-parameter stands beside it.
TEST(StatusTest, OpeningAMapGivesTheStatusItsFailureEndsWith) {
  const struct {
    std::string path;
    ExitStatus exitStatus;
    std::string message;
  } cases[] = {
      {"no-such-map.w3x", kExitFailure, "cannot open the archive: no such file"},
      {"blk4-file://a*b.w3x", kExitUsage,
       "a '*' that the archive library would take for a second file (a master file)"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<MapSource> source;
    const Status status = openMapSource(c.path, &source);
    EXPECT_FALSE(status.isOk()) << c.path;
    EXPECT_EQ(status.exitStatus(), c.exitStatus) << c.path;
    EXPECT_EQ(status.message(), c.message) << c.path;
  }
}

}  // namespace
}  // namespace unitnames
