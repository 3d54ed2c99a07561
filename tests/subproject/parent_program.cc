// A parent project's program, written as its own code may be: it draws
// warnings that unitnames' warning flags and -Werror would turn into errors,
// had they leaked into this project.
#include <cstdio>

#include "mapdata/decimal.h"

int main(int argc, char** argv) {
  const double half = 0.5;
  int rounded = half;  // -Wconversion
  for (int argc = 0; argc < 1; ++argc) rounded += argc;  // -Wshadow
  unsigned width = 3;
  if (rounded < width) rounded = 0;  // -Wsign-compare (-Wall, -Wextra)
  std::printf("%d\n", unitnames::readDecimal(argc > 1 ? argv[1] : "12") + rounded);
  return 0;
}
