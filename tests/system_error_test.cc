#include "app/platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

namespace unitnames {
namespace {

TEST(ErrnoWordsTest, TheProgramsOwnWords) {
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "no such file"},
      {EACCES, "permission denied"},
      {EPERM, "permission denied"},
      {EISDIR, "is a folder"},
      {ENOSPC, "no space left on the device"},
      {ENOMEM, "out of memory"},
  };
  for (const auto& [error, words] : cases) EXPECT_EQ(errnoWords(error), words) << error;
}

// A code outside the table keeps the system's words and gives its number,
// in the table's form: a small first letter, no full stop.
TEST(ErrnoWordsTest, OtherCodesInTheSameForm) {
  EXPECT_EQ(errnoWords(ENOEXEC), "exec format error (error " + std::to_string(ENOEXEC) + ")");
  for (int error = 1; error < 140; ++error) {
    const std::string words = errnoWords(error);
    ASSERT_FALSE(words.empty()) << error;
    EXPECT_FALSE(words[0] >= 'A' && words[0] <= 'Z') << words;
    EXPECT_NE(words.back(), '.') << words;
    EXPECT_EQ(words.find('\n'), std::string::npos) << words;
  }
}

}  // namespace
}  // namespace unitnames
