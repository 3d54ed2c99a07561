/*
 * Asks about stderr's own descriptor, so redirecting stdin or stdout changes neither answer.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/platform/terminal.h"

namespace unitnames {

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

unsigned standardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace unitnames
