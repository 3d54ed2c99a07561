// Landlock through its three system calls. The kernel headers of the build
// may know fewer ABI versions than the running kernel offers, so the rights
// and the ruleset attribute of later versions are defined here.

#include "app/sandbox/landlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "app/platform/descriptor.h"
#include "app/platform/system_error.h"

namespace unitnames {

namespace {

// System call numbers, the same on every architecture (the unified table).
#ifndef SYS_landlock_create_ruleset
constexpr long SYS_landlock_create_ruleset = 444;
constexpr long SYS_landlock_add_rule = 445;
constexpr long SYS_landlock_restrict_self = 446;
#endif

constexpr std::uint32_t kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

// File system rights: ABI 1 knows bits 0 to 12, ABI 2 adds 13 (refer),
// ABI 3 14 (truncate), ABI 5 15 (device ioctl).
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kTruncate = 1ULL << 14;
constexpr std::uint64_t fileSystemRights(int abi) {
  const int bits = abi >= 5 ? 16 : abi >= 3 ? 15 : abi >= 2 ? 14 : 13;
  return (1ULL << bits) - 1;
}

// From ABI 4: bind and connect of TCP sockets.
constexpr std::uint64_t kNetworkRights = (1ULL << 0) | (1ULL << 1);
// From ABI 6: abstract Unix sockets and signals of processes outside the domain.
constexpr std::uint64_t kScopes = (1ULL << 0) | (1ULL << 1);

// The ruleset attribute as ABI 6 and later know it; earlier ABIs read only
// its leading fields, and the size passed says how many.
struct RulesetAttribute {
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;
  std::uint64_t scoped;
};

constexpr std::size_t rulesetAttributeSize(int abi) {
  return abi >= 6   ? sizeof(RulesetAttribute)
         : abi >= 4 ? 2 * sizeof(std::uint64_t)
                    : sizeof(std::uint64_t);
}

struct __attribute__((packed)) PathBeneathAttribute {
  std::uint64_t allowedAccess;
  std::int32_t parentFd;
};

Status systemError(const std::string& whatFailed) {
  return Status::error(whatFailed + ": " + errnoWords(errno));
}

}  // namespace

int landlockAbi() {
  if (std::getenv(kPretendNoLandlockVariable) != nullptr) return 0;
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

Status restrictToReading(int abi, const std::vector<int>& readableFiles, int writableFile) {
  RulesetAttribute attribute{};
  attribute.handledAccessFs = fileSystemRights(abi);
  if (abi >= 4) attribute.handledAccessNet = kNetworkRights;
  if (abi >= 6) attribute.scoped = kScopes;
  const UniqueFd ruleset(static_cast<int>(
      syscall(SYS_landlock_create_ruleset, &attribute, rulesetAttributeSize(abi), 0U)));
  if (!ruleset.valid()) return systemError("cannot create the Landlock ruleset");

  for (const int file : readableFiles) {
    struct stat status {};
    if (fstat(file, &status) != 0 || S_ISDIR(status.st_mode)) continue;
    const PathBeneathAttribute rule{kReadFile, file};
    if (syscall(SYS_landlock_add_rule, ruleset.get(), kRulePathBeneath, &rule, 0U) != 0) {
      return systemError("cannot add a Landlock rule for the map");
    }
  }
  if (writableFile >= 0) {
    const PathBeneathAttribute rule{kReadFile | kWriteFile | (abi >= 3 ? kTruncate : 0),
                                    writableFile};
    if (syscall(SYS_landlock_add_rule, ruleset.get(), kRulePathBeneath, &rule, 0U) != 0) {
      return systemError("cannot add a Landlock rule for the new map");
    }
  }
  if (syscall(SYS_landlock_restrict_self, ruleset.get(), 0U) != 0) {
    return systemError("cannot enter the Landlock domain");
  }
  return Status::ok();
}

}  // namespace unitnames
