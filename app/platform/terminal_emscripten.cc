// Under Node (npx) stderr is the process's own descriptor 2, which the
// instance writes through; in a browser there is no terminal.

#include <emscripten.h>

#include "app/platform/terminal.h"

namespace unitnames {

namespace {

// The columns of the terminal on descriptor 2 (0: not known), or -1 where
// it is no terminal.
EM_JS(int, terminalColumnsOfStandardError, (), {
  if (typeof process === 'undefined' || !process.versions || !process.versions.node) return -1;
  try {
    const tty = require('tty');
    if (!tty.isatty(2)) return -1;
    return (process.stderr && process.stderr.columns) | 0;
  } catch (error) {
    return -1;
  }
});

}  // namespace

bool standardErrorIsTerminal() { return terminalColumnsOfStandardError() >= 0; }

unsigned standardErrorColumns() {
  const int columns = terminalColumnsOfStandardError();
  return columns > 0 ? static_cast<unsigned>(columns) : 0;
}

}  // namespace unitnames
