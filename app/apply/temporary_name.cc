/*
 * Makes a hidden name from 64 random bits, drawn 32 at a time.
 */
#include "app/apply/temporary_name.h"

#include <cstdio>
#include <random>

namespace unitnames {

std::string temporaryNameBeside(const std::string& name) {
  static std::random_device device;
  const auto mark = static_cast<unsigned long long>(device()) << 32 | device();
  char suffix[32];
  // Fills 22 of the 32 bytes, the ending zero included.
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", mark);
  return "." + name + suffix;
}

}  // namespace unitnames
