// The read guard where the platform has no POSIX signals: it guards nothing,
// and a fault of the archive library ends the program as the platform does.

#include "app/read_guard.h"

namespace unitnames {

ReadGuard::ReadGuard(const std::string&, unsigned) {}

ReadGuard::~ReadGuard() = default;

}  // namespace unitnames
