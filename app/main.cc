// unitnames MAP: writes the unit names of a map archive to "out.txt".

#include "app/driver.h"

int main(int argc, char** argv) {
  // With no map there is nothing to do; arguments after the first are ignored.
  if (argc < 2) return unitnames::kExitSuccess;
  return unitnames::runExport(argv[1]);
}
